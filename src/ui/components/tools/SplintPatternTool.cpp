/*
 * Collects the settings for a surface pattern and sends them out as requests to generate it over
 * the whole object or a region, then to apply it. Two flags track how far the user has come:
 * regionCurvesReady_ is set when region splines are reported, and patternGenerated_ when pattern
 * progress reaches 100. The first unlocks the region pattern button, the second unlocks Apply, and
 * refreshPatternStatus turns the pair into the state text. Sliders hold whole numbers, so
 * currentParams converts them to millimetres at the moment a request is sent.
 */
#include "ui/components/tools/SplintPatternTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QLabel* makePatternLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QSlider* makePatternSlider(int minimum, int maximum, int value, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    return slider;
}

QPushButton* makePatternButton(const char* key, const QString& style, QWidget* parent)
{
    // Long captions: a tighter side padding, and the button may narrow below
    // its text rather than widen the panel past the side column.
    auto* button
        = makeStyledButton(key, style + QStringLiteral("QPushButton { padding: 9px 6px; }"), nullptr, parent);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

// Expects millimetres whatever unit is displayed. Width and height sliders count tenths, so their
// callers divide by 10 first: a slider at 30 is passed as 3.0.
QString patternLengthText(const char* key, double mm)
{
    return Lang::tr(key).arg(ortivex::measure::mmValue(mm));
}
} // namespace

SplintPatternTool::SplintPatternTool(QWidget* parent)
    : QWidget(parent)
{
    // setupUi sets every starting value before any handler is connected, so it has to fill the
    // labels and hide the manual size controls itself. The status refresh needs the finished
    // widgets and comes last.
    setupUi();
    setupConnections();
    refreshPatternStatus();
}

SplintPatternTool::~SplintPatternTool() = default;

void SplintPatternTool::setupUi()
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 2);
    layout_->setSpacing(8);

    subtitle_ = makeCaptionLabel(Lang::tr("splint_tool_subtitle_pattern"), this);
    layout_->addWidget(subtitle_);
    layout_->addWidget(makeSectionHeader("ort_splint_pattern_step1_settings", this));

    shapeLabel_ = makePatternLabel(Lang::tr("splint_pattern_shape_label"), this);
    layout_->addWidget(shapeLabel_);
    shapeBox_ = new QComboBox(this);
    // The number is stored as item data and sent as the side count, with 0 standing for the
    // circle. currentParams reads that data, so neither the translated caption nor the item order
    // affects a request.
    const std::pair<const char*, int> shapes[]
        = {{"splint_pattern_shape_circle", 0}, {"splint_pattern_shape_triangle", 3},
            {"splint_pattern_shape_square", 4}, {"splint_pattern_shape_hexagon", 6}};
    for (const auto& [key, sides] : shapes)
        shapeBox_->addItem(Lang::tr(key), sides);
    shapeBox_->setToolTip(Lang::tr("splint_pattern_shape_tooltip"));
    layout_->addWidget(shapeBox_);

    spacingLabel_ = makePatternLabel(QString(), this);
    layout_->addWidget(spacingLabel_);
    spacingSlider_ = makePatternSlider(1, 10, 3, this);
    layout_->addWidget(spacingSlider_);
    borderLabel_ = makePatternLabel(QString(), this);
    layout_->addWidget(borderLabel_);
    borderSlider_ = makePatternSlider(0, 20, 0, this);
    layout_->addWidget(borderSlider_);

    autoSizeCheck_ = new QCheckBox(Lang::tr("splint_pattern_auto_size_check"), this);
    autoSizeCheck_->setChecked(true);
    autoSizeCheck_->setToolTip(Lang::tr("splint_pattern_auto_size_tooltip"));
    layout_->addWidget(autoSizeCheck_);
    widthLabel_ = makePatternLabel(QString(), this);
    layout_->addWidget(widthLabel_);
    // Counts tenths of a millimetre, as does the height slider: 5 to 100 means 0.5 to 10.0 mm,
    // starting at 3.0 mm. The spacing and border sliders above count whole millimetres.
    widthSlider_ = makePatternSlider(5, 100, 30, this);
    widthSlider_->setToolTip(Lang::tr("splint_pattern_shape_width_tooltip"));
    layout_->addWidget(widthSlider_);
    heightLabel_ = makePatternLabel(QString(), this);
    layout_->addWidget(heightLabel_);
    heightSlider_ = makePatternSlider(5, 100, 30, this);
    heightSlider_->setToolTip(Lang::tr("splint_pattern_shape_height_tooltip"));
    layout_->addWidget(heightSlider_);
    // The check box was ticked before its toggled handler existed, so the manual size controls
    // must be hidden here to match it.
    for (QWidget* manual : {static_cast<QWidget*>(widthLabel_), static_cast<QWidget*>(widthSlider_),
             static_cast<QWidget*>(heightLabel_), static_cast<QWidget*>(heightSlider_)})
        manual->hide();

    layout_->addWidget(makeSectionHeader("ort_splint_pattern_step2_generate_whole", this));
    wholeSurfaceButton_ = makePatternButton("splint_pattern_generate_whole_btn", primaryButtonStyle(), this);
    layout_->addWidget(wholeSurfaceButton_);

    layout_->addWidget(makeSectionHeader("ort_splint_pattern_generate_region_header", this));
    layout_->addWidget(makeCaptionLabel(Lang::tr("splint_pattern_region_hint"), this));
    regionCurvesButton_
        = makePatternButton("splint_pattern_generate_region_btn", secondaryButtonStyle(), this);
    layout_->addWidget(regionCurvesButton_);
    clearSplinesButton_
        = makePatternButton("splint_pattern_clear_splines_btn", destructiveButtonStyle(), this);
    layout_->addWidget(clearSplinesButton_);
    regionPatternButton_
        = makePatternButton("splint_pattern_generate_region_pattern_btn", secondaryButtonStyle(), this);
    // Stays off until onRegionSplinesGenerated reports curves, and goes off again when the splines
    // are cleared.
    regionPatternButton_->setEnabled(false);
    layout_->addWidget(regionPatternButton_);
    patternStatusLabel_ = makePatternLabel(Lang::tr("splint_pattern_status_fmt").arg(0), this);
    patternStatusLabel_->hide();
    layout_->addWidget(patternStatusLabel_);
    stateBox_ = makePatternLabel(Lang::tr("splint_pattern_status_none"), this);
    applyCalloutStyles();
    layout_->addWidget(stateBox_);

    layout_->addWidget(makeSectionHeader("ort_splint_step3_apply", this));
    applyButton_ = makePatternButton("splint_pattern_apply_btn", primaryButtonStyle(), this);
    applyButton_->setEnabled(false);
    layout_->addWidget(applyButton_);
    applyStatusLabel_ = makePatternLabel(Lang::tr("splint_pattern_apply_status_fmt").arg(0), this);
    applyStatusLabel_->hide();
    layout_->addWidget(applyStatusLabel_);
    layout_->addStretch();
    // Fills the four labels created with empty text, so it has to follow the creation of all four
    // sliders.
    refreshUnitTexts();
}

void SplintPatternTool::setupConnections()
{
    connect(spacingSlider_, &QSlider::valueChanged, this, [this](int mm) {
        spacingLabel_->setText(patternLengthText("splint_pattern_point_spacing_label_fmt", mm));
    });
    connect(borderSlider_, &QSlider::valueChanged, this, [this](int mm) {
        borderLabel_->setText(patternLengthText("splint_pattern_border_offset_label_fmt", mm));
    });
    connect(widthSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        widthLabel_->setText(patternLengthText("splint_pattern_shape_width_label_fmt", tenths / 10.0));
    });
    connect(heightSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        heightLabel_->setText(patternLengthText("splint_pattern_shape_height_label_fmt", tenths / 10.0));
    });
    // Only the visibility changes. The sliders keep their positions, so unticking the box brings
    // back the sizes chosen earlier.
    connect(autoSizeCheck_, &QCheckBox::toggled, this, [this](bool automatic) {
        for (QWidget* manual : {static_cast<QWidget*>(widthLabel_), static_cast<QWidget*>(widthSlider_),
                 static_cast<QWidget*>(heightLabel_), static_cast<QWidget*>(heightSlider_)})
            manual->setVisible(!automatic);
    });
    connect(wholeSurfaceButton_, &QPushButton::clicked, this, [this] {
        const PatternParams p = currentParams();
        Q_EMIT generatePatternForWholeObjectRequested(
            p.spacing, p.borderOffset, p.shapeSides, p.shapeWidth, p.shapeHeight);
    });
    connect(regionPatternButton_, &QPushButton::clicked, this, [this] {
        const PatternParams p = currentParams();
        Q_EMIT generateRegionPatternRequested(
            p.spacing, p.borderOffset, p.shapeSides, p.shapeWidth, p.shapeHeight);
    });
    // Curves depend on the border offset alone, so this request carries that one value, in whole
    // millimetres, and none of the shape settings.
    connect(regionCurvesButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT generateRegionCurvesRequested(borderSlider_->value()); });
    connect(clearSplinesButton_, &QPushButton::clicked, this, [this] {
        // The request goes out before the local state is reset, so the reset has the last word
        // over anything a directly connected receiver changes during the call.
        Q_EMIT clearSplinesRequested();
        regionCurvesReady_ = false;
        regionSplineCount_ = 0;
        regionPatternButton_->setEnabled(false);
        refreshPatternStatus();
    });
    connect(applyButton_, &QPushButton::clicked, this, &SplintPatternTool::applyPatternRequested);
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] { refreshUnitTexts(); });
}

// A width and height of 0.0 tell the receiver to size the shape automatically; the sliders cannot
// produce that value, as they start at 0.5 mm. The untouched panel yields spacing 3.0, border 0.0,
// sides 0 and size 0.0 by 0.0, and with automatic sizing off the size becomes 3.0 by 3.0. The
// casts are needed because braces reject an implicit int to double conversion.
SplintPatternTool::PatternParams SplintPatternTool::currentParams() const
{
    const bool automatic = autoSizeCheck_->isChecked();
    return {static_cast<double>(spacingSlider_->value()), static_cast<double>(borderSlider_->value()),
        shapeBox_->currentData().toInt(), automatic ? 0.0 : widthSlider_->value() / 10.0,
        automatic ? 0.0 : heightSlider_->value() / 10.0};
}

void SplintPatternTool::refreshUnitTexts()
{
    spacingLabel_->setText(
        patternLengthText("splint_pattern_point_spacing_label_fmt", spacingSlider_->value()));
    borderLabel_->setText(
        patternLengthText("splint_pattern_border_offset_label_fmt", borderSlider_->value()));
    widthLabel_->setText(
        patternLengthText("splint_pattern_shape_width_label_fmt", widthSlider_->value() / 10.0));
    heightLabel_->setText(
        patternLengthText("splint_pattern_shape_height_label_fmt", heightSlider_->value() / 10.0));
    // These name ranges of their own, not the sliders'.
    spacingSlider_->setToolTip(Lang::tr("splint_pattern_point_spacing_tooltip"));
    borderSlider_->setToolTip(Lang::tr("splint_pattern_border_offset_tooltip"));
}

// Maps the two flags to four texts. The spline count appears only while curves exist without a
// pattern: 3 splines and no pattern give the region-ready text with 3, and once a pattern exists
// the both-ready text replaces it. Curves alone do not enable Apply.
void SplintPatternTool::refreshPatternStatus()
{
    QString text;
    if (regionCurvesReady_ && !patternGenerated_)
        text = Lang::tr("splint_pattern_status_region_ready_fmt").arg(regionSplineCount_);
    else if (regionCurvesReady_)
        text = Lang::tr("splint_pattern_status_both_ready");
    else if (patternGenerated_)
        text = Lang::tr("splint_pattern_status_whole_ready");
    else
        text = Lang::tr("splint_pattern_status_none");
    stateBox_->setText(text);
    applyButton_->setEnabled(patternGenerated_);
}

void SplintPatternTool::onRegionSplinesGenerated(int splineCount)
{
    regionCurvesReady_ = true;
    // The count replaces the previous one rather than adding to it: reports of 2 and then 5 show
    // 5.
    regionSplineCount_ = splineCount;
    regionPatternButton_->setEnabled(true);
    refreshPatternStatus();
}

void SplintPatternTool::setBusyControls(bool busy)
{
    for (QWidget* w : {static_cast<QWidget*>(wholeSurfaceButton_), static_cast<QWidget*>(spacingSlider_),
             static_cast<QWidget*>(borderSlider_), static_cast<QWidget*>(widthSlider_),
             static_cast<QWidget*>(heightSlider_), static_cast<QWidget*>(shapeBox_),
             static_cast<QWidget*>(autoSizeCheck_)})
        w->setEnabled(!busy);
    // These two buttons also depend on earlier steps, so the end of a run must not simply enable
    // them: without curves or a generated pattern they stay off.
    regionPatternButton_->setEnabled(!busy && regionCurvesReady_);
    applyButton_->setEnabled(!busy && patternGenerated_);
}

void SplintPatternTool::setPatternBusy(bool busy)
{
    setBusyControls(busy);
    patternStatusLabel_->setVisible(busy);
}

void SplintPatternTool::setApplyBusy(bool busy)
{
    setBusyControls(busy);
    applyStatusLabel_->setVisible(busy);
}

void SplintPatternTool::setPatternProgress(int percent, const QString& text)
{
    // The lambda copies percent and text, so it stays valid if it is run again after this call has
    // returned, for instance to recompose the line.
    paneltexts::showComposed(patternStatusLabel_, [=] {
        return text.isEmpty() ? Lang::tr("splint_pattern_status_fmt").arg(std::clamp(percent, 0, 100)) : text;
    });
    // Completion is read from the number, not from the text: 99 leaves the flag alone, while 100
    // or more sets it and lets the refresh below enable Apply. The label clamps, so 120 reads as
    // 100.
    if (percent >= 100)
        patternGenerated_ = true;
    refreshPatternStatus();
}

// Changes the status line only. Unlike pattern progress, reaching 100 here alters neither flag, so
// the state text and Apply stay as they were.
void SplintPatternTool::setApplyProgress(int percent, const QString& text)
{
    paneltexts::showComposed(applyStatusLabel_, [=] {
        return text.isEmpty() ? Lang::tr("splint_pattern_apply_status_fmt").arg(std::clamp(percent, 0, 100))
                              : text;
    });
}

void SplintPatternTool::applyCalloutStyles()
{
    // Replaces the label's whole style sheet, so repeated calls do not pile up. setupUi calls this
    // too, which requires stateBox_ to exist already.
    stateBox_->setStyleSheet(infoBadgeLabelStyle());
}

void SplintPatternTool::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The zero timer delays the signal until control is back in the event loop, so receivers run
    // after the show event has been handled. Passing the panel as context drops the call if the
    // panel is destroyed first.
    QTimer::singleShot(0, this, [this] { Q_EMIT patternActivateRequested(); });
}
