#pragma once

/// Sign-in and session handling against the cloud backend.
class AuthManager {
public:
    virtual ~AuthManager() = default;

    /// Restores the stored session at start-up. The outcome is announced on the
    /// bus: UserLoggedInEvent for a restored session, SessionRestoreFinishedEvent otherwise.
    virtual void restoreSession() = 0;
};
