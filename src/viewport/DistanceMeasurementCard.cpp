/*
 * Builds a small panel of labels and fills it from distance measurement events. The constructor
 * creates the labels, registerEvents() ties the update event to showResult() and the cleared event
 * to clearResult(), and both rewrite the texts in place. The last result is kept so that a change
 * of unit can format the same numbers again without a new measurement.
 */
#include "viewport/DistanceMeasurementCard.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kNoDistance = QStringLiteral("—");

// Tests whether a value is present, not whether it is non-zero, so a measured length of 0 is still
// formatted and only a missing one becomes the dash.
QString lengthOrDash(const std::optional<double>& value)
{
    return value ? ortivex::measure::mm(*value) : kNoDistance;
}

QString pointsText(int count)
{
    return Lang::tr("measurement_point_count_fmt").arg(count);
}

} // namespace

DistanceMeasurementCard::DistanceMeasurementCard(QWidget* parent)
    : MeasurementCard(parent)
{
    setObjectName(QStringLiteral("distanceMeasurementCard"));
    setFixedWidth(260);
    // showResult() and clearResult() use the labels without null checks, so the labels must exist
    // before a signal or event can reach either of them.
    buildLayout();
    // Passing this as the context object makes Qt drop the connection when the card is destroyed,
    // so the lambda cannot run on a dead card.
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this](const QString&) { onUnitChanged(); });
    finishBuild();
}

void DistanceMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    titleLabel_ = new QLabel(Lang::tr("measurement_distance_title"), this);
    layout->addWidget(titleLabel_);
    auto* row = new QHBoxLayout;
    captionLabel_ = new QLabel(Lang::tr("measurement_distance_surface"), this);
    captionLabel_->setWordWrap(true); // a long caption wraps instead of covering the value
    row->addWidget(captionLabel_);
    row->addStretch();
    valueLabel_ = new QLabel(kNoDistance, this);
    valueLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(valueLabel_);
    layout->addLayout(row);
    pointCountLabel_ = new QLabel(pointsText(0), this);
    layout->addWidget(pointCountLabel_);
    planePanel_ = new QWidget(this);
    auto* grid = new QGridLayout(planePanel_);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The order of the keys fixes the rows as XY, YZ, XZ. showResult() and planeValueText() rely
    // on the same indices, so a reordering has to be made in all three places.
    const char* keys[3] = {"measurement_plane_xy", "measurement_plane_yz", "measurement_plane_xz"};
    for (int i = 0; i < 3; ++i) {
        planeNames_[i] = new QLabel(Lang::tr(keys[i]), planePanel_);
        planeValues_[i] = new QLabel(kNoDistance, planePanel_);
        planeValues_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(planeNames_[i], i, 0);
        grid->addWidget(planeValues_[i], i, 1);
    }
    layout->addWidget(planePanel_);
    hintLabel_ = new QLabel(Lang::tr("measurement_distance_hint_sequential"), this);
    hintLabel_->setWordWrap(true);
    hintLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hintLabel_);
    addDropShadow();
}

void DistanceMeasurementCard::registerEvents(EventBus& bus)
{
    // Both handlers capture this, so the subscriptions must not outlive the card. Their ids go
    // into the list supplied by subscribeOn(); a further subscription should add its id there as
    // well.
    subscribeOn(bus, [this](EventBus& b, std::vector<std::uint64_t>& ids) {
        ids.push_back(b.subscribe<DistanceMeasurementUpdatedEvent>(
            [this](DistanceMeasurementUpdatedEvent& e) { showResult(e); }));
        ids.push_back(b.subscribe<DistanceMeasureClearedEvent>(
            [this](DistanceMeasureClearedEvent&) { clearResult(); }));
    });
}

// Sets the styles only and leaves the texts alone, so it can run again at any time without
// disturbing a shown result.
void DistanceMeasurementCard::applyTheme()
{
    setLabelStyle(titleLabel_,
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;"),
        titleColour());
    setLabelStyle(captionLabel_, QStringLiteral("color: %1; font-size: 12px; background: transparent;"),
        secondaryColour());
    setLabelStyle(valueLabel_,
        QStringLiteral("color: %1; font-size: 22px; font-weight: 700; background: transparent;"),
        valueColour());
    setLabelStyle(pointCountLabel_,
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: transparent;"),
        secondaryColour());
    for (int i = 0; i < 3; ++i) {
        setLabelStyle(planeNames_[i], QStringLiteral("color: %1; font-size: 11px; background: transparent;"),
            secondaryColour());
        setLabelStyle(planeValues_[i],
            QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: transparent;"),
            valueColour());
    }
    setLabelStyle(hintLabel_,
        QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;"),
        mutedColour());
}

// Rewrites every text that depends on the result, then shows the card. It serves both new events
// and the repeat after a unit change.
void DistanceMeasurementCard::showResult(const DistanceMeasurementUpdatedEvent& e)
{
    // On a unit change e refers to lastResult_ itself, so lastResult_ must not be cleared before e
    // has been read.
    lastResult_ = e;
    hasMeasurement_ = true;
    titleLabel_->setText(Lang::tr("measurement_distance_title"));
    // Two points give the plain surface caption; from three on the value is captioned as a total.
    captionLabel_->setText(
        Lang::tr(e.pointCount > 2 ? "measurement_distance_total_surface" : "measurement_distance_surface"));
    planePanel_->setVisible(true);
    valueLabel_->setText(lengthOrDash(e.surfaceLength));
    pointCountLabel_->setText(pointsText(e.pointCount));
    // The plane rows are filled only when all three distances are present. If one is missing, all
    // rows show the dash, so no mixture of new and old values can appear.
    if (e.chordYZ && e.chordXZ && e.chordXY) {
        planeValues_[0]->setText(ortivex::measure::mm(*e.chordXY));
        planeValues_[1]->setText(ortivex::measure::mm(*e.chordYZ));
        planeValues_[2]->setText(ortivex::measure::mm(*e.chordXZ));
        hintLabel_->setText(Lang::tr(
            e.pointCount > 2 ? "measurement_distance_hint_total" : "measurement_distance_hint_planes"));
    } else {
        for (QLabel* value : planeValues_)
            value->setText(kNoDistance);
        // A single point leads to the hint for the second point; two or more points without plane
        // distances lead to the general updated hint.
        hintLabel_->setText(Lang::tr(e.pointCount < 2 ? "measurement_distance_hint_second_point"
                                                      : "measurement_distance_hint_updated"));
    }
    showWithResult();
}

// Puts the texts back to their empty state before hiding, so the old numbers are gone when the
// card is next shown. lastResult_ is kept, but with hasMeasurement_ false it is no longer used.
void DistanceMeasurementCard::clearResult()
{
    hasMeasurement_ = false;
    titleLabel_->setText(Lang::tr("measurement_distance_title"));
    captionLabel_->setText(Lang::tr("measurement_distance_surface"));
    valueLabel_->setText(kNoDistance);
    pointCountLabel_->setText(pointsText(0));
    planePanel_->setVisible(true);
    for (QLabel* value : planeValues_)
        value->setText(kNoDistance);
    hintLabel_->setText(Lang::tr("measurement_distance_hint_select"));
    hide();
}

void DistanceMeasurementCard::onUnitChanged()
{
    // showResult() shows the card, so a hidden one is skipped to keep a unit change from bringing
    // it back. isHidden() is about the card itself: a card inside a hidden parent is still
    // updated.
    if (hasMeasurement_ && !isHidden())
        showResult(lastResult_);
}

QString DistanceMeasurementCard::captionText() const
{
    return captionLabel_->text();
}
QString DistanceMeasurementCard::valueText() const
{
    return valueLabel_->text();
}
QString DistanceMeasurementCard::pointCountText() const
{
    return pointCountLabel_->text();
}
// The index must be 0, 1 or 2, as it goes straight into the array.
QString DistanceMeasurementCard::planeValueText(int index) const
{
    return planeValues_[index]->text();
}
QString DistanceMeasurementCard::hintText() const
{
    return hintLabel_->text();
}
