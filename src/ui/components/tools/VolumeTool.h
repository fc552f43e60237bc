#pragma once

#include <QWidget>

class LengthSpinBox;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

/// The panel of the volume step: the wall thickness that the surface gets
/// (or a thickness growing from thin edges to a thicker middle), the rim
/// settings and an optional finishing pass, the Apply button, and the busy
/// indicator, percentage and result or error text of the calculation.
///
/// The panel only collects values and shows progress: its binder turns the
/// signals into requests, reads the remaining values through the accessors
/// when Apply is pressed and drives setBusy / setProgress / showStatusError /
/// showStatusWarning.
/// Lengths are millimetres, shown in the current unit. Main thread only.
class VolumeTool : public QWidget {
    Q_OBJECT
public:
    explicit VolumeTool(QWidget* parent = nullptr);

    /// Wall thickness in mm (3.0 without its control).
    double thickness() const;
    bool isGradientEnabled() const;
    /// Gradient thickness at the edges, in the middle, and the width of the
    /// change between them; mm (3.0, 6.0 and 30.0 without their controls).
    double gradientMin() const;
    double gradientMax() const;
    double gradientTransition() const;
    bool isFinishChainEnabled() const;

    /// The two boxes on which a workspace may impose a thickness floor.
    LengthSpinBox* thicknessBox() const { return thicknessBox_; }
    LengthSpinBox* gradientMinBox() const { return gradientMinBox_; }

    /// While busy every editing control is disabled and the busy text, a
    /// busy indicator and the Cancel button are shown; idle re-enables them
    /// and hides all three.
    void setBusy(bool busy);
    /// Progress in percent (limited to 0..100) with `message`, or
    /// "Volume: N%" when it is empty. While the bar is a busy indicator only
    /// a call with 100 changes anything.
    void setProgress(int percent, const QString& message);
    /// Shows a non-empty `text` in red in the status line.
    void showStatusError(const QString& text);
    /// The name the volume binder uses for showStatusError.
    void showError(const QString& text) { showStatusError(text); }
    /// Shows a non-empty `text` in amber in the status line, word-wrapped:
    /// what the user should know of a run that succeeded.
    void showStatusWarning(const QString& text);
    /// Hides the status line and empties the bar: what an earlier run said
    /// belongs to the surface it ran on.
    void clearStatus();

    QCheckBox* gradientCheck() const { return gradientCheck_; }
    LengthSpinBox* gradientMaxBox() const { return gradientMaxBox_; }
    LengthSpinBox* gradientTransitionBox() const { return gradientTransitionBox_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QDoubleSpinBox* rimRoundingBox() const { return rimRoundingBox_; }
    QSpinBox* rimResolutionBox() const { return rimResolutionBox_; }
    QCheckBox* finishChainCheck() const { return finishCheck_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

signals:
    void volumeChanged(double value);
    void rimBulgeChanged(double value);
    void rimResolutionChanged(int value);
    void applyVolumeRequested();
    void cancelRequested();

private:
    void setupUi();
    void setupConnections();
    void showGradientMode(bool gradient);

    QLabel* titleLabel_ = nullptr;
    LengthSpinBox* thicknessBox_ = nullptr;
    QCheckBox* gradientCheck_ = nullptr;
    LengthSpinBox* gradientMinBox_ = nullptr;
    LengthSpinBox* gradientMaxBox_ = nullptr;
    LengthSpinBox* gradientTransitionBox_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* advancedGroup_ = nullptr;
    QDoubleSpinBox* rimRoundingBox_ = nullptr;
    QSpinBox* rimResolutionBox_ = nullptr;
    QCheckBox* finishCheck_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
