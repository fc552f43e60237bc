/*
 * Lays out a read-only panel of foot measurements and suggested insole values and shows what it is
 * given. The constructor builds rows that start with a dash and keeps pointers to their value
 * labels; setMeasurements and setSuggestions then fill those labels, with a dash again for an
 * absent value. No measuring happens here: the recompute and overlay buttons just emit signals,
 * and new numbers have to come back through the setters.
 */
#include "ui/components/tools/InsolesMeasureTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Stands for a value that is not available, both before the first result and when a later one
// lacks it.
const QString kMeasureDash = QString(QChar(0x2014));

// The grid is created without a parent, so the caller must hand it to a layout or widget, which
// then owns it. Column 0 takes the spare width, which keeps the values in one column at the right
// edge.
QGridLayout* makeMeasureGrid()
{
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(0, 1);
    return grid;
}

// Adds a name and a value label to one grid row and returns the value label, the part that changes
// later. Both carry the same tip, so it shows wherever the pointer rests on the row. The caller
// must choose a free row number, since the grid does not stop two rows from sharing a cell.
QLabel* addMeasureRow(QGridLayout* grid, int row, const char* nameKey, const char* tipKey, QWidget* parent)
{
    auto* name = new QLabel(Lang::tr(nameKey), parent);
    name->setStyleSheet(QStringLiteral("QLabel { color: #1e293b; font-size: 12px; padding: 4px 2px; }"));
    name->setToolTip(Lang::tr(tipKey));
    auto* value = new QLabel(kMeasureDash, parent);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(64);
    value->setStyleSheet(QStringLiteral("QLabel { color: #0f172a; font-size: 12px; font-weight: 600; "
                                        "background: #f1f5f9; border-radius: 4px; padding: 3px 8px; }"));
    value->setToolTip(Lang::tr(tipKey));
    grid->addWidget(name, row, 0);
    grid->addWidget(value, row, 1);
    return value;
}

/// A measured value or none, from a value and its presence flag.
std::optional<double> present(double value, bool isPresent)
{
    return isPresent ? std::optional<double>(value) : std::nullopt;
}

void showMeasureValue(QLabel* label, const std::optional<double>& value)
{
    // The capture copies the optional, although the parameter is a reference, so the lambda stays
    // valid after the caller's temporary is gone.
    paneltexts::showComposed(label, [=] { return value ? ortivex::measure::mm(*value) : kMeasureDash; });
}

} // namespace

InsolesMeasureTool::InsolesMeasureTool(QWidget* parent)
    : QWidget(parent)
{
    setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    auto* hint = new QLabel(Lang::tr("ins_meas_hint"), this);
    hint->setWordWrap(true);
    hint->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(hint);
    layout->addSpacing(6);

    layout->addWidget(makeSectionHeader("ins_meas_section", this));
    auto* footGrid = makeMeasureGrid();
    footLength_ = addMeasureRow(footGrid, 0, "ins_meas_foot_length", "ins_meas_foot_length_tip", this);
    footLength_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.footLength"));
    metatarsalWidth_ = addMeasureRow(footGrid, 1, "ins_meas_met_width", "ins_meas_met_width_tip", this);
    heelWidth_ = addMeasureRow(footGrid, 2, "ins_meas_heel_width", "ins_meas_heel_width_tip", this);
    archHeight_ = addMeasureRow(footGrid, 3, "ins_meas_arch_height", "ins_meas_arch_height_tip", this);
    layout->addLayout(footGrid);
    layout->addSpacing(8);

    layout->addWidget(makeSectionHeader("ins_meas_ankle_section", this));
    // The ankle rows sit in a widget of their own so that one tutorialId can cover the whole
    // group. They use it as parent, unlike the other rows, which belong to the panel.
    auto* ankle = new QWidget(this);
    ankle->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.ankleSection"));
    auto* ankleGrid = makeMeasureGrid();
    ankle->setLayout(ankleGrid);
    medialMalleolusHeight_
        = addMeasureRow(ankleGrid, 0, "ins_meas_med_mal_height", "ins_meas_med_mal_height_tip", ankle);
    lateralMalleolusHeight_
        = addMeasureRow(ankleGrid, 1, "ins_meas_lat_mal_height", "ins_meas_lat_mal_height_tip", ankle);
    medialMalleolusGirth_
        = addMeasureRow(ankleGrid, 2, "ins_meas_med_mal_girth", "ins_meas_med_mal_girth_tip", ankle);
    lateralMalleolusGirth_
        = addMeasureRow(ankleGrid, 3, "ins_meas_lat_mal_girth", "ins_meas_lat_mal_girth_tip", ankle);
    ankleGirth_ = addMeasureRow(ankleGrid, 4, "ins_meas_ankle_girth", "ins_meas_ankle_girth_tip", ankle);
    layout->addWidget(ankle);
    layout->addSpacing(8);

    layout->addWidget(makeSectionHeader("ins_meas_suggested", this));
    auto* suggestedHint = new QLabel(Lang::tr("ins_meas_suggested_hint"), this);
    suggestedHint->setWordWrap(true);
    suggestedHint->setStyleSheet(hintLabelStyle());
    layout->addWidget(suggestedHint);
    auto* suggestedGrid = makeMeasureGrid();
    metPadPosition_ = addMeasureRow(suggestedGrid, 0, "ins_meas_met_pad", "ins_meas_met_pad_tip", this);
    heelCupWidth_ = addMeasureRow(suggestedGrid, 1, "ins_meas_heel_cup", "ins_meas_heel_cup_tip", this);
    insoleLength_
        = addMeasureRow(suggestedGrid, 2, "ins_meas_insole_length", "ins_meas_insole_length_tip", this);
    layout->addLayout(suggestedGrid);
    layout->addSpacing(8);

    statusLabel_ = new QLabel(this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(hintLabelStyle());
    // Stays hidden until setStatusText supplies a text.
    statusLabel_->hide();
    layout->addWidget(statusLabel_);

    overlayButton_ = makeToolPanelButton(
        Lang::tr("ins_meas_overlay_show"), buttonStyle(false), "document", "#64748b", this);
    overlayButton_->setCheckable(true);
    overlayButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.overlayButton"));
    layout->addWidget(overlayButton_);
    recomputeButton_
        = makeToolPanelButton(Lang::tr("ins_meas_recompute"), buttonStyle(true), "repair", "#3b82f6", this);
    recomputeButton_->setProperty("tutorialId", QStringLiteral("tutorial.insoles.measure.recomputeButton"));
    layout->addWidget(recomputeButton_);
    layout->addStretch(1);

    connect(recomputeButton_, &QPushButton::clicked, this, &InsolesMeasureTool::recomputeRequested);
    connect(overlayButton_, &QPushButton::toggled, this, [this](bool on) {
        // The text names what the next click will do, so it reads hide while the overlay is on.
        overlayButton_->setText(Lang::tr(on ? "ins_meas_overlay_hide" : "ins_meas_overlay_show"));
        Q_EMIT overlayToggled(on);
    });
}

// Replaces the whole set: each label is rewritten on every call, so a value missing from the new
// result turns into a dash and does not linger from the last one. A number counts only if its
// presence flag is set; a zero with the flag set is shown as a measurement.
void InsolesMeasureTool::setMeasurements(const insoles::FootMeasurements& m)
{
    showMeasureValue(footLength_, present(m.footLength, m.footLengthPresent));
    // An estimated length gets an approximation sign and its own tip. The sign is put in front of
    // the text that showMeasureValue has just written, so this must follow that call; as the plain
    // text is written anew each time, signs do not pile up.
    if (m.footLengthPresent && m.footLengthEstimated) {
        footLength_->setText(QStringLiteral("\u2248 ") + footLength_->text());
        footLength_->setToolTip(Lang::tr("ins_meas_foot_length_estimated_tip"));
    } else {
        // The label is reused between calls, so the normal tip has to be restored after an
        // estimated length.
        footLength_->setToolTip(Lang::tr("ins_meas_foot_length_tip"));
    }
    showMeasureValue(metatarsalWidth_, present(m.metatarsalWidth, m.metatarsalWidthPresent));
    showMeasureValue(heelWidth_, present(m.heelWidth, m.heelWidthPresent));
    showMeasureValue(archHeight_, present(m.archHeight, m.archHeightPresent));
    showMeasureValue(medialMalleolusHeight_, present(m.medialMalleolusHeight, m.medialMalleolusHeightPresent));
    showMeasureValue(lateralMalleolusHeight_, present(m.lateralMalleolusHeight, m.lateralMalleolusHeightPresent));
    showMeasureValue(medialMalleolusGirth_, present(m.medialMalleolusGirth, m.medialMalleolusGirthPresent));
    showMeasureValue(lateralMalleolusGirth_, present(m.lateralMalleolusGirth, m.lateralMalleolusGirthPresent));
    showMeasureValue(ankleGirth_, present(m.ankleGirth, m.ankleGirthPresent));
    // The tip states the height at which the girth was taken, so it needs both values. The lambda
    // copies m, which makes it independent of the caller's object. If either value is absent, the
    // general tip is put back.
    if (m.ankleGirthPresent && m.ankleGirthHeightPresent)
        paneltexts::showComposed(
            ankleGirth_,
            [=] {
                return Lang::tr("ins_meas_ankle_girth_at_tip").arg(ortivex::measure::mm(m.ankleGirthHeight));
            },
            "toolTip");
    else
        ankleGirth_->setToolTip(Lang::tr("ins_meas_ankle_girth_tip"));
}

// Works like setMeasurements but touches just the three suggested rows, so the two setters can be
// called in either order. Absent suggestions show the dash.
void InsolesMeasureTool::setSuggestions(const insoles::SuggestedInsoleValues& s)
{
    showMeasureValue(metPadPosition_, present(s.metatarsalPadPosition, s.metatarsalPadPositionPresent));
    showMeasureValue(heelCupWidth_, present(s.heelCupWidth, s.heelCupWidthPresent));
    showMeasureValue(insoleLength_, present(s.insoleLength, s.insoleLengthPresent));
}

// An empty text hides the label, which closes the gap above the buttons.
void InsolesMeasureTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
    statusLabel_->setVisible(!text.isEmpty());
}
