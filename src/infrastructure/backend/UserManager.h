#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class User;
struct AuthTokenRefreshedEvent;
struct UserLoggedInEvent;

/// Holds the signed-in user and the id of the current sign-in.
///
/// With a bus it follows, through session-long subscriptions that it ends in
/// its destructor: UserLoggedInEvent (new user, new session id; an event
/// without a user signs out), LogoutRequestedEvent (user and session
/// forgotten) and AuthTokenRefreshedEvent (the held user's access token
/// swapped, session id kept). It must be created before any other listener of
/// UserLoggedInEvent, so that they read the new user from it.
/// Invariant: the session id is empty exactly when nobody is signed in.
/// Threading: main thread.
class UserManager {
public:
    explicit UserManager(EventBus* eventBus);
    ~UserManager();
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    bool isLoggedIn() const { return static_cast<bool>(m_currentUser); }
    /// The held user or null; valid only while this manager holds that object.
    User* getCurrentUser() const { return m_currentUser.get(); }
    std::string getCurrentUserEmail() const;
    std::string getCurrentUserId() const;
    std::string getCurrentUserAuthToken() const;
    std::string getCurrentSessionId() const { return m_sessionId; }

    void handleUserLoggedIn(UserLoggedInEvent& event);
    /// Ignored unless it names the held user and brings a token: then the
    /// held user is replaced by a copy with the new token (holders of the old
    /// object keep a valid, older copy).
    void handleTokenRefreshed(const AuthTokenRefreshedEvent& event);
    /// 32 lower-case hexadecimal digits, random.
    std::string generateSessionId() const;

private:
    void handleLogout();

    EventBus* m_eventBus = nullptr;
    std::vector<std::uint64_t> m_subscriptionIds;
    std::shared_ptr<User> m_currentUser;
    std::string m_sessionId;
};
