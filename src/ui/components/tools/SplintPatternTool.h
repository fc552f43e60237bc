#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

/// The cut-out pattern panel: the shape (circle, triangle, square, hexagon),
/// spacing, border offset and optional manual shape size of a pattern laid over
/// the splint, generated over the whole surface or inside a region bounded by
/// spline curves, then applied. Lengths are millimetres (spacing and border in
/// whole mm, shape sizes in tenths).
///
/// The panel keeps two facts: whether region curves exist (with their count)
/// and whether a pattern was generated; the state box and the Region Pattern
/// and Apply buttons follow from them. A generated pattern stays generated: no
/// operation of the panel forgets it.
///
/// Signals out, setters in; main thread only.
class SplintPatternTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintPatternTool(QWidget* parent = nullptr);
    ~SplintPatternTool() override;

    bool regionCurvesReady() const { return regionCurvesReady_; }
    bool patternGenerated() const { return patternGenerated_; }

    void onRegionSplinesGenerated(int splineCount);
    void setPatternBusy(bool busy);
    /// A percentage of 100 or more marks the pattern generated.
    void setPatternProgress(int percent, const QString& text);
    void setApplyBusy(bool busy);
    void setApplyProgress(int percent, const QString& text);
    /// Puts back the state box's information look after a theme pass over the panel.
    void applyCalloutStyles();

signals:
    void patternActivateRequested();
    /// Shape sizes are 0 while the size comes from the spacing.
    void generatePatternForWholeObjectRequested(
        double spacing, double borderOffset, int shapeSides, double shapeWidth, double shapeHeight);
    void generateRegionCurvesRequested(double offsetMm);
    void clearSplinesRequested();
    void generateRegionPatternRequested(
        double spacing, double borderOffset, int shapeSides, double shapeWidth, double shapeHeight);
    void applyPatternRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PatternParams {
        double spacing;
        double borderOffset;
        int shapeSides;
        double shapeWidth;
        double shapeHeight;
    };

    void setupUi();
    void setupConnections();
    void refreshPatternStatus();
    void refreshUnitTexts();
    void setBusyControls(bool busy);
    PatternParams currentParams() const;

    QLabel* subtitle_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* regionCurvesButton_ = nullptr;
    QPushButton* clearSplinesButton_ = nullptr;
    QPushButton* regionPatternButton_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QPushButton* wholeSurfaceButton_ = nullptr;
    QSlider* spacingSlider_ = nullptr;
    QLabel* spacingLabel_ = nullptr;
    QComboBox* shapeBox_ = nullptr;
    QLabel* shapeLabel_ = nullptr;
    QCheckBox* autoSizeCheck_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QLabel* widthLabel_ = nullptr;
    QSlider* heightSlider_ = nullptr;
    QLabel* heightLabel_ = nullptr;
    QSlider* borderSlider_ = nullptr;
    QLabel* borderLabel_ = nullptr;
    QLabel* stateBox_ = nullptr;
    QLabel* patternStatusLabel_ = nullptr;
    QLabel* applyStatusLabel_ = nullptr;
    bool regionCurvesReady_ = false;
    bool patternGenerated_ = false;
    int regionSplineCount_ = 0;
};
