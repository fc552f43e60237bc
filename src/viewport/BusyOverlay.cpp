#include "viewport/BusyOverlay.h"

BusyOverlay::BusyOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("busyOverlay"));
    hide();
}

void BusyOverlay::registerEvents(EventBus& bus) { bus_ = &bus; }
