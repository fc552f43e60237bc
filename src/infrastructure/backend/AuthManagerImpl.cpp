#include "infrastructure/backend/AuthManagerImpl.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "scene/Lang.h"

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

void AuthManagerImpl::login(const std::string&, const std::string&)
{
    if (m_bus)
        m_bus->publish(LoginFailedEvent{Lang::tr("auth_backend_unavailable").toStdString()});
}

void AuthManagerImpl::logout() {}
