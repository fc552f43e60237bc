#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "workspaces/WorkspaceKind.h"
#include "workspaces/WorkspaceTemplate.h" // QPointer<WorkspaceTemplate> converts only to a complete type

class AlignmentPersistenceService;
class AppShellWindow;
class EventBus;
class InfrastructureManager;
class QtMainThreadDispatcher;
class ToolSystem;
class UpdateManager;
class VtkWidget;
struct GlobalContext;
struct WorkspaceRuntime;
namespace domain {
class PatientsManager;
}

namespace application {

class ControllerHub;

/// What the workspace bootstrap works with; every pointer may be null (its
/// steps are then skipped) and none is owned.
struct WorkspaceBootstrapDependencies {
    std::shared_ptr<EventBus> eventBus;
    AppShellWindow* shellWindow = nullptr;
    ControllerHub* controllerHub = nullptr;
    InfrastructureManager* infrastructure = nullptr;
    AlignmentPersistenceService* alignmentPersistence = nullptr;
    domain::PatientsManager* patientsManager = nullptr;
    UpdateManager* updateManager = nullptr;
    ToolSystem* toolSystem = nullptr;
    /// The application manager's slot for the dispatcher: the bootstrap
    /// creates the dispatcher there once and the manager owns it.
    std::unique_ptr<QtMainThreadDispatcher>* mainThreadDispatcherSlot = nullptr;
};

/// Builds the backend of a workspace window when the shell opens one.
///
/// `start` raises a generation counter and schedules two phases, each on a
/// zero-delay timer (context: the shell window) so that the window repaints
/// in between:
/// - viewport phase: the previous workspace is torn down (teardown event,
///   controllers detached, tools deactivated, workspace subscriptions
///   cleared, runtime released) and the new viewport is put into the
///   workspace's viewport card with the step model; the window shows the
///   workspace with its title and dark mode and the busy overlay says
///   "Preparing workspace…";
/// - tools phase: scene services, the tool container of the workspace kind
///   with its registrations, the tool manager, the tool system's references,
///   the controllers, the mesh adoption service, the alignment persistence,
///   the panel wiring and the kind's connectors; then BackgroundTaskFinished
///   and WorkspaceSelectedEvent.
/// The shell window keeps showing what it showed before (its updates are
/// held) from the viewport phase until the turn of the event loop after the
/// tools phase, so that the new workspace appears in one complete frame
/// instead of piece by piece.
/// A phase whose generation is no longer current does nothing, so of two
/// quick starts only the latest is built; a workspace that was requested but
/// never built is deleted later. Without a shell window both phases run
/// inside `start`.
///
/// One per application run, owned by the application manager. Exceptions of
/// a tool's deactivate are swallowed; other exceptions (a tool constructor
/// that throws) leave the phase. Main thread only.
class WorkspaceBackendBootstrap : public QObject {
    Q_OBJECT
public:
    WorkspaceBackendBootstrap(WorkspaceRuntime* runtime, WorkspaceBootstrapDependencies dependencies);

    void start(WorkspaceTemplate* workspace, const QString& workspaceName);
    /// Closes `workspace` when it is the open one (or the one being built):
    /// everything the viewport phase tears down of a previous workspace goes
    /// (teardown event, controllers, tools, workspace subscriptions, the
    /// runtime's objects and its viewport), then the shell window lets go of
    /// the workspace's page, which is deleted later. Phases still queued for
    /// it do nothing. Nothing for another or a null workspace. Call it outside
    /// the workspace's own signals (queued): their senders go with it.
    /// The busy card shows from the call until the page and every widget in
    /// it are deleted; `afterFreed` (optional) runs then, still under it.
    void closeWorkspace(WorkspaceTemplate* workspace, std::function<void()> afterFreed = {});
    /// Each does nothing unless `generation` is the current one.
    void phaseViewport(int generation);
    void phaseToolsAndWire(int generation);

    /// While no workspace is open, builds what the next workspace will use, one
    /// step per event-loop turn: the 3D view, off screen at the size a docked
    /// viewport takes in the shell (its GL context, framebuffers and shaders), and
    /// the Toolbox with all its panels, so that opening a workspace does not wait
    /// for them.
    void prepareWorkspaceAhead();
    /// The 3D view built ahead for the next workspace; null while none waits.
    VtkWidget* preparedViewport() const;
    /// Whether the view built ahead has drawn its first frame off screen and
    /// the Toolbox was prepared after it (the last step of the preparation).
    bool preparationFinished() const;

    int generation() const { return generation_; }
    WorkspaceTemplate* pendingWorkspace() const { return pendingWorkspace_; }
    const WorkspaceKind& kind() const { return kind_; }

    /// The connector step of the tools phase (nothing without a workspace, a
    /// context or a shell window): publishes the trim-line kind and wires the
    /// helmet, cranial, splint and photo-capture connector groups of `kind`.
    void wireKindConnectors(WorkspaceTemplate* workspace, const WorkspaceKind& kind, GlobalContext* context);

private:
    /// Takes or gives back this bootstrap's one hold of the shell's busy card
    /// for a build (start to reveal) and for the preparation ahead.
    void holdBuildBusySign(bool hold);
    void holdPreparationBusySign(bool hold);
    void tearDownPrevious();
    /// Drops what process-wide slots and caches keep of the torn-down
    /// workspace's scans (the helmet baseline head, the widest-slice caches).
    static void releaseProcessWideScanState();
    /// Renders the prepared viewport's first frame one part per event-loop
    /// turn, then prepares the tool panels.
    void prepareViewportFrame(QPointer<VtkWidget> viewport);
    void createViewport(WorkspaceTemplate* workspace);
    void createSceneServices();
    void createTools();
    void bindControllers();
    void wirePanels();
    /// Lets the shell window draw again one event-loop turn after the tools phase of generation `g`.
    void revealAfterTools(int g);

    WorkspaceRuntime* runtime_ = nullptr;
    WorkspaceBootstrapDependencies deps_;
    int generation_ = 0;
    QPointer<WorkspaceTemplate> pendingWorkspace_;
    QPointer<VtkWidget> preparedViewport_;
    bool preparationFinished_ = false;
    bool buildHoldsBusySign_ = false; ///< one hold of the shell's busy card from start to reveal
    bool preparationHoldsBusySign_ = false; ///< one hold from the preparation's first step to its last
    QString workspaceName_;
    WorkspaceKind kind_;
    QString kindName_;
};

/// Clears the tool system's eight references to the open workspace's objects
/// (container, tool manager, viewport, mesh module, command factory, command
/// manager, head clinical controller, workspace). Nothing for null.
void detachToolSystem(ToolSystem* toolSystem);

} // namespace application
