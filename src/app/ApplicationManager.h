#pragma once

#include <memory>

#include <QMetaObject>
#include <QString>

#include "app/TrainingCaseStart.h"

#include "app/WorkspaceRuntime.h"

class AlignmentPersistenceService;
class AppShellWindow;
class AuthFlowGate;
class EventBus;
class InfrastructureManager;
class QApplication;
class QtMainThreadDispatcher;
class ToolSystem;
class UpdateManager;
namespace application {
class ControllerHub;
class FileOutcomeNotices;
class WorkspaceBackendBootstrap;
}
namespace domain {
class PatientsManager;
}

/// The spine of the program: its constructor starts the program up to its
/// event loop, exec() runs the session, the destructor shuts it down.
///
/// Start-up, in a fixed order: settings identity; default surface format
/// (swap interval 0 on Wayland); Qt Quick scene-graph back end (software
/// through ORTIVEX_SCENEGRAPH_BACKEND or `ui/forceSoftwareSceneGraph`);
/// QSG_RENDER_LOOP "basic" when unset; Fusion style; the event bus; shared
/// OpenGL contexts; the interface scale (`ui/scale`, 90..130, as
/// QT_SCALE_FACTOR); the Qt application with icon, name and style sheet; the
/// relocation to /Applications (which ends the run); numeric locale "C", the
/// button translator, the Inter font and the system proxy; the top-level
/// objects (setup); scale and unit connections; saved appearance; the update
/// manager's launch tasks; the session restore. Then exec() runs the event loop.
///
/// The destructor is the shutdown: file notices, sign-in gate, update manager, patients
/// manager, alignment persistence, composition root, controller hub,
/// main-thread dispatcher, workspace bootstrap, the open workspace's runtime,
/// shell window, event bus and Qt application, in this order. The tool system
/// lives until the process ends.
///
/// One per process, on the stack of main (end-to-end tests start it the same
/// way and drive the event loop themselves). Not copyable.
class ApplicationManager {
public:
    /// What the process does once before the manager exists: the allocator's
    /// threshold for large blocks, the diagnostics start hook and the shell's
    /// QML modules.
    static void prepareProcess();

    /// Starts the program; `argv` must outlive the manager.
    ApplicationManager(int argc, char** argv);
    ~ApplicationManager();
    /// Runs the event loop until the program quits; returns at once (0) when
    /// start-up ended early (relocation).
    int exec();

    /// The program's parts, for the end-to-end test harness; null before start-up made them.
    AppShellWindow* shell() const { return shellWindow.get(); }
    application::WorkspaceBackendBootstrap* bootstrap() const { return workspaceBootstrap.get(); }
    const WorkspaceRuntime& runtime() const { return workspaceRuntime; }
    EventBus* bus() const { return eventBus.get(); }
    ApplicationManager(const ApplicationManager&) = delete;
    ApplicationManager& operator=(const ApplicationManager&) = delete;

private:
    void prepareProcessSettings();
    void createApplication(char** argv);
    /// True when a relocation was attempted (start-up ends).
    bool relocateIfNeeded();
    void prepareApplication();
    void setup();
    void setupEventConnections();
    void connectShellAndHub();
    void createWorkspaceBootstrap();
    /// Builds the 3D view for the next workspace behind the welcome page
    /// shortly (WorkspaceBackendBootstrap::prepareWorkspaceAhead). While the
    /// sign-in page of a clinic server shows, it waits until the user is
    /// signed in: its busy card would take the keyboard from the password.
    void scheduleViewportPreparation();
    /// Shows the welcome page and closes the open workspace on the next turn
    /// of the event loop (WorkspaceBackendBootstrap::closeWorkspace), then
    /// returns the freed heap; the close button and signing out both end here.
    void leaveWorkspaceForWelcome();
    /// Loads the sample scan of the workspace's training case (TrainingCaseStart.h).
    void startTrainingCase(const QString& workspaceName);
    /// Applies the cranial comparison sample now or once it is downloaded.
    void prepareTrainingCompareSample();
    /// The training case's view of the open workspace.
    application::TrainingCaseHost trainingCaseHost();
    void connectBridge();
    void finishStartup();

    int argc = 0;
    bool started = false; ///< start-up reached the event loop
    std::unique_ptr<QApplication> application;
    int uiScalePercent = 100;
    std::shared_ptr<EventBus> eventBus;
    std::unique_ptr<AppShellWindow> shellWindow;
    WorkspaceRuntime workspaceRuntime;
    std::unique_ptr<application::WorkspaceBackendBootstrap> workspaceBootstrap;
    std::unique_ptr<QtMainThreadDispatcher> mainThreadDispatcher;
    ToolSystem* toolSystem = nullptr;
    std::unique_ptr<application::ControllerHub> controllerHub;
    std::unique_ptr<InfrastructureManager> infrastructure;
    std::unique_ptr<AlignmentPersistenceService> alignmentPersistence;
    std::unique_ptr<domain::PatientsManager> patientsManager;
    std::unique_ptr<UpdateManager> updateManager;
    std::unique_ptr<AuthFlowGate> authFlowGate;
    std::unique_ptr<application::FileOutcomeNotices> fileNotices;
    QMetaObject::Connection preparationAfterSignIn;
};
