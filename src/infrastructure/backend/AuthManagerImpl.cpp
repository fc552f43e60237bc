#include "infrastructure/backend/AuthManagerImpl.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"

AuthManagerImpl::AuthManagerImpl(EventBus* bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
}

void AuthManagerImpl::restoreSession()
{
    if (m_bus)
        m_bus->publish(SessionRestoreFinishedEvent{false});
}
