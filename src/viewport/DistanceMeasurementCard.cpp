#include "viewport/DistanceMeasurementCard.h"

DistanceMeasurementCard::DistanceMeasurementCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("distanceMeasurementCard"));
    hide();
}

void DistanceMeasurementCard::registerEvents(EventBus& bus) { bus_ = &bus; }

QSize DistanceMeasurementCard::sizeHint() const { return {240, 96}; }
