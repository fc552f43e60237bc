/*
 * Builds the cranial section panel and turns its controls into signals: scan measures on top,
 * target sliders with bump regions and build buttons below them, then the section outline with its
 * plane slider. The panel computes no target itself: a slider change leads through a short timer
 * to a preview request, the apply button to a full one, and the receiver answers through the
 * setters. The flags prepReady_, prepFailed_ and targetBusy_ decide whether apply is open and
 * which reason is shown when it is not. Setters that move a slider block its signals, so reported
 * values do not come back as user requests, and write the labels themselves where needed.
 */
#include "ui/components/cranial/CrossSectionPanel.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/cranial/CranialPalette.h"
#include "ui/components/tools/SliceContourView.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Quiet time after the last slider change before a preview goes out. Every further change restarts
// it: changes at 0, 50 and 100 ms give one preview at 240 ms.
constexpr int kPreviewDelayMs = 140;
// The plane slider holds integers, so the plane's range is mapped onto 0 to this many steps. A
// range of 200 mm moves in steps of 0.2 mm.
constexpr int kPlaneSliderSteps = 1000;
// Index into planePos_, planeMin_ and planeMax_, which setPlaneState fills in the order x, y, z.
// It is also the axis sent with planePositionChanged and the one setSectionContours accepts.
constexpr int kSectionAxis = 2;
// Used by onApplyClicked when there is no slider to read. The two defaults equal the start values
// of the sliders in buildTargetBlock, 820 and 35 tenths, so they must be changed together.
constexpr double kDefaultTargetCiPct = 82.0;
constexpr double kDefaultTargetCvaiPct = 3.5;
const QString kNoValue = QStringLiteral("—");

// The role is handed to setThemeRole, which also returns the label, so creation and styling fit in
// one expression. Wrapping is off by default; the hints and longer messages ask for it.
QLabel* crossSectionLabel(const QString& text, const char* role, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(wrap);
    return setThemeRole(label, role);
}

QFrame* crossSectionDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    return setThemeRole(line, "line");
}

QSlider* crossSectionSlider(Qt::Orientation orientation, int minimum, int maximum, int value, QWidget* parent)
{
    auto* slider = new QSlider(orientation, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setCursor(Qt::PointingHandCursor);
    return slider;
}

// Starts empty and is filled by writeSliderLabels. The minimum width keeps the slider next to it
// from changing length when a short text such as a one-digit value grows a little.
QLabel* sliderValueLabel(QWidget* parent)
{
    auto* label = crossSectionLabel(QString(), "accentValue", parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(48);
    return label;
}

QPushButton* crossSectionButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString percentText(double percent)
{
    return Lang::percentText(ortivex::measure::number(percent, 1));
}

QString commitDisabledTip()
{
    return Lang::tr("hsd_commit_target_disabled_tip").arg(Lang::tr("hsd_apply_target"));
}

/// One measure of the section: name and value label side by side.
QWidget* measureItem(const char* nameKey, QLabel*& value, QWidget* parent)
{
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(crossSectionLabel(Lang::tr(nameKey), "faint", item));
    value = crossSectionLabel(kNoValue, "value", item);
    row->addWidget(value);
    return item;
}

/// A legend entry: a 14 x 3 colour swatch and its name.
void addCurveLegendEntry(
    QHBoxLayout* row, const char* colour, const char* nameKey, QFrame*& swatch, QWidget* parent)
{
    swatch = new QFrame(parent);
    swatch->setFixedSize(14, 3);
    swatch->setStyleSheet(
        QStringLiteral("background:%1;border:none;border-radius:1px;").arg(QLatin1String(colour)));
    row->addWidget(swatch);
    row->addWidget(crossSectionLabel(Lang::tr(nameKey), "faintBold", parent));
}

} // namespace

// The order matters: setupConnections uses the timer and the widgets, so both must exist before
// it, and refreshApplyTargetState writes to the apply button and the result line. Because the
// connections come after setupUi, start values set while building, such as the checked heatmap
// box, send no signals.
CrossSectionPanel::CrossSectionPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cranialCrossSection"));
    setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.panel"));
    // A plain QWidget subclass does not draw a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    previewTimer_ = new QTimer(this);
    // Single shot, so one burst of slider changes ends in one preview instead of a repeating
    // series.
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPreviewDelayMs);
    setupUi();
    setupConnections();
    applyTheme();
    refreshApplyTargetState();
}

void CrossSectionPanel::setupUi()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("cranialScroll"));
    // The content follows the width of the viewport. Together with the horizontal bar being off,
    // this makes long texts wrap and leaves vertical scrolling alone.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("cranialScrollContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(5);

    titleLabel_ = crossSectionLabel(Lang::tr("hsd_cranial_page_title"), "title", content);
    layout->addWidget(titleLabel_);
    preparingLabel_ = crossSectionLabel(Lang::tr("hel_prep_preparing"), "muted", content, true);
    preparingLabel_->hide();
    layout->addWidget(preparingLabel_);
    progressBar_ = new QProgressBar(content);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(true);
    progressBar_->setFormat(QStringLiteral("%p%"));
    progressBar_->setFixedHeight(16);
    progressBar_->hide();
    layout->addWidget(progressBar_);

    layout->addWidget(buildMetricsBlock(content));
    layout->addWidget(crossSectionDivider(content));

    auto* target = new QWidget(content);
    auto* grid = new QGridLayout(target);
    grid->setContentsMargins(0, 2, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    buildTargetBlock(grid, target);
    layout->addWidget(target);

    layout->addWidget(crossSectionDivider(content));
    buildSectionBlock(layout, content);
    // The content gets its layout before this call, as QScrollArea requires for the widget to be
    // sized properly. The scroll area owns the content from here on.
    scroll->setWidget(content);
}

QWidget* CrossSectionPanel::buildMetricsBlock(QWidget* parent)
{
    auto* block = new QWidget(parent);
    block->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.scanMetrics"));
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    // The two value columns share the spare width equally, so the CVAI pair and the CI pair stay
    // evenly spread when the panel is resized.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->addWidget(crossSectionLabel(Lang::tr("hsd_scan_metrics_title"), "title", block), 0, 0, 1, 4);
    cvaiValue_ = crossSectionLabel(kNoValue, "", block);
    ciValue_ = crossSectionLabel(kNoValue, "", block);
    for (QLabel* value : {cvaiValue_, ciValue_})
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(crossSectionLabel(Lang::tr("hsd_metric_cvai"), "name", block), 1, 0);
    grid->addWidget(cvaiValue_, 1, 1);
    grid->addWidget(crossSectionLabel(Lang::tr("hsd_metric_ci"), "name", block), 1, 2);
    grid->addWidget(ciValue_, 1, 3);
    metricsHint_ = crossSectionLabel(Lang::tr("hsd_scan_metrics_hint"), "muted", block, true);
    grid->addWidget(metricsHint_, 2, 0, 1, 4);
    return block;
}

// Fills the three-column grid from top to bottom by fixed row numbers, 0 to 11. The bump sub
// panel, the legend and the result line start hidden but keep their rows, so showing them later
// needs no change to the grid. A new control in between means renumbering the rows after it.
void CrossSectionPanel::buildTargetBlock(QGridLayout* grid, QWidget* parent)
{
    grid->addWidget(crossSectionLabel(Lang::tr("hsd_target_title"), "title", parent), 0, 0, 1, 3);
    grid->addWidget(crossSectionLabel(Lang::tr("hsd_target_block_hint"), "muted", parent, true), 1, 0, 1, 3);

    // Name and slider get the same tooltip, so the explanation appears over either. The lambda
    // captures the grid and the parent by reference and is used only while this method runs.
    const auto addSliderRow = [&](int row, const char* nameKey, const char* tipKey, QSlider* slider,
                                  QLabel* value, const char* tutorialId) {
        QLabel* name = crossSectionLabel(Lang::tr(nameKey), "name", parent);
        name->setToolTip(Lang::tr(tipKey));
        slider->setToolTip(Lang::tr(tipKey));
        slider->setProperty("tutorialId", QString::fromLatin1(tutorialId));
        grid->addWidget(name, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(value, row, 2);
    };
    // QSlider holds whole numbers, so percentages are kept in tenths: 35 means 3.5 % and the range
    // is 0 to 25 %. setScanMetrics later lowers the maximum to the measured value.
    cvaiSlider_ = crossSectionSlider(Qt::Horizontal, 0, 250, 35, parent);
    cvaiSliderValue_ = sliderValueLabel(parent);
    addSliderRow(2, "hsd_target_cvai", "hsd_target_cvai_tip", cvaiSlider_, cvaiSliderValue_,
        "tutorial.hsd.cranial.targetCvai");
    // Tenths of a percent as well: 70 to 95 %, starting at 82 %. setScanMetrics clamps to these
    // same bounds, so the two places must agree.
    ciSlider_ = crossSectionSlider(Qt::Horizontal, 700, 950, 820, parent);
    ciSliderValue_ = sliderValueLabel(parent);
    addSliderRow(
        3, "hsd_target_ci", "hsd_target_ci_tip", ciSlider_, ciSliderValue_, "tutorial.hsd.cranial.targetCi");
    // Whole millimetres here, not tenths. The value is sent in the request without being divided
    // by 10.
    growthSlider_ = crossSectionSlider(Qt::Horizontal, 0, 20, 0, parent);
    growthValue_ = sliderValueLabel(parent);
    addSliderRow(4, "hsd_growth_allowance", "hsd_growth_allowance_tip", growthSlider_, growthValue_,
        "tutorial.hsd.cranial.growthAllowance");
    // The sliders are not connected yet, so the first labels have to be written by hand. All three
    // sliders and their value labels must exist at this point, because the method reads them
    // without a check.
    writeSliderLabels();

    bumpDrawButton_ = crossSectionButton(Lang::tr("hsd_bump_region_draw"), parent);
    bumpDrawButton_->setCheckable(true);
    bumpDrawButton_->setToolTip(Lang::tr("hsd_bump_region_tip"));
    bumpDrawButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.bumpRegion"));
    bumpClearButton_ = crossSectionButton(Lang::tr("hsd_bump_clear"), parent);
    bumpClearButton_->setToolTip(Lang::tr("hsd_bump_clear_tip"));
    bumpClearButton_->setEnabled(false);
    grid->addWidget(bumpDrawButton_, 5, 0, 1, 2);
    grid->addWidget(bumpClearButton_, 5, 2);

    bumpSubPanel_ = new QWidget(parent);
    auto* sub = new QVBoxLayout(bumpSubPanel_);
    sub->setContentsMargins(0, 2, 0, 0);
    sub->setSpacing(4);
    bumpFinishButton_ = crossSectionButton(Lang::tr("hsd_bump_region_finish"), bumpSubPanel_);
    bumpFinishButton_->setEnabled(false);
    sub->addWidget(bumpFinishButton_);
    bumpList_ = new QListWidget(bumpSubPanel_);
    bumpList_->setMaximumHeight(72);
    bumpList_->setToolTip(Lang::tr("hsd_bump_region_list_tip"));
    sub->addWidget(bumpList_);
    auto* editRow = new QHBoxLayout;
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(4);
    bumpEditButton_ = crossSectionButton(Lang::tr("hsd_bump_region_edit"), bumpSubPanel_);
    bumpDeleteButton_ = crossSectionButton(Lang::tr("hsd_bump_region_delete"), bumpSubPanel_);
    bumpEditButton_->setEnabled(false);
    bumpDeleteButton_->setEnabled(false);
    editRow->addWidget(bumpEditButton_);
    editRow->addWidget(bumpDeleteButton_);
    sub->addLayout(editRow);
    bumpSubPanel_->hide();
    grid->addWidget(bumpSubPanel_, 6, 0, 1, 3);

    applyButton_ = crossSectionButton(Lang::tr("hsd_apply_target"), parent);
    applyButton_->setObjectName(QStringLiteral("applyTargetBtn"));
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.applyTarget"));
    applyButton_->setToolTip(Lang::tr("hsd_apply_target_tip"));
    applyButton_->setMinimumHeight(34);
    grid->addWidget(applyButton_, 7, 0, 1, 3);
    commitButton_ = crossSectionButton(Lang::tr("hsd_commit_target"), parent);
    commitButton_->setObjectName(QStringLiteral("commitTargetBtn"));
    commitButton_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.commitTarget"));
    commitButton_->setMinimumHeight(30);
    // Stays locked until setCommitTargetEnabled(true); the tooltip explains that a target has to
    // be applied first by naming the apply button.
    commitButton_->setEnabled(false);
    commitButton_->setToolTip(commitDisabledTip());
    grid->addWidget(commitButton_, 8, 0, 1, 3);

    heatmapCheck_ = new QCheckBox(Lang::tr("hsd_heatmap_toggle"), parent);
    heatmapCheck_->setCursor(Qt::PointingHandCursor);
    heatmapCheck_->setToolTip(Lang::tr("hsd_heatmap_toggle_tip"));
    heatmapCheck_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.heatmap"));
    heatmapCheck_->setChecked(true);
    grid->addWidget(heatmapCheck_, 9, 0, 1, 3);

    legend_ = new QWidget(parent);
    auto* legendLayout = new QVBoxLayout(legend_);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(3);
    gradientBar_ = new QFrame(legend_);
    gradientBar_->setFixedHeight(10);
    gradientBar_->setStyleSheet(
        QString::fromLatin1(heatmapGradientStyle() + "border:none;border-radius:5px;"));
    legendLayout->addWidget(gradientBar_);
    auto* ends = new QHBoxLayout;
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(6);
    pressLabel_ = crossSectionLabel(QString(), "faint", legend_);
    gapLabel_ = crossSectionLabel(QString(), "faint", legend_);
    gapLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(pressLabel_);
    ends->addStretch(1);
    ends->addWidget(gapLabel_);
    legendLayout->addLayout(ends);
    legend_->hide();
    grid->addWidget(legend_, 10, 0, 1, 3);

    resultLabel_ = crossSectionLabel(QString(), "muted", parent, true);
    resultLabel_->hide();
    grid->addWidget(resultLabel_, 11, 0, 1, 3);
}

// Unlike the target grid, these rows go straight into the content layout. The row holding the
// outline has a stretch factor, so it takes the height left over by the other blocks.
void CrossSectionPanel::buildSectionBlock(QVBoxLayout* content, QWidget* parent)
{
    content->addWidget(crossSectionLabel(Lang::tr("hsd_section_title"), "title", parent));
    content->addWidget(crossSectionLabel(Lang::tr("hsd_section_hint"), "muted", parent, true));

    auto* sectionRow = new QHBoxLayout;
    sectionRow->setSpacing(8);
    sectionView_ = new SliceContourView(parent);
    sectionView_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.sectionView"));
    sectionRow->addWidget(sectionView_, 1);
    auto* sliderColumn = new QVBoxLayout;
    sliderColumn->setSpacing(4);
    // Starts in the middle of its steps; the position becomes meaningful once setPlaneState has
    // supplied bounds.
    planeSlider_ = crossSectionSlider(Qt::Vertical, 0, kPlaneSliderSteps, kPlaneSliderSteps / 2, parent);
    planeSlider_->setFixedWidth(28);
    planeSlider_->setToolTip(Lang::tr("hsd_cranial_z_label"));
    planeSlider_->setProperty("tutorialId", QStringLiteral("tutorial.hsd.cranial.planeSlider"));
    sliderColumn->addWidget(planeSlider_, 1, Qt::AlignHCenter);
    sectionRow->addLayout(sliderColumn);
    content->addLayout(sectionRow, 1);

    auto* curveLegend = new QWidget(parent);
    auto* legendRow = new QHBoxLayout(curveLegend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(14);
    addCurveLegendEntry(legendRow, kSectionAppliedColour, "hsd_curve_applied", appliedSwatch_, curveLegend);
    addCurveLegendEntry(
        legendRow, kSectionHelmetColour, "hsd_curve_helmet_target", helmetSwatch_, curveLegend);
    legendRow->addStretch(1);
    content->addWidget(curveLegend);

    auto* measures = new QHBoxLayout;
    measures->setSpacing(12);
    measures->addWidget(measureItem("hsd_cranial_circ", circValue_, parent));
    measures->addWidget(measureItem("hsd_cranial_w", widthValue_, parent));
    measures->addWidget(measureItem("hsd_cranial_ap", apValue_, parent));
    measures->addStretch(1);
    content->addLayout(measures);
}

void CrossSectionPanel::setupConnections()
{
    // actionTriggered comes from the user's dragging, keys and steps, not from setValue. It
    // therefore marks a target as chosen by hand, and setScanMetrics then no longer overwrites it.
    // The growth slider needs no such flag because no setter changes its value.
    connect(cvaiSlider_, &QSlider::actionTriggered, this, [this] { cvaiTargetTouched_ = true; });
    connect(ciSlider_, &QSlider::actionTriggered, this, [this] { ciTargetTouched_ = true; });
    for (QSlider* slider : {cvaiSlider_, ciSlider_, growthSlider_})
        connect(slider, &QSlider::valueChanged, this, &CrossSectionPanel::onSliderValueChanged);
    connect(previewTimer_, &QTimer::timeout, this, &CrossSectionPanel::firePreview);

    // toggled, unlike clicked, also fires when the code changes the state. onApplyClicked relies
    // on this to end drawing through the same path as a click.
    connect(bumpDrawButton_, &QPushButton::toggled, this, &CrossSectionPanel::onBumpDrawToggled);
    connect(bumpClearButton_, &QPushButton::clicked, this, &CrossSectionPanel::bumpRegionsClearRequested);
    connect(bumpFinishButton_, &QPushButton::clicked, this, &CrossSectionPanel::bumpRegionFinishRequested);
    connect(bumpList_, &QListWidget::currentRowChanged, this, [this](int row) {
        bumpEditButton_->setEnabled(row >= 0);
        bumpDeleteButton_->setEnabled(row >= 0);
    });
    // Shared by double click and edit button. The row is checked at the time of the click, since
    // the list may have been rebuilt without a selection; the number sent is the zero-based row.
    const auto editCurrent = [this] {
        if (bumpList_->currentRow() >= 0)
            Q_EMIT bumpRegionEditRequested(bumpList_->currentRow());
    };
    connect(bumpList_, &QListWidget::itemDoubleClicked, this, editCurrent);
    connect(bumpEditButton_, &QPushButton::clicked, this, editCurrent);
    connect(bumpDeleteButton_, &QPushButton::clicked, this, [this] {
        if (bumpList_->currentRow() >= 0)
            Q_EMIT bumpRegionDeleteRequested(bumpList_->currentRow());
    });

    connect(applyButton_, &QPushButton::clicked, this, &CrossSectionPanel::onApplyClicked);
    connect(commitButton_, &QPushButton::clicked, this, &CrossSectionPanel::onCommitClicked);
    connect(heatmapCheck_, &QCheckBox::toggled, this, &CrossSectionPanel::onHeatmapToggled);
    connect(planeSlider_, &QSlider::valueChanged, this, &CrossSectionPanel::onPlaneSliderMoved);
    // Using this panel as receiver ends the connection when the panel is destroyed, although the
    // notifier is a shared instance that may live longer.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        &CrossSectionPanel::refreshUnitTexts);
}

// A repeated call with the same mode returns early and skips the restyling. The first styling is
// done by the constructor.
void CrossSectionPanel::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    applyTheme();
}

// ---- scan metrics and preparation ----------------------------------------------

void CrossSectionPanel::setScanMetrics(bool valid, double cvaiPct, double ciPct)
{
    if (valid) {
        paneltexts::showComposed(cvaiValue_, [cvaiPct] { return percentText(cvaiPct); });
        // Class 1 below 3.5 %, 2 from 3.5 %, 3 from 6.25 %; the bounds belong to the higher class.
        // A measured 5.0 % gives 2, and 0 is kept for no valid scan.
        cvaiLevel_ = cvaiPct >= 6.25 ? 3 : (cvaiPct >= 3.5 ? 2 : 1);
        // While a target is being built the slider keeps its range and value, so the panel goes on
        // showing what the build was asked for.
        if (!targetBusy_) {
            // Without the blocker, both the lower maximum and the new value would reach
            // onSliderValueChanged and start a preview nobody asked for. The labels are brought up
            // to date by writeSliderLabels further down.
            const QSignalBlocker blocker(cvaiSlider_);
            // The target can never be worse than the measurement.
            const int maximum = std::clamp(static_cast<int>(std::lround(10.0 * cvaiPct)), 0, 250);
            // This also applies to a target the user has set: QSlider pulls a value above the new
            // maximum down to it. With 8.4 % measured, the maximum is 84 and a target of 100
            // becomes 84.
            cvaiSlider_->setMaximum(maximum);
            if (!cvaiTargetTouched_) {
                // Proposes five points less than measured, but not below 2.5 % and not above the
                // measurement itself. 8.4 % gives 3.4 % and slider value 34; 6.0 % gives 2.5 %;
                // 2.0 % stays at 2.0 %.
                const double target = std::min(std::max(cvaiPct - 5.0, 2.5), cvaiPct);
                cvaiSlider_->setValue(std::clamp(static_cast<int>(std::lround(10.0 * target)), 0, maximum));
            }
        }
        paneltexts::showComposed(ciValue_, [ciPct] { return percentText(ciPct); });
        // The normal range includes 75 and excludes 90, so exactly 90.0 % already counts as level
        // 2.
        ciLevel_ = (ciPct < 75.0 || ciPct >= 90.0) ? 2 : 1;
        if (!targetBusy_ && !ciTargetTouched_) {
            const QSignalBlocker blocker(ciSlider_);
            // The nearest bound of the normal range 75..90.
            const double target
                = ciPct >= 90.0 ? 900.0 : (ciPct > 0.0 && ciPct < 75.0 ? 750.0 : 10.0 * ciPct);
            // In tenths: 92 % is set to 900, 70 % to 750, and 80 % stays at 800. A ratio of zero
            // or less passes through unchanged and is raised to the slider's lower end of 700.
            ciSlider_->setValue(std::clamp(static_cast<int>(std::lround(target)), 700, 950));
        }
        writeSliderLabels();
    } else {
        // Without a valid scan the hand-set marks are dropped, so the next valid one proposes
        // fresh targets. The slider positions themselves stay as they are.
        cvaiTargetTouched_ = false;
        ciTargetTouched_ = false;
        cvaiValue_->setText(kNoValue);
        ciValue_->setText(kNoValue);
        cvaiLevel_ = 0;
        ciLevel_ = 0;
    }
    // A CVAI of 20 % or more is treated as a doubtful measurement: it is still shown and used, but
    // the hint below the values changes. An invalid scan is not suspect.
    metricsSuspect_ = valid && cvaiPct >= 20.0;
    metricsHint_->setText(Lang::tr(metricsSuspect_ ? "hsd_scan_metrics_suspect" : "hsd_scan_metrics_hint"));
    applyMetricStyles();
}

// Handles three cases: running, finished well and failed. ok matters only once done is true. The
// flags have to be set before refreshApplyTargetState, which picks its text from them.
void CrossSectionPanel::setPrepProgress(int percent, const QString& message, bool done, bool ok)
{
    prepReady_ = done && ok;
    progressBar_->setVisible(!done);
    progressBar_->setValue(std::clamp(percent, 0, 100));
    if (!done) {
        // Both arguments go into one arg call, so a percent sign followed by a digit inside the
        // message is not mistaken for the second placeholder. An empty message falls back to a
        // general text with the percentage.
        paneltexts::showComposed(preparingLabel_, [message, percent] {
            return message.isEmpty()
                ? Lang::tr("hel_prep_preparing_pct").arg(percent)
                : QStringLiteral("%1  (%2)").arg(message, Lang::percentText(QString::number(percent)));
        });
        preparingLabel_->show();
        prepFailed_ = false;
    } else if (ok) {
        preparingLabel_->hide();
    } else {
        preparingLabel_->setText(message.isEmpty() ? Lang::tr("hel_prep_failed") : message);
        preparingLabel_->show();
        prepFailed_ = true;
    }
    applyMetricStyles();
    refreshApplyTargetState();
    planeSlider_->setEnabled(prepReady_);
}

// Derives the apply button's state from prepReady_ and targetBusy_, so it must be called after
// either changes. Ready and idle opens the button; otherwise the tooltip names the reason, and
// being busy takes precedence over failed or unfinished preparation.
void CrossSectionPanel::refreshApplyTargetState()
{
    if (prepReady_) {
        applyButton_->setEnabled(!targetBusy_);
        if (!targetBusy_) {
            applyButton_->setToolTip(Lang::tr("hsd_apply_target_tip"));
            // Clears the result line only if it holds a reason written below. A real build result
            // stays visible when the button opens again.
            if (resultShowsLockReason_) {
                resultShowsLockReason_ = false;
                showResultText(QString());
            }
            return;
        }
    } else {
        applyButton_->setEnabled(false);
    }
    const char* reason = targetBusy_ ? "hsd_apply_target_disabled_busy"
        : prepFailed_                ? "hsd_apply_target_disabled_failed"
                                     : "hsd_apply_target_disabled_prep";
    applyButton_->setToolTip(Lang::tr(reason));
    // During a build the result line belongs to the build messages, so the reason appears in the
    // tooltip alone.
    if (targetBusy_)
        return;
    // An earlier result is not overwritten. The flag remembers that this text is a reason, so that
    // it can be removed once the button opens.
    if (resultLabel_->text().isEmpty()) {
        showResultText(Lang::tr(reason));
        resultShowsLockReason_ = true;
    }
}

// ---- target build, preview and confirmation -------------------------------------

void CrossSectionPanel::setTargetBusy(bool busy)
{
    targetBusy_ = busy;
    refreshApplyTargetState();
}

void CrossSectionPanel::setTargetResultText(const QString& text)
{
    showResultText(text);
    // The text now counts as a result, so refreshApplyTargetState will not clear it as an outdated
    // reason.
    resultShowsLockReason_ = false;
}

void CrossSectionPanel::showResultText(const QString& text)
{
    resultLabel_->setText(text);
    resultLabel_->setVisible(!text.isEmpty());
}

double CrossSectionPanel::targetCvaiPct() const
{
    // Slider tenths back to percent: 35 gives 3.5. Without a slider the answer is -1, which no
    // slider position can produce.
    return cvaiSlider_ ? cvaiSlider_->value() / 10.0 : -1.0;
}

double CrossSectionPanel::targetCiPct() const
{
    return ciSlider_ ? ciSlider_->value() / 10.0 : 0.0;
}

// Starts a full build. The panel marks itself busy and stays so until setTargetBusy(false) is
// called, so the receiver has to report the end of a failed build too.
void CrossSectionPanel::onApplyClicked()
{
    if (targetBusy_ || !prepReady_)
        return;
    if (bumpDrawButton_->isChecked())
        bumpDrawButton_->setChecked(false); // ends drawing mode and says so
    const double ci = ciSlider_ ? ciSlider_->value() / 10.0 : kDefaultTargetCiPct;
    const double cvai = cvaiSlider_ ? cvaiSlider_->value() / 10.0 : kDefaultTargetCvaiPct;
    const double offset = growthSlider_ ? growthSlider_->value() : 0.0;
    // The build takes the sliders as they stand: a preview still waiting to
    // be sent would run after it and replace the built target with a coarse one.
    previewTimer_->stop();
    // Set before the signal goes out: a second click is turned away, and a receiver that finishes
    // at once and calls setTargetBusy(false) is not overruled afterwards.
    targetBusy_ = true;
    refreshApplyTargetState();
    showResultText(Lang::tr("hsd_target_busy"));
    resultShowsLockReason_ = false;
    // The last argument separates this full build from the preview sent by firePreview, which
    // passes true with the same order of values: CI, CVAI, then growth in millimetres.
    Q_EMIT applyTargetRequested(1.0, 1.0, 0.0, ci, cvai, offset, false);
}

void CrossSectionPanel::onSliderValueChanged()
{
    // The label follows at once, even when no preview may be sent because the scan is not prepared
    // or the panel is hidden.
    writeSliderLabels();
    if (prepReady_ && isVisible())
        previewTimer_->start();
}

void CrossSectionPanel::firePreview()
{
    // Checked again because preparation may have started anew, or the panel may have left the
    // screen, while the timer was running. The slider values are read now, so the preview carries
    // the latest ones.
    if (!prepReady_ || !isVisible())
        return;
    Q_EMIT applyTargetRequested(
        1.0, 1.0, 0.0, ciSlider_->value() / 10.0, cvaiSlider_->value() / 10.0, growthSlider_->value(), true);
}

void CrossSectionPanel::writeSliderLabels()
{
    const double cvai = cvaiSlider_->value() / 10.0;
    const double ci = ciSlider_->value() / 10.0;
    const int growthMm = growthSlider_->value();
    // The numbers are captured by value, so the function handed over does not depend on the
    // sliders or on this call's local variables.
    paneltexts::showComposed(cvaiSliderValue_, [cvai] { return percentText(cvai); });
    paneltexts::showComposed(ciSliderValue_, [ci] { return percentText(ci); });
    paneltexts::showComposed(growthValue_, [growthMm] {
        return QStringLiteral("%1 %2").arg(
            ortivex::measure::lengthValue(growthMm, 0), ortivex::measure::unitSuffix());
    });
}

void CrossSectionPanel::setCommitTargetEnabled(bool enabled)
{
    commitButton_->setEnabled(enabled);
    commitButton_->setToolTip(enabled ? Lang::tr("hsd_commit_target_tip") : commitDisabledTip());
}

void CrossSectionPanel::onCommitClicked()
{
    if (!commitButton_->isEnabled())
        return;
    // Locked before the signal, so one release of the button leads to at most one request. If the
    // receiver unlocks it again during the signal, that state is kept.
    setCommitTargetEnabled(false);
    Q_EMIT commitTargetRequested();
}

// ---- pressure/gap map and bump regions -------------------------------------------

void CrossSectionPanel::setHeatmapRange(bool available, double pressMm, double gapMm)
{
    heatmapAvailable_ = available;
    if (!available) {
        legend_->hide();
        return;
    }
    pressMm_ = pressMm;
    gapMm_ = gapMm;
    paneltexts::showComposed(pressLabel_,
        [pressMm] { return Lang::tr("hsd_heatmap_press").arg(ortivex::measure::lengthValue(pressMm, 1)); });
    paneltexts::showComposed(gapLabel_,
        [gapMm] { return Lang::tr("hsd_heatmap_gap").arg(ortivex::measure::lengthValue(gapMm, 1)); });
    // The legend needs both a map and a ticked box. onHeatmapToggled applies the same rule from
    // the other side.
    legend_->setVisible(heatmapCheck_->isChecked());
}

void CrossSectionPanel::onHeatmapToggled(bool checked)
{
    legend_->setVisible(checked && heatmapAvailable_);
    // Sent whether or not a map exists, so the receiver knows the user's choice before the first
    // one arrives.
    Q_EMIT clearanceMapToggled(checked);
}

void CrossSectionPanel::onBumpDrawToggled(bool checked)
{
    bumpDrawButton_->setText(Lang::tr(checked ? "hsd_bump_region_drawing" : "hsd_bump_region_draw"));
    bumpSubPanel_->setVisible(checked);
    // A loop can be finished only while drawing. setBumpLoopFinishable enables the button again
    // once drawing is on and the loop allows it.
    if (!checked)
        bumpFinishButton_->setEnabled(false);
    Q_EMIT bumpRegionModeToggled(checked);
}

void CrossSectionPanel::setBumpRegions(int count, int activeIndex)
{
    // Read before clear(), which resets the current row.
    const int previousRow = bumpList_->currentRow();
    {
        // Clearing, filling and selecting would otherwise send currentRowChanged for passing
        // states. The blocker ends with this scope, and the buttons are set by hand after it.
        const QSignalBlocker blocker(bumpList_);
        bumpList_->clear();
        const QString item = Lang::tr("hsd_bump_region_item");
        const QString editing = Lang::tr("hsd_bump_region_editing");
        // Regions are numbered from 1 for the reader, while activeIndex and the list rows start at
        // 0. With count 3 and activeIndex 1, the second entry, numbered 2, carries the editing
        // mark.
        for (int i = 1; i <= count; ++i) {
            QString text = QStringLiteral("%1 %2").arg(item).arg(i);
            if (i - 1 == activeIndex)
                text += QStringLiteral(" — %1").arg(editing);
            bumpList_->addItem(text);
        }
        // The region being edited is selected first, then the row selected before if it still
        // exists, otherwise none. If row 2 was selected and two regions remain, the selection is
        // dropped.
        if (activeIndex >= 0 && activeIndex < count)
            bumpList_->setCurrentRow(activeIndex);
        else if (previousRow >= 0 && previousRow < count)
            bumpList_->setCurrentRow(previousRow);
        else
            bumpList_->setCurrentRow(-1);
    }
    const bool hasRow = bumpList_->currentRow() >= 0;
    bumpEditButton_->setEnabled(hasRow);
    bumpDeleteButton_->setEnabled(hasRow);
    bumpClearButton_->setEnabled(count > 0);
    paneltexts::showComposed(bumpClearButton_, [count] {
        return count > 0 ? QStringLiteral("%1 (%2)").arg(Lang::tr("hsd_bump_clear")).arg(count)
                         : Lang::tr("hsd_bump_clear");
    });
}

void CrossSectionPanel::setBumpLoopFinishable(bool canFinish)
{
    bumpFinishButton_->setEnabled(canFinish && bumpDrawButton_->isChecked());
}

// ---- section --------------------------------------------------------------------

void CrossSectionPanel::setPlaneState(double xPos, double xMin, double xMax, double yPos, double yMin,
    double yMax, double zPos, double zMin, double zMax)
{
    planePos_ = {xPos, yPos, zPos};
    planeMin_ = {xMin, yMin, zMin};
    planeMax_ = {xMax, yMax, zMax};
    planeBoundsValid_ = true;
    syncPlaneSlider();
}

void CrossSectionPanel::syncPlaneSlider()
{
    const double low = planeMin_[kSectionAxis];
    const double high = planeMax_[kSectionAxis];
    // Written as a negated comparison so that NaN bounds are turned away as well as an empty or
    // reversed range. This also keeps the division below from dividing by zero.
    if (!planeBoundsValid_ || !(low < high))
        return;
    const double t = std::clamp((planePos_[kSectionAxis] - low) / (high - low), 0.0, 1.0);
    // The position came from outside, so planePositionChanged must not send it back, slightly
    // changed by rounding to slider steps.
    const QSignalBlocker blocker(planeSlider_);
    // Adding 0.5 rounds to the nearest step. With bounds -50 and 150, position 30 gives t = 0.4
    // and step 400.
    planeSlider_->setValue(static_cast<int>(t * kPlaneSliderSteps + 0.5));
}

void CrossSectionPanel::onPlaneSliderMoved(int value)
{
    const double low = planeMin_[kSectionAxis];
    const double high = planeMax_[kSectionAxis];
    if (!planeBoundsValid_ || !(low < high))
        return;
    // The reverse of syncPlaneSlider: step 400 with bounds -50 and 150 gives 0.4 * 200 - 50 = 30.
    const double pos = value / static_cast<double>(kPlaneSliderSteps) * (high - low) + low;
    planePos_[kSectionAxis] = pos;
    Q_EMIT planePositionChanged(kSectionAxis, pos);
}

// Draws the curves and measures the applied one. Kinds 0 and -2 are left out; kind 1 is the
// applied outline and kind 90 the helmet, both solid, and any other kind is drawn dashed in the
// reference colour. Another axis than kSectionAxis leaves the view and the measures untouched.
void CrossSectionPanel::setSectionContours(int axis, const QList<SectionCurve>& curves)
{
    if (axis != kSectionAxis)
        return;
    QList<SliceContourView::Contour> contours;
    const SectionCurve* applied = nullptr;
    for (const SectionCurve& curve : curves) {
        // Points into the caller's list, which outlives this call. If several curves have kind 1,
        // all are drawn and the last one is measured.
        if (curve.kind == 1)
            applied = &curve;
        if (curve.kind == 0 || curve.kind == -2)
            continue;
        SliceContourView::Contour contour;
        contour.points.reserve(static_cast<qsizetype>(curve.points.size()));
        for (const auto& [x, y] : curve.points)
            contour.points.append(QPointF(x, y));
        const char* colour = curve.kind == 1 ? kSectionAppliedColour
            : curve.kind == 90               ? kSectionHelmetColour
                                             : kSectionReferenceColour;
        contour.color = QColor(QLatin1String(colour));
        contour.dashed = curve.kind != 1 && curve.kind != 90;
        contours.append(contour);
    }
    sectionView_->setContours(contours);

    double circumference = 0.0;
    double width = 0.0;
    double ap = 0.0;
    // With no applied curve, or fewer than two points, the three measures are shown as zero.
    if (applied && applied->points.size() >= 2) {
        const auto& pts = applied->points;
        double minX = pts.front().first;
        double maxX = minX;
        double minY = pts.front().second;
        double maxY = minY;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            const auto& b = pts[(i + 1) % pts.size()]; // the last segment closes the outline
            // Sums the straight segments, while the smallest and largest coordinates give width
            // and depth. A rectangle of 150 by 190 mm with four corners gives 680, 150 and 190. A
            // first point repeated at the end adds a segment of length zero.
            circumference += std::hypot(b.first - a.first, b.second - a.second);
            minX = std::min(minX, a.first);
            maxX = std::max(maxX, a.first);
            minY = std::min(minY, a.second);
            maxY = std::max(maxY, a.second);
        }
        width = maxX - minX;
        ap = maxY - minY;
    }
    setSectionMeasures(circumference, width, ap);
}

void CrossSectionPanel::setSectionMeasures(double circumferenceMm, double widthMm, double apMm)
{
    // The raw millimetres are kept so that refreshUnitTexts can format them again after a unit
    // change without the curves.
    circumferenceMm_ = circumferenceMm;
    widthMm_ = widthMm;
    apMm_ = apMm;
    measuresValid_ = true;
    paneltexts::showComposed(circValue_, [circumferenceMm] { return ortivex::measure::mm(circumferenceMm); });
    paneltexts::showComposed(widthValue_, [widthMm] { return ortivex::measure::mm(widthMm); });
    paneltexts::showComposed(apValue_, [apMm] { return ortivex::measure::mm(apMm); });
}

// Writes again what depends on the length unit. The two flags prevent limits or measures that were
// never set from appearing; percentages on the sliders are rewritten along with the growth value
// but do not change.
void CrossSectionPanel::refreshUnitTexts()
{
    if (heatmapAvailable_)
        setHeatmapRange(true, pressMm_, gapMm_);
    if (measuresValid_)
        setSectionMeasures(circumferenceMm_, widthMm_, apMm_);
    writeSliderLabels();
    sectionView_->update();
}

void CrossSectionPanel::hideEvent(QHideEvent* event)
{
    if (bumpDrawButton_->isChecked()) {
        {
            // With the signal blocked, hiding the panel does not send bumpRegionModeToggled.
            // onBumpDrawToggled does not run either, so its changes to the text, the sub panel and
            // the finish button are repeated below and must be kept in step with it.
            const QSignalBlocker blocker(bumpDrawButton_);
            bumpDrawButton_->setChecked(false);
        }
        bumpDrawButton_->setText(Lang::tr("hsd_bump_region_draw"));
        bumpSubPanel_->hide();
        bumpFinishButton_->setEnabled(false);
    }
    // Drops a waiting preview, so that showing the panel again within the delay does not send an
    // old request.
    previewTimer_->stop();
    QWidget::hideEvent(event);
}
