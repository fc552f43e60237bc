#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// The AFO workspace's foot-plane alignment panel: three landmark pick
/// buttons (0 first metatarsal head, 1 fifth metatarsal head, 2 heel), Align,
/// Clear and the gizmo fine-tuning buttons. It holds no landmarks: the picked
/// count and whether the alignment may run come from the tool through the
/// setters. At most one pick button is checked at a time. Main thread only.
class AfoAlignTool : public QWidget {
    Q_OBJECT
public:
    explicit AfoAlignTool(QWidget* parent = nullptr);

    /// Checks the pick button of landmark `index` (0–2) and unchecks the
    /// others; any other index (the tool sends -1) unchecks all three.
    void setActivePick(int index);
    void uncheckPickButtons();
    /// Align enabled exactly when `canAlign`; the status reads "picked / required"
    /// followed by the tool's already translated `message` when there is one.
    void setAlignState(int picked, int required, bool canAlign, const QString& message);

signals:
    void pickFirstMetatarsalRequested();
    void pickFifthMetatarsalRequested();
    void pickHeelRequested();
    void alignRequested();
    void clearRequested();
    void gizmoActivateRequested();
    void gizmoApplyRequested();

private:
    QPushButton* pickFirst_ = nullptr;
    QPushButton* pickFifth_ = nullptr;
    QPushButton* pickHeel_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* gizmoButton_ = nullptr;
    QPushButton* finishButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
