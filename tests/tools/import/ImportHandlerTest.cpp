/*
 * Exercises the import handler without a viewport: files come through a scripted dialog, meshes
 * are adopted into a small scene, and results are read from recorded bus events, the scene view's
 * props and the undo stack. The main paths are shell analysis with its repair dialog, unit
 * scaling, the fill-holes mode, the question before a scan is replaced, and the switch to the
 * cleanup tool. Analysis and patch building run on the global thread pool and report through the
 * Qt event loop, so tests wait for events. Many cases interrupt that work on purpose and check
 * that the late result is dropped.
 */
#include "tools/import/ImportHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "tools/import/ImportConnectionEvents.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SettingsStore.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/RecordingSceneView.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/density/MeshDensityService.h"
#include "tools/import/ImportCleanupTool.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportMeshService.h"
#include "tools/import/LimbScan.h"
#include "tools/import/TutorialEvents.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

using testsupport::EventRecorder;
using testsupport::processEventsUntil;

// Event texts are std::string while translations are QString; this gives the translated text in
// the form the events carry.
std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// Whether a fill-holes status ends with `key`'s text (after the hole count).
bool endsWithKey(const std::string& status, const char* key)
{
    const std::string tail = text(key);
    // The length is compared first: the sizes are unsigned, so subtracting a longer tail would
    // wrap round to a huge position.
    return status.size() >= tail.size()
        && status.compare(status.size() - tail.size(), tail.size(), tail) == 0;
}

/// A limb scan (open distal end of ~402 mm, closed proximal end) with two
/// small holes of about 13 x 13 mm in its wall.
vtkSmartPointer<vtkPolyData> limbWithTwoHoles()
{
    // The circumference of 402 mm over 64 columns gives 6.3 mm, and 200 mm over 30 rows gives 6.7
    // mm, so a 2 x 2 opening is about 12.6 x 13.3 mm. Its outline of some 52 mm stays well under
    // the 150 mm from which an opening counts as an open end.
    return testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}, {18, 30, 2, 2}});
}

// The same limb with a whole wall, so its open distal end is the one opening left.
vtkSmartPointer<vtkPolyData> limbWithoutHoles()
{
    return testsupport::limbScan(64.0, 200.0, 64, 30, {});
}

/// A workspace in miniature for the import handler: process-wide bus, scene
/// model, command manager, recording scene view and a file manager whose
/// loaded meshes are put into the scene as "default" (as mesh adoption does).
class ImportHandlerTest : public testing::Test {
protected:
    ImportHandlerTest()
    {
        EventBus::SetInstance(bus);
        deps.sceneModel = &scene;
        deps.commands = &commands;
        deps.bus = bus.get();
        deps.sceneView = &view;
        deps.fileManager = &files;
        // Connected before the handler exists. Qt runs direct connections in the order they were
        // made, so the mesh is in the scene before a slot connected later could look for it.
        QObject::connect(&files, &FileManager::fileLoaded,
            [this](std::string, vtkSmartPointer<vtkPolyData> polyData) { adopt(polyData); });
        handler = std::make_unique<ImportHandler>(deps);
        handler->registerEvents();
        recorder.watch<ShellAnalysisStartedEvent>("started")
            .watch<ShellAnalysisCompletedEvent>("completed")
            .watch<ShellRepairDialogRequestedEvent>("dialog")
            .watch<ShellRepairDialogCloseRequestedEvent>("close")
            .watch<ShellRepairInfoRequestedEvent>("info")
            .watch<ImportUnitScaleStateEvent>("scale")
            .watch<MeshDensityCheckedEvent>("density")
            .watch<FillHolesPreviewModeChangedEvent>("mode")
            .watch<FillHolesPreviewStatusEvent>("status")
            .watch<FillHolesPreviewControlsShownEvent>("controls");
    }
    ~ImportHandlerTest() override
    {
        // The handler is destroyed before the pool is drained, so tasks that finish now have no
        // handler to report to. Their queued events are run while the bus instance is still set,
        // which keeps them out of the next test.
        handler.reset();
        bus->clearSubscriptions();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EventBus::SetInstance(nullptr);
    }

    /// What mesh adoption does with a loaded mesh.
    void adopt(vtkSmartPointer<vtkPolyData> polyData)
    {
        // The old actor must leave the view before setMesh() replaces the mesh that holds it.
        // Tests that expect a single prop in the view rely on this.
        if (Mesh* old = scan())
            view.removeActor(old->actor);
        scene.getMeshHandler()->setMesh("default", Mesh(polyData));
        view.addActor(scan()->actor);
    }
    /// A mesh arriving by another route than the file dialog (download, training case).
    void arrive(vtkSmartPointer<vtkPolyData> polyData)
    {
        adopt(polyData);
        // The event goes out after the adoption, so the handler finds the new mesh, and it carries
        // no file name.
        bus->publish(DefaultMeshLoadedEvent {});
    }
    Mesh* scan()
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find("default");
        // Null without a "default" mesh: adopt() meets that on the first load, and one test erases
        // the mesh on purpose.
        return it == meshes.end() ? nullptr : it->second.get();
    }
    // n counts from the last recorder.clear(), not from this call: a test that has seen one
    // completion waits for 2 next. Returns false after 20 seconds.
    bool waitForCompletions(std::size_t n)
    {
        return processEventsUntil([&] { return recorder.count<ShellAnalysisCompletedEvent>() >= n; }, 20000);
    }
    bool waitForModeEnd()
    {
        return processEventsUntil(
            [&] {
                // Looks at the latest mode event. An empty list means the mode has not ended, so
                // the wait does not succeed before the mode was ever switched on.
                auto modes = recorder.all<FillHolesPreviewModeChangedEvent>();
                return !modes.empty() && !modes.back().active;
            },
            20000);
    }
    std::string writeVtp(vtkPolyData* polyData, const char* name)
    {
        // The temporary folder belongs to the fixture, so the written files go away with it.
        const std::string path = (folder.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
        auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
        writer->SetFileName(path.c_str());
        writer->SetInputData(polyData);
        writer->Write();
        return path;
    }

    // Declared before the handler and the recorder, which use it, and so destroyed after them.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    FileManager files {nullptr};
    ImportToolDependencies deps;
    std::unique_ptr<ImportHandler> handler;
    EventRecorder recorder {*bus};
    testsupport::ScopedDialogProvider dialogs;
    QTemporaryDir folder;
};

TEST_F(ImportHandlerTest, RepairDialogOpensByItselfOnlyForAMeshFromTheFileDialog)
{
    // Cancelled dialog: nothing happens.
    bus->publish(OpenFileRequestedEvent {});
    // With no file answer queued, the scripted dialog counts as cancelled. It is still recorded,
    // so its kind and caption can be checked.
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->asked[0].caption, Lang::tr("sys_file_dialog_open_model"));
    EXPECT_EQ(recorder.count<ShellAnalysisStartedEvent>(), 0u);

    // Nested shells through the dialog: the repair dialog opens with the scan dimmed.
    dialogs->fileAnswers.push_back(
        QString::fromStdString(writeVtp(testsupport::MeshFactory::nestedShells(), "nested.vtp")));
    bus->publish(OpenFileRequestedEvent {});
    // First completion: the analysis that follows the load.
    ASSERT_TRUE(waitForCompletions(1));
    const auto completed = recorder.all<ShellAnalysisCompletedEvent>().back();
    EXPECT_TRUE(completed.needsRepair);
    EXPECT_TRUE(completed.enclosedFound);
    // Action 1 is the one recommended for enclosed shells, and the same number is sent further
    // down to carry out the repair.
    EXPECT_EQ(completed.recommendedAction, 1);
    ASSERT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<ShellRepairDialogRequestedEvent>()[0].report.shells.size(), 2u);
    EXPECT_EQ(recorder.count<MeshDensityCheckedEvent>(), 1u);
    EXPECT_TRUE(handler->repairDialogOpen());
    // The scan is nearly transparent while the dialog is open, so the highlighted shells can be
    // seen through it.
    EXPECT_DOUBLE_EQ(scan()->actor->GetProperty()->GetOpacity(), 0.15);
    ASSERT_EQ(handler->highlightActors().size(), 2u);
    for (const auto& actor : handler->highlightActors())
        EXPECT_TRUE(view.hasProp(actor));

    // The dialog closes without a choice: colours and actors come back.
    bus->publish(ShellRepairRequestedEvent {-10});
    // -10 reports that the dialog was closed without a choice. The handler treats the dialog as
    // open until this or a repair arrives.
    EXPECT_FALSE(handler->repairDialogOpen());
    EXPECT_DOUBLE_EQ(scan()->actor->GetProperty()->GetOpacity(), 1.0);
    EXPECT_TRUE(handler->highlightActors().empty());
    // The scan's own actor is the single prop left; both highlights are out of the view.
    EXPECT_EQ(view.props.size(), 1u);

    // The same scan by another route: analysed, but no dialog.
    arrive(testsupport::MeshFactory::nestedShells());
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_TRUE(recorder.all<ShellAnalysisCompletedEvent>().back().needsRepair);
    // Still the one request from the file dialog: this route gives the same finding but does not
    // open the dialog.
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 1u);

    // The shell button asks for the dialog of the stored report; strategy B repairs.
    bus->publish(ShellRepairRequestedEvent {-1});
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 2u);
    // The count goes up without a new analysis, since the stored report still describes the scan.
    bus->publish(ShellRepairRequestedEvent {1});
    EXPECT_FALSE(handler->repairDialogOpen());
    // The repaired surface is analysed again, which gives the third completion; it must now find a
    // single component.
    ASSERT_TRUE(waitForCompletions(3));
    EXPECT_FALSE(recorder.all<ShellAnalysisCompletedEvent>().back().needsRepair);
    EXPECT_EQ(recorder.all<ShellAnalysisCompletedEvent>().back().componentCount, 1);
    EXPECT_TRUE(view.hasProp(scan()->actor));

    // Clean now: the shell button reports it.
    bus->publish(ShellRepairRequestedEvent {-1});
    ASSERT_EQ(recorder.count<ShellRepairInfoRequestedEvent>(), 1u);
    // On a repaired scan the button answers with an information message instead of the dialog.
    const auto info = recorder.all<ShellRepairInfoRequestedEvent>()[0];
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.message, Lang::tr("sys_import_mesh_clean_no_shells_one").arg(1).toStdString());
}

TEST_F(ImportHandlerTest, RescaleIsRelativeToTheFileAndIgnoresInvalidFactors)
{
    arrive(testsupport::MeshFactory::cube(100.0, 2));
    // The point count and the first point of the loaded cube are the reference for all scalings
    // that follow.
    const auto original = scan()->polyData->GetNumberOfPoints();
    double p0[3];
    scan()->polyData->GetPoint(0, p0);
    ASSERT_EQ(recorder.count<ImportUnitScaleStateEvent>(), 1u);
    EXPECT_DOUBLE_EQ(recorder.all<ImportUnitScaleStateEvent>()[0].longestEdge, 100.0);

    bus->publish(ImportUnitScaleRequestedEvent {10.0});
    double p[3];
    scan()->polyData->GetPoint(0, p);
    // 10 times the loaded coordinates, with the same number of points: the surface is scaled, not
    // rebuilt.
    EXPECT_DOUBLE_EQ(p[0], 10.0 * p0[0]);
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), original);
    EXPECT_TRUE(view.hasProp(scan()->actor));
    EXPECT_EQ(view.props.size(), 1u); // the old actor left the view
    auto state = recorder.all<ImportUnitScaleStateEvent>().back();
    EXPECT_DOUBLE_EQ(state.scale, 10.0);
    EXPECT_DOUBLE_EQ(state.autoScale, 1.0);
    // The longest edge follows the scale: 100 x 10 = 1000. The automatic scale stays 1 because the
    // file was not rescaled while loading.
    EXPECT_DOUBLE_EQ(state.longestEdge, 1000.0);

    bus->publish(ImportUnitScaleRequestedEvent {1.0});
    scan()->polyData->GetPoint(0, p);
    // The factor refers to the file and not to the present size: 1 after 10 gives the loaded size
    // again, where a running product would have left it at 10.
    EXPECT_DOUBLE_EQ(p[0], p0[0]);
    EXPECT_DOUBLE_EQ(handler->currentScale(), 1.0);

    const std::size_t states = recorder.count<ImportUnitScaleStateEvent>();
    // 1.0 is valid but already in force; zero, negative, infinite and NaN factors cannot be used.
    // None of them may publish a state or move a point.
    for (double ignored :
        {1.0, 0.0, -10.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        bus->publish(ImportUnitScaleRequestedEvent {ignored});
    EXPECT_EQ(recorder.count<ImportUnitScaleStateEvent>(), states);
    scan()->polyData->GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], p0[0]);

    // A file scaled by 1000 while loading: choosing 1 gives the file's own size.
    bus->publish(MeshUnitAutoScaledEvent {QString(), 1000.0, 0.1, 100.0});
    state = recorder.all<ImportUnitScaleStateEvent>().back();
    EXPECT_DOUBLE_EQ(state.scale, 1000.0);
    EXPECT_DOUBLE_EQ(state.autoScale, 1000.0);
    bus->publish(ImportUnitScaleRequestedEvent {1.0});
    scan()->polyData->GetPoint(0, p);
    // Compared with a tolerance, as dividing by 1000 need not give the exact same double.
    EXPECT_NEAR(p[0], p0[0] / 1000.0, 1e-12);
    EXPECT_DOUBLE_EQ(recorder.all<ImportUnitScaleStateEvent>().back().scale, 1.0);
}

TEST_F(ImportHandlerTest, OpenEndsAreKeptOnlyInLimbWorkspaces)
{
    struct Case {
        const char* workspace;
        bool keepsOpenEnd;
    };
    // The last entry differs from the first in case alone and gets no open end: workspace names
    // are matched exactly.
    const Case cases[] = {{"Lower Extremity", true}, {"Upper Extremity", true}, {"AFO", true},
        {"Splint", true}, {"Head Socket Analyses", false}, {"lower extremity", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workspace);
        handler->setWorkspace(c.workspace);
        // A threshold of 0 switches the distinction off, so an open end is then a hole like the
        // others.
        EXPECT_DOUBLE_EQ(handler->openEndThreshold(), c.keepsOpenEnd ? 150.0 : 0.0);
    }

    handler->setWorkspace("Lower Extremity");
    arrive(limbWithoutHoles());
    // Drops the events of the load, so the statuses counted below belong to the fill-holes
    // request.
    recorder.clear();
    bus->publish(FillHolesRepairRequestedEvent {true});
    EXPECT_TRUE(handler->fillHolesActive());
    ASSERT_TRUE(
        processEventsUntil([&] { return recorder.count<FillHolesPreviewControlsShownEvent>() == 1; }, 20000));
    // There is nothing to preview, so the controls for applying or skipping a patch are announced
    // as hidden.
    EXPECT_FALSE(recorder.all<FillHolesPreviewControlsShownEvent>()[0].shown);
    const auto statuses = recorder.all<FillHolesPreviewStatusEvent>();
    // Exactly two: the search, then its outcome. No status about building a patch may come in
    // between, because the open end is the only opening and it is kept.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].text, text("sys_import_holes_searching_smooth"));
    EXPECT_EQ(statuses[1].text, text("sys_import_open_end_kept"));
    EXPECT_TRUE(handler->fillHolesActive()); // the status stays for a moment
    // The mode ends by itself after the message has stood for a while, without another request.
    ASSERT_TRUE(waitForModeEnd());
    EXPECT_FALSE(handler->fillHolesActive());

    // In a head workspace the same open end is a hole to close.
    handler->setWorkspace("Head Socket Analyses");
    // The scan is the one loaded before; the workspace alone decides that its open end is now to
    // be closed.
    recorder.clear();
    bus->publish(FillHolesRepairRequestedEvent {true});
    ASSERT_TRUE(processEventsUntil([&] { return handler->currentPatch() != nullptr; }, 20000));
    EXPECT_TRUE(recorder.all<FillHolesPreviewControlsShownEvent>().back().shown);
    // The page counts the holes the patch closes, as the overlay does.
    EXPECT_EQ(recorder.all<FillHolesPreviewStatusEvent>().back().text,
        (Lang::tr("import_patch_holes_fmt").arg(1) + " - " + Lang::tr("hsd_lid_status_ready")).toStdString());
    // One patch with one preview actor, and that actor is really in the view.
    ASSERT_EQ(handler->previewActors().size(), 1u);
    EXPECT_TRUE(view.hasProp(handler->previewActors()[0]));

    // Skip ends the mode (one patch per pass) and takes the preview away.
    vtkActor* preview = handler->previewActors()[0];
    // The actor's address was taken before this, because the skip empties the list it came from.
    bus->publish(FillHolesSkipRequestedEvent {});
    EXPECT_FALSE(handler->fillHolesActive());
    EXPECT_FALSE(view.hasProp(preview));
    EXPECT_FALSE(recorder.all<FillHolesPreviewModeChangedEvent>().back().active);
}

TEST_F(ImportHandlerTest, AcceptAllWhileAPatchIsBuildingAppliesItAndFinishes)
{
    handler->setWorkspace("Lower Extremity");
    arrive(limbWithTwoHoles());
    // A service of the test's own counts the holes, so the result is judged on the surface itself
    // and not by the handler's messages.
    ImportMeshService service;
    int openEnds = 0;
    // The third argument is the limb threshold of 150: the two outlines of about 52 mm are holes,
    // and the 402 mm end goes to openEnds.
    ASSERT_EQ(service.countHoles(scan()->polyData, &openEnds, 150.0), 2);

    // Accept all arrives right when the patch starts to be built.
    bus->subscribe<FillHolesPreviewStatusEvent>([this](FillHolesPreviewStatusEvent& e) {
        // This status goes out when the build starts, and a null patch confirms that nothing is
        // ready yet. Accept all is thus published from inside the handler's own event and has to
        // be remembered until the patch arrives.
        if (endsWithKey(e.text, "sys_import_hole_previewing") && handler->currentPatch() == nullptr)
            bus->publish(FillHolesAcceptAllRequestedEvent {});
    });
    bus->publish(FillHolesRepairRequestedEvent {true});
    ASSERT_TRUE(waitForModeEnd());

    ASSERT_EQ(commands.undoStack().size(), 1u); // one patch closed both holes
    EXPECT_EQ(service.countHoles(scan()->polyData, &openEnds, 150.0), 0);
    // The limb's end is still open after accept all, which is why the final status says it was
    // kept.
    EXPECT_EQ(openEnds, 1);
    EXPECT_EQ(recorder.all<FillHolesPreviewStatusEvent>().back().text, text("sys_import_open_end_kept"));
    EXPECT_TRUE(handler->previewActors().empty());
    EXPECT_TRUE(view.hasProp(scan()->actor));

    // The patch is undoable.
    ASSERT_TRUE(commands.undo());
    // The single undo step reopens both holes, as they were closed by one patch.
    EXPECT_EQ(service.countHoles(scan()->polyData, &openEnds, 150.0), 2);
}

TEST_F(ImportHandlerTest, ANewMeshEndsTheFillHolesModeAndDropsThePatchBeingBuilt)
{
    arrive(limbWithTwoHoles());
    // Set before the new mesh arrives, so the subscriber acts once even if a later status ends the
    // same way.
    bool replaced = false;
    bus->subscribe<FillHolesPreviewStatusEvent>([&](FillHolesPreviewStatusEvent& e) {
        if (endsWithKey(e.text, "sys_import_hole_previewing") && !replaced) {
            replaced = true;
            // The mesh arrives while the handler is still publishing the status, the tightest
            // moment for a change of scan.
            arrive(testsupport::MeshFactory::cube(50.0, 2));
        }
    });
    bus->publish(FillHolesRepairRequestedEvent {true});
    ASSERT_TRUE(processEventsUntil([&] { return replaced; }, 20000));
    EXPECT_FALSE(handler->fillHolesActive());
    EXPECT_FALSE(recorder.all<FillHolesPreviewModeChangedEvent>().back().active);

    // Lets the abandoned build run to its end, and then gives its queued result 100 ms to be
    // delivered. The checks below would prove nothing if the result had not had that chance.
    QThreadPool::globalInstance()->waitForDone();
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(handler->currentPatch(), nullptr);
    EXPECT_TRUE(handler->previewActors().empty());
    // The new cube's actor alone: neither the old scan nor a preview is left behind.
    EXPECT_EQ(view.props.size(), 1u);
    EXPECT_FALSE(
        endsWithKey(recorder.all<FillHolesPreviewStatusEvent>().back().text, "hsd_lid_status_ready"));
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(ImportHandlerTest, APatchIsAppliedOnceAndALockedHistoryKeepsThePreview)
{
    handler->setWorkspace("Lower Extremity");
    arrive(limbWithTwoHoles());
    bus->publish(FillHolesRepairRequestedEvent {true});
    ASSERT_TRUE(processEventsUntil([&] { return handler->currentPatch() != nullptr; }, 20000));

    {
        // While the lease is held the history takes no command, so the patch cannot be applied. It
        // has to stay in preview, ready for another try.
        auto lease = commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        bus->publish(FillHolesApplyRequestedEvent {});
        EXPECT_NE(handler->currentPatch(), nullptr); // refused: still previewed
        // The lease ends with this block, and the next apply goes through.
        EXPECT_EQ(handler->previewActors().size(), 1u);
    }
    recorder.clear();
    // Kept for comparison only, to look for the actor in the last frame after the preview is gone.
    vtkProp* preview = handler->previewActors().front();
    bus->publish(FillHolesApplyRequestedEvent {});
    // The second press finds no patch to apply, so the history below holds one step and not two.
    bus->publish(FillHolesApplyRequestedEvent {}); // a second press before the next patch
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_TRUE(handler->previewActors().empty());
    // The frame left on screen is the patched surface alone, not the patch over it.
    EXPECT_EQ(std::count(view.propsAtLastRender.begin(), view.propsAtLastRender.end(), preview), 0);
    EXPECT_EQ(std::count(view.propsAtLastRender.begin(), view.propsAtLastRender.end(), scan()->actor), 1);
    // The page's vertex count follows the patched surface at once, not at the next load.
    ASSERT_EQ(recorder.count<MeshDensityCheckedEvent>(), 1u);
    // The load's own density event was cleared above, so this one comes from the apply.
    EXPECT_EQ(
        recorder.all<MeshDensityCheckedEvent>().back().pointCount, scan()->polyData->GetNumberOfPoints());
    ASSERT_TRUE(waitForModeEnd());
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

// A scan the patch build had to renumber (here a stray point no triangle
// uses, as scanners leave them) is merged from the build's renumbered view:
// the applied surface is the merge of the scan and the patch, stray point
// dropped, not the scan read as if it were already clean.
TEST_F(ImportHandlerTest, ThePatchOfARenumberedScanIsAppliedAsItsMerge)
{
    handler->setWorkspace("Lower Extremity");
    auto withStray = limbWithTwoHoles();
    // No triangle uses this point, so the surface looks the same while its point numbering no
    // longer matches that of a cleaned scan.
    withStray->GetPoints()->InsertNextPoint(20.0, -15.0, 40.0);
    arrive(withStray);
    bus->publish(FillHolesRepairRequestedEvent {true});
    ASSERT_TRUE(processEventsUntil([&] { return handler->currentPatch() != nullptr; }, 20000));
    // Computed before the apply, while the handler still holds the patch, and from the scan with
    // its stray point.
    const auto expected = ImportMeshService().appendPatch(withStray, handler->currentPatch());
    ASSERT_NE(expected, nullptr);
    bus->publish(FillHolesApplyRequestedEvent {});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    vtkPolyData* applied = scan()->polyData;
    ASSERT_EQ(applied->GetNumberOfPoints(), expected->GetNumberOfPoints());
    ASSERT_EQ(applied->GetNumberOfPolys(), expected->GetNumberOfPolys());
    // Equal counts could hide triangles joined to the wrong points, so the point triples are
    // compared as well.
    EXPECT_EQ(testsupport::pointTriples(applied), testsupport::pointTriples(expected));
}

TEST_F(ImportHandlerTest, SkipWhileAPatchIsBuildingDropsIt)
{
    arrive(limbWithTwoHoles());
    bus->subscribe<FillHolesPreviewStatusEvent>([this](FillHolesPreviewStatusEvent& e) {
        // Skips from within the status that announces the build, before a patch exists.
        if (endsWithKey(e.text, "sys_import_hole_previewing"))
            bus->publish(FillHolesSkipRequestedEvent {});
    });
    bus->publish(FillHolesRepairRequestedEvent {false});
    // The request with false gives the plain search text; the request with true gives the smooth
    // one.
    EXPECT_EQ(recorder.all<FillHolesPreviewStatusEvent>()[0].text, text("sys_import_holes_searching"));
    ASSERT_TRUE(waitForModeEnd());
    QThreadPool::globalInstance()->waitForDone();
    // The predicate is never true, so this only runs the event loop for 100 ms, time in which a
    // late patch would show up.
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(handler->currentPatch(), nullptr);
    EXPECT_TRUE(handler->previewActors().empty());
    EXPECT_EQ(view.props.size(), 1u);
    // One event for the mode going on and one for it going off; the dropped patch must not switch
    // it a second time.
    EXPECT_EQ(recorder.count<FillHolesPreviewModeChangedEvent>(), 2u);
}

TEST_F(ImportHandlerTest, AFailedVoxelRemeshKeepsTheScanAndShowsTheFindingAgain)
{
    // All points at one place: cells, but no extent to voxelise.
    auto flat = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 3; ++i)
        points->InsertNextPoint(1.0, 1.0, 1.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The triangle has three distinct point numbers at one position. The scan therefore counts as
    // having cells but has a box of zero size.
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    flat->SetPoints(points);
    flat->SetPolys(polys);

    handler->setWorkspace("Splint");
    arrive(flat);
    ASSERT_TRUE(waitForCompletions(1));
    // Comparing the mesh pointer shows that the scan was not replaced at all, which is stricter
    // than comparing its content.
    Mesh* before = scan();
    // -3 asks for the voxel remesh, here on a surface it cannot handle.
    bus->publish(ShellRepairRequestedEvent {-3});
    EXPECT_EQ(scan(), before);
    ASSERT_EQ(recorder.count<ShellRepairInfoRequestedEvent>(), 1u);
    const auto info = recorder.all<ShellRepairInfoRequestedEvent>()[0];
    EXPECT_EQ(info.kind, 0);
    // rfind with position 0 tests for a prefix. The message is formatted with an empty reason, so
    // the actual reason may follow and is not fixed by the test.
    EXPECT_EQ(
        info.message.rfind(Lang::tr("sys_import_voxel_remesh_failed").arg(QString()).toStdString(), 0), 0u);
    EXPECT_EQ(recorder.labels().back(), "completed"); // the panel leaves "Analyzing…"
    // The first completion came from the load. The second repeats the finding after the failure,
    // so the panel does not wait for a result that will not come.
    EXPECT_EQ(recorder.count<ShellAnalysisCompletedEvent>(), 2u);
}

TEST_F(ImportHandlerTest, AFailedLoadOrADialogClosedWithoutAMeshLeavesNothingPending)
{
    // A file that cannot be loaded: a later mesh from elsewhere opens no dialog.
    dialogs->fileAnswers.push_back(folder.path() + QStringLiteral("/missing.ply"));
    // The load fails, and with it the wish to open the dialog for the next analysis must go.
    // Otherwise the nested shells arriving next would open it.
    bus->publish(OpenFileRequestedEvent {});
    arrive(testsupport::MeshFactory::nestedShells());
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_TRUE(recorder.all<ShellAnalysisCompletedEvent>()[0].needsRepair);
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 0u);

    // The dialog closes after the scan lost its cells: it counts as closed.
    bus->publish(ShellRepairRequestedEvent {-1});
    ASSERT_TRUE(handler->repairDialogOpen());
    // Taking the mesh away while the dialog is open leaves the handler nothing to restore when it
    // closes.
    scene.getMeshHandler()->meshes.erase("default");
    bus->publish(ShellRepairRequestedEvent {-10});
    EXPECT_FALSE(handler->repairDialogOpen());
    const auto started = recorder.count<ShellAnalysisStartedEvent>();
    handler->runShellAnalysis(false);
    // An analysis does not start while the dialog counts as open, so a new start shows that the
    // closing was accepted.
    EXPECT_EQ(recorder.count<ShellAnalysisStartedEvent>(), started + 1);
}

// The open dialog names its file types in the interface language and offers
// the same patterns in each.
TEST_F(ImportHandlerTest, TheOpenDialogFilterIsInTheInterfaceLanguage)
{
    // Collects what stands in parentheses: a filter entry such as "Models (*.ply *.stl)" gives
    // "*.ply *.stl". The translated names fall away and the patterns can be compared across
    // languages.
    const auto patterns = [](const QString& filter) {
        QStringList found;
        static const QRegularExpression pattern(QStringLiteral("\\(([^)]*)\\)"));
        for (auto it = pattern.globalMatch(filter); it.hasNext();)
            found << it.next().captured(1);
        return found;
    };
    SettingsStore* store = SettingsStore::instance();
    // The store is shared by the whole process, so the language found here is put back after the
    // loop.
    const QString before = store->language();
    QStringList english;
    for (const char* language : {"en", "it", "tr"}) {
        store->setLanguage(QString::fromLatin1(language));
        // Emptied on each pass, so that asked[0] is the dialog of the current language.
        dialogs->asked.clear();
        bus->publish(OpenFileRequestedEvent {}); // no answer queued: the dialog is cancelled
        ASSERT_EQ(dialogs->asked.size(), 1u) << language;
        const QString filter = dialogs->asked[0].filter;
        EXPECT_EQ(filter.toStdString(), Lang::tr(QString::fromLatin1(language), "import_open_model_filter").toStdString())
            << language;
        // The first pass is English and sets the reference; it is then compared with itself, and
        // the later languages with it.
        if (english.isEmpty())
            english = patterns(filter);
        EXPECT_EQ(patterns(filter), english) << language;
    }
    store->setLanguage(before);
    ASSERT_EQ(english.size(), 7);
    EXPECT_EQ(english.first(), QStringLiteral("*.ply *.stl *.obj *.vtp *.cpx"));
    // asked[0] still holds the Turkish dialog of the last pass. This guards against a filter that
    // is the same text in all languages, which would satisfy the pattern check just as well.
    EXPECT_NE(dialogs->asked[0].filter, Lang::tr(QStringLiteral("en"), "import_open_model_filter"))
        << "the last language asked differs from English";
}

/// A step of work on the scan, as the history holds one.
class WorkStep : public ICommand {
public:
    // Reports success so that the command manager puts it on the undo stack. The stack being
    // non-empty is what the test needs; the scan stays as it is.
    bool execute() override { return true; }
    void undo() override { }
    void redo() override { }
};

TEST_F(ImportHandlerTest, ANewScanReplacesWorkOnTheCurrentOneOnlyWhenTheUserAgrees)
{
    const QString first
        = QString::fromStdString(writeVtp(testsupport::MeshFactory::cube(100.0), "first.vtp"));
    const QString second
        = QString::fromStdString(writeVtp(testsupport::MeshFactory::cube(150.0), "second.vtp"));
    // Extent along x. Comparing two measured values leaves the result independent of how the
    // factory places the cube.
    const auto edge = [this] {
        double b[6];
        scan()->polyData->GetBounds(b);
        return b[1] - b[0];
    };

    // Nothing to lose: no question.
    dialogs->fileAnswers.push_back(first);
    bus->publish(OpenFileRequestedEvent {});
    // Checked right after the publish: the load is complete when the request returns, with no
    // waiting.
    ASSERT_TRUE(scan());
    const double firstEdge = edge();
    // The file dialog alone. The history is empty, so no question follows it.
    ASSERT_EQ(dialogs->asked.size(), 1u);

    // With work on it: asked after the file was chosen; No keeps the scan.
    ASSERT_TRUE(commands.executeCommand(std::make_unique<WorkStep>()));
    dialogs->fileAnswers.push_back(second);
    dialogs->buttonAnswers.push_back(QMessageBox::No);
    bus->publish(OpenFileRequestedEvent {});
    // Three in all: the first file dialog, the second one, and then the question at index 2.
    ASSERT_EQ(dialogs->asked.size(), 3u);
    EXPECT_EQ(dialogs->asked[2].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->asked[2].caption, Lang::tr("confirm_replace_scan_title"));
    EXPECT_EQ(dialogs->asked[2].text, Lang::tr("confirm_replace_scan_message"));
    EXPECT_DOUBLE_EQ(edge(), firstEdge);
    // Refusing leaves the work on the history as well as the scan in the scene.
    EXPECT_EQ(commands.undoStack().size(), 1u);

    dialogs->fileAnswers.push_back(second);
    dialogs->buttonAnswers.push_back(QMessageBox::Yes);
    bus->publish(OpenFileRequestedEvent {});
    // The cubes were written with 100 and 150, so agreeing to the replacement makes the edge 1.5
    // times as long.
    EXPECT_DOUBLE_EQ(edge(), 1.5 * firstEdge);
}

TEST_F(ImportHandlerTest, LateResultsAreDropped)
{
    // Workspace selection while an analysis runs.
    arrive(testsupport::MeshFactory::nestedShells());
    // Changing the workspace makes the running analysis out of date, since what an opening counts
    // as depends on the workspace.
    handler->setWorkspace("AFO");
    QThreadPool::globalInstance()->waitForDone();
    processEventsUntil([] { return false; }, 100);
    // Zero completions after the pool is idle and the loop has run: the result was there and was
    // dropped.
    EXPECT_EQ(recorder.count<ShellAnalysisCompletedEvent>(), 0u);

    // Destruction while an analysis and a hole count run.
    handler->runShellAnalysis(false);
    bus->publish(FillHolesRepairRequestedEvent {true});
    // Destroyed before the pool is waited for, so both tasks can outlive the handler. Their
    // results must not reach it or be published.
    handler.reset();
    QThreadPool::globalInstance()->waitForDone();
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(recorder.count<ShellAnalysisCompletedEvent>(), 0u);
    EXPECT_EQ(recorder.count<FillHolesPreviewControlsShownEvent>(), 0u);
}

TEST_F(ImportHandlerTest, WithoutAMeshTheAnalysisCompletesEmptyAndRepairsAskForOne)
{
    handler->runShellAnalysis(true);
    // The labels are read without running the event loop: with no mesh, both events are published
    // within the call. The panel still sees a start and an end.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string> {"started", "completed"}));
    const auto completed = recorder.all<ShellAnalysisCompletedEvent>()[0];
    EXPECT_FALSE(completed.needsRepair);
    EXPECT_FALSE(completed.enclosedFound);
    EXPECT_EQ(completed.componentCount, 0);
    // -1 stands for no recommendation here, beside a component count of 0.
    EXPECT_EQ(completed.recommendedAction, -1);

    // Two repairs, the voxel remesh and the shell button all need a scan, and each answers with
    // one message of its own, four in total.
    for (int action : {0, 1, -3, -1}) {
        bus->publish(ShellRepairRequestedEvent {action});
        const auto info = recorder.all<ShellRepairInfoRequestedEvent>().back();
        EXPECT_EQ(info.kind, 0);
        EXPECT_EQ(info.message, text("sys_import_load_mesh_first"));
    }
    EXPECT_EQ(recorder.count<ShellRepairInfoRequestedEvent>(), 4u);
    bus->publish(FillHolesRepairRequestedEvent {true});
    // Without a scan the mode is not entered, so no later event is needed to leave it.
    EXPECT_FALSE(handler->fillHolesActive());
}

TEST_F(ImportHandlerTest, SplintScansAreCheckedForSelfIntersectionsWithoutOpeningTheDialog)
{
    handler->setWorkspace("Splint");
    dialogs->fileAnswers.push_back(QString::fromStdString(
        writeVtp(testsupport::MeshFactory::piercingShells(50.0, 60.0, 2000), "pierce.vtp")));
    bus->publish(OpenFileRequestedEvent {});
    ASSERT_TRUE(waitForCompletions(1));
    // -2 marks a self-intersection finding, which is reported by a message, so the dialog stays
    // closed although the scan came from the file dialog.
    EXPECT_EQ(recorder.all<ShellAnalysisCompletedEvent>()[0].recommendedAction, -2);
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 0u);

    bus->publish(ShellRepairRequestedEvent {-1});
    ASSERT_EQ(recorder.count<ShellRepairInfoRequestedEvent>(), 1u);
    const auto info = recorder.all<ShellRepairInfoRequestedEvent>()[0];
    // Kind 1 goes with this finding; the clean scan and the missing mesh above give kind 0.
    EXPECT_EQ(info.kind, 1);
    // The pairs are counted again on the same surface, so the expected message carries a measured
    // number and not a fixed one.
    const auto pairs = ImportMeshService().detectSelfIntersections(scan()->polyData, {}).intersectingPairs;
    EXPECT_GT(pairs, 0);
    EXPECT_EQ(info.message, Lang::tr("sys_import_self_intersection_found").arg(pairs).toStdString());
}

TEST_F(ImportHandlerTest, TutorialShellCheckShowsTheDialogOrItsDemonstration)
{
    bus->publish(TutorialStepActivatedEvent {"rur.import.other"});
    bus->publish(TutorialStepActivatedEvent {"rur.import.shell_check"});
    // Two steps were activated but one message came, so the unrelated step was ignored.
    ASSERT_EQ(recorder.count<ShellRepairInfoRequestedEvent>(), 1u);
    // Kind 2 with an empty message asks for the demonstration, as there is no scan to show the
    // dialog for.
    EXPECT_EQ(recorder.all<ShellRepairInfoRequestedEvent>()[0].kind, 2);
    EXPECT_TRUE(recorder.all<ShellRepairInfoRequestedEvent>()[0].message.empty());

    arrive(testsupport::MeshFactory::nestedShells());
    ASSERT_TRUE(waitForCompletions(1));
    bus->publish(TutorialStepActivatedEvent {"rur.import.shell_check"});
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 1u);
    // While it is open, neither a second dialog nor an analysis starts.
    const auto started = recorder.count<ShellAnalysisStartedEvent>();
    bus->publish(TutorialStepActivatedEvent {"rur.import.shell_check"});
    handler->runShellAnalysis(false);
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.count<ShellAnalysisStartedEvent>(), started);

    // A new mesh asks the binder to close the dialog first.
    arrive(testsupport::MeshFactory::cube(80.0, 2));
    EXPECT_EQ(recorder.count<ShellRepairDialogCloseRequestedEvent>(), 1u);
    // The new mesh is not analysed yet: the request to close goes out, but no closing has come
    // back, so the dialog still counts as open.
    EXPECT_EQ(recorder.count<ShellAnalysisStartedEvent>(), started);
}

/// A tool that only records whether it is active.
class FakeTool : public ITool {
public:
    // Gives the tool manager something to switch off and on again without a scene or a bus.
    void activate() override { active = true; }
    void deactivate() override { active = false; }
    void refresh() override { }
    bool isActive() const override { return active; }
    bool active = false;
};

TEST_F(ImportHandlerTest, ManualCleanupSwitchesToTheCleanupToolAndBack)
{
    ToolContainer container;
    container.tools[3] = std::make_unique<FakeTool>();
    // Built with empty dependencies, since the test looks only at which tool is active and does no
    // painting.
    container.tools[2] = std::make_unique<ImportCleanupTool>(ImportCleanupDependencies {});
    ToolManager manager(&container, bus.get());
    // Tool 3 is the one in use before cleanup, so it is the one to return to.
    manager.setActiveTool(3);

    bus->publish(ImportManualCleanupToggledEvent {true}); // no tool manager yet: nothing
    EXPECT_EQ(manager.activeToolId, 3);

    // From here on the handler can switch tools; the same event before it had no effect.
    handler->setToolManager(&manager);
    bus->publish(ImportManualCleanupToggledEvent {true});
    EXPECT_EQ(manager.activeToolId, 2);
    EXPECT_TRUE(container.getTool<ImportCleanupTool>(2)->isActive());
    bus->publish(ImportManualCleanupToggledEvent {false});
    // The tool that was active when cleanup began is active again, taken from the id the handler
    // had saved.
    EXPECT_EQ(manager.activeToolId, 3);
    EXPECT_FALSE(container.getTool<ImportCleanupTool>(2)->isActive());
    EXPECT_TRUE(container.getTool<FakeTool>(3)->isActive());
    // Back to 0 after the return, so the saved id is not used a second time.
    EXPECT_EQ(handler->savedToolId(), 0);
}

} // namespace

// The shells found on the scan describe that scan only. When another step
// replaces the surface while their dialog is open (the wall built under it),
// the dialog closes, so that its repair is never made on the new surface,
// and the shell button analyses the new surface afresh.
TEST_F(ImportHandlerTest, AnotherSurfaceClosesTheShellDialogAndIsAnalysedAfresh)
{
    dialogs->fileAnswers.push_back(
        QString::fromStdString(writeVtp(testsupport::MeshFactory::nestedShells(), "nested.vtp")));
    // Through the file dialog, because that route opens the repair dialog by itself.
    bus->publish(OpenFileRequestedEvent {});
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_TRUE(handler->repairDialogOpen());
    // Taken before the surface changes, so that the later count shows exactly one further
    // analysis.
    const std::size_t analyses = recorder.count<ShellAnalysisStartedEvent>();

    adopt(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 2000}));
    // A replaced surface is announced by another event than a load, and adopt() publishes none, so
    // the handler learns of the change from this event alone.
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    ASSERT_TRUE(processEventsUntil([&] { return recorder.count<ShellRepairDialogCloseRequestedEvent>() == 1; }, 5000));
    // Asking for the dialog to close is not yet closing it: the dialog answers with -10, and that
    // is when the handler counts it as closed.
    bus->publish(ShellRepairRequestedEvent {-10}); // the dialog's own closing
    EXPECT_FALSE(handler->repairDialogOpen());

    bus->publish(ShellRepairRequestedEvent {-1});
    // The same button showed the stored report in an earlier test. Here that report belongs to the
    // replaced surface, so a new analysis starts instead.
    EXPECT_EQ(recorder.count<ShellAnalysisStartedEvent>(), analyses + 1);
    ASSERT_TRUE(waitForCompletions(2));
    EXPECT_FALSE(recorder.all<ShellAnalysisCompletedEvent>().back().needsRepair);
    // Still the one request from the load: the new surface has nothing to repair, so the button
    // leads to no second dialog.
    EXPECT_EQ(recorder.count<ShellRepairDialogRequestedEvent>(), 1u);
}
