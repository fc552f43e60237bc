#pragma once

#include "core/LegEdgeCurlStatus.h"

#include <QWidget>

#include <memory>
#include <vector>

class LengthSpinBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;

/// The widgets of one segment row of the edge curl panel.
struct LegEdgeSegmentRow {
    QFrame* frame = nullptr;
    QLabel* swatch = nullptr;
    QPushButton* title = nullptr;
    QPushButton* removeButton = nullptr;
    QSlider* angleSlider = nullptr;
    QDoubleSpinBox* angleSpin = nullptr;
    LengthSpinBox* bandSpin = nullptr;
    int loop = 0;
    int index = 0;
    int ordinal = 0;
};

/// The LE workspace's leg edge curl panel: the segments of the open edges with
/// their angle and strip width, split mode, the tool's hints, a quality
/// verdict with the deformation statistics, Apply, Clear, a clamp to the safe
/// angle and the falloff settings. Everything shown comes from the tool's
/// status; values written from a status are never sent back. Rows are
/// refreshed in place while the segment keys stay the same. Lengths follow the
/// user's unit, also when it changes. Main thread only.
class LegEdgeCurlTool : public QWidget {
    Q_OBJECT
public:
    explicit LegEdgeCurlTool(QWidget* parent = nullptr);

    void setStatus(const LegEdgeStatusEvent& status);
    void showNoOpenEdge();
    void setBoundaryCount(int count);

signals:
    void segmentAngleChanged(int loop, int index, double deg);
    void segmentBandChanged(int loop, int index, double mm);
    void segmentActivated(int loop, int index);
    void segmentRemoved(int loop, int index);
    void splitModeRequested();
    void splitCommitRequested();
    void splitCancelRequested();
    void taperChanged(double mm);
    void arcFocusChanged(double focus);
    void arcPeakChanged(double peak);
    void applyRequested();
    void clearRequested();

private:
    QWidget* buildAdvancedPanel();
    LegEdgeSegmentRow buildRow(int loop, int index, int ordinal);
    void fillRow(const LegEdgeSegmentRow& row, const LegEdgeSegmentInfo& segment, int loopCount, bool multi);
    void rebuildRows(const std::vector<LegEdgeSegmentInfo>& segments, int loopCount);
    void fitSegmentArea();
    void showSelection(const LegEdgeStatusEvent& status);
    void updateApplyButton(bool enabled, bool anyway);
    void refreshArcLabels();
    void clampToSafe();

    std::shared_ptr<const LegEdgeStatusEvent> lastStatus_;
    QLabel* hintLabel_ = nullptr;
    QLabel* segmentsHeader_ = nullptr;
    QWidget* segmentList_ = nullptr;
    QScrollArea* segmentScroll_ = nullptr;
    QPushButton* splitButton_ = nullptr;
    QWidget* splitPanel_ = nullptr;
    QLabel* splitHint_ = nullptr;
    QPushButton* splitDoneButton_ = nullptr;
    QPushButton* splitCancelButton_ = nullptr;
    QVBoxLayout* segmentLayout_ = nullptr;
    std::vector<LegEdgeSegmentRow> rows_;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedPanel_ = nullptr;
    LengthSpinBox* taperSpin_ = nullptr;
    QLabel* taperLabel_ = nullptr;
    QSlider* arcFocusSlider_ = nullptr;
    QLabel* arcFocusLabel_ = nullptr;
    QSlider* arcPeakSlider_ = nullptr;
    QLabel* arcPeakLabel_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QPushButton* clampButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    bool updating_ = false;
    double safeAngle_ = 0.0;
    int activeLoop_ = -1;
    int activeIndex_ = -1;
};
