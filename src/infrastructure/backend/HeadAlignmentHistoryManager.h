#pragma once

#include <QObject>

class EventBus;
class UserManager;

/// Reads and writes the alignment histories of head scans in the backend.
///
/// Stand-in until the backend client exists: subscribes to nothing and sends
/// nothing. Threading: main thread.
class HeadAlignmentHistoryManager : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistoryManager(EventBus* bus, UserManager* users, QObject* parent);

    /// Adds the manager's bus subscriptions (workspace lifetime); none yet.
    void subscribeToEvents();

private:
    EventBus* m_bus = nullptr;
    UserManager* m_users = nullptr;
};
