#pragma once

#include <QObject>

class AuthManager;
class EventBus;
class UserManager;

/// The storage client: scan uploads and downloads, cranial snapshots.
///
/// Stand-in until the backend client exists: it holds its collaborators and
/// subscribes to nothing, so no request ever reaches the network.
/// Threading: main thread.
class StorageManagerImpl : public QObject {
    Q_OBJECT
public:
    StorageManagerImpl(EventBus* bus, AuthManager* auth, UserManager* users, QObject* parent);

    /// Adds the client's bus subscriptions (workspace lifetime); none yet.
    void subscribeToEvents();

private:
    EventBus* m_bus = nullptr;
    AuthManager* m_auth = nullptr;
    UserManager* m_users = nullptr;
};
