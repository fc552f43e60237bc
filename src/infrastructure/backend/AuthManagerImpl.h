#pragma once

#include "infrastructure/backend/AuthManager.h"

#include <QObject>

class EventBus;

/// The authentication client.
///
/// Stand-in until the backend client exists: accounts are kept on this
/// computer. The first sign-in on a computer without an account creates one
/// with that e-mail and password; from then on only that account signs in, and
/// only with its password. Passwords are stored as Argon2id hashes under
/// "auth/localAccounts" in the settings, never in the clear. No session is kept
/// across starts, so a restore always ends with SessionRestoreFinishedEvent
/// (restored = false). Nothing is sent over the network.
/// Threading: main thread.
class AuthManagerImpl : public QObject, public AuthManager {
    Q_OBJECT
public:
    AuthManagerImpl(EventBus* bus, QObject* parent);

    void restoreSession() override;
    void login(const std::string& email, const std::string& password) override;
    void logout() override;

private:
    EventBus* m_bus = nullptr;
};
