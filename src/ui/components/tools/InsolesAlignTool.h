#pragma once

#include <QMap>
#include <QWidget>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

/// Foot side of the insole workspace; the values are shared with the insole
/// landmark tool.
enum class InsolesFootSide { Right = 0, Left = 1 };

/// The insole foot landmarks: 0–2 required, 3–8 optional.
enum class InsolesLandmark {
    Heel = 0,
    FirstMetatarsal = 1,
    FifthMetatarsal = 2,
    HeelPosterior = 3,
    Navicular = 4,
    FifthMetStyloid = 5,
    LongestToe = 6,
    MedialMalleolus = 7,
    LateralMalleolus = 8,
};

/// The insole alignment panel: foot side, landmark chips (one checked at a
/// time: the landmark being picked; a filled dot once placed), Align, Clear,
/// the rearfoot varus/valgus angle (slider in tenths of a degree and spin box
/// kept in step, live preview, Apply Angle), Flip and gizmo fine-tuning. It
/// computes nothing; the landmark tool's state comes back through the setters,
/// none of which emits. Main thread only.
class InsolesAlignTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesAlignTool(QWidget* parent = nullptr);

    void setLandmarkPlaced(InsolesLandmark which, bool placed);
    /// Checks only the chip of `which`; an unknown landmark (the tool sends -1)
    /// unchecks every chip.
    void setActiveLandmark(int which);
    void clearActiveLandmark();
    void setAlignState(int placed, int required, bool canAlign, const QString& message);
    /// Hiding also returns the angle to neutral without emitting.
    void setRearfootSectionVisible(bool visible);
    /// Degrees, + varus, − valgus; the controls clamp to ±15°, the label shows
    /// the value as given.
    void setRearfootAngle(double degrees);

signals:
    void footSideChanged(InsolesFootSide side);
    void pickLandmarkRequested(InsolesLandmark which);
    void alignRequested();
    void clearRequested();
    void rearfootAngleChanged(double degrees);
    void rearfootAngleApplyRequested(double degrees);
    void flipRequested();
    void gizmoActivateRequested();
    void gizmoApplyRequested();
    void optionalLandmarksToggled(bool open);

private:
    QToolButton* makeChip(int which);
    void highlightChip(QToolButton* target);
    void showAngle(double degrees);
    QWidget* buildRearfootSection();

    InsolesFootSide side_ = InsolesFootSide::Right;
    QButtonGroup* sideGroup_ = nullptr;
    QMap<int, QToolButton*> chips_;
    QLabel* counterLabel_ = nullptr;
    QToolButton* optionalToggle_ = nullptr;
    QWidget* optionalBox_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QPushButton* flipButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* rearfootSection_ = nullptr;
    QSlider* rearfootSlider_ = nullptr;
    QDoubleSpinBox* rearfootSpin_ = nullptr;
    QLabel* angleLabel_ = nullptr;
    QToolButton* resetButton_ = nullptr;
    QPushButton* applyAngleButton_ = nullptr;
    QPushButton* fineTuneButton_ = nullptr;
};
