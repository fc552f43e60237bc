#pragma once

// Private to the segment selection handler's source files.

#include "core/EventBus.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationToolContext.h"

template <class E> void FingerRotationSelectionHandler::publish(E event) const
{
    if (context_ && context_->bus)
        context_->bus->publish(event);
}
