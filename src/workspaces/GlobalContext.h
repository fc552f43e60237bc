#pragma once

class CommandFactory;
class CommandManager;
class EventBus;
class FileManager;
class IMainThreadDispatcher;
class IMeshModule;
class ToolContainer;
class ToolManager;
class UpdateManager;
class VtkWidget;
namespace domain {
class PatientsManager;
}

/// The open workspace's service record, handed to tools, binders and
/// services. The workspace bootstrap fills it; no member is owned, and every
/// member may be null (the last three stay null until the tools exist).
/// Threading: main thread only.
struct GlobalContext {
    EventBus* eventBus = nullptr;
    VtkWidget* vtkWidget = nullptr;
    FileManager* fileManager = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    UpdateManager* updateManager = nullptr;
    IMainThreadDispatcher* mainThreadDispatcher = nullptr;
    domain::PatientsManager* patientsManager = nullptr;
    ToolContainer* toolContainer = nullptr;
    ToolManager* toolManager = nullptr;
    CommandFactory* commandFactory = nullptr;
};
