/*
 * Runs the import handler against a real VtkWidget, so the checks read what the user would see:
 * the overlay text, the props in the renderer and the camera. A test puts a scan into the scene
 * with arrive(), publishes the events of the import page and then waits on the Qt event loop,
 * because shell analysis and patch building finish later. Expected overlay texts are built from
 * the same translations the interface uses, so the tests do not depend on the language.
 */
#include "tools/import/ImportHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/density/MeshDensityService.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/LimbScan.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <memory>

namespace {

using testsupport::processEventsUntil;

/// The import handler on a real viewport: the statistics line, the shell
/// highlights and the patch preview go into the widget's overlay and renderer.
class ImportHandlerGlTest : public testing::Test {
protected:
    // The widget is sized and shown before the handler receives it, and the dependencies are
    // filled in before the handler is built from them.
    ImportHandlerGlTest()
    {
        EventBus::SetInstance(bus);
        widget.resize(400, 400);
        widget.show();
        deps.viewport = &widget;
        deps.sceneModel = &scene;
        deps.commands = &commands;
        deps.bus = bus.get();
        handler = std::make_unique<ImportHandler>(deps);
        handler->registerEvents();
        recorder.watch<ShellAnalysisCompletedEvent>("completed");
    }
    ~ImportHandlerGlTest() override
    {
        // The handler goes first, so results still under way find no receiver. The pool is then
        // drained and the queued events are run while the bus instance is still set, so no work
        // leaks into the next test.
        handler.reset();
        bus->clearSubscriptions();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EventBus::SetInstance(nullptr);
    }

    vtkRenderer* renderer() { return widget.sceneLayer()->renderer(); }
    Mesh* scan() { return scene.getMeshHandler()->meshes.at("default").get(); }
    void arrive(vtkSmartPointer<vtkPolyData> polyData)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(polyData));
        renderer()->AddActor(scan()->actor);
        // Published last, once mesh and actor are in place, since the handler reads the scan from
        // the scene when the event arrives.
        bus->publish(DefaultMeshLoadedEvent {});
    }
    static QString overlayFor(int objects, int holes, int openEnds)
    {
        // The open-end line is added only for a count above zero, so workspaces that treat the
        // open end as a hole have a one-line text.
        QString text = Lang::tr("import_stats_overlay_fmt").arg(objects).arg(holes);
        if (openEnds > 0)
            text += QLatin1Char('\n') + Lang::tr("import_stats_open_end_fmt").arg(openEnds);
        // Escaping comes before the line breaks are put in; the other way round the <br> would be
        // escaped and shown as text.
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget {nullptr, bus.get(), false};
    MeshModule scene;
    CommandManager commands;
    ImportToolDependencies deps;
    std::unique_ptr<ImportHandler> handler;
    testsupport::EventRecorder recorder {*bus};
};

TEST_F(ImportHandlerGlTest, TheOverlayCountsOpenEndsApartInLimbWorkspaces)
{
    handler->setWorkspace("Lower Extremity");
    // The limb has one small wall hole and an open end of 2 * pi * 64 = 402 mm. A limb workspace
    // lists the end apart (1 hole, 1 open end); the head workspace below counts it as a hole (2
    // holes, 0 open ends).
    arrive(testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}}));
    EXPECT_EQ(widget.hudInfoText(), overlayFor(1, 1, 1));

    handler->setWorkspace("Head Socket Analyses");
    // The scan arrives again so that its statistics are taken under the new workspace.
    arrive(testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}}));
    EXPECT_EQ(widget.hudInfoText(), overlayFor(1, 2, 0));

    // What the load changed in the file is said under the statistics.
    const QString note = Lang::tr("sys_mesh_load_note_skipped_faces").arg(3);
    bus->publish(DefaultMeshLoadedEvent {QStringLiteral("scan.ply"), {note}});
    // The note is plain text from the event and is escaped by itself before it joins the finished
    // markup.
    EXPECT_EQ(widget.hudInfoText(), overlayFor(1, 2, 0) + QStringLiteral("<br>") + note.toHtmlEscaped());
}

TEST_F(ImportHandlerGlTest, ShellHighlightsAndThePatchPreviewAreShownInTheViewport)
{
    arrive(testsupport::MeshFactory::nestedShells());
    // The report must be there before the dialog is asked for, as the dialog shows the shells of
    // the stored analysis.
    ASSERT_TRUE(
        processEventsUntil([&] { return recorder.count<ShellAnalysisCompletedEvent>() == 1; }, 20000));
    bus->publish(ShellRepairRequestedEvent {-1});
    ASSERT_TRUE(handler->repairDialogOpen());
    ASSERT_EQ(handler->highlightActors().size(), 2u);
    for (const auto& actor : handler->highlightActors())
        EXPECT_TRUE(renderer()->HasViewProp(actor));
    bus->publish(ShellRepairRequestedEvent {0}); // keep the largest shell
    // One actor is left in the renderer: the repair has taken both highlights away and kept the
    // scan's own actor in view.
    EXPECT_EQ(renderer()->GetActors()->GetNumberOfItems(), 1);
    EXPECT_TRUE(renderer()->HasViewProp(scan()->actor));
    EXPECT_EQ(widget.hudInfoText(), overlayFor(1, 0, 0));

    arrive(testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}}));
    handler->setWorkspace("AFO");
    bus->publish(FillHolesRepairRequestedEvent {true});
    // The patch is built in the background, so the test waits for it to appear and not for a fixed
    // time.
    ASSERT_TRUE(processEventsUntil([&] { return handler->currentPatch() != nullptr; }, 20000));
    ASSERT_EQ(handler->previewActors().size(), 1u);
    EXPECT_TRUE(renderer()->HasViewProp(handler->previewActors()[0]));
    // The camera looks at the hole, not at the whole scan.
    double focal[3];
    renderer()->GetActiveCamera()->GetFocalPoint(focal);
    double patchBounds[6];
    handler->currentPatch()->GetBounds(patchBounds);
    // Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax, so entries 4 and 5 give the patch's
    // middle along z, the limb's long axis.
    EXPECT_NEAR(focal[2], 0.5 * (patchBounds[4] + patchBounds[5]), 1e-6);
}

// The counts describe the scan as imported: a later page (an insole shell, a
// helmet) shows what it made of the scan, so the counts leave with the page.
TEST_F(ImportHandlerGlTest, TheOverlayBelongsToTheImportPage)
{
    arrive(testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}}));
    // No workspace was chosen, so the open end counts as a hole here too: 2 holes, no open end.
    const QString counts = widget.hudInfoText();
    ASSERT_EQ(counts, overlayFor(1, 2, 0));

    bus->publish(WorkflowStepEnteredEvent {"Insoles", "insoles_shell"});
    EXPECT_TRUE(widget.hudInfoText().isEmpty()) << widget.hudInfoText().toStdString();
    bus->publish(DefaultMeshSurfaceReplacedEvent {}); // a change on that page brings nothing back
    // Gives a refresh that was put on the event loop the chance to run; without this the check
    // below could pass too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.hudInfoText().isEmpty());

    // Coming back restores the same text without another load.
    bus->publish(WorkflowStepEnteredEvent {"Insoles", "import"});
    EXPECT_EQ(widget.hudInfoText(), counts);
}

// The overlay, the vertex count and the fill-holes page describe the scan
// as it is after every change, undo and redo included.
TEST_F(ImportHandlerGlTest, TheStatisticsFollowTheSurfaceThroughApplyUndoAndRedo)
{
    handler->setWorkspace("Head Socket Analyses");
    arrive(testsupport::limbScan(64.0, 200.0, 64, 30, {{10, 5, 2, 2}}));
    const QString before = widget.hudInfoText();
    ASSERT_EQ(before, overlayFor(1, 2, 0));
    const vtkIdType pointsBefore = scan()->polyData->GetNumberOfPoints();
    recorder.watch<FillHolesPreviewStatusEvent>("status").watch<MeshDensityCheckedEvent>("density");

    bus->publish(FillHolesRepairRequestedEvent {false});
    ASSERT_TRUE(processEventsUntil([&] { return handler->currentPatch() != nullptr; }, 20000));
    // The page counts the same holes as the overlay (one patch closes both).
    const auto status = recorder.all<FillHolesPreviewStatusEvent>().back();
    EXPECT_EQ(status.current, 1);
    EXPECT_EQ(status.total, 1);
    // Two holes, the wall hole and the open end, though current and total are 1: those two count
    // patches, and one patch closes both.
    EXPECT_TRUE(QString::fromStdString(status.text).startsWith(Lang::tr("import_patch_holes_fmt").arg(2)))
        << status.text;

    bus->publish(FillHolesApplyRequestedEvent {});
    // Read right after the apply, before the mode has ended, so the overlay must already describe
    // the patched surface.
    const QString applied = widget.hudInfoText();
    ASSERT_NE(applied, before);
    ASSERT_TRUE(processEventsUntil([&] { return !handler->fillHolesActive(); }, 20000));
    const vtkIdType pointsApplied = scan()->polyData->GetNumberOfPoints();

    // Emptied so that the density events checked next can come only from the undo, not from the
    // load or the apply.
    recorder.clear();
    ASSERT_TRUE(commands.undo());
    // The refresh after an undo may come through the event loop, so the test waits for the text
    // and then looks at the events.
    ASSERT_TRUE(processEventsUntil([&] { return widget.hudInfoText() == before; }, 5000))
        << widget.hudInfoText().toStdString();
    ASSERT_FALSE(recorder.all<MeshDensityCheckedEvent>().empty());
    EXPECT_EQ(recorder.all<MeshDensityCheckedEvent>().back().pointCount, pointsBefore);

    recorder.clear();
    ASSERT_TRUE(commands.redo());
    ASSERT_TRUE(processEventsUntil([&] { return widget.hudInfoText() == applied; }, 5000))
        << widget.hudInfoText().toStdString();
    // Exactly one: the redo must not cause a second refresh for the same surface change.
    ASSERT_EQ(recorder.all<MeshDensityCheckedEvent>().size(), 1u) << "one refresh for the surface change";
    EXPECT_EQ(recorder.all<MeshDensityCheckedEvent>().back().pointCount, pointsApplied);
}

} // namespace
