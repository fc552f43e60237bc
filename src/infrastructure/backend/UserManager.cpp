#include "infrastructure/backend/UserManager.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "scene/ShellEvents.h"

#include <QUuid>

UserManager::UserManager(EventBus* eventBus)
    : m_eventBus(eventBus)
{
    if (!m_eventBus)
        return;
    const auto session = EventBus::SubscriptionLifetime::Session;
    m_subscriptionIds.push_back(m_eventBus->subscribe<UserLoggedInEvent>(
        [this](UserLoggedInEvent& e) { handleUserLoggedIn(e); }, session));
    m_subscriptionIds.push_back(
        m_eventBus->subscribe<LogoutRequestedEvent>([this](LogoutRequestedEvent&) { handleLogout(); }, session));
}

UserManager::~UserManager()
{
    if (m_eventBus) {
        for (const std::uint64_t id : m_subscriptionIds)
            m_eventBus->unsubscribe(id);
    }
}

std::string UserManager::getCurrentUserEmail() const
{
    return m_currentUser ? m_currentUser->getEmail() : std::string();
}

std::string UserManager::getCurrentUserId() const
{
    return m_currentUser ? m_currentUser->getId() : std::string();
}

std::string UserManager::getCurrentUserAuthToken() const
{
    return m_currentUser ? m_currentUser->getAuthToken() : std::string();
}

void UserManager::handleUserLoggedIn(UserLoggedInEvent& event)
{
    if (!event.user)
        return;
    m_currentUser = event.user;
    m_sessionId = generateSessionId();
}

std::string UserManager::generateSessionId() const
{
    return QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
}

void UserManager::handleLogout()
{
    m_currentUser.reset();
    m_sessionId.clear();
}
