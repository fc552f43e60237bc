#pragma once

#include <QWidget>

class LengthSpinBox;
class QLabel;
class QPushButton;

/// The helmet design page that offsets the foam liner (inner shell) from the
/// foam contact surface, builds the solid shell with a crown wall thickness and
/// draws an editable trim loop (which does not cut). Thicknesses in mm, shown
/// in the current unit. Requests leave as signals; the helmet connector sets
/// the status and restores thicknesses through setThicknesses, which never
/// emits. Main thread only.
class HelmetShellTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetShellTool(QWidget* parent = nullptr);

    /// Sets both boxes without emitting; values are clamped to the liner range
    /// 6..13 mm and the wall range 3..6 mm.
    void setThicknesses(double linerMm, double wallMm);
    void setStatusText(const QString& text);

    LengthSpinBox* linerThicknessBox() const { return linerThicknessBox_; }
    LengthSpinBox* wallThicknessBox() const { return wallThicknessBox_; }
    QPushButton* offsetButton() const { return offsetButton_; }
    QPushButton* buildButton() const { return buildButton_; }
    QPushButton* trimButton() const { return trimButton_; }
    QLabel* shellTipLabel() const { return shellTipLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }

signals:
    void offsetRequested(double linerMm);
    void shellBuildRequested(double wallMm);
    void trimGenerateRequested();

private:
    void setupUi();
    void setupConnections();

    LengthSpinBox* linerThicknessBox_ = nullptr;
    LengthSpinBox* wallThicknessBox_ = nullptr;
    QPushButton* offsetButton_ = nullptr;
    QPushButton* buildButton_ = nullptr;
    QPushButton* trimButton_ = nullptr;
    QLabel* shellTipLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
