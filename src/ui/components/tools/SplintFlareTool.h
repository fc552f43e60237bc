#pragma once

#include "core/SplintFlareSegment.h"

#include <QString>
#include <QWidget>

#include <vector>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

/// The edge flare panel: boundary rings picked on the shell become flare
/// segments, one list row each with its own angle (degrees) and depth (mm);
/// rings can be split into arcs, and Apply sends every segment with the three
/// global parameters.
///
/// The flare tool owns the segments: rows are added, relabelled and removed
/// only when the tool reports it (the delete, split and Clear All signals only
/// ask). The panel keeps its own copy of the list, in row order, and sends that
/// copy, with the angle and depth typed in each row, on Apply.
///
/// Signals out, slots and setters in; main thread only.
class SplintFlareTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintFlareTool(QWidget* parent = nullptr);
    ~SplintFlareTool() override;

    /// The panel's copy of the segments, one per row in the order they came.
    const std::vector<splintFlare::FlareSegment>& segments() const { return segments_; }

    /// Enables or disables Add Edge, Clear All, Apply, the list and the global
    /// boxes; status line and progress bar show exactly while busy. Starting a
    /// run drops the red of an earlier error.
    void setBusy(bool busy);
    /// `percent` clamped to 0-100 on the bar; the status line shows `text`, or
    /// the percentage when `text` is empty.
    void setProgress(int percent, const QString& text);
    /// The failure message in red under Apply; nothing for an empty text.
    void setErrorText(const QString& text);
    /// Puts back the split banner's own label look after a theme pass over the panel.
    void applyCalloutStyles();

public slots:
    /// Appends a whole-ring segment with the given defaults and its row, and
    /// ends picking. `ringSize` is not used.
    void onSegmentAdded(int segmentId, int ringIndex, qlonglong ringSize, double colorR, double colorG,
        double colorB, double defaultAngleDeg = 15.0, double defaultOffsetMm = 8.0);
    /// Slot 0 sets the arc's start, any other slot its end; unknown ids are ignored.
    void onSegmentEndpointSet(int segmentId, int slot, qlonglong vertexIdxInRing);
    void onSegmentsCleared();
    /// Removes the lowest row and the first entry with the id; unknown ids change nothing.
    void onSegmentRemoved(int segmentId);
    /// Shows the split banner while active with the points still needed (1 for
    /// an arc, else 2) and locks the rest of the panel.
    void onSplitModeChanged(bool active, int sourceSegmentId, int splitPointCount);

signals:
    void splintFlareActivateRequested();
    void addSegmentByPickingRequested();
    void editSegmentEndpointsRequested(int segmentId);
    void flipSegmentArcRequested(int segmentId, bool arcShortWay);
    void deleteSegmentRequested(int segmentId);
    void clearAllSegmentsRequested();
    void splitSegmentRequested(int segmentId);
    void splitCommitRequested();
    void splitCancelRequested();
    void applySegmentsRequested(std::vector<splintFlare::FlareSegment> segments, double falloffK,
        int smoothingPasses, int rimSmoothingPasses);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void setupConnections();
    void addSegmentRow(const splintFlare::FlareSegment& segment);
    void refreshSegmentLabel(int segmentId);
    void updateSegmentsTitle();
    void askClearAll();
    void emitApplySegments();
    splintFlare::FlareSegment* findSegment(int segmentId);

    std::vector<splintFlare::FlareSegment> segments_;
    QPushButton* addEdgeButton_ = nullptr;
    QString addEdgeText_;
    QPushButton* clearAllButton_ = nullptr;
    QGroupBox* segmentsGroup_ = nullptr;
    QListWidget* segmentList_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QWidget* splitBanner_ = nullptr;
    QLabel* splitLabel_ = nullptr;
    QPushButton* splitDoneButton_ = nullptr;
    QPushButton* splitCancelButton_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* globalGroup_ = nullptr;
    QDoubleSpinBox* falloffBox_ = nullptr;
    QSpinBox* bandSmoothingBox_ = nullptr;
    QSpinBox* rimSmoothingBox_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
