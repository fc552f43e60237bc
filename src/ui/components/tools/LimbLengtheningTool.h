#pragma once

#include <QWidget>

class LengthSpinBox;
class QLabel;
class QPushButton;
class QSlider;

/// The LE workspace's limb lengthening panel: the cut height above the model's
/// lowest point (slider in tenths of a millimetre and spin box, kept in step),
/// the lengthening amount, the amount repeated as text, a status line, Apply
/// and Reset. All lengths in millimetres. Main thread only.
class LimbLengtheningTool : public QWidget {
    Q_OBJECT
public:
    explicit LimbLengtheningTool(QWidget* parent = nullptr);

    /// The model's height, the cut height and the amount (mm), written without
    /// emitting. The slider spans 0 to the height in tenths, never less than 0–1.
    void setHeightRange(double maxHeight, double cutHeight, double gap);
    /// The tool's translated outcome in the amber (warning) or blue callout;
    /// an empty text hides the line.
    void setStatus(const QString& text, bool warning);

signals:
    void cutHeightChanged(double heightFromBaseMm);
    void lengtheningChanged(double gapMm);
    void applyRequested();
    void resetRequested();

private:
    void setupUi();
    void setupConnections();
    void showDisplacement(double gapMm);

    QSlider* cutSlider_ = nullptr;
    LengthSpinBox* cutSpin_ = nullptr;
    LengthSpinBox* gapSpin_ = nullptr;
    QLabel* displacementLabel_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    bool updating_ = false;
};
