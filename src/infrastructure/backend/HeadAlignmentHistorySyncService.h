#pragma once

#include <QObject>

class CommandManager;
class EventBus;
class FileManager;

/// Keeps the open scan's alignment history in step with the backend.
///
/// Stand-in until the backend client exists: it remembers the workspace's
/// command manager and file manager and subscribes to nothing.
/// Threading: main thread.
class HeadAlignmentHistorySyncService : public QObject {
    Q_OBJECT
public:
    HeadAlignmentHistorySyncService(EventBus* bus, QObject* parent);

    /// The open workspace's services (not owned; may be null).
    void setFileManager(CommandManager* commandManager, FileManager* fileManager);
    /// Adds the service's bus subscriptions (workspace lifetime); none yet.
    void subscribeToEvents();

private:
    EventBus* m_bus = nullptr;
    CommandManager* m_commandManager = nullptr;
    FileManager* m_fileManager = nullptr;
};
