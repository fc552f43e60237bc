/*
 * Builds the insole alignment panel from Qt widgets and turns user input into signals. Landmark
 * chips are made from one static table and kept in chips_ by landmark number, so click handlers
 * and setters reach them through the same key. Requests go out as signals, and state comes back
 * through the setters, which redraw the chips, counter, status text and angle controls. The
 * rearfoot slider and spin box mirror each other with their signals blocked, so one edit is
 * reported once. The constructor creates the widgets before it connects them, since the
 * connections use the member pointers directly.
 */
#include "ui/components/tools/InsolesAlignTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/InsolesChipWidgets.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// chipKey and nameKey are translation keys, for the chip's text and for the name inside its
// tooltip. The colour parts are fractions from 0 to 1, as QColor::fromRgbF expects.
struct InsoleLandmarkRow {
    const char* chipKey;
    const char* nameKey;
    double r, g, b;
    const char* tutorialId;
};

// The row index is the numeric value of InsolesLandmark, so the rows and the enum must keep the
// same order. Rows 0 to 2 go into the row that is always shown and rows 3 to 8 into the folding
// box; a new landmark also means changing the loop bounds in the constructor.
const InsoleLandmarkRow kInsoleLandmarks[9] = {
    {"ins_lm_heel", "ins_lm_heel_tip", 0.25, 0.85, 0.35, "tutorial.insoles.align.chipHeel"},
    {"ins_chip_first_met", "ins_lm_first_met", 0.95, 0.30, 0.20, "tutorial.insoles.align.chipFirstMet"},
    {"ins_chip_fifth_met", "ins_lm_fifth_met", 0.25, 0.65, 0.95, "tutorial.insoles.align.chipFifthMet"},
    {"ins_chip_heel_posterior", "ins_lm_heel_posterior", 0.05, 0.60, 0.55,
        "tutorial.insoles.align.chipHeelPosterior"},
    {"ins_lm_navicular", "ins_lm_navicular", 0.98, 0.78, 0.10, "tutorial.insoles.align.chipNavicular"},
    {"ins_chip_fifth_styloid", "ins_lm_fifth_styloid", 0.95, 0.45, 0.75,
        "tutorial.insoles.align.chipStyloid"},
    {"ins_chip_longest_toe", "ins_lm_longest_toe", 0.55, 0.90, 0.95, "tutorial.insoles.align.chipLongestToe"},
    {"ins_chip_medial_malleolus", "ins_lm_medial_malleolus", 0.97, 0.55, 0.10,
        "tutorial.insoles.align.chipMedialMalleolus"},
    {"ins_chip_lateral_malleolus", "ins_lm_lateral_malleolus", 0.66, 0.33, 0.97,
        "tutorial.insoles.align.chipLateralMalleolus"},
};

// The order of the rules matters. A chip that is both placed and checked matches two rules of
// equal weight, so the later checked rule sets the text colour while the bold weight of the placed
// rule remains. The transparent border reserves the pixel that turns blue when checked, so the
// chip does not change size.
const char* const kInsoleAlignChipStyle
    = "QToolButton { background: #f1f5f9; color: #334155; border: 1px solid transparent;  border-radius: "
      "11px; "
      "padding: 3px 8px; font-size: 11px; }QToolButton:hover { background: #e2e8f0; }"
      "QToolButton[placed=\"true\"] { color: #0f172a; font-weight: 600; }"
      "QToolButton:checked { background: #dbeafe; border-color: #3b82f6; color: #1d4ed8; }";
// The two name selectors round just the outer corners, which makes the pair of buttons look like
// one control.
const char* const kInsoleAlignSegmentStyle
    = "QToolButton { background: #f1f5f9; color: #475569; border: none; padding: 3px 12px;  font-size: 11px; "
      "}"
      "QToolButton:checked { background: #3b82f6; color: white; font-weight: 600; }"
      "QToolButton#segLeft  { border-top-left-radius: 6px;  border-bottom-left-radius: 6px; }"
      "QToolButton#segRight { border-top-right-radius: 6px; border-bottom-right-radius: 6px; }";

// Redraws a chip from its dynamic properties "dotColor" and "placed", so both must be set before
// the call.
void repaintInsoleChip(QToolButton* chip)
{
    chip->setIcon(
        insolechips::dotIcon(chip->property("dotColor").value<QColor>(), chip->property("placed").toBool()));
    // Qt does not re-evaluate a property selector such as [placed="true"] when the property
    // changes. Without unpolish and polish the chip would keep its old text style.
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

} // namespace

InsolesAlignTool::InsolesAlignTool(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    const QString small = insolechips::smallLabelStyle();

    auto* sideRow = new QHBoxLayout();
    sideRow->setContentsMargins(0, 0, 0, 0);
    sideRow->addWidget(makeSectionHeader("ins_align_foot", this));
    sideRow->addStretch(1);
    auto* segment = new QWidget(this);
    segment->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.sideSegment"));
    auto* segmentLayout = new QHBoxLayout(segment);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    const QString segmentStyle = QString::fromLatin1(kInsoleAlignSegmentStyle);
    // "segLeft" is the position in the row, not the foot: the right foot's button stands first and
    // so gets the rounded left corners.
    auto* right
        = insolechips::makeSegmentButton(Lang::tr("ins_side_right"), "segLeft", segmentStyle, segment);
    auto* left = insolechips::makeSegmentButton(Lang::tr("ins_side_left"), "segRight", segmentStyle, segment);
    sideGroup_ = new QButtonGroup(this);
    sideGroup_->setExclusive(true);
    // The ids are the values of InsolesFootSide, because the click handler casts the id straight
    // back to the enum.
    sideGroup_->addButton(right, 0);
    sideGroup_->addButton(left, 1);
    // Matches the initial value of side_. The two must agree, or the first click on the other side
    // could be dropped as no change.
    right->setChecked(true);
    segmentLayout->addWidget(right);
    segmentLayout->addWidget(left);
    sideRow->addWidget(segment, 0, Qt::AlignBottom);
    layout->addLayout(sideRow);

    auto* pointsRow = new QHBoxLayout();
    pointsRow->addWidget(makeSectionHeader("ins_align_points", this));
    pointsRow->addStretch();
    counterLabel_ = new QLabel(QStringLiteral("0/3"), this);
    counterLabel_->setStyleSheet(small);
    pointsRow->addWidget(counterLabel_, 0, Qt::AlignBottom);
    layout->addLayout(pointsRow);

    auto* pickHint = new QLabel(Lang::tr("ins_align_pick_hint"), this);
    pickHint->setWordWrap(true);
    pickHint->setStyleSheet(small);
    layout->addWidget(pickHint);

    auto* requiredRow = new QHBoxLayout();
    requiredRow->setSpacing(4);
    for (int i = 0; i < 3; ++i)
        requiredRow->addWidget(makeChip(i));
    requiredRow->addStretch(1);
    layout->addLayout(requiredRow);

    optionalToggle_ = new QToolButton(this);
    optionalToggle_->setText(Lang::tr("ins_align_optional"));
    optionalToggle_->setToolTip(Lang::tr("ins_align_optional_tip"));
    optionalToggle_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.optionalToggle"));
    optionalToggle_->setCheckable(true);
    optionalToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    optionalToggle_->setArrowType(Qt::RightArrow);
    optionalToggle_->setAutoRaise(true);
    optionalToggle_->setCursor(Qt::PointingHandCursor);
    optionalToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: #64748b; font-size: 11px; padding: 2px 0; }"));
    layout->addWidget(optionalToggle_);
    optionalBox_ = new QWidget(this);
    optionalBox_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.optionalBox"));
    auto* grid = new QGridLayout(optionalBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    // Fills two columns row by row: landmark 3 lands in row 0, column 0, landmark 4 in row 0,
    // column 1, and landmark 8 in row 2, column 1.
    for (int i = 3; i < 9; ++i)
        grid->addWidget(makeChip(i), (i - 3) / 2, (i - 3) % 2);
    // Column 2 holds no chip; it takes the spare width so that the chips stay together on the
    // left.
    grid->setColumnStretch(2, 1);
    optionalBox_->hide();
    layout->addWidget(optionalBox_);

    auto* actionRow = new QHBoxLayout();
    actionRow->setSpacing(4);
    alignButton_
        = makeToolPanelButton(Lang::tr("ins_align_button"), buttonStyle(true), "align", "#3b82f6", this);
    // Stays disabled until setAlignState() is called with canAlign true.
    alignButton_->setEnabled(false);
    alignButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.alignButton"));
    clearButton_ = insolechips::makeIconButton("close", Lang::tr("ins_align_clear"), this);
    clearButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.clearButton"));
    actionRow->addWidget(alignButton_, 1);
    actionRow->addWidget(clearButton_);
    layout->addLayout(actionRow);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(small);
    statusLabel_->hide();
    layout->addWidget(statusLabel_);

    // Must come before the connections below, which use the slider, spin box and buttons this call
    // creates.
    rearfootSection_ = buildRearfootSection();
    rearfootSection_->hide();
    layout->addWidget(rearfootSection_);

    layout->addSpacing(4);
    fineTuneButton_
        = makeToolPanelButton(Lang::tr("ins_align_fine_tune"), buttonStyle(false), "align", "#64748b", this);
    fineTuneButton_->setCheckable(true);
    fineTuneButton_->setToolTip(Lang::tr("ins_align_fine_tune_tip"));
    fineTuneButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.fineTuneButton"));
    layout->addWidget(fineTuneButton_);
    layout->addStretch(1);

    connect(sideGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto side = static_cast<InsolesFootSide>(id);
        // idClicked also arrives when the button that is already checked is clicked again, so an
        // unchanged side is not announced.
        if (side == side_)
            return;
        side_ = side;
        Q_EMIT footSideChanged(side);
    });
    for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) {
        const int which = it.key();
        QToolButton* chip = it.value();
        connect(chip, &QToolButton::clicked, this, [this, which, chip] {
            // A click on a checkable button toggles it, so clicking the active chip would uncheck
            // it; this checks it again and unchecks the others. setChecked() does not emit
            // clicked, so the handler is not re-entered.
            highlightChip(chip);
            Q_EMIT pickLandmarkRequested(static_cast<InsolesLandmark>(which));
        });
    }
    connect(optionalToggle_, &QToolButton::toggled, this, [this](bool open) {
        optionalToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        optionalBox_->setVisible(open);
        Q_EMIT optionalLandmarksToggled(open);
    });
    connect(alignButton_, &QPushButton::clicked, this, [this] {
        // Ends the picking mark before the signal goes out, so a landmark that a directly
        // connected receiver activates in response is not wiped afterwards.
        clearActiveLandmark();
        Q_EMIT alignRequested();
    });
    connect(clearButton_, &QToolButton::clicked, this, [this] {
        // Unchecks the picked chip but leaves the placed dots and the counter alone; those change
        // through setLandmarkPlaced() and setAlignState().
        clearActiveLandmark();
        Q_EMIT clearRequested();
    });
    connect(rearfootSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        const double degrees = tenths / 10.0;
        {
            // Without the blocker the spin box would run its own handler and rearfootAngleChanged
            // would be emitted twice for one slider move. A slider value of 37 gives 3.7 degrees.
            const QSignalBlocker block(rearfootSpin_);
            rearfootSpin_->setValue(degrees);
        }
        showAngle(degrees);
        Q_EMIT rearfootAngleChanged(degrees);
    });
    connect(rearfootSpin_, &QDoubleSpinBox::valueChanged, this, [this](double degrees) {
        {
            const QSignalBlocker block(rearfootSlider_);
            // Rounds instead of truncating, because a decimal such as 3.7 has no exact binary form
            // and its product could fall just below 37.
            rearfootSlider_->setValue(static_cast<int>(std::lround(degrees * 10.0)));
        }
        showAngle(degrees);
        Q_EMIT rearfootAngleChanged(degrees);
    });
    // Unblocked on purpose: the spin box handler then moves the slider, updates the label and
    // emits the new angle. At 0.0 already, nothing changes and nothing is emitted.
    connect(resetButton_, &QToolButton::clicked, this, [this] { rearfootSpin_->setValue(0.0); });
    connect(applyAngleButton_, &QPushButton::clicked, this,
        [this] { Q_EMIT rearfootAngleApplyRequested(rearfootSpin_->value()); });
    connect(flipButton_, &QPushButton::clicked, this, &InsolesAlignTool::flipRequested);
    // Switching on asks for the gizmo and switching off asks to apply its result. This listens to
    // toggled, so a change of the checked state from code has the same effect as a click.
    connect(fineTuneButton_, &QPushButton::toggled, this, [this](bool on) {
        fineTuneButton_->setText(Lang::tr(on ? "ins_align_fine_tune_done" : "ins_align_fine_tune"));
        if (on) {
            clearActiveLandmark();
            Q_EMIT gizmoActivateRequested();
        } else {
            Q_EMIT gizmoApplyRequested();
        }
    });
}

// Creates the angle controls and stores them in members, but connects nothing; the constructor
// does that once the section is returned.
QWidget* InsolesAlignTool::buildRearfootSection()
{
    auto* section = new QWidget(this);
    section->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* headerRow = new QHBoxLayout();
    auto* header = makeSectionHeader("ins_align_rearfoot", section);
    header->setToolTip(Lang::tr("ins_align_rearfoot_tip"));
    headerRow->addWidget(header);
    headerRow->addStretch();
    angleLabel_ = new QLabel(section);
    angleLabel_->setStyleSheet(insolechips::smallLabelStyle());
    headerRow->addWidget(angleLabel_, 0, Qt::AlignBottom);
    layout->addLayout(headerRow);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(4);
    rearfootSlider_ = new QSlider(Qt::Horizontal, section);
    // Tenths of a degree, so this must stay ten times the spin box range below: -150 to 150 stands
    // for -15.0 to 15.0.
    rearfootSlider_->setRange(-150, 150);
    rearfootSlider_->setStyleSheet(sliderStyle(false));
    rearfootSlider_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootSlider"));
    rearfootSpin_ = new QDoubleSpinBox(section);
    rearfootSpin_->setRange(-15.0, 15.0);
    rearfootSpin_->setSingleStep(0.5);
    rearfootSpin_->setDecimals(1);
    rearfootSpin_->setSuffix(QStringLiteral("\u00b0"));
    rearfootSpin_->setStyleSheet(spinBoxStyle(false));
    resetButton_ = insolechips::makeIconButton("back", Lang::tr("ins_align_reset_neutral"), section);
    controls->addWidget(rearfootSlider_, 1);
    controls->addWidget(rearfootSpin_);
    controls->addWidget(resetButton_);
    layout->addLayout(controls);

    // The hint quotes the Apply button's caption from the same translation key, so the two texts
    // agree.
    auto* hint
        = new QLabel(Lang::tr("ins_align_rearfoot_hint").arg(Lang::tr("ins_align_apply_angle")), section);
    hint->setWordWrap(true);
    hint->setStyleSheet(insolechips::smallLabelStyle());
    layout->addWidget(hint);

    applyAngleButton_ = makeToolPanelButton(
        Lang::tr("ins_align_apply_angle"), buttonStyle(false), "check", "#64748b", section);
    applyAngleButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.rearfootApply"));
    layout->addWidget(applyAngleButton_);
    flipButton_
        = makeToolPanelButton(Lang::tr("ins_align_flip"), buttonStyle(false), "align", "#64748b", section);
    flipButton_->setToolTip(Lang::tr("ins_align_flip_tip"));
    flipButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.align.flipButton"));
    layout->addWidget(flipButton_);
    // Needs angleLabel_, which was created above.
    showAngle(0.0);
    return section;
}

// Builds the chip for one landmark and registers it in chips_. The index is not checked, so it
// must be 0 to 8. The caller puts the chip into a layout.
QToolButton* InsolesAlignTool::makeChip(int which)
{
    const InsoleLandmarkRow& row = kInsoleLandmarks[which];
    const QColor colour
        = QColor::fromRgbF(static_cast<float>(row.r), static_cast<float>(row.g), static_cast<float>(row.b));
    QToolButton* chip = insolechips::makeChip(
        Lang::tr(row.chipKey), QString(), colour, QString::fromLatin1(kInsoleAlignChipStyle), this);
    // The lambda captures this pointer by value. It points to a string literal, so it remains
    // valid after makeChip() returns.
    const char* nameKey = row.nameKey;
    paneltexts::showComposed(
        chip, [nameKey] { return Lang::tr("ins_align_chip_tip").arg(Lang::tr(nameKey)); }, "toolTip");
    // These two properties have to be in place before repaintInsoleChip() reads them.
    chip->setProperty("placed", false);
    chip->setProperty("dotColor", colour);
    chip->setProperty("tutorialId", QString::fromLatin1(row.tutorialId));
    repaintInsoleChip(chip);
    chips_.insert(which, chip);
    return chip;
}

// Checks the target and unchecks the rest by comparing pointers. A null target matches no chip,
// which is how the selection is cleared.
void InsolesAlignTool::highlightChip(QToolButton* target)
{
    for (QToolButton* chip : std::as_const(chips_))
        chip->setChecked(chip == target);
}

void InsolesAlignTool::setLandmarkPlaced(InsolesLandmark which, bool placed)
{
    // A value without a chip yields null and is ignored.
    QToolButton* chip = chips_.value(static_cast<int>(which), nullptr);
    if (!chip)
        return;
    chip->setProperty("placed", placed);
    repaintInsoleChip(chip);
}

void InsolesAlignTool::setActiveLandmark(int which)
{
    highlightChip(chips_.value(which, nullptr));
}

void InsolesAlignTool::clearActiveLandmark()
{
    highlightChip(nullptr);
}

// Shows what the caller decided: canAlign is not derived from the counts, so 3/3 alone does not
// enable Align. An empty message hides the status label, so it takes no room in the layout.
void InsolesAlignTool::setAlignState(int placed, int required, bool canAlign, const QString& message)
{
    alignButton_->setEnabled(canAlign);
    counterLabel_->setText(QStringLiteral("%1/%2").arg(placed).arg(required));
    statusLabel_->setText(message);
    statusLabel_->setVisible(!message.isEmpty());
}

void InsolesAlignTool::setRearfootSectionVisible(bool visible)
{
    rearfootSection_->setVisible(visible);
    if (visible)
        return;
    // Both controls must be blocked before either value is set, since the handler of one would
    // write to the other and emit rearfootAngleChanged. Showing the section returns earlier and
    // leaves the angle as it is.
    const QSignalBlocker blockSpin(rearfootSpin_);
    const QSignalBlocker blockSlider(rearfootSlider_);
    rearfootSpin_->setValue(0.0);
    rearfootSlider_->setValue(0);
    angleLabel_->setText(Lang::tr("ins_align_neutral"));
}

// The spin box and slider each clamp on their own. For 20 degrees they stop at 15.0 and 150, while
// the label receives 20.
void InsolesAlignTool::setRearfootAngle(double degrees)
{
    {
        const QSignalBlocker blockSpin(rearfootSpin_);
        const QSignalBlocker blockSlider(rearfootSlider_);
        rearfootSpin_->setValue(degrees);
        rearfootSlider_->setValue(static_cast<int>(std::lround(degrees * 10.0)));
    }
    showAngle(degrees);
}

void InsolesAlignTool::showAngle(double degrees)
{
    // Half of the one decimal shown: 0.04 would read as 0.0, so it counts as neutral, while the
    // smallest slider step, 0.1, already gets a direction.
    if (std::abs(degrees) < 0.05)
        angleLabel_->setText(Lang::tr("ins_align_neutral"));
    else
        paneltexts::showComposed(angleLabel_, [=] {
            // The sign selects the text and the number is passed without it: -3.2 uses the valgus
            // text with 3.2. The lambda holds its own copy of the angle.
            return Lang::tr(degrees > 0 ? "ins_align_varus" : "ins_align_valgus")
                .arg(ortivex::measure::number(std::abs(degrees), 1));
        });
}
