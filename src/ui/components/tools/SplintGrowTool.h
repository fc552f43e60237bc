#pragma once

#include <QWidget>

class LengthSpinBox;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

/// The grow panel: scales the whole model uniformly by an amount given in
/// millimetres (shown in the user's length unit) or in percent. Every switch
/// of the unit mode, and Reset, puts the mode's default amount in.
///
/// Signals out, setters in: the binder turns the two signals into requests and
/// shows a grow run through setBusy, setProgress and setErrorText. Main thread.
class SplintGrowTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintGrowTool(QWidget* parent = nullptr);
    ~SplintGrowTool() override;

    /// Enables or disables the amount, unit buttons, Reset and Apply; the status
    /// line and progress bar are shown exactly while busy. Starting a run drops
    /// the red of an earlier error.
    void setBusy(bool busy);
    /// `percent` clamped to 0-100 on the bar; the status line shows `text`, or
    /// the percentage when `text` is empty.
    void setProgress(int percent, const QString& text);
    /// The failure message in red under Apply; nothing for an empty text.
    void setErrorText(const QString& text);

    /// 0 = millimetres, 1 = percent.
    int unitMode() const { return unitMode_; }

signals:
    void growActivateRequested();
    /// `value` in millimetres (mode 0) or percent (mode 1).
    void applyGrowRequested(double value, int unitMode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void setupConnections();
    void applyUnitMode();
    void refreshUnitTexts();

    QPushButton* mmButton_ = nullptr;
    QPushButton* percentButton_ = nullptr;
    QButtonGroup* unitGroup_ = nullptr;
    LengthSpinBox* amountBox_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* scaleNote_ = nullptr; ///< says the grow is a scale, not an offset
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    int unitMode_ = 0;
};
