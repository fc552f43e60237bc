#include "app/WorkspaceBackendBootstrap.h"

#include "core/AppSessionEvents.h"
#include "app/CommandFactory.h"
#include "app/ControllerHub.h"
#include "workspaces/GlobalContext.h"
#include "app/HeadClinicalController.h"
#include "app/InfrastructureManager.h"
#include "app/MeshAdoptionService.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/ToolManager.h"
#include "app/ToolSystem.h"
#include "infrastructure/patients/PatientsManager.h"
#include "infrastructure/splint/SplintUiBackendConnector.h"
#include "infrastructure/hsd/HsdUiBackendConnector.h"
#include "infrastructure/cranial/CranialUiBackendConnector.h"
#include "app/WorkspaceWiring.h"
#include "infrastructure/trimline/TrimLineUiConnector.h"
#include "scene/AxesHandler.h"
#include "tools/alignment/AxesDragHost.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/MeshModule.h"
#include "app/MeshQuickSaveService.h"
#include "shell/AppShellWindow.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "tools/alignment/ContrastColorHandler.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/sidetools/SideToolCleanupTool.h"
#include "tools/import/ImportHandler.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "viewport/VtkSceneViewAdapter.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QHBoxLayout>
#include <QQuickWidget>
#include <QTimer>

#include <functional>

namespace application {

void detachToolSystem(ToolSystem* toolSystem)
{
    if (!toolSystem)
        return;
    toolSystem->toolContainer = nullptr;
    toolSystem->toolManager = nullptr;
    toolSystem->viewport = nullptr;
    toolSystem->meshModule = nullptr;
    toolSystem->commandFactory = nullptr;
    toolSystem->commandManager = nullptr;
    toolSystem->headClinicalController = nullptr;
    toolSystem->workspace = nullptr;
}

WorkspaceBackendBootstrap::WorkspaceBackendBootstrap(WorkspaceRuntime* runtime,
                                                     WorkspaceBootstrapDependencies dependencies)
    : runtime_(runtime)
    , deps_(std::move(dependencies))
{
}

void WorkspaceBackendBootstrap::start(WorkspaceTemplate* workspace, const QString& workspaceName)
{
    // A workspace that was requested but never built goes.
    if (pendingWorkspace_ && pendingWorkspace_ != workspace && pendingWorkspace_ != runtime_->workspace)
        pendingWorkspace_->deleteLater();
    pendingWorkspace_ = workspace;
    workspaceName_ = workspaceName;
    kind_ = workspaceKindFromName(workspaceName);
    kindName_ = kind_.name;
    const int g = ++generation_;

    if (!deps_.shellWindow) {
        phaseViewport(g);
        phaseToolsAndWire(g);
        return;
    }
    QPointer<WorkspaceBackendBootstrap> self(this);
    AppShellWindow* shell = deps_.shellWindow;
    // Both phases hold the main thread: the card is on screen before they
    // start and stays until the workspace is revealed.
    holdBuildBusySign(true);
    QTimer::singleShot(0, shell, [self, shell, g] {
        if (!self || g != self->generation_)
            return;
        self->phaseViewport(g);
        QTimer::singleShot(0, shell, [self, g] {
            if (self && g == self->generation_)
                self->phaseToolsAndWire(g);
        });
    });
}

// ---- viewport phase ----------------------------------------------------------

void WorkspaceBackendBootstrap::phaseViewport(int g)
{
    if (g != generation_ || !pendingWorkspace_)
        return;
    tearDownPrevious();
    WorkspaceTemplate* workspace = pendingWorkspace_;
    runtime_->workspace = workspace;
    runtime_->workspaceName = workspaceName_;
    runtime_->kind = kind_;
    runtime_->kindName = kindName_;
    if (Toolbox* toolbox = workspace->toolbox())
        toolbox->resubscribeRingTool();
    createViewport(workspace);

    if (AppShellWindow* shell = deps_.shellWindow) {
        shell->setUpdatesEnabled(false); // drawn again once complete (revealAfterTools)
        // The theme sets the viewport card's margins: applied before the workspace is
        // shown, the 3D view is laid out once at its final size instead of building
        // its framebuffers twice.
        const bool dark = shell->darkMode();
        shell->setDarkMode(dark);
        workspace->setDarkMode(dark);
        runtime_->viewport->setDarkMode(dark);
        shell->showWorkspacePage(workspace);
        shell->setWorkspaceTitle(workspaceName_);
    }
    if (deps_.eventBus)
        deps_.eventBus->publish(BackgroundTaskStartedEvent{Lang::tr("sys_workspace_preparing").toStdString()});
}

void WorkspaceBackendBootstrap::tearDownPrevious()
{
    EventBus* bus = deps_.eventBus.get();
    if (bus)
        bus->publish(WorkspaceTeardownEvent{});
    if (deps_.controllerHub) {
        deps_.controllerHub->detachControllers();
        deps_.controllerHub->resetBindings();
    }
    if (GlobalContext* context = runtime_->context) {
        context->toolContainer = nullptr;
        context->toolManager = nullptr;
        context->commandFactory = nullptr;
    }
    detachToolSystem(deps_.toolSystem);
    if (runtime_->toolManager)
        runtime_->toolManager->deactivateActiveTool();
    // Subscriptions go before the tools they point to.
    if (bus)
        bus->clearSubscriptions();
    runtime_->teardown();
    releaseProcessWideScanState();
}

void WorkspaceBackendBootstrap::releaseProcessWideScanState()
{
    // The helmet baseline is a deep copy of the closed workspace's head (a
    // 300k-triangle head is some 15 MB); every workspace loads its scan
    // anew, and a load drops the baseline anyway, so nothing reads it again.
    clearHelmetBaselineHead();
    // Keyed by the closed workspace's mesh objects: never hit again.
    headanalysis::clearMaxCircumferenceCaches();
    // The target step's work on the closed workspace's head.
    clearHelmetTargetHeadWork();
}

void WorkspaceBackendBootstrap::closeWorkspace(WorkspaceTemplate* workspace, std::function<void()> afterFreed)
{
    if (!workspace || (workspace != runtime_->workspace && workspace != pendingWorkspace_))
        return;
    QPointer<AppShellWindow> shell(deps_.shellWindow);
    if (workspace == pendingWorkspace_) {
        ++generation_; // its phases, still queued, do nothing
        pendingWorkspace_ = nullptr;
        holdBuildBusySign(false); // no reveal follows
    }
    const bool wasOpen = workspace == runtime_->workspace;
    // The teardown and the page's deletion hold the main thread: the card is
    // up through both.
    const bool holdsSign = wasOpen && shell;
    if (holdsSign)
        shell->showBusySign();
    // A widget tells it is destroyed before its children are deleted (the
    // view, the chrome, the panels: most of the page's cost): what follows
    // waits for the next turn of the event loop, when all of them are gone.
    QObject::connect(workspace, &QObject::destroyed, this, [this, shell, holdsSign, after = std::move(afterFreed)] {
        QTimer::singleShot(0, this, [shell, holdsSign, after] {
            if (after)
                after();
            if (holdsSign && shell)
                shell->hideBusySign();
        });
    });
    if (wasOpen) {
        tearDownPrevious();
        runtime_->workspace = nullptr;
    }
    if (shell && shell->currentWorkspaceWidget() == workspace)
        shell->releaseWorkspacePage(workspace);
    else
        workspace->deleteLater(); // never shown
}

void WorkspaceBackendBootstrap::prepareWorkspaceAhead()
{
    AppShellWindow* shell = deps_.shellWindow;
    if (!shell || !shell->isVisible() || preparedViewport_ || runtime_->workspace || pendingWorkspace_)
        return;
    // Each step holds the main thread for a good part of a second: the card
    // covers the welcome page from the first to the last.
    holdPreparationBusySign(true);
    QWidget* area = shell->centralWidget() ? shell->centralWidget() : shell;
    // Hidden child of the shell: it joins the workspace inside the same window,
    // so its GL context is kept; it joins the buses only then.
    auto* viewport = new VtkWidget(shell, nullptr, true, VtkWidget::BusHookup::Later);
    viewport->hide();
    viewport->resize(WorkspaceTemplate::dockedViewportSize(area->size()));
    preparedViewport_ = viewport;
    preparationFinished_ = false;
    // One turn later, once the viewport has set up its navigation cube: the chrome
    // first (drawing it builds its scene graph and glyph caches and places the
    // cube), then one 3D frame with everything in it. A workspace opened before
    // then takes the viewport as it is.
    QPointer<VtkWidget> pending(viewport);
    QTimer::singleShot(0, viewport, [this, pending] {
        if (!pending || pending != preparedViewport_) {
            holdPreparationBusySign(false); // a workspace took the view as it was
            return;
        }
        if (QQuickWidget* chrome = pending->chromeView())
            chrome->grabFramebuffer();
        prepareViewportFrame(pending);
    });
}

void WorkspaceBackendBootstrap::holdBuildBusySign(bool hold)
{
    if (!deps_.shellWindow || hold == buildHoldsBusySign_)
        return;
    buildHoldsBusySign_ = hold;
    if (hold)
        deps_.shellWindow->showBusySign(Lang::tr("sys_workspace_preparing"));
    else
        deps_.shellWindow->hideBusySign();
}

void WorkspaceBackendBootstrap::holdPreparationBusySign(bool hold)
{
    if (!deps_.shellWindow || hold == preparationHoldsBusySign_)
        return;
    preparationHoldsBusySign_ = hold;
    // Work ahead of the user: a click on the welcome page goes through.
    if (hold)
        deps_.shellWindow->showBackgroundBusySign();
    else
        deps_.shellWindow->hideBackgroundBusySign();
}

void WorkspaceBackendBootstrap::prepareViewportFrame(QPointer<VtkWidget> viewport)
{
    // One part of the first frame per turn of the event loop, so that the
    // busy card's spinner turns between them; a workspace opened meanwhile
    // takes the viewport as it is.
    QTimer::singleShot(0, viewport.data(), [this, viewport] {
        if (!viewport || viewport != preparedViewport_) {
            holdPreparationBusySign(false);
            return;
        }
        if (viewport->prepareOffscreenStep(viewport->size())) {
            prepareViewportFrame(viewport);
            return;
        }
        if (deps_.shellWindow && !runtime_->workspace && !pendingWorkspace_)
            Toolbox::prepareAhead(deps_.shellWindow);
        holdPreparationBusySign(false);
        preparationFinished_ = viewport && viewport == preparedViewport_;
    });
}

VtkWidget* WorkspaceBackendBootstrap::preparedViewport() const
{
    return preparedViewport_.data();
}

bool WorkspaceBackendBootstrap::preparationFinished() const
{
    return preparedViewport_ && preparationFinished_;
}

void WorkspaceBackendBootstrap::createViewport(WorkspaceTemplate* workspace)
{
    VtkWidget* viewport = preparedViewport_.data();
    preparedViewport_.clear();
    if (viewport) {
        viewport->setParent(workspace);
        viewport->attachEventBus(deps_.eventBus.get());
    } else {
        viewport = new VtkWidget(workspace, deps_.eventBus.get(), true);
    }
    viewport->setObjectName(QStringLiteral("tutorial.vtk.mainPanel"));
    if (QHBoxLayout* card = workspace->viewportCardLayout())
        card->addWidget(viewport);
    viewport->setWorkspaceModel(workspace->workspaceModel());
    workspace->attachViewport(viewport);
    viewport->show();
    runtime_->viewport = viewport;
}

// ---- tools phase ---------------------------------------------------------------

void WorkspaceBackendBootstrap::revealAfterTools(int g)
{
    AppShellWindow* shell = deps_.shellWindow;
    if (!shell)
        return;
    // Queued: the panels the tools phase fills and the QML layers lay out first.
    QPointer<WorkspaceBackendBootstrap> self(this);
    QTimer::singleShot(0, shell, [self, shell, g] {
        if (!self || g == self->generation_)
            shell->setUpdatesEnabled(true);
        if (self && g == self->generation_)
            self->holdBuildBusySign(false);
    });
}

void WorkspaceBackendBootstrap::phaseToolsAndWire(int g)
{
    if (g != generation_)
        return;
    EventBus* bus = deps_.eventBus.get();
    revealAfterTools(g);
    if (!runtime_->workspace || !runtime_->viewport) {
        if (bus)
            bus->publish(BackgroundTaskFinishedEvent{});
        return;
    }
    createSceneServices();
    createTools();
    bindControllers();
    wirePanels();
    if (bus) {
        bus->publish(BackgroundTaskFinishedEvent{});
        bus->publish(WorkspaceSelectedEvent{runtime_->workspaceName.toStdString()});
    }
    if (pendingWorkspace_ == runtime_->workspace)
        pendingWorkspace_ = nullptr;
}

void WorkspaceBackendBootstrap::createSceneServices()
{
    EventBus* bus = deps_.eventBus.get();
    runtime_->commandManager = new CommandManager();
    runtime_->commandManager->subscribeToEvents();
    runtime_->commandFactory = new CommandFactory();
    runtime_->fileManager = new FileManager(bus);
    runtime_->fileManager->setEventBus(bus);
    runtime_->meshModule = new MeshModule();
    if (bus) {
        runtime_->meshModule->subscribeToEvents(*bus);
        if (deps_.patientsManager)
            deps_.patientsManager->subscribeToEvents(*bus);
    }
    if (deps_.infrastructure)
        deps_.infrastructure->attachWorkspace(runtime_->commandManager, runtime_->fileManager);
    if (deps_.mainThreadDispatcherSlot && !*deps_.mainThreadDispatcherSlot)
        *deps_.mainThreadDispatcherSlot = std::make_unique<QtMainThreadDispatcher>();

    auto* context = new GlobalContext;
    context->eventBus = bus;
    context->vtkWidget = runtime_->viewport;
    context->fileManager = runtime_->fileManager;
    context->meshModule = runtime_->meshModule;
    context->commandManager = runtime_->commandManager;
    context->updateManager = deps_.updateManager;
    context->mainThreadDispatcher
        = deps_.mainThreadDispatcherSlot ? deps_.mainThreadDispatcherSlot->get() : nullptr;
    context->patientsManager = deps_.patientsManager;
    delete runtime_->context;
    runtime_->context = context;
    runtime_->quickSave = new MeshQuickSaveService(context);
    if (runtime_->kind.headDesign) // the helmet leaves only through the validate step's gate
        runtime_->quickSave->setScanOnly([] { return helmetBaselineHead(); });
}

void WorkspaceBackendBootstrap::createTools()
{
    EventBus* bus = deps_.eventBus.get();
    GlobalContext* context = runtime_->context;
    runtime_->toolContainer = new ToolContainer(bus, context, runtime_->kind);
    runtime_->toolContainer->registerAllEvents();
    runtime_->toolManager = new ToolManager(runtime_->toolContainer, bus);
    // Hooks: the import tool switches tools for manual cleanup; a cleanup
    // apply recomputes the slice volumes of the head clinical controller.
    if (auto* importHandler = runtime_->toolContainer->getTool<ImportHandler>(toolId(ToolType::Import)))
        importHandler->setToolManager(runtime_->toolManager);
    QPointer<ControllerHub> hub(deps_.controllerHub);
    const std::function<void()> recalculateVolumes = [hub] {
        if (hub && hub->headClinicalController())
            hub->headClinicalController()->updateAllVolumes();
    };
    if (auto* importCleanup = runtime_->toolContainer->getTool<ImportCleanupTool>(toolId(ToolType::ImportCleanup)))
        importCleanup->afterApply = recalculateVolumes;
    if (auto* lassoCleanup = runtime_->toolContainer->getTool<SideToolCleanupTool>(toolId(ToolType::LassoCleanup)))
        lassoCleanup->onApplied = recalculateVolumes;
    runtime_->toolManager->registerEvents();
    context->toolContainer = runtime_->toolContainer;
    context->toolManager = runtime_->toolManager;
    context->commandFactory = runtime_->commandFactory;

    if (ToolSystem* system = deps_.toolSystem) {
        system->toolContainer = runtime_->toolContainer;
        system->toolManager = runtime_->toolManager;
        system->viewport = runtime_->viewport;
        system->meshModule = runtime_->meshModule;
        system->commandFactory = runtime_->commandFactory;
        system->commandManager = runtime_->commandManager;
        system->workspace = runtime_->workspace;
        if (bus)
            system->init(*bus);
    }
    if (bus && runtime_->meshModule) {
        delete runtime_->contrastColorHandler;
        runtime_->contrastColorHandler = new ContrastColorHandler(*bus, *runtime_->meshModule);
    }
}

void WorkspaceBackendBootstrap::bindControllers()
{
    ControllerHub* hub = deps_.controllerHub;
    if (!hub)
        return;
    GlobalContext* context = runtime_->context;
    ControllerDeps controllerDeps;
    controllerDeps.eventBus = context->eventBus;
    controllerDeps.fileManager = context->fileManager;
    controllerDeps.meshModule = context->meshModule;
    controllerDeps.viewport = context->vtkWidget;
    controllerDeps.sceneView = context->vtkWidget ? context->vtkWidget->sceneView() : nullptr;
    controllerDeps.workspace = runtime_->workspace;
    controllerDeps.toolContainer = context->toolContainer;
    controllerDeps.commandManager = context->commandManager;
    controllerDeps.commandFactory = context->commandFactory;
    controllerDeps.toolManager = context->toolManager;
    controllerDeps.shellWindow = deps_.shellWindow;
    controllerDeps.context = context;
    hub->rebind(controllerDeps);
    hub->setWorkspaceName(runtime_->workspaceName);
    hub->subscribeToEventBus();
    if (deps_.toolSystem)
        deps_.toolSystem->headClinicalController = hub->headClinicalController();
}

void WorkspaceBackendBootstrap::wirePanels()
{
    EventBus* bus = deps_.eventBus.get();
    WorkspaceRuntime* runtime = runtime_;
    runtime->meshAdoption = new MeshAdoptionService(
        runtime->meshModule, runtime->viewport, runtime->commandManager, runtime->commandFactory,
        runtime->toolManager, runtime->toolContainer, [runtime] { return runtime->workspaceName; });
    if (AlignmentPersistenceService* persistence = deps_.alignmentPersistence) {
        persistence->setDependencies(runtime->commandManager, runtime->meshModule, runtime->viewport,
                                     runtime->toolContainer, runtime->toolManager);
        persistence->subscribeToEvents(bus);
    }
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = deps_.controllerHub;
    wiring.workspace = runtime->workspace;
    wiring.eventBus = bus;
    wiring.alignmentPersistence = deps_.alignmentPersistence;
    wiring.context = runtime->context;
    wiring.meshAdoption = [runtime] { return runtime->meshAdoption; };
    wiring.workspaceName = runtime->workspaceName;
    wiring.loadedFilePath = &runtime->loadedFilePath;
    infrastructure::connections::wireWorkspace(wiring);
    infrastructure::connections::resetSculptToolMode(runtime->workspace, runtime->workspaceName);
    wireKindConnectors(runtime->workspace, runtime->kind, runtime->context);
    if (AxesHandler* axes = runtime->meshModule ? runtime->meshModule->getAxesHandler() : nullptr; axes && bus)
        axes->registerEvents(*bus, runtime->commandManager, runtime->meshModule,
                             runtime->viewport ? std::make_shared<AxesDragHost>(runtime->viewport) : nullptr);
}

void WorkspaceBackendBootstrap::wireKindConnectors(WorkspaceTemplate* workspace, const WorkspaceKind& kind,
                                                   GlobalContext* context)
{
    QObject* shell = deps_.shellWindow;
    if (!workspace || !context || !shell)
        return;
    using infrastructure::hsd::HsdUiBackendConnector;
    const bool other = kind.otherWorkspace;
    if (other || kind.headDesign) {
        HsdUiBackendConnector::wireHinge(workspace, context, shell);
        HsdUiBackendConnector::wireLid(workspace, context, shell);
        HsdUiBackendConnector::wireFlatten(workspace, context, shell);
        HsdUiBackendConnector::wireBridges(workspace, context, shell);
        HsdUiBackendConnector::wireProductTools(workspace, context, shell);
    }
    if (other || kind.headAnalysis || kind.headDesign || kind.splint || kind.afo) {
        HsdUiBackendConnector::wireHole(workspace, context, shell);
        // The helmet's standalone hole page opens with the helmet preset (small
        // holes on the spiral layout); the assembly page's hole tab keeps its own.
        if (Toolbox* toolbox = workspace->toolbox(); workspace->isHelmetDesign() && toolbox && toolbox->hsdHoleTool())
            toolbox->hsdHoleTool()->applyHelmetDefaults();
        // An AFO or splint shell has no ears: its holes shrink near its trimmed
        // edges and the strap slots cut before this step.
        if (Toolbox* toolbox = workspace->toolbox();
            (kind.splint || kind.afo) && toolbox && toolbox->hsdHoleTool())
            toolbox->hsdHoleTool()->setReadyHint(Lang::tr("hsd_hole_status_ready_orthosis"));
    }
    if (other || kind.headDesign || kind.headAnalysis)
        HsdUiBackendConnector::wireCranial(workspace, context, shell);
    if (other || kind.lowerExtremity || kind.headDesign || kind.afo || kind.insoles) {
        int trimLineKind = 0;
        if (workspace->isHelmetDesign())
            trimLineKind = 1;
        else if (workspace->isLowerExtremity())
            trimLineKind = 2;
        else if (workspace->isInsoles())
            trimLineKind = 3;
        if (deps_.eventBus) {
            deps_.eventBus->publish(TrimLineKindSelectedEvent{trimLineKind});
            Toolbox* toolbox = workspace->toolbox();
            if (trimLineKind != 0 && toolbox && toolbox->cropTool())
                infrastructure::trimline::TrimLineUiConnector::wire(
                    toolbox->cropTool(), static_cast<TrimLineKind>(trimLineKind), *deps_.eventBus, shell);
        }
    }
    if (other || kind.splint || kind.afo)
        infrastructure::splint::SplintUiBackendConnector::wireFingerRotationSelectionFlow(workspace, context, shell);
    if (other || kind.headAnalysis)
        infrastructure::cranial::CranialUiBackendConnector::wirePhotoCaptureFlow(workspace, context, shell);
}

} // namespace application
