/*
 * Edits a set of angular edge regions, each with its own flange profile, and tells the caller when
 * they change. The regions live in selector_: the selected one is copied into the sliders, spin
 * boxes and curve editor, and an edit copies it out, changes it and writes it back with
 * updateRegion. Changes reported by the selector refresh the editor and start a short timer, whose
 * timeout emits regionChanged, so a drag gives few signals. Blocked signals and the
 * loadingControls flag keep a load from being taken for an edit. Until Select Edges is clicked,
 * the region controls are disabled and changes are not passed on.
 */
#include "ui/components/tools/FlangeTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/CurveEditorWidget.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Indices into rows_ and rowKeys_. They must match the order of the addSliderRow calls in setupUi,
// or values would be loaded into and stored from the wrong rows.
constexpr int kFlare = 0;
constexpr int kCurve = 1;
constexpr int kExtension = 2;
constexpr int kWall = 3;
constexpr int kChamfer = 4;
// How long the regions must stay unchanged before regionChanged goes out.
constexpr int kRegionChangeDelayMs = 40;

// Red, green and blue of the colours given to new regions. The 8 is repeated in onAddRegion's
// modulo, so change both together.
constexpr std::array<std::array<int, 3>, 8> kPalette {{{59, 130, 246}, {239, 68, 68}, {34, 197, 94}, {251, 146, 60},
    {168, 85, 247}, {236, 72, 153}, {14, 165, 233}, {132, 204, 22}}};

const QString kRowLabelStyle = QStringLiteral("QLabel { color: #475569; font-size: 12px; }");

bool validComponent(int c) { return c >= 0 && c <= 255; }

} // namespace

// ---- FlangeSliderRow ---------------------------------------------------------

int FlangeSliderRow::positionOf(double value) const
{
    // Maps the value to its share of the range and rounds to the nearest slider step. On the curve
    // row, -120 to 120 in 240 steps, a value of 0 is a share of 0.5 and gives position 120. The
    // clamp keeps values outside the range at the end positions.
    const double span = max - min;
    // An empty range would divide by zero below.
    if (span <= 1e-9)
        return 0;
    return static_cast<int>(std::lround(steps * std::clamp((value - min) / span, 0.0, 1.0)));
}

// The reverse of positionOf, on the grid of the slider: position 10 of the wall row is 0.2 + 5.8 *
// 10 / 116 = 0.7. The range is a double, so the division keeps its fraction; `steps` must not be
// 0.
double FlangeSliderRow::valueAt(int position) const { return min + (max - min) * position / steps; }

void FlangeSliderRow::setValue(double value)
{
    // Clamped once for both controls, so they agree: 100 on the flare row becomes 90 in the spin
    // box and position 180 on the slider.
    const double v = std::clamp(value, min, max);
    // Both are blocked because each one's valueChanged would set the other and store the region.
    // Callers therefore get no signal and must store the value themselves if it is an edit.
    const QSignalBlocker spinBlocker(spin);
    const QSignalBlocker sliderBlocker(slider);
    spin->setValue(v);
    slider->setValue(positionOf(v));
}

// ---- FlangeTool ----------------------------------------------------------------

FlangeTool::FlangeTool(QWidget* parent)
    : QWidget(parent)
{
    // The order matters: setupConnections walks the rows that setupUi adds, and updateRegionEditor
    // then hides the editor, as no region is selected yet.
    setupUi();
    setupConnections();
    updateRegionEditor();
}

void FlangeTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);

    selectEdgesButton_ = makeToolPanelButton(Lang::tr("select_edges"), buttonStyle(false), "crop", "#64748b", this);
    selectEdgesButton_->setProperty("tutorialId", QStringLiteral("tutorial.flange.selectEdgesButton"));
    layout->addWidget(selectEdgesButton_);

    auto* hint = new QLabel(Lang::tr("tut_ue_hint_flange"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("QLabel { color: #64748b; font-size: 11px; padding: 2px 4px; }"));
    layout->addWidget(hint);

    regionHeader_ = makeSectionHeader("region_distribution", this);
    // This header, the selector and the buttons for regions and applying start disabled;
    // onSelectEdgesClicked enables them.
    regionHeader_->setEnabled(false);
    layout->addWidget(regionHeader_);

    selector_ = new PieChartRegionSelector(this);
    selector_->setMinimumHeight(200);
    selector_->setProperty("tutorialId", QStringLiteral("tutorial.flange.pieChart"));
    selector_->setEnabled(false);
    layout->addWidget(selector_);

    auto* regionButtons = new QHBoxLayout;
    addButton_ = makeToolPanelButton(Lang::tr("add_region"), buttonStyle(false), "plus", "#64748b", this);
    addButton_->setProperty("tutorialId", QStringLiteral("tutorial.flange.addRegionButton"));
    addButton_->setEnabled(false);
    deleteButton_ = makeToolPanelButton(Lang::tr("delete_region"), buttonStyle(false), "close", "#64748b", this);
    deleteButton_->setEnabled(false);
    regionButtons->addWidget(addButton_);
    regionButtons->addWidget(deleteButton_);
    layout->addLayout(regionButtons);

    editorFrame_ = new QFrame(this);
    editorFrame_->setFrameShape(QFrame::NoFrame);
    auto* editor = new QVBoxLayout(editorFrame_);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(8);
    regionLabel_ = new QLabel(editorFrame_);
    regionLabel_->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; }"));
    editor->addWidget(regionLabel_);
    colorButton_ = new QPushButton(Lang::tr("choose_color"), editorFrame_);
    colorButton_->setMinimumHeight(32);
    colorButton_->setCursor(Qt::PointingHandCursor);
    editor->addWidget(colorButton_);

    // A default-constructed profile supplies the starting values; loading a region replaces them.
    const FlangeProfileConfig defaults;
    // The range divided by the step count is what one slider step is worth: 0.5 for the flare (90
    // / 180), 1 for the curve (240 / 240), 0.1 for the extension (25 / 250), and 0.05 for the wall
    // (5.8 / 116) and the chamfer (4 / 80). Keep this order, which the row indices rely on.
    addSliderRow("dlg_flange_flare_angle", 0.0, 90.0, 1, 1.0, 180, defaults.flareAngleDeg, false);
    addSliderRow("dlg_flange_curve_angle", -120.0, 120.0, 1, 1.0, 240, defaults.curveAngleDeg, false);
    addSliderRow("dlg_flange_extrusion_length", 0.0, 25.0, 2, 0.1, 250, defaults.extensionLengthMm, true);
    addSliderRow("dlg_flange_wall_thickness", 0.2, 6.0, 2, 0.05, 116, defaults.wallThicknessMm, true);
    addSliderRow("dlg_flange_fillet_radius", 0.0, 4.0, 2, 0.05, 80, defaults.chamferRadiusMm, true);

    fillCheck_ = new QCheckBox(Lang::tr("dlg_flange_fill_between_regions"), editorFrame_);
    fillCheck_->setStyleSheet(QStringLiteral("QCheckBox { color: #475569; font-size: 12px; }"));
    editor->addWidget(fillCheck_);
    auto* bendingLabel = new QLabel(Lang::tr("bending_profile_label"), editorFrame_);
    bendingLabel->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; margin-top: 4px; }"));
    editor->addWidget(bendingLabel);
    curveEditor_ = new CurveEditorWidget(editorFrame_);
    curveEditor_->setValueSuffix(QStringLiteral(" mm"));
    curveEditor_->setUnitAware(true);
    curveEditor_->setMinimumHeight(180);
    editor->addWidget(curveEditor_);
    resetCurveButton_ = makeToolPanelButton(Lang::tr("reset_bending_flat"), buttonStyle(false), "back", "#64748b",
                                            editorFrame_);
    editor->addWidget(resetCurveButton_);
    layout->addWidget(editorFrame_);

    noRegionHint_ = new QLabel(Lang::tr("no_region_selected_hint"), this);
    noRegionHint_->setWordWrap(true);
    noRegionHint_->setAlignment(Qt::AlignCenter);
    noRegionHint_->setStyleSheet(QStringLiteral("QLabel { color: #64748b; font-style: italic; padding: 8px; }"));
    layout->addWidget(noRegionHint_);

    applyButton_ = makeToolPanelButton(Lang::tr("apply_flange"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.flange.applyButton"));
    applyButton_->setEnabled(false);
    layout->addWidget(applyButton_);
    layout->addStretch();

    // Has to come after the rows and the curve editor exist, as it sets texts on both.
    retranslateUnitTexts();
}

// `steps` is the slider's resolution, while `step` is what one click on the spin box's arrows
// adds. `length` marks a row in millimetres, whose spin box follows the chosen unit. setupUi must
// have given editorFrame_ its layout before this is called.
void FlangeTool::addSliderRow(const char* key, double min, double max, int decimals, double step, int steps,
                              double value, bool length)
{
    FlangeSliderRow row;
    row.min = min;
    row.max = max;
    row.steps = steps;
    row.label = new QLabel(Lang::tr(key), editorFrame_);
    row.label->setStyleSheet(kRowLabelStyle);
    row.slider = new QSlider(Qt::Horizontal, editorFrame_);
    row.slider->setRange(0, steps);
    row.slider->setSingleStep(1);
    // A page step is a tenth of the slider, 11 positions for the wall row's 116, and at least 1
    // for a slider of few steps.
    row.slider->setPageStep(std::max(1, steps / 10));
    row.slider->setStyleSheet(sliderStyle(false));
    if (length) {
        auto* box = new LengthSpinBox(editorFrame_);
        box->setShowUnitSuffix(false); // the row label carries the unit
        box->setMmDecimals(decimals);
        box->setMmSingleStep(step);
        row.spin = box;
    } else {
        row.spin = new QDoubleSpinBox(editorFrame_);
        row.spin->setDecimals(decimals);
        row.spin->setSingleStep(step);
    }
    // The range must be set before the value: a QDoubleSpinBox clamps to its current range, which
    // starts at 0, so a negative curve angle would be lost.
    row.spin->setRange(min, max);
    row.spin->setMaximumWidth(78);
    row.spin->setStyleSheet(spinBoxStyle(false));
    row.setValue(value);

    auto* line = new QHBoxLayout;
    line->addWidget(row.label);
    line->addWidget(row.slider, 1);
    line->addWidget(row.spin);
    // The cast holds because setupUi gives the frame a QVBoxLayout.
    static_cast<QVBoxLayout*>(editorFrame_->layout())->addLayout(line);
    // The row is a small struct of pointers, so the copy refers to the same widgets, which the
    // frame owns. The key goes into rowKeys_ at the same index, where retranslateUnitTexts looks
    // it up.
    rows_.push_back(row);
    rowKeys_.push_back(key);
}

void FlangeTool::setupConnections()
{
    regionChangeTimer = new QTimer(this);
    // Single shot: one timeout for a burst of changes, and nothing more until the next change
    // starts it again.
    regionChangeTimer->setSingleShot(true);
    connect(regionChangeTimer, &QTimer::timeout, this, &FlangeTool::regionChanged);

    connect(selectEdgesButton_, &QPushButton::clicked, this, &FlangeTool::onSelectEdgesClicked);
    connect(addButton_, &QPushButton::clicked, this, &FlangeTool::onAddRegion);
    connect(deleteButton_, &QPushButton::clicked, this, &FlangeTool::onDeleteSelectedRegion);
    connect(colorButton_, &QPushButton::clicked, this, &FlangeTool::onChangeSelectedRegionColor);
    connect(applyButton_, &QPushButton::clicked, this, &FlangeTool::applyFlangeRequested);
    connect(selector_, &PieChartRegionSelector::regionsChanged, this, &FlangeTool::onPieChartRegionsChanged);
    connect(selector_, &PieChartRegionSelector::regionSelected, this, &FlangeTool::onPieChartRegionSelected);
    connect(curveEditor_, &CurveEditorWidget::curveChanged, this, &FlangeTool::onBendingCurveChanged);
    connect(resetCurveButton_, &QPushButton::clicked, this, &FlangeTool::onResetBendingCurve);
    // Goes through the same store as the rows, so the check box and the sliders are written back
    // together.
    connect(fillCheck_, &QCheckBox::toggled, this, [this] {
        if (!loadingControls)
            storeControlsIntoRegion();
    });

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Captures the index and looks the row up when the signal comes, so no reference into
        // rows_ is kept.
        connect(rows_[i].slider, &QSlider::valueChanged, this, [this, i](int position) {
            if (loadingControls)
                return;
            const FlangeSliderRow& row = rows_[i];
            {
                // The spin box must take the new value before the store below, which reads the
                // spin boxes. Its signal is blocked so that it doesn't set the slider in turn.
                const QSignalBlocker blocker(row.spin);
                row.spin->setValue(row.valueAt(position));
            }
            storeControlsIntoRegion();
        });
        connect(rows_[i].spin, &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
            if (loadingControls)
                return;
            const FlangeSliderRow& row = rows_[i];
            {
                // Keeps a typed value exact. A flare of 45.3 is position 90.6, so the slider goes
                // to 91; with its signal on, it would write 45.5 back into the spin box.
                const QSignalBlocker blocker(row.slider);
                row.slider->setValue(row.positionOf(value));
            }
            storeControlsIntoRegion();
        });
    }

    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { retranslateUnitTexts(); });
}

void FlangeTool::retranslateUnitTexts()
{
    // Only the length rows depend on the unit; the two angle rows keep their labels.
    for (int i : {kExtension, kWall, kChamfer})
        rows_[static_cast<std::size_t>(i)].label->setText(Lang::tr(rowKeys_[static_cast<std::size_t>(i)]));
    curveEditor_->setTitle(Lang::tr("bending_profile_title"));
}

std::vector<EdgeRegion> FlangeTool::regions() const { return selector_->regions(); }

FlangeProfileConfig FlangeTool::profileConfig() const
{
    FlangeProfileConfig config = config_;
    // True while the curve, extension or chamfer slider is held down; the flare and wall sliders
    // don't count.
    const bool dragging = rows_[kCurve].slider->isSliderDown() || rows_[kExtension].slider->isSliderDown()
        || rows_[kChamfer].slider->isSliderDown();
    // Fewer rows during a drag, between 4 and 8: a setting of 20 becomes 8, 6 stays 6 and 2
    // becomes 4. config_ itself is untouched, so the full number is back once the slider is
    // released.
    if (dragging)
        config.rows = std::max(4, std::min(config.rows, 8));
    return config;
}

void FlangeTool::setDarkMode(bool dark)
{
    darkMode = dark;
    selector_->setDarkMode(dark);
}

bool FlangeTool::hasValidSelection() const
{
    const int index = selector_->selectedRegion();
    // Checks the upper bound too, so callers can index regions() with the selection once this
    // returns true.
    return index >= 0 && index < static_cast<int>(selector_->regions().size());
}

EdgeRegion FlangeTool::newRegion(int colorIndex) const
{
    // Not range-checked: colorIndex must be 0 to 7.
    const auto& colour = kPalette[static_cast<std::size_t>(colorIndex)];
    EdgeRegion region;
    region.startAngle = 0.0;
    region.endAngle = 60.0;
    region.panelValue = 0.0;
    region.panelCount = 10;
    region.red = colour[0];
    region.green = colour[1];
    region.blue = colour[2];
    region.panelNumber = 3.0;
    // The profile values come from config_, not from the region selected at the time, so a new
    // region doesn't inherit edits made to another one.
    region.flareAngle = config_.flareAngleDeg;
    region.curveAngle = config_.curveAngleDeg;
    region.extensionLength = config_.extensionLengthMm;
    region.wallThickness = config_.wallThicknessMm;
    region.chamferRadius = config_.chamferRadiusMm;
    region.fillTransition = false;
    // A flat curve: both points, at 0 and at 1, have the value 0.
    region.bendingProfile = ControlCurve {{{0.0, 0.0}, {1.0, 0.0}}, false, -15.0, 15.0};
    return region;
}

void FlangeTool::resetRegionsToFullCircle()
{
    selector_->clearRegions();
    // The first region takes colour 0, so the next one added starts at 1.
    nextColorIndex = 1;
    EdgeRegion first = newRegion(0);
    // Replaces newRegion's 60 degrees, so that one region covers the whole edge from the start.
    first.endAngle = 360.0;
    selector_->addRegion(first);
    selector_->setSelectedRegion(0);
}

// ---- slots -------------------------------------------------------------------

void FlangeTool::onSelectEdgesClicked()
{
    // Set before the reset, because onPieChartRegionsChanged ignores the selector's signals while
    // this is false.
    edgesSelected = true;
    for (QWidget* control : std::initializer_list<QWidget*> {regionHeader_, selector_, addButton_, deleteButton_, applyButton_})
        control->setEnabled(true);
    resetRegionsToFullCircle();
    // Changes during the reset may have started the timer. It is stopped and the signal sent at
    // once, so listeners have the new regions before selectEdgesRequested and don't get a second,
    // late regionChanged.
    regionChangeTimer->stop();
    Q_EMIT regionChanged();
    Q_EMIT selectEdgesRequested();
    // Settles the delete button, enabled above without a check, by whether a region is selected.
    updateRegionEditor();
}

void FlangeTool::onAddRegion()
{
    const EdgeRegion region = newRegion(nextColorIndex % 8);
    // The colours go round: after Select Edges the first region added gets colour 1, the seventh
    // gets 7 and the eighth starts again at 0.
    nextColorIndex = (nextColorIndex + 1) % 8;
    selector_->addRegion(region);
    // Counted after the add, so that the last index, taken to be the new region, becomes the
    // selection and opens in the editor.
    const int count = static_cast<int>(selector_->regions().size());
    if (count > 0)
        selector_->setSelectedRegion(count - 1);
    updateRegionEditor();
}

void FlangeTool::onDeleteSelectedRegion()
{
    const int index = selector_->selectedRegion();
    if (index < 0)
        return;
    selector_->removeRegion(index);
    updateRegionEditor();
}

void FlangeTool::onChangeSelectedRegionColor()
{
    if (!hasValidSelection())
        return;
    const int index = selector_->selectedRegion();
    // A copy: changes to it have no effect on the selector until updateRegion.
    EdgeRegion region = selector_->regions()[static_cast<std::size_t>(index)];
    // Components outside 0 to 255 don't make a colour, so the dialog then starts from an invalid
    // QColor instead.
    const QColor initial = validComponent(region.red) && validComponent(region.green) && validComponent(region.blue)
        ? QColor(region.red, region.green, region.blue)
        : QColor();
    const QColor chosen = QColorDialog::getColor(initial, this, Lang::tr("choose_color"));
    // The dialog returns an invalid colour when the user cancels; the region then keeps its own.
    if (!chosen.isValid())
        return;
    region.red = chosen.red();
    region.green = chosen.green();
    region.blue = chosen.blue();
    selector_->updateRegion(index, region);
    refreshColorButton();
}

void FlangeTool::onPieChartRegionsChanged()
{
    if (!edgesSelected)
        return;
    // The editor follows at once, while listeners wait for the timer.
    updateRegionEditor();
    // start on a running timer begins the wait again: changes at 0, 20 and 50 ms give a single
    // regionChanged at about 90 ms.
    regionChangeTimer->start(kRegionChangeDelayMs);
}

void FlangeTool::onPieChartRegionSelected(int) { updateRegionEditor(); }

void FlangeTool::onBendingCurveChanged()
{
    // The flag is up while a region is being loaded; storing then would write the curve back into
    // the region it came from.
    if (loadingControls || !hasValidSelection())
        return;
    const int index = selector_->selectedRegion();
    EdgeRegion region = selector_->regions()[static_cast<std::size_t>(index)];
    region.bendingProfile = curveEditor_->curve();
    selector_->updateRegion(index, region);
}

void FlangeTool::onResetBendingCurve()
{
    if (!hasValidSelection())
        return;
    // resetFlat emits curveChanged, which stores the flat curve in the region.
    curveEditor_->resetFlat(0.0);
}

// ---- region editor -------------------------------------------------------------

void FlangeTool::updateRegionEditor()
{
    const bool valid = hasValidSelection();
    editorFrame_->setVisible(valid);
    // Before Select Edges there is nothing to select, so the hint stays hidden along with the
    // editor.
    noRegionHint_->setVisible(!valid && edgesSelected);
    deleteButton_->setEnabled(edgesSelected && valid);
    colorButton_->setEnabled(valid);
    if (valid) {
        const int index = selector_->selectedRegion();
        loadRegionIntoControls(selector_->regions()[static_cast<std::size_t>(index)]);
        // Regions are numbered from 1 for the user, so index 0 shows as 1. The lambda holds its
        // own copy of the index.
        paneltexts::showComposed(regionLabel_, [=] { return Lang::tr("region_label").arg(index + 1); });
    }
    refreshColorButton();
}

void FlangeTool::loadRegionIntoControls(const EdgeRegion& region)
{
    // Tells the change handlers to ignore what happens until the flag is cleared at the end, so
    // don't return early in between. A store halfway through would mix new values with those of
    // the region shown before.
    loadingControls = true;
    rows_[kFlare].setValue(region.flareAngle);
    rows_[kCurve].setValue(region.curveAngle);
    rows_[kExtension].setValue(region.extensionLength);
    rows_[kWall].setValue(region.wallThickness);
    rows_[kChamfer].setValue(region.chamferRadius);
    {
        // Blocks other listeners as well; the flag alone stops just the handlers of this class
        // that test it.
        const QSignalBlocker blocker(fillCheck_);
        fillCheck_->setChecked(region.fillTransition);
    }
    {
        const QSignalBlocker blocker(curveEditor_);
        curveEditor_->setCurve(region.bendingProfile);
    }
    loadingControls = false;
}

void FlangeTool::storeControlsIntoRegion()
{
    if (!hasValidSelection())
        return;
    const int index = selector_->selectedRegion();
    // Starts from the stored region, so what isn't edited by these controls, such as its angles,
    // colour and bending curve, is kept.
    EdgeRegion region = selector_->regions()[static_cast<std::size_t>(index)];
    // Read from the spin boxes, not the sliders, whose positions are rounded to whole steps. The
    // handlers have already brought the two into line.
    region.flareAngle = std::clamp(rows_[kFlare].spin->value(), 0.0, 90.0);
    region.curveAngle = std::clamp(rows_[kCurve].spin->value(), -120.0, 120.0);
    region.extensionLength = std::clamp(rows_[kExtension].spin->value(), 0.0, 25.0);
    region.wallThickness = std::clamp(rows_[kWall].spin->value(), 0.0, 6.0);
    region.chamferRadius = std::clamp(rows_[kChamfer].spin->value(), 0.0, 4.0);
    region.fillTransition = fillCheck_->isChecked();
    selector_->updateRegion(index, region);
}

void FlangeTool::refreshColorButton()
{
    // With no region to show, the button drops the last region's colour and goes back to its plain
    // look.
    if (!hasValidSelection()) {
        colorButton_->setStyleSheet(QString());
        colorButton_->setText(Lang::tr("choose_color"));
        return;
    }
    const EdgeRegion region = selector_->regions()[static_cast<std::size_t>(selector_->selectedRegion())];
    // Perceived brightness from 0 to 1, as the weights add up to 1; above 0.5 the text is black,
    // otherwise white. The first palette colour (59, 130, 246) gives about 0.48 and white text,
    // while the fourth (251, 146, 60) gives about 0.66 and black.
    const double luma = (0.299 * region.red + 0.587 * region.green + 0.114 * region.blue) / 255.0;
    colorButton_->setStyleSheet(
        QStringLiteral("QPushButton {  background-color: rgb(%1, %2, %3);  color: %4;  border: 1px solid rgba(0,0,0,0.2);"
                       "  border-radius: 6px;  font-weight: 600;  padding: 6px 12px;}"
                       "QPushButton:hover { border: 2px solid rgba(0,0,0,0.4); }")
            .arg(region.red)
            .arg(region.green)
            .arg(region.blue)
            .arg(luma > 0.5 ? QStringLiteral("black") : QStringLiteral("white")));
    // The button shows the region's colour itself; its words say what it does.
    colorButton_->setText(Lang::tr("choose_color"));
}
