#pragma once

#include <QString>

#include <functional>

class AlignmentPersistenceService;
class EventBus;
class MeshAdoptionService;
class WorkspaceTemplate;
struct GlobalContext;
namespace application {
class ControllerHub;
}

namespace infrastructure::connections {

/// What the panel wiring of one opened workspace works with. Pointers are not
/// owned; `alignmentPersistence` may be null. `meshAdoption` is asked anew on
/// every use (the service is replaced with the workspace). `loadedFilePath`
/// is the runtime's slot for the path of the last loaded mesh file.
struct WorkspaceWiring {
    application::ControllerHub* hub = nullptr;
    WorkspaceTemplate* workspace = nullptr;
    EventBus* eventBus = nullptr;
    AlignmentPersistenceService* alignmentPersistence = nullptr;
    GlobalContext* context = nullptr;
    std::function<MeshAdoptionService*()> meshAdoption;
    QString workspaceName;
    QString* loadedFilePath = nullptr;
};

/// Connects the workspace window to the session: a loaded file is remembered
/// in `loadedFilePath` and adopted as the working mesh; every step change of
/// the window publishes workspaceStepChangedEvent and reaches the session
/// controller; undo, redo, the return to the welcome page and dark mode go to
/// the session controller; Escape first asks it to settle a leg edge curl
/// edit. Wiring the same window again replaces its earlier connections.
/// The tool panels' own binders join as the panels are built.
/// Nothing without a hub or a workspace. Main thread only.
void wireWorkspace(const WorkspaceWiring& wiring);

/// Puts the sculpt panel back to its default mode for the workspace. There is
/// no sculpt panel yet, so nothing changes.
void resetSculptToolMode(WorkspaceTemplate* workspace, const QString& workspaceName);

} // namespace infrastructure::connections
