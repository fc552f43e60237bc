#pragma once

class CommandFactory;
class CommandManager;
class EventBus;
class FileManager;
class IMeshModule;
class QObject;
class ToolContainer;
class ToolManager;
class VtkWidget;
class WorkspaceTemplate;
struct GlobalContext;
namespace ortivex {
class ISceneView;
}

namespace application {

/// What an open workspace offers the application controllers: non-owning
/// pointers, any of which may be null. Built by the workspace bootstrap from
/// the workspace's GlobalContext, the workspace window and the shell window;
/// an "empty" record holds only the bus. Main thread only.
struct ControllerDeps {
    EventBus* eventBus = nullptr;
    FileManager* fileManager = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr;
    ortivex::ISceneView* sceneView = nullptr; ///< the viewport's scene view; null without a viewport
    WorkspaceTemplate* workspace = nullptr;
    ToolContainer* toolContainer = nullptr;
    CommandManager* commandManager = nullptr;
    CommandFactory* commandFactory = nullptr;
    ToolManager* toolManager = nullptr;
    QObject* shellWindow = nullptr;
    GlobalContext* context = nullptr;
};

} // namespace application
