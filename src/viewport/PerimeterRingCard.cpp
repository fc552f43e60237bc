#include "viewport/PerimeterRingCard.h"

PerimeterRingCard::PerimeterRingCard(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("perimeterRingCard"));
    hide();
}

void PerimeterRingCard::registerEvents(EventBus& bus) { bus_ = &bus; }

QSize PerimeterRingCard::sizeHint() const { return {240, 96}; }
