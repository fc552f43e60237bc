#include "viewport/AngleMeasurementCard.h"

AngleMeasurementCard::AngleMeasurementCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("angleMeasurementCard"));
    hide();
}

void AngleMeasurementCard::registerEvents(EventBus& bus) { bus_ = &bus; }

QSize AngleMeasurementCard::sizeHint() const { return {240, 96}; }
