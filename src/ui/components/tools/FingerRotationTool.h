#pragma once

#include <QHash>
#include <QSet>
#include <QWidget>

class QColor;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

/// The segment rotation panel of the Splint and AFO workspaces: the segments
/// of a hand or foot scan (and the regions the user adds) with their
/// sub-segments under them, the segment to rotate, Start Rotation, the lasso
/// edit's Confirm and Cancel, a per-segment add-joint button and Reset
/// Deformation.
///
/// The tool fills and empties the list: a delete click only asks. Each item
/// keeps its selection id (Qt::UserRole) and its parent's (Qt::UserRole + 1,
/// -1 for a top-level segment). Signals out, setters in; main thread only.
class FingerRotationTool : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSelectionIdRole = Qt::UserRole;
    static constexpr int kParentIdRole = Qt::UserRole + 1;

    explicit FingerRotationTool(QWidget* parent = nullptr);
    ~FingerRotationTool() override;

    /// A top-level row (`parentId` -1) is appended; a sub-segment goes under
    /// its parent after the parent's earlier sub-segments, or at the end when
    /// the parent is not listed.
    void addSelectionRow(int selectionId, const QString& name, const QColor& color, int parentId);
    /// Removes the last row with the id (its sub-segments stay); nothing when none matches.
    void removeSelectionRow(int selectionId);
    /// Whether the selection has content, so that its rotation can stay on.
    void setSelectionHasContent(int selectionId, bool hasContent);
    /// Sets Start Rotation without emitting rotationActivated.
    void setRotationChecked(bool checked);
    void setLassoEditMode(bool editing);
    /// While `enabled`, only the target row's joint button is enabled and it is
    /// checked, showing ✓; otherwise all show "+", unchecked and enabled. Emits nothing.
    void setAddJointMode(bool enabled, int targetId);
    /// The texts speak of foot segments (the AFO's lower leg and foot) instead
    /// of fingers; the hand's texts are the default. Emits nothing.
    void setFootSegments(bool foot);
    QString hintText() const;

signals:
    void selectionDeleteRequested(int selectionId);
    void selectionFocusRequested(int selectionId);
    void rotationActivated(bool enabled);
    void deformationResetRequested();
    void rotationTargetChanged(int selectionId, bool rotationActive);
    void lassoEditConfirmRequested();
    void lassoEditCancelRequested();
    void addJointModeToggled(bool enabled, int targetId);
    void addRegionRequested();

private:
    void setupUi();
    void setupConnections();
    void updateSegmentsTitle();
    void onCurrentRowChanged(int row);
    void askReset();
    QWidget* makeRowWidget(int selectionId, const QString& name, const QColor& color, bool topLevel);

    QLabel* subtitle_ = nullptr;
    QLabel* stepHeader_ = nullptr;
    QLabel* hint_ = nullptr;
    bool footSegments_ = false;
    QGroupBox* segmentsGroup_ = nullptr;
    QHash<int, QToolButton*> jointButtons_;
    QSet<int> contentIds_;
    bool rowSelected_ = false;
    QListWidget* segmentList_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* addRegionButton_ = nullptr;
    QPushButton* rotationButton_ = nullptr;
    QGroupBox* lassoGroup_ = nullptr;
    QPushButton* lassoConfirmButton_ = nullptr;
    QPushButton* lassoCancelButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
};
