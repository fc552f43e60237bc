#include "app/WorkspaceBackendBootstrap.h"

#include "app/AppSessionController.h"
#include "core/AppSessionEvents.h"
#include "app/ControllerHub.h"
#include "workspaces/GlobalContext.h"
#include "app/MeshAdoptionService.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "core/ToolManager.h"
#include "app/ToolSystem.h"
#include "domain/PatientsManagerImpl.h"
#include "scene/FileManager.h"
#include "shell/UpdateManager.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "ui/components/Toolbox.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "core/ViewportEvents.h"
#include "viewport/BusyOverlay.h"
#include "viewport/VtkWidget.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/cranial/CranialTimelineBarWidget.h"
#include "workspaces/HSDWorkspace.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceCatalogue.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include "scene/TrimLineEvents.h"
#include "tools/crop/CropEvents.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/HelmetAssemblyTool.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QWindow>

#include <memory>

namespace {

struct ProbeEvent {};

/// A tool that, when destroyed, checks whether its workspace subscription is
/// still delivered.
class ProbeTool : public ITool {
public:
    ProbeTool(EventBus& bus, bool& reachedAtDestruction)
        : bus_(bus)
        , reached_(reachedAtDestruction)
    {
        bus_.subscribe<ProbeEvent>([this](ProbeEvent&) { reached_ = true; });
    }
    ~ProbeTool() override { bus_.publish(ProbeEvent{}); }
    void activate() override { active = true; }
    void deactivate() override { active = false; }
    void refresh() override {}
    bool isActive() const override { return active; }
    bool active = false;

private:
    EventBus& bus_;
    bool& reached_;
};

/// The application's workspace machinery around a hidden shell window.
class BootstrapFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        shell = std::make_unique<AppShellWindow>();
        hub = std::make_unique<application::ControllerHub>(bus.get());
        toolSystem = std::make_unique<ToolSystem>(bus.get());
        application::WorkspaceBootstrapDependencies deps;
        deps.eventBus = bus;
        deps.shellWindow = shell.get();
        deps.controllerHub = hub.get();
        deps.toolSystem = toolSystem.get();
        deps.mainThreadDispatcherSlot = &dispatcher;
        deps.patientsManager = patients.get();
        deps.updateManager = &updates;
        bootstrap = std::make_unique<application::WorkspaceBackendBootstrap>(&runtime, std::move(deps));
        recorder.watch<WorkspaceTeardownEvent>("teardown")
            .watch<BackgroundTaskStartedEvent>("busy")
            .watch<BackgroundTaskFinishedEvent>("ready")
            .watch<WorkspaceSelectedEvent>("selected");
    }
    void TearDown() override
    {
        bus->clearSubscriptions(); // the tool system's routes end with the workspace
        bootstrap.reset();
        runtime.release();
        shell.reset();
        hub.reset();
        EventBus::SetInstance(nullptr);
    }

    /// Opens `name` as the shell does and pumps both phases.
    WorkspaceTemplate* open(const QString& name, const QString& variant = {})
    {
        WorkspaceTemplate* workspace = createWorkspace(name, nullptr, variant);
        bootstrap->start(workspace, name);
        EXPECT_TRUE(built());
        return workspace;
    }
    bool built()
    {
        return testsupport::processEventsUntil([&] { return !bootstrap->pendingWorkspace(); }, 30000);
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder recorder{*bus};
    WorkspaceRuntime runtime;
    std::unique_ptr<QtMainThreadDispatcher> dispatcher;
    std::unique_ptr<domain::PatientsManager> patients = domain::createPatientsManager(bus.get(), nullptr, nullptr);
    UpdateManager updates;
    std::unique_ptr<AppShellWindow> shell;
    std::unique_ptr<application::ControllerHub> hub;
    std::unique_ptr<ToolSystem> toolSystem;
    std::unique_ptr<application::WorkspaceBackendBootstrap> bootstrap;
};

} // namespace

TEST_F(BootstrapFixture, BuildsTheWorkspaceInTwoPhases)
{
    WorkspaceTemplate* workspace = createWorkspace("Head Socket Design", nullptr, {});
    std::vector<bool> drawingBetweenPhases;
    bus->subscribe<BackgroundTaskStartedEvent>(
        [&](BackgroundTaskStartedEvent&) { drawingBetweenPhases.push_back(shell->updatesEnabled()); },
        EventBus::SubscriptionLifetime::Session);
    bootstrap->start(workspace, "Head Socket Design");
    EXPECT_EQ(runtime.viewport, nullptr); // nothing before the event loop turns
    // The phases hold the main thread: the window's busy card is up before they run.
    ASSERT_NE(shell->busySign(), nullptr);
    EXPECT_TRUE(shell->busySign()->isCardShown());
    EXPECT_EQ(shell->busySign()->geometry(), shell->rect());
    ASSERT_TRUE(built());
    // The window keeps its last picture until the workspace is complete, then draws again.
    EXPECT_EQ(drawingBetweenPhases, std::vector<bool>{false});
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return shell->updatesEnabled(); }, 2000));
    EXPECT_FALSE(shell->busySign()->isVisible()) << "the card goes with the reveal";

    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"teardown", "busy", "ready", "selected"}));
    EXPECT_EQ(recorder.all<BackgroundTaskStartedEvent>()[0].label, Lang::tr("sys_workspace_preparing").toStdString());
    EXPECT_EQ(recorder.all<WorkspaceSelectedEvent>()[0].workspaceName, "Head Socket Design");
    // The welcome page's name of the workspace, in the interface language.
    EXPECT_EQ(shell->windowTitle(), AppShellWindow::workspaceDisplayName("Head Socket Design"))
        << "the platform adds the program's name itself";
    EXPECT_EQ(shell->currentWorkspaceWidget(), workspace);

    ASSERT_NE(runtime.viewport, nullptr);
    EXPECT_EQ(runtime.viewport->objectName(), "tutorial.vtk.mainPanel");
    EXPECT_TRUE(workspace->isAncestorOf(runtime.viewport));
    EXPECT_TRUE(runtime.kind.headDesign);
    ASSERT_NE(runtime.toolContainer, nullptr);
    EXPECT_NE(runtime.toolContainer->headSlicerService, nullptr);
    EXPECT_NE(runtime.toolContainer->getTool<HeadAlignmentHandler>(toolId(ToolType::HeadAlignment)), nullptr);
    ASSERT_NE(runtime.context, nullptr);
    EXPECT_EQ(runtime.context->toolContainer, runtime.toolContainer);
    EXPECT_EQ(runtime.context->mainThreadDispatcher, dispatcher.get());
    EXPECT_NE(runtime.meshAdoption, nullptr);

    EXPECT_EQ(toolSystem->toolContainer, runtime.toolContainer);
    EXPECT_EQ(toolSystem->workspace, workspace);
    EXPECT_EQ(toolSystem->headClinicalController, hub->headClinicalController());
    EXPECT_EQ(hub->sessionController()->workspaceName, "Head Socket Design");
    EXPECT_EQ(hub->sessionController()->dependencies().viewport, runtime.viewport);

    application::detachToolSystem(toolSystem.get());
    EXPECT_EQ(toolSystem->toolContainer, nullptr);
    EXPECT_EQ(toolSystem->workspace, nullptr);
    EXPECT_EQ(toolSystem->headClinicalController, nullptr);
}

TEST_F(BootstrapFixture, HeadSocketDesignTimelineFollowsPhasesAfterTheOpenAndStopsWithTheWindow)
{
    QPointer<WorkspaceTemplate> workspace = open("Head Socket Design");
    auto* hsd = qobject_cast<HSDWorkspace*>(workspace.data());
    ASSERT_NE(hsd, nullptr);
    ASSERT_NE(hsd->timelineBar, nullptr);
    bus->publish(CranialPhaseSwitchedEvent{2});
    EXPECT_EQ(hsd->timelineBar->currentPhase(), 2);

    // Opening the next workspace ends the window and its subscription with it.
    QPointer<WorkspaceTemplate> next = open("Splint");
    ASSERT_TRUE(next);
    delete workspace.data();
    bus->publish(CranialPhaseSwitchedEvent{3}); // reaches nothing, harms nothing
    EXPECT_FALSE(workspace);
}

TEST_F(BootstrapFixture, TwoQuickStartsBuildOnlyTheSecond)
{
    QPointer<WorkspaceTemplate> first = createWorkspace("Splint", nullptr, {});
    WorkspaceTemplate* second = createWorkspace("Insoles", nullptr, {});
    bootstrap->start(first, "Splint");
    bootstrap->start(second, "Insoles");
    ASSERT_TRUE(built());
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return shell->updatesEnabled(); }, 2000));
    EXPECT_EQ(recorder.count<WorkspaceSelectedEvent>(), 1u);
    EXPECT_EQ(recorder.all<WorkspaceSelectedEvent>()[0].workspaceName, "Insoles");
    EXPECT_EQ(runtime.workspace, second);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return first.isNull(); }, 2000)); // never shown: deleted

    // Opening the same window again keeps it.
    QPointer<WorkspaceTemplate> same(second);
    bootstrap->start(second, "Insoles");
    ASSERT_TRUE(built());
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(same.isNull());
    EXPECT_EQ(runtime.workspace, second);
    // Its Toolbox was docked in the old viewport and lives on in the new one.
    ASSERT_NE(second->toolbox(), nullptr);
    EXPECT_TRUE(runtime.viewport->isAncestorOf(second->toolbox()));
}

TEST_F(BootstrapFixture, SubscriptionsGoBeforeTheToolsOfThePreviousWorkspace)
{
    open("Lower Extremity", "3d");
    bool reached = false;
    runtime.toolContainer->tools[99] = std::make_unique<ProbeTool>(*bus, reached);
    CommandManager* previousCommands = runtime.commandManager;
    ASSERT_NE(previousCommands, nullptr);

    open("Upper Extremity");
    EXPECT_FALSE(reached); // the probe's handler was gone when the probe was destroyed
    EXPECT_EQ(runtime.toolContainer->getTool<ITool>(99), nullptr);
    EXPECT_TRUE(runtime.kind.upperExtremity);
    EXPECT_EQ(recorder.count<WorkspaceTeardownEvent>(), 2u); // session-long recording survived
}

TEST_F(BootstrapFixture, ClosingTheWorkspaceReleasesItsObjectsAndItsPage)
{
    QPointer<WorkspaceTemplate> workspace = open("Lower Extremity", "3d");
    QPointer<VtkWidget> viewport = runtime.viewport;
    ASSERT_TRUE(workspace && viewport);
    QPointer<WorkspaceTemplate> other = createWorkspace("Splint", nullptr, {});
    bootstrap->closeWorkspace(other); // not the open one: nothing
    bootstrap->closeWorkspace(nullptr);
    EXPECT_EQ(runtime.workspace, workspace.data());
    EXPECT_EQ(recorder.count<WorkspaceTeardownEvent>(), 1u);

    // The page tells it is destroyed before its widgets go: the card stays
    // through their deletion, and what runs once the page is freed runs under it.
    const QList<QWidget*> pageWidgets = workspace->findChildren<QWidget*>();
    ASSERT_FALSE(pageWidgets.isEmpty());
    bool cardWhileAWidgetWent = false;
    QObject::connect(pageWidgets.back(), &QObject::destroyed, shell.get(),
        [&] { cardWhileAWidgetWent = shell->busySignShown(); });
    int freedHooks = 0;
    bool cardInTheHook = false;
    bootstrap->closeWorkspace(workspace, [&] {
        ++freedHooks;
        cardInTheHook = shell->busySignShown();
    });
    ASSERT_NE(shell->busySign(), nullptr);
    EXPECT_TRUE(shell->busySign()->isCardShown())
        << "the teardown and the page's deletion hold the main thread";
    EXPECT_EQ(recorder.count<WorkspaceTeardownEvent>(), 2u);
    EXPECT_EQ(runtime.workspace, nullptr);
    EXPECT_EQ(runtime.viewport, nullptr);
    EXPECT_EQ(runtime.toolContainer, nullptr);
    EXPECT_EQ(runtime.meshModule, nullptr);
    EXPECT_EQ(runtime.commandManager, nullptr);
    EXPECT_EQ(toolSystem->workspace, nullptr);
    EXPECT_TRUE(viewport.isNull());
    EXPECT_TRUE(shell->isShowingWelcome());
    EXPECT_EQ(shell->currentWorkspaceWidget(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(workspace.isNull());
    EXPECT_TRUE(cardWhileAWidgetWent) << "the card went before the page's widgets";
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return freedHooks > 0; }, 2000));
    EXPECT_TRUE(cardInTheHook);
    EXPECT_FALSE(shell->busySignShown());
    EXPECT_FALSE(shell->busySign()->isVisible());
    testsupport::processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(freedHooks, 1);
    delete other.data();
}

TEST_F(BootstrapFixture, ClosingAWorkspaceStillBeingBuiltDropsItsPhases)
{
    QPointer<WorkspaceTemplate> workspace = createWorkspace("Splint", nullptr, {});
    bootstrap->start(workspace, "Splint");
    bootstrap->closeWorkspace(workspace);
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(bootstrap->pendingWorkspace(), nullptr);
    EXPECT_EQ(recorder.count<WorkspaceSelectedEvent>(), 0u);
    EXPECT_EQ(runtime.workspace, nullptr);
    EXPECT_EQ(runtime.toolContainer, nullptr);
    EXPECT_TRUE(workspace.isNull());
    EXPECT_FALSE(shell->busySignShown()) << "no reveal follows a dropped build, so the card must go with it";
}

TEST_F(BootstrapFixture, StepChangeDeactivatesAndSetActiveToolActivates)
{
    WorkspaceTemplate* workspace = open("Upper Extremity");
    // Its steps open on a scan only.
    Q_EMIT runtime.fileManager->fileLoaded("/scans/arm.ply", testsupport::MeshFactory::openCylinder(40.0, 250.0));
    recorder.watch<ToolsDeactivatedEvent>("deactivated");
    bus->publish(SetActiveToolEvent{toolId(ToolType::HeadAlignment)});
    auto* headAlignment = runtime.toolContainer->getTool<HeadAlignmentHandler>(toolId(ToolType::HeadAlignment));
    ASSERT_NE(headAlignment, nullptr);
    EXPECT_TRUE(headAlignment->isActive());

    workspace->workspaceModel()->gotoStep(2);
    EXPECT_FALSE(headAlignment->isActive());
    EXPECT_EQ(runtime.toolManager->activeToolId, 0);
    EXPECT_GE(recorder.count<ToolsDeactivatedEvent>(), 1u);
    EXPECT_EQ(hub->sessionController()->lastStep, 2);
    EXPECT_EQ(runtime.commandManager->activePage(), 2);
}

TEST_F(BootstrapFixture, LoadedFileBecomesTheDefaultMesh)
{
    open("AFO", "cnc");
    ASSERT_NE(runtime.fileManager, nullptr);
    auto scan = testsupport::MeshFactory::openCylinder(40.0, 250.0, 32, 20);
    Q_EMIT runtime.fileManager->fileLoaded("/scans/leg.ply", scan);
    EXPECT_EQ(runtime.loadedFilePath, "/scans/leg.ply");
    Mesh* adopted = scene::defaultMesh(runtime.meshModule);
    ASSERT_NE(adopted, nullptr);
    double b[6];
    adopted->polyData->GetBounds(b);
    EXPECT_NEAR(b[4] + b[5], 0.0, 1e-6); // centred
    EXPECT_NEAR(b[5] - b[4], 250.0, 1.0); // long axis along z
}

TEST_F(BootstrapFixture, UnknownKindWiresEveryConnectorGroup)
{
    recorder.watch<TrimLineKindSelectedEvent>("trim");
    WorkspaceTemplate* workspace = createWorkspace("Lower Extremity", nullptr, {});
    bootstrap->start(workspace, "Compare Models");
    ASSERT_TRUE(built());
    EXPECT_TRUE(runtime.kind.otherWorkspace);
    const auto trim = recorder.all<TrimLineKindSelectedEvent>();
    ASSERT_EQ(trim.size(), 1u);
    EXPECT_EQ(trim[0].kind, 2); // the window says lower extremity
    EXPECT_NE(runtime.toolContainer->getTool<ITool>(toolId(ToolType::Constriction)), nullptr);
    EXPECT_NE(runtime.toolContainer->headSlicerService, nullptr);
}

TEST_F(BootstrapFixture, OpenedWorkspaceWiresItsCropPanelEndToEnd)
{
    recorder.watch<TrimLineGenerateRequestedEvent>("generate").watch<CropApplyRequestedEvent>("apply");
    WorkspaceTemplate* workspace = open("Lower Extremity");
    CropTool* crop = workspace->toolbox()->cropTool();
    EXPECT_EQ(crop->trimLineKind(), TrimLineKind::Leg);
    recorder.clear();
    Q_EMIT crop->trimLineGenerateRequested();
    Q_EMIT crop->applyCropRequested();
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"generate", "apply"}));
    bus->publish(CropApplyBlockedEvent{"zz_operation"});
    EXPECT_TRUE(crop->applyInProgress()) << "handler states reach the panel";
}

TEST_F(BootstrapFixture, HelmetDesignPanelsReachTheirHandlers)
{
    WorkspaceTemplate* workspace = open("Head Socket Design");
    Toolbox* toolbox = workspace->toolbox();
    HelmetAssemblyTool* assembly = toolbox->helmetAssemblyTool();
    // Only the standalone hole page takes the helmet preset.
    EXPECT_DOUBLE_EQ(toolbox->hsdHoleTool()->minRadiusBox()->value(), 0.7);
    EXPECT_DOUBLE_EQ(assembly->holeTool()->minRadiusBox()->value(), 1.0);
    // No scan and no hinge line: the handler says so in both hinge panels.
    toolbox->hsdHingeTool()->applyButton()->click();
    for (HsdHingeTool* hinge : {toolbox->hsdHingeTool(), assembly->hingeTool()})
        EXPECT_EQ(hinge->statusLabel()->text(), Lang::tr("hsd_hinge_status_need_line"));
    assembly->holeTool()->applyButton()->click();
    EXPECT_EQ(toolbox->hsdHoleTool()->statusLabel()->text(), Lang::tr("hsd_hole_status_no_mesh"));
}

// The hole page's first hint fits the workspace's shell: ears only on the helmet.
TEST_F(BootstrapFixture, TheHolePageHintFitsTheWorkspace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Head Socket Design", "hsd_hole_status_ready"},
        {"AFO", "hsd_hole_status_ready_orthosis"},
        {"Splint", "hsd_hole_status_ready_orthosis"},
    };
    for (const auto& [name, key] : cases) {
        WorkspaceTemplate* workspace = open(QString::fromLatin1(name));
        ASSERT_TRUE(workspace && workspace->toolbox() && workspace->toolbox()->hsdHoleTool()) << name;
        EXPECT_EQ(workspace->toolbox()->hsdHoleTool()->statusLabel()->text(), Lang::tr(key)) << name;
    }
}

TEST_F(BootstrapFixture, OpenedWorkspaceKeepsTheShownWindowAndShowsTheAdoptedScan)
{
    shell->resize(1400, 900);
    shell->show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return shell->windowHandle() && shell->windowHandle()->isExposed(); }));
    const WId window = shell->winId();
    open("Lower Extremity", "3d");
    // The first OpenGL view does not make Qt recreate the native window (a black window until its first frame).
    EXPECT_EQ(shell->winId(), window);
    Q_EMIT runtime.fileManager->fileLoaded("/scans/leg.ply", testsupport::MeshFactory::openCylinder(60.0, 300.0));
    testsupport::processEventsUntil([] { return false; }, 300);

    const QImage picture = runtime.viewport->grabFramebuffer();
    ASSERT_FALSE(picture.isNull());
    // The scan's clay colour differs clearly from the backdrop: count pixels
    // that are brighter and warmer than the corner (the backdrop).
    const QColor corner = picture.pixelColor(2, 2);
    int meshPixels = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - corner.red()) + std::abs(c.green() - corner.green())
                    + std::abs(c.blue() - corner.blue())
                > 60)
                ++meshPixels;
        }
    }
    EXPECT_GT(meshPixels, 200);
}
