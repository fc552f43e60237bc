#include "tools/alignment/ContrastColorHandler.h"

#include "core/EventBus.h"
#include "core/ViewportEvents.h"

ContrastColorHandler::ContrastColorHandler(EventBus& bus, IMeshModule& meshModule)
    : bus_(bus)
    , meshModule_(meshModule)
{
    subscription_ = bus_.subscribe<ContrastColorToggleRequestedEvent>(
        [this](ContrastColorToggleRequestedEvent&) { ++toggleCount_; });
}

ContrastColorHandler::~ContrastColorHandler()
{
    bus_.unsubscribe(subscription_);
}
