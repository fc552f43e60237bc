#include "viewport/VolumeMeasurementCard.h"

VolumeMeasurementCard::VolumeMeasurementCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("volumeMeasurementCard"));
    hide();
}

void VolumeMeasurementCard::registerEvents(EventBus& bus) { bus_ = &bus; }

QSize VolumeMeasurementCard::sizeHint() const { return {240, 96}; }
