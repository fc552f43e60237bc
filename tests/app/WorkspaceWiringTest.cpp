/*
 * Builds real buses, hubs, workspaces and scenes, connects them through the wiring functions, then
 * pushes on one end and looks at the other. A signal or bus event goes in, and the result is read
 * from a panel, the step model or a list filled by a subscriber. The later tests share one helper
 * that puts a mesh scene and a workspace name behind the wiring, since gates, hints and step marks
 * depend on both. Subscribers that count events are added after wiring, so they record only what
 * the test itself triggers. Tests with a bus clear its subscriptions before their locals go out of
 * scope.
 */
#include "app/WorkspaceWiring.h"

#include "app/ControllerHub.h"
#include "app/MeshAdoptionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ViewportEvents.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "shell/QmlBridge.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/crop/CropCommands.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/SculptTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/HSDWorkspace.h"
#include "workspaces/ScoliosisWorkspace.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QAbstractButton>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include <vtkPolyData.h>

#include <gtest/gtest.h>

using infrastructure::connections::wireFileLoaded;

namespace {

// Both callbacks append to one list, so the list shows their relative order and not just that they
// ran. The provider returns null, which ends the adoption there and leaves the order of the two
// calls as the thing measured.
TEST(WorkspaceWiring, LoadedFileRecordsItsPathBeforeItIsAdopted)
{
    FileManager files(nullptr);
    QObject context;
    std::vector<std::string> order;
    QString recorded;
    wireFileLoaded(
        &files,
        [&]() -> MeshAdoptionService* {
            order.push_back("adopt");
            return nullptr;
        },
        [&](const QString& path) {
            order.push_back("path");
            recorded = path;
        },
        &context);
    // The two escaped bytes are one non-ASCII letter in UTF-8. Reading the path as Latin-1 would
    // give two letters instead, and the comparison with fromUtf8 below would fail.
    Q_EMIT files.fileLoaded("/scans/limb \xC3\xBC.ply", vtkSmartPointer<vtkPolyData>::New());
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt"}));
    EXPECT_EQ(recorded, QString::fromUtf8("/scans/limb \xC3\xBC.ply"));

    order.clear();
    // A null file manager must connect nothing: "never" would show up in the list after the
    // emission below if it did.
    wireFileLoaded(nullptr, {}, [&](const QString&) { order.push_back("never"); }, &context);
    QObject other;
    wireFileLoaded(&files, {}, [&](const QString&) { order.push_back("path only"); }, &other);
    // The first connection is still alive, so this one emission runs both: "path" and "adopt" from
    // the first, then "path only" from the second, whose empty provider must not be called. The
    // null mesh does not stop the path from being recorded.
    Q_EMIT files.fileLoaded("/scans/b.ply", nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt", "path only"}));
}

TEST(WorkspaceWiring, NothingWithoutHubOrWorkspace)
{
    // Reaching the end is the whole check: with hub, workspace and bus null, wireWorkspace has to
    // return without dereferencing any of them.
    infrastructure::connections::WorkspaceWiring wiring; // all null
    infrastructure::connections::wireWorkspace(wiring);
    SUCCEED();
}

TEST(WorkspaceWiring, HeadPanelsFollowTheMidlineCheckAndTheResets)
{
    // The language is set on a shared instance and not put back, so it also holds for tests that
    // run later in the same process.
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    infrastructure::connections::wireWorkspace(wiring);
    HeadAlignmentTool* panel = workspace.toolbox()->headAlignmentTool();

    // The value reaches the text with two decimals: 20.0 becomes "20.00 mm".
    bus.publish(HeadAlignmentMidlineCheckEvent {20.0, true});
    EXPECT_TRUE(panel->midlineWarningShown());
    EXPECT_TRUE(panel->midlineWarningText().contains("20.00 mm"));
    // A marker is placed first and its presence asserted, so that the empty list after the reset
    // event proves a clearing rather than a panel that never held anything.
    panel->landmarkButton(3)->click();
    panel->onMarkerPlaced();
    ASSERT_EQ(panel->placedMarkers().size(), 1);
    bus.publish(HeadMarkersResetEvent {});
    EXPECT_TRUE(panel->placedMarkers().isEmpty());

    HeadSlicerTool* slicer = workspace.toolbox()->headSlicerTool();
    slicer->addSliceRow(40.0);
    bus.publish(HeadSlicesResetEvent {});
    EXPECT_TRUE(slicer->sliceHeights().isEmpty());
    // The bus is declared first and so destroyed last, after the hub and the workspace. Dropping
    // the handlers here, while the objects they use still exist, keeps any event sent during
    // teardown from reaching a destroyed one.
    bus.clearSubscriptions();
}

TEST(WorkspaceWiring, OnlyTheHelmetDesignWorkspaceGetsTheThickerWall)
{
    // Only the first row spells out std::tuple; the element type is deduced from it and the other
    // braced rows convert to it. The second row differs from the first in letter case alone and
    // keeps the ordinary 3.0 and 0.0, so the workspace name is matched case-sensitively.
    for (const auto& [name, thickness, minimum] : {std::tuple{"Head Socket Design", 4.0, 3.0},
                                                   {"head socket design", 3.0, 0.0},
                                                   {"Lower Extremity", 3.0, 0.0}}) {
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        infrastructure::connections::WorkspaceWiring wiring;
        wiring.hub = &hub;
        wiring.workspace = &workspace;
        wiring.eventBus = &bus;
        wiring.workspaceName = QString::fromLatin1(name);
        infrastructure::connections::wireWorkspace(wiring);
        const VolumeTool* volume = workspace.toolbox()->volumeTool();
        EXPECT_DOUBLE_EQ(volume->thicknessBox()->value(), thickness) << name;
        EXPECT_DOUBLE_EQ(volume->thicknessBox()->minimum(), minimum) << name;
        bus.clearSubscriptions();
    }
}

TEST(WorkspaceWiring, TheScoliosisWorkspaceGetsItsClinicalPanelWired)
{
    EventBus bus;
    application::ControllerHub hub(&bus);
    ScoliosisWorkspace workspace(nullptr, QString());
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    infrastructure::connections::wireWorkspace(wiring);
    std::vector<int> picks;
    bus.subscribe<scoliosis::ScoliosisLandmarkPickRequestedEvent>(
        [&](scoliosis::ScoliosisLandmarkPickRequestedEvent& e) { picks.push_back(e.index); });
    // Emitting the panel's own signal stands in for a click. A connection made twice would give
    // {2, 2}, so comparing the whole list also catches double wiring.
    Q_EMIT workspace.clinicalPanel->pickLandmarkRequested(2);
    EXPECT_EQ(picks, std::vector<int> {2}) << "wired once";
    bus.clearSubscriptions();
}

TEST(WorkspaceWiring, TheToolboxSculptPanelIsWiredAndItsSwitchReset)
{
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    wiring.workspaceName = QStringLiteral("Lower Extremity");
    infrastructure::connections::wireWorkspace(wiring);
    SculptTool* sculpt = workspace.toolbox()->sculptTool();
    ASSERT_NE(sculpt, nullptr);
    std::vector<int> tools;
    // Subscribed after wiring, so a tool chosen while wiring would not be in the list and the
    // exact comparison covers just the emitted signal.
    bus.subscribe<SetActiveToolEvent>([&](auto& e) { tools.push_back(e.toolId); });
    Q_EMIT sculpt->regionSelectModeActivated();
    EXPECT_EQ(tools, std::vector<int>{43});

    // The switch is made visible first; otherwise the check after the reset would also pass if the
    // reset did nothing.
    sculpt->setModeSwitchVisible(true);
    infrastructure::connections::resetSculptToolMode(&workspace, wiring.workspaceName);
    EXPECT_FALSE(sculpt->isModeSwitchVisible());
    bus.clearSubscriptions();
}

/// Wires `workspace` as the program does, over `scene` and `bus`, under `name`.
void wireOverScene(EventBus& bus, application::ControllerHub& hub, WorkspaceTemplate& workspace,
    GlobalContext& context, MeshModule& scene, const QString& name)
{
    // Set before wireWorkspace runs, so the scene is already reachable through the context while
    // wiring. The wiring struct is local and gone on return, but the hub, workspace, context and
    // scene it points to belong to the caller and must outlive their use through the bus.
    context.meshModule = &scene;
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    wiring.context = &context;
    wiring.workspaceName = name;
    infrastructure::connections::wireWorkspace(wiring);
}

} // namespace

// Without a scan the helmet design and the upper extremity open only their import step, and each
// says why in its own words; other workspaces keep their steps open.
TEST(WorkspaceWiring, StepsThatWorkOnTheScanNeedOne)
{
    // The second field is the key of the expected hint; null marks a workspace whose steps are not
    // gated.
    const std::pair<const char*, const char*> cases[] = {
        {"Head Socket Design", "hsd_step_needs_scan"},
        {"Upper Extremity", "ue_step_needs_scan"},
        {"Lower Extremity", nullptr},
    };
    for (const auto& [name, hintKey] : cases) {
        SCOPED_TRACE(name);
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        MeshModule scene;
        GlobalContext context;
        wireOverScene(bus, hub, workspace, context, scene, QString::fromLatin1(name));
        std::vector<std::string> hints;
        bus.subscribe<OverlayHintRequestedEvent>([&](auto& e) { hints.push_back(e.text); });
        WorkspaceModel* model = workspace.workspaceModel();
        model->setStepNames({"Import", "Align", "Cranial", "Export"});
        const bool gated = hintKey != nullptr;

        // Gated, both moves are refused: the model stays on 0 and each refusal publishes one hint,
        // hence two. Ungated, it goes from 0 to 2 and then to 3, the last of the four steps,
        // without a hint.
        model->gotoStep(2);
        model->nextStep();
        EXPECT_EQ(model->currentStep(), gated ? 0 : 3);
        if (gated) {
            ASSERT_EQ(hints.size(), 2u);
            EXPECT_EQ(hints[0], Lang::tr(hintKey).toStdString());
            // If the lookup merely handed back its key, the comparison above would still hold;
            // this line rules that out.
            EXPECT_NE(hints[0], hintKey) << "the hint has a text";
        } else {
            EXPECT_TRUE(hints.empty());
        }
        // No event is published with the mesh, yet the next move succeeds, so the gate looks at
        // the scene at the moment of the move and not at a state remembered from wiring.
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
        model->gotoStep(2);
        EXPECT_EQ(model->currentStep(), 2);
        bus.clearSubscriptions();
    }
}

// The import page's surface preparation asked for before a scan is open: the
// handlers have nothing to work on, so the hint says so once per request (the
// panel showed no change at all); with a scan the requests pass without it.
TEST(WorkspaceWiring, SurfacePreparationWithoutAScanSaysWhy)
{
    // Each row wraps its publish call in a function because the events are different types, which
    // lets one loop send them all.
    const std::pair<const char*, std::function<void(EventBus&)>> requests[] = {
        {"unit scale", [](EventBus& b) { b.publish(ImportUnitScaleRequestedEvent {25.4}); }},
        {"densify", [](EventBus& b) { b.publish(DensifyRequestedEvent {}); }},
        {"uniform remesh", [](EventBus& b) { b.publish(UniformRemeshRequestedEvent {}); }},
        {"smoothing", [](EventBus& b) { b.publish(SmoothingRequestedEvent {2, 0.5, 1}); }},
        {"fill holes", [](EventBus& b) { b.publish(FillHolesRepairRequestedEvent {true}); }},
    };
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    workspace.setSteps({"import", "alignment", "export"});
    MeshModule scene;
    GlobalContext context;
    wireOverScene(bus, hub, workspace, context, scene, QStringLiteral("AFO"));
    std::vector<std::string> hints;
    bus.subscribe<OverlayHintRequestedEvent>([&](auto& e) { hints.push_back(e.text); });
    const std::string text = Lang::tr("import_action_needs_scan").toStdString();
    ASSERT_NE(text, "import_action_needs_scan") << "the hint has a text";

    for (const auto& [name, publish] : requests) {
        SCOPED_TRACE(name);
        // Cleared for each request, so the size of 1 means one hint per request and not one for
        // the whole run.
        hints.clear();
        publish(bus);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0], text);
    }
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
    hints.clear();
    for (const auto& [name, publish] : requests)
        publish(bus);
    // Only the no-scan text is ruled out, over the hints of all five requests together. Other
    // hints are allowed, since the handlers now have a mesh to work on and may report something of
    // their own.
    EXPECT_TRUE(std::none_of(hints.begin(), hints.end(), [&](const std::string& h) { return h == text; }))
        << "a request with a scan got the no-scan hint";
    bus.clearSubscriptions();
}

// The rails show "Import" done only while the workspace holds a scan: passing the step without
// loading one leaves it undone until a scan arrives, and a case opened with its scan already in
// the scene shows it done from the start.
TEST(WorkspaceWiring, TheImportStepIsDoneOnlyWithAScan)
{
    for (const bool openedWithScan : {false, true}) {
        SCOPED_TRACE(openedWithScan ? "opened with a scan" : "opened empty");
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        workspace.setSteps({"import", "alignment", "crop", "export"});
        MeshModule scene;
        // The scan goes in before wiring and no load event follows in this pass, so the done mark
        // has to come from the scene's state alone.
        if (openedWithScan)
            scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
        GlobalContext context;
        wireOverScene(bus, hub, workspace, context, scene, QStringLiteral("Lower Extremity"));
        WorkspaceModel* model = workspace.workspaceModel();

        // This jump passes step 0 and skips step 1. Step 0 is therefore judged by the scan, while
        // step 1 stays undone in both passes because it was never opened.
        model->gotoStep(2);
        EXPECT_EQ(model->isStepDone(0), openedWithScan);
        EXPECT_EQ(model->unfinishedSteps().contains(QVariant(0)), !openedWithScan);
        EXPECT_FALSE(model->isStepDone(1)) << "a step passed over by the jump";

        if (!openedWithScan) {
            model->gotoStep(0);
            scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
            // The mesh is already in the scene when the event goes out, so a handler that looks
            // there finds it.
            bus.publish(DefaultMeshLoadedEvent {QStringLiteral("/scans/arm.ply"), {}});
            model->nextStep();
            EXPECT_TRUE(model->isStepDone(0));
            // The moves were 0, 2, 0, 1. The list is empty, so neither step 1, jumped over
            // earlier, nor step 2, opened and then left backwards, counts as unfinished here.
            EXPECT_TRUE(model->unfinishedSteps().isEmpty());
        }
        bus.clearSubscriptions();
    }
}

// Passing the helmet's inner surface unwrap without making a template leaves it undone on the
// rails; a template made marks it done, and a failed run, which drops the template, undone again.
TEST(WorkspaceWiring, TheUnwrapStepIsDoneOnlyWithATemplate)
{
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    workspace.setSteps(HSDWorkspace::steps());
    MeshModule scene;
    // Without a scan this workspace would hold the model on step 0, and the unwrap step could not
    // be reached.
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
    GlobalContext context;
    wireOverScene(bus, hub, workspace, context, scene, QStringLiteral("Head Socket Design"));
    WorkspaceModel* model = workspace.workspaceModel();
    const int unwrap = static_cast<int>(HSDWorkspace::steps().indexOf(QStringLiteral("hsd_flatten")));
    // indexOf gives -1 for a missing name, and 0 would make the jump below no move at all; the
    // assertion stops on either.
    ASSERT_GT(unwrap, 0);

    model->gotoStep(unwrap);
    model->nextStep();
    ASSERT_EQ(model->currentStep(), unwrap + 1);
    EXPECT_FALSE(model->isStepDone(unwrap)) << "passed without a template";
    EXPECT_TRUE(model->unfinishedSteps().contains(QVariant(unwrap)));

    HsdFlattenReadyEvent made;
    made.ok = true;
    // The model already stands on the following step, so the mark has to change from the event
    // alone, without another step change.
    bus.publish(made);
    EXPECT_TRUE(model->isStepDone(unwrap));

    // A default-made event stands for the failed run: its ok flag is not set to true as it was
    // above.
    bus.publish(HsdFlattenReadyEvent {});
    EXPECT_FALSE(model->isStepDone(unwrap)) << "a failed run drops the template";
    bus.clearSubscriptions();
}

namespace {

/// A recorded change that is no step's result: a marker, a loop point, a side-tool edit.
class PlacementCommand : public ICommand {
public:
    // Reports success so that the manager records it. Undo and redo have nothing to do, because
    // only the command's presence on a history page matters to the step rules.
    bool execute() override { return true; }
    void undo() override { }
    void redo() override { }
};

} // namespace

// A step that changes the scan is done only while its page of the history holds its result;
// a step without a result to wait for is done once passed. Each row visits one step of an
// "Upper Extremity"-like list, passes it, does its work, passes it, undoes it and passes it again.
TEST(WorkspaceWiring, AStepIsDoneAsItsRuleSays)
{
    enum class Work { CropResult, Placement };
    // The three flags are the expected isStepDone value for the step after each of three passes:
    // before any work, after the work, and after its undo.
    struct Case {
        const char* what;
        int step;
        Work work;
        bool doneVisited, doneWorked, doneUndone;
    };
    // Rows one and three apply the same command and differ only in the step, so the rule depends
    // on which kind of result belongs to which step. The last row has no result to wait for and
    // stays done even after the undo.
    const Case cases[] = {
        {"a cut applied on the crop step", 1, Work::CropResult, false, true, false},
        {"only loop markers on the crop step", 1, Work::Placement, false, false, false},
        {"a cut applied on the sculpt step is not a sculpt", 2, Work::CropResult, false, false, false},
        {"a measure step is done once passed", 3, Work::Placement, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        workspace.setSteps({"import", "crop", "sculpt", "insoles_measure", "export"});
        MeshModule scene;
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
        testsupport::RecordingSceneView view;
        // Declared after the scene and the view, so the history is destroyed before them; the crop
        // command it holds keeps pointers to both.
        CommandManager commands;
        GlobalContext context;
        context.commandManager = &commands;
        wireOverScene(bus, hub, workspace, context, scene, QStringLiteral("Upper Extremity"));
        WorkspaceModel* model = workspace.workspaceModel();
        // The session switches the history's page with the step, as in the program.
        QObject::connect(
            model, &WorkspaceModel::stepChanged, [&commands](int step) { commands.setActivePage(step); });
        // The model already starts on step 0 and sends no change for it, so the first page is
        // selected by hand.
        commands.setActivePage(0);
        const int last = model->stepCount() - 1;
        const auto passAndCheck = [&](bool expected, const char* when) {
            // With five steps, last is 4. The jump moves past the step under test and also makes
            // page 4 active, so the placement below is recorded there.
            model->gotoStep(last);
            // Work recorded on a later step leaves the earlier step's mark as it was.
            commands.executeCommand(std::make_unique<PlacementCommand>());
            EXPECT_EQ(model->isStepDone(c.step), expected) << when;
            EXPECT_TRUE(model->isStepDone(0)) << "the scan is in the scene";
        };

        model->gotoStep(c.step);
        passAndCheck(c.doneVisited, "visited");

        // Going back makes the step's own page active again, so the work below is recorded on that
        // page and not on the last one.
        model->gotoStep(c.step);
        if (c.work == Work::CropResult)
            ASSERT_TRUE(commands.executeCommand(std::make_unique<ApplyCroppedPolyDataCommand>(
                &scene, &view, testsupport::MeshFactory::cube(60.0), "default")));
        else
            ASSERT_TRUE(commands.executeCommand(std::make_unique<PlacementCommand>()));
        passAndCheck(c.doneWorked, "worked");

        // Returning first matters for the undo as well: page 4 holds two placements by now, and
        // undoing there would leave the step's work in place. For the first row the checks then
        // read false, true, false.
        model->gotoStep(c.step);
        ASSERT_TRUE(commands.undo());
        passAndCheck(c.doneUndone, "undone");
        bus.clearSubscriptions();
    }
}
