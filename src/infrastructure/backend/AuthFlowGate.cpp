/*
 * Forwards the sign-in outcome from the bus to two callbacks, either of which may be empty. The
 * handlers capture the gate itself, so the destructor must end both subscriptions, and the bus
 * must outlive the gate. Without a bus nothing is subscribed.
 */
#include "infrastructure/backend/AuthFlowGate.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/UserManager.h"

AuthFlowGate::AuthFlowGate(EventBus* bus, UserManager* users,
                           std::function<void(const std::string&)> onLoginSucceeded,
                           std::function<void(const std::string&)> onLoginFailed)
    : m_bus(bus)
    , m_users(users)
    , m_onLoginSucceeded(std::move(onLoginSucceeded))
    , m_onLoginFailed(std::move(onLoginFailed))
{
    if (!m_bus)
        return;
    const auto session = EventBus::SubscriptionLifetime::Session;
    m_loggedInSubscription = m_bus->subscribe<UserLoggedInEvent>(
        [this](UserLoggedInEvent&) {
            // The e-mail comes from the user manager, not the event, so the manager must already
            // report the user here.
            if (m_users && m_users->isLoggedIn() && m_onLoginSucceeded)
                m_onLoginSucceeded(m_users->getCurrentUserEmail());
        },
        session);
    m_failedSubscription = m_bus->subscribe<LoginFailedEvent>(
        [this](LoginFailedEvent& e) {
            if (m_onLoginFailed)
                m_onLoginFailed(e.message);
        },
        session);
}

AuthFlowGate::~AuthFlowGate()
{
    if (!m_bus)
        return;
    m_bus->unsubscribe(m_loggedInSubscription);
    m_bus->unsubscribe(m_failedSubscription);
}
