#pragma once

#include <string>

class EventBus;

/// Sign-in and session handling against the cloud backend. Outcomes are
/// announced on the bus given at construction (UserLoggedInEvent,
/// LoginFailedEvent, SessionRestoreFinishedEvent, AuthTokenRefreshedEvent).
/// Threading: main thread.
class AuthManager {
public:
    explicit AuthManager(EventBus* eventBus = nullptr)
        : m_eventBus(eventBus)
    {
    }
    virtual ~AuthManager() = default;

    /// Signs in with an e-mail address and a password (UTF-8, neither empty).
    /// The outcome comes as UserLoggedInEvent or LoginFailedEvent.
    virtual void login(const std::string& email, const std::string& password) = 0;
    /// Ends the current session here and on the server, and forgets its
    /// stored tokens. Publishes nothing: the caller publishes LogoutRequestedEvent.
    virtual void logout() = 0;
    /// Restores the stored session at start-up. The outcome comes as
    /// UserLoggedInEvent for a restored session, SessionRestoreFinishedEvent
    /// otherwise. The base does nothing.
    virtual void restoreSession() { }
    /// Renews the access token now when the tokens are at least a minute old
    /// (a client saw the session expire). The base does nothing.
    virtual void refreshIfStale() { }
    /// Renews the access token now, unless a renewal is under way (the server
    /// refused the token as expired). The base does nothing.
    virtual void refreshNow() { }
    /// Whether a renewal asked for with refreshNow may still bring a new
    /// token: false once it ended (with or without one) or when none could be
    /// sent. The base cannot tell and answers true, so waiters wait their time.
    virtual bool renewalPending() const { return true; }

    EventBus* getEventBus() const { return m_eventBus; }

private:
    EventBus* m_eventBus = nullptr;
};
