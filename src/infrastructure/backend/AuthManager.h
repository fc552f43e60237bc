#pragma once

#include <string>

/// Sign-in and session handling against the cloud backend.
class AuthManager {
public:
    virtual ~AuthManager() = default;

    /// Restores the stored session at start-up. The outcome is announced on the
    /// bus: UserLoggedInEvent for a restored session, SessionRestoreFinishedEvent otherwise.
    virtual void restoreSession() = 0;
    /// Signs in with an e-mail address and a password (UTF-8). The outcome is
    /// announced on the bus: UserLoggedInEvent or LoginFailedEvent.
    virtual void login(const std::string& email, const std::string& password) = 0;
    /// Ends the current session and forgets its stored tokens.
    virtual void logout() = 0;
};
