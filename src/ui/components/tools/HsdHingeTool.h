#pragma once

#include <QWidget>

class LengthSpinBox;
class QComboBox;
class QDial;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

/// The panel of the helmet's hinge: a pattern of parallel cuts with bridges
/// and end holes, generated automatically on the chosen side. The user sets
/// the pattern's shape and position, previews, applies (cuts) or clears it.
///
/// Signals out, setters in: every parameter change (not the side alone)
/// re-emits autoGenerateRequested so that the viewport preview follows the
/// controls live; the helmet connector coalesces the requests and drives the
/// status line, the busy state, the progress and the queued state back.
/// Lengths are millimetres (shown in the current unit), angles degrees.
/// Main thread only.
class HsdHingeTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdHingeTool(QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    /// The side, Preview, Apply and Clear are enabled exactly when not busy;
    /// the progress bar shows (blue, at 0) while busy. The parameter controls
    /// stay usable.
    void setBusy(bool busy);
    /// Progress of the running cut, limited to 0..100.
    void setProgress(int percent);
    /// The cut waits for another operation on the mesh: the side and the three
    /// buttons are disabled, the status reads `text` and the bar is red and full
    /// until the next setBusy.
    void showQueued(const QString& text);

    QSpinBox* cutCountBox() const { return cutCountBox_; }
    LengthSpinBox* midLengthBox() const { return midLengthBox_; }
    LengthSpinBox* bridgeGapBox() const { return bridgeGapBox_; }
    LengthSpinBox* holeRadiusBox() const { return holeRadiusBox_; }
    LengthSpinBox* hLengthBox() const { return hLengthBox_; }
    QSlider* hPositionSlider() const { return hPositionSlider_; }
    QDoubleSpinBox* angleBox() const { return angleBox_; }
    QDial* angleDial() const { return angleDial_; }
    QComboBox* sideCombo() const { return sideCombo_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedBox() const { return advancedBox_; }
    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

signals:
    /// Preview, and every parameter change. `shiftMm` is the horizontal
    /// position slider's value (-40..40 mm); `offsetMm` the bridge gap.
    void autoGenerateRequested(bool rightSide, int cutCount, double midCutLengthMm, double offsetMm,
        double holeRadiusMm, double lengthMm, double shiftMm, double angleDeg);
    void applyRequested();
    void clearRequested();

private:
    void setupUi();
    void setupConnections();
    void emitAutoGenerate();
    void setActionsEnabled(bool enabled);

    QSpinBox* cutCountBox_ = nullptr;
    LengthSpinBox* midLengthBox_ = nullptr;
    LengthSpinBox* bridgeGapBox_ = nullptr;
    LengthSpinBox* holeRadiusBox_ = nullptr;
    LengthSpinBox* hLengthBox_ = nullptr;
    QSlider* hPositionSlider_ = nullptr;
    QDoubleSpinBox* angleBox_ = nullptr;
    QDial* angleDial_ = nullptr;
    QComboBox* sideCombo_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advancedBox_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
