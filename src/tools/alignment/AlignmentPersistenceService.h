#pragma once

#include <QObject>

class CommandManager;
class EventBus;
class IMeshModule;
class ToolContainer;
class ToolManager;
class VtkWidget;

/// Saves and restores the alignment of the open scan.
///
/// Stand-in until the alignment history exists: it remembers the open
/// workspace's collaborators and subscribes to nothing.
/// Threading: main thread. One per application run.
class AlignmentPersistenceService : public QObject {
    Q_OBJECT
public:
    explicit AlignmentPersistenceService(QObject* parent = nullptr);

    /// The open workspace's collaborators (not owned; any may be null).
    void setDependencies(CommandManager* commandManager, IMeshModule* meshModule, VtkWidget* viewport,
                         ToolContainer* toolContainer, ToolManager* toolManager);
    /// Subscribes the service's handlers (workspace lifetime); none yet.
    void subscribeToEvents(EventBus* bus);

private:
    CommandManager* m_commandManager = nullptr;
    IMeshModule* m_meshModule = nullptr;
    VtkWidget* m_viewport = nullptr;
    ToolContainer* m_toolContainer = nullptr;
    ToolManager* m_toolManager = nullptr;
};
