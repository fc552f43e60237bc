/*
 * Builds a page with four clearance boxes and a smoothing width, keeps the four in ascending order
 * and turns clicks into signals. Each edit of a clearance box runs refreshZoneConstraints, which
 * moves the minimums of the later boxes and rewrites the two ends of the colour legend. Stored
 * values come in through setZoneParameters, which first drops those minimums to a floor and then
 * runs the same pass. The values are in millimetres throughout; a unit change rewrites the texts
 * and runs the pass again.
 */
#include "ui/components/tools/HelmetZonesTool.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/PanelStyles.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/ToolPanelWidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

/// Gap between the holding range's top and the growth range's bottom, mm.
constexpr double kZoneSeparationMm = 0.5;
/// Floor of the three minimums that the zone order raises, mm.
constexpr double kZoneFloorMm = 0.5;

} // namespace

// The widgets must exist before the connections are made, since these dereference them and run the
// first ordering pass.
HelmetZonesTool::HelmetZonesTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
    setupConnections();
}

void HelmetZonesTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    zonesHintLabel_ = new QLabel(this);
    zonesHintLabel_->setWordWrap(true);
    zonesHintLabel_->setStyleSheet(calloutLabelStyle(false, QStringLiteral("info")));
    layout->addWidget(zonesHintLabel_);

    auto* form = new QFormLayout;
    form->setSpacing(8);
    // The arguments are minimum, maximum, step, decimals and start value. The maximums leave room
    // for the moving minimums: active max can be forced up to 5.0 of its 6.0, passive min to 6.5
    // of 15.0 and passive max to 15.0 of 20.0, so a minimum never passes the maximum of its own
    // box.
    activeMinBox_ = makeLengthSpinBox(0.5, 5.0, 0.1, 1, 1.5, this);
    activeMaxBox_ = makeLengthSpinBox(0.5, 6.0, 0.1, 1, 2.5, this);
    passiveMinBox_ = makeLengthSpinBox(0.5, 15.0, 0.1, 1, 6.0, this);
    passiveMaxBox_ = makeLengthSpinBox(0.5, 20.0, 0.1, 1, 8.0, this);
    sigmaBox_ = makeLengthSpinBox(2.0, 20.0, 0.5, 1, 8.0, this);
    passiveMinBox_->setToolTip(Lang::tr("hsd_zones_passive_tip"));
    passiveMaxBox_->setToolTip(Lang::tr("hsd_zones_passive_tip"));
    form->addRow(Lang::tr("hsd_zones_active_min"), activeMinBox_);
    form->addRow(Lang::tr("hsd_zones_active_max"), activeMaxBox_);
    form->addRow(Lang::tr("hsd_zones_passive_min"), passiveMinBox_);
    form->addRow(Lang::tr("hsd_zones_passive_max"), passiveMaxBox_);
    form->addRow(Lang::tr("hsd_zones_smooth_sigma"), sigmaBox_);
    layout->addLayout(form);
    // Writes to the hint label and three of the boxes, so it can only run once they exist.
    retextUnitDependent();

    // "&" would mark a shortcut letter on a button.
    QString applyText = Lang::tr("hsd_zones_apply");
    applyText.replace(QLatin1Char('&'), QLatin1String("&&"));
    applyZonesButton_ = makeToolPanelButton(applyText, buttonStyle(true), "check", "#3b82f6", this);
    layout->addWidget(applyZonesButton_);
    showColorsCheck_ = new QCheckBox(Lang::tr("hsd_zones_show_colors"), this);
    layout->addWidget(showColorsCheck_);

    auto* legendTitle = new QLabel(Lang::tr("hsd_zones_legend_title"), this);
    legendTitle->setWordWrap(true);
    legendTitle->setStyleSheet(hintLabelStyle());
    layout->addWidget(legendTitle);
    auto* legendBar = new QFrame(this);
    legendBar->setFixedHeight(12);
    legendBar->setStyleSheet(QString::fromLatin1(
        "QFrame{border:1px solid #e2e8f0;border-radius:6px;" + heatmapGradientStyle() + "}"));
    layout->addWidget(legendBar);
    auto* ends = new QHBoxLayout;
    ends->setContentsMargins(0, 0, 0, 0);
    legendLowLabel_ = new QLabel(this);
    legendHighLabel_ = new QLabel(this);
    // Wrapping lets the two ends share a narrow page instead of widening it.
    for (QLabel* end : {legendLowLabel_, legendHighLabel_}) {
        end->setStyleSheet(hintLabelStyle());
        end->setWordWrap(true);
    }
    legendHighLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ends->addWidget(legendLowLabel_);
    ends->addStretch(1);
    ends->addWidget(legendHighLabel_);
    layout->addLayout(ends);

    statusLabel_ = new QLabel(Lang::tr("hsd_zones_status_idle"), this);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(hintLabelStyle());
    layout->addWidget(statusLabel_);
    layout->addStretch(1);
}

void HelmetZonesTool::setupConnections()
{
    // The four clearances leave in order because each edit has already been through
    // refreshZoneConstraints; the smoothing width goes out as entered.
    connect(applyZonesButton_, &QPushButton::clicked, this, [this] {
        Q_EMIT zonesApplyRequested(activeMinBox_->value(), activeMaxBox_->value(), passiveMinBox_->value(),
            passiveMaxBox_->value(), sigmaBox_->value());
    });
    connect(showColorsCheck_, &QCheckBox::toggled, this, &HelmetZonesTool::zoneColorsToggled);
    // The smoothing width has no place in the zone order, so its box is left out.
    for (LengthSpinBox* box : {activeMinBox_, activeMaxBox_, passiveMinBox_, passiveMaxBox_})
        connect(box, &LengthSpinBox::valueChanged, this, &HelmetZonesTool::refreshZoneConstraints);
    showColorsCheck_->setChecked(true); // announces the colours before any binder listens
    // Until this first pass the boxes have only their fixed minimums and the legend labels are
    // empty. With the start values, active max gets a minimum of 1.5, passive min 3.0 and passive
    // max 6.0.
    refreshZoneConstraints();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this] {
            retextUnitDependent();
            refreshZoneConstraints();
        });
}

void HelmetZonesTool::retextUnitDependent()
{
    zonesHintLabel_->setText(Lang::tr("hsd_zones_hint"));
    activeMinBox_->setToolTip(Lang::tr("hsd_zones_active_tip"));
    activeMaxBox_->setToolTip(Lang::tr("hsd_zones_active_tip"));
    sigmaBox_->setToolTip(Lang::tr("hsd_zones_sigma_tip"));
}

// Raising active max from 2.5 to 6.0 gives passive min a minimum of 6.5, which lifts its 6.0 to
// 6.5, and passive max the same minimum, which leaves its 8.0 alone. Setting active max back to
// 2.5 lowers the minimum of passive min to 3.0, but its value stays at 6.5.
void HelmetZonesTool::refreshZoneConstraints()
{
    // A raised minimum can change a value; without the blockers, that box's valueChanged would
    // enter this method again in the middle of the pass.
    const QSignalBlocker blockActiveMin(activeMinBox_);
    const QSignalBlocker blockActiveMax(activeMaxBox_);
    const QSignalBlocker blockPassiveMin(passiveMinBox_);
    const QSignalBlocker blockPassiveMax(passiveMaxBox_);
    // Each minimum is read after the one before it, so a value raised on the
    // way counts; a spin box raises its own value to a new minimum.
    activeMaxBox_->setMinimum(activeMinBox_->value());
    passiveMinBox_->setMinimum(activeMaxBox_->value() + kZoneSeparationMm);
    passiveMaxBox_->setMinimum(passiveMinBox_->value());
    // The legend runs from the smallest holding gap to the largest growth gap. It is written last,
    // so that it shows the values after any raise above.
    paneltexts::showComposed(legendLowLabel_, [=, this] {
        return Lang::tr("hsd_zones_legend_low").arg(ortivex::measure::lengthValue(activeMinBox_->value(), 1));
    });
    paneltexts::showComposed(legendHighLabel_, [=, this] {
        return Lang::tr("hsd_zones_legend_high")
            .arg(ortivex::measure::lengthValue(passiveMaxBox_->value(), 1));
    });
}

// Values that break the order are raised, not refused: 1.0, 2.0, 2.2 and 7.0 end up as 1.0, 2.0,
// 2.5 and 7.0.
void HelmetZonesTool::setZoneParameters(
    double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm, double smoothSigmaMm)
{
    // refreshZoneConstraints blocks four of these boxes again; a QSignalBlocker restores the state
    // it found, so they stay silent until this method returns.
    const QSignalBlocker blockSigma(sigmaBox_);
    const QSignalBlocker blockActiveMin(activeMinBox_);
    const QSignalBlocker blockActiveMax(activeMaxBox_);
    const QSignalBlocker blockPassiveMin(passiveMinBox_);
    const QSignalBlocker blockPassiveMax(passiveMaxBox_);
    // Any stored combination can be set; the order is enforced afterwards.
    for (LengthSpinBox* box : {activeMaxBox_, passiveMinBox_, passiveMaxBox_})
        box->setMinimum(kZoneFloorMm);
    // Had an earlier active max of 6.0 left passive min with a minimum of 6.5, a stored 3.0 would
    // be clamped to 6.5 here without the reset above. Active min needs no reset, as its minimum is
    // never moved.
    activeMinBox_->setValue(activeMinMm);
    activeMaxBox_->setValue(activeMaxMm);
    passiveMinBox_->setValue(passiveMinMm);
    passiveMaxBox_->setValue(passiveMaxMm);
    sigmaBox_->setValue(smoothSigmaMm);
    refreshZoneConstraints();
}

void HelmetZonesTool::setStatusText(const QString& text)
{
    statusLabel_->setText(text);
}
