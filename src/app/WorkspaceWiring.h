#pragma once

#include <QString>

#include <functional>
#include <utility>

class AlignmentPersistenceService;
class EventBus;
class FileManager;
class QObject;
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

/// Connects the workspace window to the session and its tool panels to the
/// bus, in a fixed order: file adoption (wireFileLoaded); the session (undo,
/// redo, the return to the welcome page, dark mode and saved files go to the
/// session controller; Escape first asks it to settle a leg edge curl edit);
/// the scan gate of the helmet design and the upper extremity (without a
/// scan only step 0 opens, and a hint says why); the "import" step's done mark
/// (the rails show it done only while the scene holds a "default" scan,
/// checked at once and on DefaultMeshLoadedEvent and
/// DefaultMeshSurfaceReplacedEvent); the "hsd_flatten" step's done mark (done
/// only after a HsdFlattenReadyEvent that made a template, until one that
/// did not); the
/// marks of the steps that wait for their result (followStepResults);
/// the head alignment's bus side (re-slicing after alignments, midline
/// warning, marker resets); then the binders of the Toolbox's panels: import
/// (requests, states, densify and remesh, helmet smoothing busy state,
/// hole-filling preview and shell repair dialogs), export, crop, ring, head
/// alignment, photo capture, the step binder (workspaceStepChangedEvent, the
/// session's step handling, WorkflowStepEnteredEvent, alignment activation in
/// "UE"/"LE"), head slicer and its hover badge, flange, volume (see
/// volumeThicknessOverride), align, sculpt, the viewport's measurement
/// switches and the socket selection. Without a Toolbox only file adoption,
/// the session, the head alignment's bus side and the step binder are wired.
/// Wiring the same window again replaces its earlier Qt connections (bus
/// subscriptions end with EventBus::clearSubscriptions). Nothing without a
/// hub or a workspace. Main thread only.
void wireWorkspace(const WorkspaceWiring& wiring);

/// Default and minimum wall thickness (mm) that the volume panel gets in the
/// workspace named `workspaceName`: 4 and 3 for "Head Socket Design" (exact,
/// case-sensitive), otherwise -1 and -1 (the panel keeps its own).
std::pair<double, double> volumeThicknessOverride(const QString& workspaceName);

/// On every FileManager::fileLoaded: first `setLoadedPath` (when set) with the
/// file's path, then the adoption service (when the getter yields one) adopts
/// the loaded polydata. `context` (default: the file manager) ends the
/// connection. Nothing without a file manager. Main thread.
void wireFileLoaded(FileManager* fileManager, std::function<MeshAdoptionService*()> adoption,
                    std::function<void(const QString&)> setLoadedPath, QObject* context);

/// Puts the sculpt panel into paint mode with its Paint / Region Select
/// switch hidden; called right after wireWorkspace. Nothing without a
/// workspace, Toolbox or sculpt panel. The name is not used.
void resetSculptToolMode(WorkspaceTemplate* workspace, const QString& workspaceName);

} // namespace infrastructure::connections
