#include "infrastructure/backend/UserManager.h"

#include "core/EventBus.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/User.h"
#include "scene/ShellEvents.h"

#include <random>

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
    m_subscriptionIds.push_back(m_eventBus->subscribe<AuthTokenRefreshedEvent>(
        [this](AuthTokenRefreshedEvent& e) { handleTokenRefreshed(e); }, session));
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
    if (!event.user) {
        handleLogout();
        return;
    }
    m_currentUser = event.user;
    m_sessionId = generateSessionId();
}

void UserManager::handleTokenRefreshed(const AuthTokenRefreshedEvent& event)
{
    if (!m_currentUser || event.accessToken.empty() || event.userId != m_currentUser->getId())
        return;
    const User& held = *m_currentUser;
    m_currentUser = std::make_shared<User>(held.getId(), held.getEmail(), event.accessToken,
        held.getTenantId(), held.getClinicName(), held.getRoles(), held.getRestrictionReason());
}

std::string UserManager::generateSessionId() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device device("/dev/urandom");
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id(32, '0');
    for (char& c : id)
        c = kDigits[digit(generator)];
    return id;
}

void UserManager::handleLogout()
{
    m_currentUser.reset();
    m_sessionId.clear();
}
