#pragma once

#include "infrastructure/backend/AuthManager.h"

#include <QObject>

class EventBus;

/// The authentication client.
///
/// Stand-in until the backend client exists: no session is ever stored, so a
/// restore always ends with SessionRestoreFinishedEvent (restored = false) and
/// the shell goes on signed out, and a sign-in fails with the text of
/// "auth_backend_unavailable". Nothing is sent over the network.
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
