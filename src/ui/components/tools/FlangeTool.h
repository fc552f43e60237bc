#pragma once

#include "scene/FlangeProfileConfig.h"
#include "ui/components/PieChartRegionSelector.h"

#include <QWidget>

#include <vector>

class CurveEditorWidget;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

/// One value row of the flange panel: a name label, a slider over 0..steps
/// and a spin box over [min, max]. Slider position p and value v map as
/// v = min + (max - min) * p / steps.
struct FlangeSliderRow {
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QDoubleSpinBox* spin = nullptr;
    double min = 0.0;
    double max = 1.0;
    int steps = 1;

    /// The slider position of `value` (clamped into the range, nearest step).
    int positionOf(double value) const;
    double valueAt(int position) const;
    /// Clamps `value` into the range and shows it in both controls without
    /// either of them signalling.
    void setValue(double value);
};

/// The panel of the flange step. The flange is built on the top-most open
/// edge of the model; the user asks for the edges, divides the circle around
/// the edge into angular regions in a pie selector, and gives the selected
/// region its flare angle, curve angle, extension length, wall thickness,
/// chamfer radius, colour, transition fill and bending profile.
///
/// It announces requests through three signals and hands out its region list
/// and profile configuration; it neither publishes nor subscribes on the bus.
/// Region changes are coalesced: regionChanged fires 40 ms after the last
/// change of the selector. Lengths are millimetres. Main thread only.
class FlangeTool : public QWidget {
    Q_OBJECT
public:
    explicit FlangeTool(QWidget* parent = nullptr);

    /// A copy of the selector's regions.
    std::vector<EdgeRegion> regions() const;
    /// A copy of the profile configuration; while the user holds the curve
    /// angle, extension length or chamfer radius slider, its detail level is
    /// lowered to at most 8 (at least 4) for a cheaper preview.
    FlangeProfileConfig profileConfig() const;
    /// The name the flange binder uses for profileConfig.
    FlangeProfileConfig flangeParameters() const { return profileConfig(); }

    /// Passes the theme to the region selector (the Toolbox restyles the rest).
    void setDarkMode(bool dark);

    PieChartRegionSelector* regionSelector() const { return selector_; }
    QPushButton* selectEdgesButton() const { return selectEdgesButton_; }
    QPushButton* addRegionButton() const { return addButton_; }
    QPushButton* deleteRegionButton() const { return deleteButton_; }
    QPushButton* colorButton() const { return colorButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    QFrame* regionEditor() const { return editorFrame_; }
    QLabel* regionLabel() const { return regionLabel_; }
    QLabel* noRegionHint() const { return noRegionHint_; }
    QCheckBox* fillCheck() const { return fillCheck_; }
    CurveEditorWidget* curveEditor() const { return curveEditor_; }
    /// Rows in table order: flare angle, curve angle, extension length, wall
    /// thickness, chamfer radius.
    const FlangeSliderRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }

signals:
    void selectEdgesRequested();
    void applyFlangeRequested();
    void regionChanged();

private slots:
    void onSelectEdgesClicked();
    void onAddRegion();
    void onDeleteSelectedRegion();
    void onChangeSelectedRegionColor();
    void onPieChartRegionsChanged();
    void onPieChartRegionSelected(int index);
    void onBendingCurveChanged();
    void onResetBendingCurve();

private:
    void setupUi();
    void setupConnections();
    void addSliderRow(const char* key, double min, double max, int decimals, double step, int steps, double value,
                      bool length);
    void retranslateUnitTexts();
    bool hasValidSelection() const;
    EdgeRegion newRegion(int colorIndex) const;
    void resetRegionsToFullCircle();
    void updateRegionEditor();
    void loadRegionIntoControls(const EdgeRegion& region);
    void storeControlsIntoRegion();
    void refreshColorButton();

    QPushButton* selectEdgesButton_ = nullptr;
    QLabel* regionHeader_ = nullptr;
    PieChartRegionSelector* selector_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QFrame* editorFrame_ = nullptr;
    QLabel* regionLabel_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QCheckBox* fillCheck_ = nullptr;
    CurveEditorWidget* curveEditor_ = nullptr;
    QPushButton* resetCurveButton_ = nullptr;
    QLabel* noRegionHint_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    std::vector<FlangeSliderRow> rows_;
    std::vector<const char*> rowKeys_;

    FlangeProfileConfig config_;
    bool darkMode = false;
    bool edgesSelected = false;
    int nextColorIndex = 1;
    bool loadingControls = false;
    QTimer* regionChangeTimer = nullptr;
};
