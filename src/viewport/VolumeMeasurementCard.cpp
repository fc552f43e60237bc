/*
 * Shows the volume and surface area of a measured region on a small card. Events from the bus
 * drive it: a calculated result goes to showResult, which picks one of three displays, and a
 * cleared one goes to clearResult. The last result is kept unformatted in lastResult_, so that a
 * change of unit can write the labels again without a new measurement.
 */
#include "viewport/VolumeMeasurementCard.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kNoVolume = QStringLiteral("—");

} // namespace

VolumeMeasurementCard::VolumeMeasurementCard(QWidget* parent)
    : MeasurementCard(parent)
{
    setObjectName(QStringLiteral("volumeMeasurementCard"));
    setFixedWidth(240);
    // The labels have to exist before applyTheme or showResult runs, as both use them without a
    // null check.
    buildLayout();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
        [this](const QString&) {
            // Hidden cards are passed over because showResult ends in showWithResult, and a unit
            // change should not act like a new result.
            if (hasMeasurement_ && !isHidden())
                showResult(lastResult_);
        });
    finishBuild();
}

void VolumeMeasurementCard::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    titleLabel_ = new QLabel(Lang::tr("measurement_volume_title"), this);
    layout->addWidget(titleLabel_);
    // The labels come back through references to the member pointers, so that showResult and
    // applyTheme can reach them later.
    const auto addRow = [&](const char* key, QLabel*& caption, QLabel*& value) {
        auto* row = new QHBoxLayout;
        caption = new QLabel(Lang::tr(key), this);
        caption->setWordWrap(true); // a long caption wraps instead of covering the value
        row->addWidget(caption);
        row->addStretch();
        value = new QLabel(kNoVolume, this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(value);
        layout->addLayout(row);
    };
    addRow("measurement_volume_label", volumeCaption_, volumeValue_);
    addRow("measurement_volume_area_label", areaCaption_, areaValue_);
    hintLabel_ = new QLabel(Lang::tr("measurement_volume_hint_select_region"), this);
    hintLabel_->setWordWrap(true);
    hintLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(hintLabel_);
    addDropShadow();
}

void VolumeMeasurementCard::registerEvents(EventBus& bus)
{
    // Both handlers capture this, so the subscriptions must not outlive the card. Their ids go
    // into the list that subscribeOn supplies; a new subscription belongs in it as well.
    subscribeOn(bus, [this](EventBus& b, std::vector<std::uint64_t>& ids) {
        ids.push_back(b.subscribe<VolumeMeasurementCalculatedEvent>(
            [this](VolumeMeasurementCalculatedEvent& e) { showResult(e); }));
        ids.push_back(
            b.subscribe<VolumeMeasureClearedEvent>([this](VolumeMeasureClearedEvent&) { clearResult(); }));
    });
}

void VolumeMeasurementCard::applyTheme()
{
    setLabelStyle(titleLabel_,
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;"),
        titleColour());
    for (QLabel* caption : {volumeCaption_, areaCaption_})
        setLabelStyle(caption, QStringLiteral("color: %1; font-size: 12px; background: transparent;"),
            secondaryColour());
    setLabelStyle(volumeValue_,
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700; background: transparent;"),
        valueColour());
    setLabelStyle(areaValue_,
        QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: transparent;"),
        valueColour());
    setLabelStyle(hintLabel_,
        QStringLiteral("color: %1; font-size: 10px; font-style: italic; background: transparent;"),
        mutedColour());
}

void VolumeMeasurementCard::showResult(const VolumeMeasurementCalculatedEvent& e)
{
    // The unit handler passes lastResult_ itself, so e may be this very member. Resetting
    // lastResult_ before e is read would wipe the numbers.
    lastResult_ = e;
    hasMeasurement_ = true;
    // Validity is tested first, so the numbers of an invalid result are not looked at. It still
    // counts as a measurement and is shown with dashes.
    if (!e.valid) {
        volumeValue_->setText(kNoVolume);
        areaValue_->setText(kNoVolume);
        hintLabel_->setText(Lang::tr("measurement_volume_hint_invalid"));
    } else if (e.volume <= 0) {
        volumeValue_->setText(ortivex::measure::cm3(0));
        areaValue_->setText(ortivex::measure::cm2(0));
        hintLabel_->setText(Lang::tr("measurement_volume_hint_empty"));
    } else {
        // The event's values are in mm: 12500 mm³ becomes 12.5 cm³ and, below, 3400 mm² becomes 34
        // cm².
        volumeValue_->setText(ortivex::measure::cm3(e.volume / 1000.0));
        areaValue_->setText(ortivex::measure::cm2(e.surfaceArea / 100.0));
        hintLabel_->setText(Lang::tr("measurement_volume_hint_selected"));
    }
    showWithResult();
}

void VolumeMeasurementCard::clearResult()
{
    // lastResult_ keeps its old content, so this flag is what stops a later unit change from
    // bringing the cleared result back.
    hasMeasurement_ = false;
    volumeValue_->setText(kNoVolume);
    areaValue_->setText(kNoVolume);
    hintLabel_->setText(Lang::tr("measurement_volume_hint_select_region"));
    hide();
}

QString VolumeMeasurementCard::volumeText() const
{
    // Returns the text as displayed, with a dash when there is no valid result, so it is not a
    // source for calculations.
    return volumeValue_->text();
}
QString VolumeMeasurementCard::areaText() const
{
    return areaValue_->text();
}
QString VolumeMeasurementCard::hintText() const
{
    return hintLabel_->text();
}
