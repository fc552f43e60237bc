/*
 * Builds the arch fill panel and keeps its paired controls in step. A user's change runs through a
 * handler that first copies the value into the partner control under a signal blocker and then
 * emits the result of fillParams; the public setters write state back without emitting, so a
 * caller can echo state without a loop. The unit and the blend width are shared by both regions,
 * while each region has its own amount. Amounts are held in the current unit, so a unit change
 * must update unit_, then the ranges, then the values.
 */
#include "ui/components/tools/InsolesArchFillTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/PercentAffix.h"
#include "ui/components/tools/InsolesChipWidgets.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The transparent 1 px border reserves the space of the blue one, so checking a chip does not
// shift its neighbours.
const char* const kArchChipStyle
    = "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: "
      "11px; "
      "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }"
      "QToolButton:checked { background: #dbeafe; border-color: #3b82f6; color: #1d4ed8;  font-weight: 600; "
      "}";
// The segLeft and segRight selectors match the object names given to makeSegmentButton below; they
// round just the outer corners, so the two halves read as one control.
const char* const kArchSegmentStyle
    = "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; "
      "}"
      "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }"
      "QToolButton:disabled { color: #cbd5e1; }"
      "QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
      "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }";
constexpr InsolesArchRegion kArchRegions[] = {InsolesArchRegion::Medial, InsolesArchRegion::Lateral};

} // namespace

// The starting values are set before the handlers that listen to them are connected, so building
// the panel emits nothing. Widgets must exist before the calls that touch them: setArchHeight near
// the end needs the unit group, the height label and both rows.
InsolesArchFillTool::InsolesArchFillTool(QWidget* parent)
    : QWidget(parent)
{
    qRegisterMetaType<InsolesArchFillParams>();
    // Both regions start as not ready, so Apply stays disabled until setRegionReady reports one
    // whose chip is checked.
    ready_.insert(InsolesArchRegion::Medial, false);
    ready_.insert(InsolesArchRegion::Lateral, false);
    const QString small = insolechips::smallLabelStyle();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    auto* hint = new QLabel(Lang::tr("ins_arch_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    layout->addSpacing(4);
    layout->addWidget(makeSectionHeader("ins_arch_region", this));

    auto* chipRow = new QHBoxLayout();
    chipRow->setSpacing(4);
    struct ChipSpec {
        InsolesArchRegion region;
        const char* textKey;
        const char* nameKey;
        const char* colour;
        const char* tutorialId;
    };
    const ChipSpec chipSpecs[] = {
        {InsolesArchRegion::Medial, "ins_arch_medial_chip", "ins_arch_medial_tip", "#f59e0b",
            "tutorial.insoles.archfill.chipMedial"},
        {InsolesArchRegion::Lateral, "ins_arch_lateral_chip", "ins_arch_lateral_tip", "#14b8a6",
            "tutorial.insoles.archfill.chipLateral"},
    };
    for (const ChipSpec& spec : chipSpecs) {
        QToolButton* chip = insolechips::makeChip(Lang::tr(spec.textKey), QString(),
            QColor(QString::fromLatin1(spec.colour)), QString::fromLatin1(kArchChipStyle), this);
        // The lambda can outlive this loop and its local array, so it captures the pointer to the
        // string literal, which lives as long as the program, and not spec.
        const char* nameKey = spec.nameKey;
        paneltexts::showComposed(
            chip, [nameKey] { return Lang::tr("ins_arch_chip_tip").arg(Lang::tr(nameKey)); }, "toolTip");
        chip->setProperty("tutorialId", QString::fromLatin1(spec.tutorialId));
        chips_.insert(spec.region, chip);
        chipRow->addWidget(chip);
    }
    // The chips are not in a button group, so both, one or neither can be checked. Medial starts
    // on, which matches the row visibility set further down.
    chips_[InsolesArchRegion::Medial]->setChecked(true);
    chipRow->addStretch(1);
    layout->addLayout(chipRow);

    auto* suggestRow = new QHBoxLayout();
    suggestRow->setSpacing(4);
    suggestButton_
        = makeToolPanelButton(Lang::tr("ins_arch_suggest"), buttonStyle(false), "align", "#64748b", this);
    suggestButton_->setToolTip(Lang::tr("ins_arch_suggest_tip"));
    suggestButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.suggestButton"));
    clearRegionButton_ = insolechips::makeIconButton("close", Lang::tr("ins_arch_clear_region"), this);
    suggestRow->addWidget(suggestButton_, 1);
    suggestRow->addWidget(clearRegionButton_);
    layout->addLayout(suggestRow);
    editButton_ = makeToolPanelButton(
        Lang::tr("ins_arch_edit_boundary"), buttonStyle(false), "edit", "#64748b", this);
    editButton_->setCheckable(true);
    editButton_->setToolTip(Lang::tr("ins_arch_edit_tip"));
    editButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.editBoundaryButton"));
    layout->addWidget(editButton_);
    regionMessage_ = new QLabel(this);
    regionMessage_->setWordWrap(true);
    regionMessage_->setStyleSheet(small);
    regionMessage_->hide();
    layout->addWidget(regionMessage_);
    layout->addSpacing(6);

    auto* fillRow = new QHBoxLayout();
    fillRow->setContentsMargins(0, 0, 0, 0);
    fillRow->addWidget(makeSectionHeader("ins_arch_fill", this));
    fillRow->addStretch(1);
    auto* segment = new QWidget(this);
    segment->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.unitSegment"));
    auto* segmentLayout = new QHBoxLayout(segment);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    const QString segmentStyle = QString::fromLatin1(kArchSegmentStyle);
    auto* mmButton = insolechips::makeSegmentButton(QStringLiteral("mm"), "segLeft", segmentStyle, segment);
    auto* percentButton = insolechips::makeSegmentButton(
        Lang::tr("ins_arch_unit_percent"), "segRight", segmentStyle, segment);
    unitGroup_ = new QButtonGroup(this);
    unitGroup_->setExclusive(true);
    // The button ids are the unit values themselves: 0 for millimetres, 1 for percent. changeUnit
    // and setArchHeight look the buttons up by these numbers.
    unitGroup_->addButton(mmButton, 0);
    unitGroup_->addButton(percentButton, 1);
    mmButton->setChecked(true);
    segmentLayout->addWidget(mmButton);
    segmentLayout->addWidget(percentButton);
    fillRow->addWidget(segment, 0, Qt::AlignBottom);
    layout->addLayout(fillRow);

    archHeightLabel_ = new QLabel(this);
    archHeightLabel_->setStyleSheet(small);
    layout->addWidget(archHeightLabel_);
    rows_.insert(InsolesArchRegion::Medial,
        buildRow(InsolesArchRegion::Medial, "ins_arch_medial", "tutorial.insoles.archfill.amountMedial"));
    rows_.insert(InsolesArchRegion::Lateral,
        buildRow(InsolesArchRegion::Lateral, "ins_arch_lateral", "tutorial.insoles.archfill.amountLateral"));
    layout->addWidget(rows_[InsolesArchRegion::Medial].container);
    layout->addWidget(rows_[InsolesArchRegion::Lateral].container);
    rows_[InsolesArchRegion::Lateral].container->hide();

    auto* scaleRow = new QHBoxLayout();
    scaleRow->setContentsMargins(0, 0, 0, 0);
    auto* tight = new QLabel(Lang::tr("ins_arch_tight"), this);
    auto* loose = new QLabel(Lang::tr("ins_arch_loose"), this);
    tight->setStyleSheet(small);
    loose->setStyleSheet(small);
    scaleRow->addWidget(tight);
    scaleRow->addStretch(1);
    scaleRow->addWidget(loose);
    layout->addLayout(scaleRow);
    layout->addSpacing(6);

    auto* blendHeader = makeSectionHeader("ins_arch_blend", this);
    blendHeader->setToolTip(Lang::tr("ins_arch_blend_tip"));
    layout->addWidget(blendHeader);
    auto* blendRow = new QHBoxLayout();
    blendRow->setSpacing(4);
    blendSlider_ = new QSlider(Qt::Horizontal, this);
    // The slider works in tenths of a millimetre because it holds integers: 20 to 300 stands for
    // 2.0 to 30.0 mm in the box. Change both ranges together.
    blendSlider_->setRange(20, 300);
    blendSlider_->setStyleSheet(sliderStyle(false));
    blendSlider_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.blendSlider"));
    blendSpin_ = new QDoubleSpinBox(this);
    blendSpin_->setRange(2.0, 30.0);
    blendSpin_->setSingleStep(0.5);
    blendSpin_->setDecimals(1);
    blendSpin_->setSuffix(QStringLiteral(" mm"));
    blendSpin_->setStyleSheet(spinBoxStyle(false));
    blendSpin_->setValue(15.0);
    blendSlider_->setValue(150);
    blendRow->addWidget(blendSlider_, 1);
    blendRow->addWidget(blendSpin_);
    layout->addLayout(blendRow);
    layout->addSpacing(8);

    previewButton_
        = makeToolPanelButton(Lang::tr("ins_arch_preview_show"), buttonStyle(false), "eye", "#64748b", this);
    previewButton_->setCheckable(true);
    previewButton_->setToolTip(Lang::tr("ins_arch_preview_tip"));
    previewButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.previewButton"));
    layout->addWidget(previewButton_);
    applyButton_
        = makeToolPanelButton(Lang::tr("ins_arch_apply"), buttonStyle(true), "check", "#3b82f6", this);
    applyButton_->setEnabled(false);
    applyButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.archfill.applyButton"));
    layout->addWidget(applyButton_);
    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(hintLabelStyle());
    statusLabel_->hide();
    layout->addWidget(statusLabel_);
    layout->addStretch(1);

    // Starts in the state without a height: percent is disabled and the label and both captions
    // get their first text.
    setArchHeight(std::nullopt);

    for (InsolesArchRegion region : kArchRegions) {
        connect(chips_[region], &QToolButton::toggled, this, [this, region](bool checked) {
            rows_[region].container->setVisible(checked);
            // The row and Apply are brought up to date before the signal, so a slot that queries
            // the panel finds it consistent.
            updateApplyButton();
            Q_EMIT regionEnabledChanged(region, checked);
        });
    }
    connect(suggestButton_, &QPushButton::clicked, this, &InsolesArchFillTool::suggestRegionRequested);
    connect(clearRegionButton_, &QToolButton::clicked, this, &InsolesArchFillTool::resetRegionRequested);
    connect(editButton_, &QPushButton::toggled, this, [this](bool editing) {
        editButton_->setText(Lang::tr(editing ? "ins_arch_edit_done" : "ins_arch_edit_boundary"));
        Q_EMIT splineEditToggled(editing);
    });
    connect(previewButton_, &QPushButton::toggled, this, [this](bool visible) {
        previewButton_->setText(Lang::tr(visible ? "ins_arch_preview_hide" : "ins_arch_preview_show"));
        Q_EMIT previewToggled(visible);
    });
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        // Leaving edit mode first runs the toggled handler at once, so listeners get
        // splineEditToggled(false) before applyRequested.
        if (editButton_->isChecked())
            editButton_->setChecked(false);
        Q_EMIT applyRequested();
    });
    // idClicked comes from user clicks and not from setChecked, so changeUnit can check a button
    // without re-entering this handler. A click on the unit already in use is dropped, since
    // nothing would change.
    connect(unitGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == unit_)
            return;
        changeUnit(id, true);
        emitForCheckedRegions();
    });
    connect(blendSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        {
            // Without the blocker the box would answer with its own valueChanged and the change
            // would be emitted twice.
            const QSignalBlocker block(blendSpin_);
            blendSpin_->setValue(tenths / 10.0);
        }
        emitForCheckedRegions();
    });
    connect(blendSpin_, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        {
            const QSignalBlocker block(blendSlider_);
            blendSlider_->setValue(static_cast<int>(std::lround(mm * 10.0)));
        }
        emitForCheckedRegions();
    });
}

// Makes one region's slider, box and caption and returns the pointers by value; the widgets belong
// to the container. The handlers look the row up in rows_ by region because the local row is gone
// by the time they run, so the caller must insert the result under the same region.
ArchRegionRow InsolesArchFillTool::buildRow(
    InsolesArchRegion region, const char* titleKey, const char* tutorialId)
{
    ArchRegionRow row;
    row.container = new QWidget(this);
    row.container->setProperty("tutorialId", QString::fromLatin1(tutorialId));
    auto* layout = new QVBoxLayout(row.container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    auto* controls = new QHBoxLayout();
    controls->setSpacing(4);
    auto* title = new QLabel(Lang::tr(titleKey), row.container);
    title->setStyleSheet(
        QStringLiteral("QLabel { color: #1e293b; font-size: 12px; background: transparent; border: none; }"));
    title->setMinimumWidth(48);
    row.slider = new QSlider(Qt::Horizontal, row.container);
    row.slider->setStyleSheet(sliderStyle(false));
    row.slider->setToolTip(Lang::tr("ins_arch_amount_tip"));
    row.spin = new QDoubleSpinBox(row.container);
    row.spin->setStyleSheet(spinBoxStyle(false));
    controls->addWidget(title);
    controls->addWidget(row.slider, 1);
    controls->addWidget(row.spin);
    layout->addLayout(controls);
    row.caption = new QLabel(row.container);
    row.caption->setStyleSheet(insolechips::smallLabelStyle());
    row.caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(row.caption);

    configureRow(row, unit_);
    setRowValue(row, 0.0);
    connect(row.slider, &QSlider::valueChanged, this, [this, region](int value) {
        const ArchRegionRow& current = rows_[region];
        {
            // The box has to follow the slider before the caption and fillParams run, since both
            // read the amount from the box. In millimetres a slider at 65 gives 6.5, in percent 30
            // gives 30.
            const QSignalBlocker block(current.spin);
            current.spin->setValue(value / unitFactor());
        }
        updateCaption(region);
        Q_EMIT fillParamsChanged(region, fillParams(region));
    });
    connect(row.spin, &QDoubleSpinBox::valueChanged, this, [this, region](double value) {
        const ArchRegionRow& current = rows_[region];
        {
            const QSignalBlocker block(current.slider);
            // Rounds instead of truncating, so a product that lands just below a whole number does
            // not cost the slider a step.
            current.slider->setValue(static_cast<int>(std::lround(value * unitFactor())));
        }
        updateCaption(region);
        Q_EMIT fillParamsChanged(region, fillParams(region));
    });
    return row;
}

// Sets range, step, decimals and affixes for a unit. The slider range must equal the box range
// times unitFactor for that unit: 15.0 × 10 is 150, 100 × 1 is 100. Both widgets are blocked
// because a narrower range can clamp the old value, and the row handlers would then emit an amount
// from a half-changed row.
void InsolesArchFillTool::configureRow(const ArchRegionRow& row, int unit) const
{
    const QSignalBlocker blockSpin(row.spin);
    const QSignalBlocker blockSlider(row.slider);
    if (unit == 0) {
        row.spin->setRange(-15.0, 15.0);
        row.spin->setSingleStep(0.5);
        row.spin->setDecimals(1);
        // Clears the prefix so that nothing set for percent stays in front of a millimetre value.
        row.spin->setPrefix(QString());
        row.spin->setSuffix(QStringLiteral(" mm"));
        row.slider->setRange(-150, 150);
    } else {
        row.spin->setRange(-100.0, 100.0);
        row.spin->setSingleStep(5.0);
        row.spin->setDecimals(0);
        setPercentAffix(row.spin);
        row.slider->setRange(-100, 100);
    }
}

// Writes an amount to both controls silently; refreshing the caption and emitting are left to the
// caller. It scales by unit_, so unit_ must already match the unit the row was configured for.
void InsolesArchFillTool::setRowValue(const ArchRegionRow& row, double value) const
{
    const QSignalBlocker blockSpin(row.spin);
    const QSignalBlocker blockSlider(row.slider);
    row.spin->setValue(value); // clamped and rounded by the box
    // Reads the value back from the box, so the slider shows what was accepted: −20 mm becomes
    // −15.0 in the box and −150 here.
    row.slider->setValue(static_cast<int>(std::lround(row.spin->value() * unitFactor())));
}

// Switches both rows to a unit. With convert, and a known height, amounts keep their physical
// size: at 20 mm, 6 mm becomes 30 %. Otherwise the bare number is kept and clamped. Nothing is
// emitted here; the click handler does that afterwards.
void InsolesArchFillTool::changeUnit(int unit, bool convert)
{
    // Percent has no meaning without a height, so such a request falls back to millimetres.
    if (unit == 1 && !archHeight_)
        unit = 0;
    const bool rescale = convert && unit != unit_ && archHeight_;
    // The 1.0 is a filler that is not used: rescale is true just when a height is present.
    const double height = archHeight_.value_or(1.0);
    const int previous = unit_;
    unit_ = unit;
    for (InsolesArchRegion region : kArchRegions) {
        const ArchRegionRow& row = rows_[region];
        // Must be read before configureRow, whose new range and decimals would alter it. For 40 %
        // at 20 mm the result should be 8 mm, but after clamping to 15 it would come out as 3 mm.
        const double value = row.spin->value();
        configureRow(row, unit);
        // The result is rounded to the new unit's decimals and clamped to its range, so switching
        // there and back can change an amount: at 24 mm, 1.3 mm becomes 5 %, which returns as 1.2
        // mm. At 10 mm, 15 mm would be 150 % and is held at 100 %.
        if (rescale && previous != unit)
            setRowValue(row, unit == 1 ? value / height * 100.0 : value * height / 100.0);
        else
            setRowValue(row, value);
    }
    {
        const QSignalBlocker block(unitGroup_);
        unitGroup_->button(unit)->setChecked(true);
    }
    updateCaption(InsolesArchRegion::Medial);
    updateCaption(InsolesArchRegion::Lateral);
}

// A new height leaves percent amounts as they are, so their size in millimetres moves with it: 30
// % is 6 mm at a height of 20 mm and 7.5 mm at 25 mm. The captions are refreshed for that reason.
void InsolesArchFillTool::setArchHeight(std::optional<double> heightMm)
{
    // Zero, negative and NaN heights all fail this test and count as absent, which keeps them out
    // of the divisions in changeUnit and updateCaption.
    archHeight_ = (heightMm && *heightMm > 0.0) ? heightMm : std::nullopt;
    QAbstractButton* percent = unitGroup_->button(1);
    percent->setEnabled(archHeight_.has_value());
    percent->setToolTip(Lang::tr(archHeight_ ? "ins_arch_percent_tip" : "ins_arch_percent_unavailable"));
    paneltexts::showComposed(archHeightLabel_, [=, this] {
        return archHeight_ ? Lang::tr("ins_arch_height").arg(ortivex::measure::mm(*archHeight_))
                           : Lang::tr("ins_arch_height_none");
    });
    // The old height is already gone, so there is nothing to convert with: 8 % turns into 8.0 mm
    // and 40 % into the limit of 15.0 mm.
    if (!archHeight_ && unit_ == 1)
        changeUnit(0, false);
    updateCaption(InsolesArchRegion::Medial);
    updateCaption(InsolesArchRegion::Lateral);
}

void InsolesArchFillTool::updateCaption(InsolesArchRegion region)
{
    // Guards the lookup below, as operator[] on a missing key would insert a row of null pointers.
    if (!rows_.contains(region))
        return;
    const ArchRegionRow& row = rows_[region];
    const double value = row.spin->value();
    // Half of the smallest value the box can show, 0.1 mm or 1 %, so floating point noise around
    // zero still reads as zero while the first real step counts as fill or press.
    const double threshold = unit_ == 0 ? 0.05 : 0.5;
    QString text = Lang::tr(value > threshold ? "ins_arch_caption_fill"
            : value < -threshold              ? "ins_arch_caption_press"
                                              : "ins_arch_caption_zero");
    // Adds the amount in the other unit, without a sign because the wording already gives the
    // direction. At a height of 20 mm, −30 % adds 6 mm, and 6 mm adds 30 %.
    if (archHeight_ && std::abs(value) > threshold) {
        if (unit_ == 1)
            text += QStringLiteral(" \u00b7 \u2248 ")
                + ortivex::measure::mm(std::abs(value) * *archHeight_ / 100.0);
        else
            text += QStringLiteral(" \u00b7 ")
                + Lang::tr("ins_arch_caption_percent")
                      .arg(QString::number(std::abs(value) / *archHeight_ * 100.0, 'f', 0));
    }
    row.caption->setText(text);
    row.caption->show();
}

// One region that is both checked and ready is enough; a ready region with its chip off does not
// count. The amount plays no part, so Apply can be enabled at zero. Call this after a change to
// either condition.
void InsolesArchFillTool::updateApplyButton()
{
    const bool medial
        = chips_[InsolesArchRegion::Medial]->isChecked() && ready_.value(InsolesArchRegion::Medial, false);
    const bool lateral
        = chips_[InsolesArchRegion::Lateral]->isChecked() && ready_.value(InsolesArchRegion::Lateral, false);
    applyButton_->setEnabled(medial || lateral);
}

// Used when a shared value, the unit or the blend width, changes: each checked region gets its own
// signal, medial first. Unchecked regions get none, but fillParams still returns their current
// values.
void InsolesArchFillTool::emitForCheckedRegions()
{
    for (InsolesArchRegion region : kArchRegions) {
        if (isRegionEnabled(region))
            Q_EMIT fillParamsChanged(region, fillParams(region));
    }
}

void InsolesArchFillTool::setRegionReady(InsolesArchRegion region, bool ready)
{
    ready_.insert(region, ready);
    updateApplyButton();
}

// The blocker keeps the change from coming back as splineEditToggled. It also silences the handler
// that updates the button text, so the text is set here by hand; setPreviewVisible works the same
// way.
void InsolesArchFillTool::setSplineEditing(bool editing)
{
    const QSignalBlocker block(editButton_);
    editButton_->setChecked(editing);
    editButton_->setText(Lang::tr(editing ? "ins_arch_edit_done" : "ins_arch_edit_boundary"));
}

void InsolesArchFillTool::setPreviewVisible(bool visible)
{
    const QSignalBlocker block(previewButton_);
    previewButton_->setChecked(visible);
    previewButton_->setText(Lang::tr(visible ? "ins_arch_preview_hide" : "ins_arch_preview_show"));
}

// An empty text hides the label, so it takes no room in the layout.
void InsolesArchFillTool::setRegionMessage(const QString& text)
{
    regionMessage_->setText(text);
    regionMessage_->setVisible(!text.isEmpty());
}

void InsolesArchFillTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}

bool InsolesArchFillTool::isRegionEnabled(InsolesArchRegion region) const
{
    const QToolButton* chip = chips_.value(region, nullptr);
    return chip && chip->isChecked();
}

// The amount is passed in the unit shown and not converted, so a receiver must read it together
// with unit: 30 with unit 1 is 30 %, not 30 mm. The row check avoids using the null box of a
// default row; the fallbacks equal the defaults of the struct.
InsolesArchFillParams InsolesArchFillTool::fillParams(InsolesArchRegion region) const
{
    InsolesArchFillParams params;
    params.amount = rows_.contains(region) ? rows_[region].spin->value() : 0.0;
    params.unit = unit_;
    params.blendWidth = blendSpin_ ? blendSpin_->value() : 15.0;
    return params;
}
