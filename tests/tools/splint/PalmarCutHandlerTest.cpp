/*
 * Drives the palmar cut through the event bus and checks what it publishes, what it shows and what
 * it leaves in the undo history. Activation starts a field job whose result places the loop
 * handles, and a loop job then computes the keep field. An apply request turns these into a
 * preview beside the scan, and a confirm request makes the preview one undoable command. The
 * fixture holds worker results in a queue, so a test decides when they arrive and can change the
 * tool, the mesh or the handles in between. The workspace test uses the Qt dispatcher and a tool
 * container instead.
 */
#include "tools/splint/PalmarCutHandler.h"
#include "tools/splint/PalmarCutEvents.h"

#include "core/QtMainThreadDispatcher.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/RealScanTraits.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/splint/SplintJobTestSupport.h"
#include "tools/splint/PalmarTestHand.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <gtest/gtest.h>

namespace {

using testsupport::pointsOf;

/// The palmar cut on a flattened-ellipsoid hand (180 x 90 x 30 mm), with a
/// dispatcher that holds the workers' results until the test runs them and a
/// renderer without a window (actors only).
class PalmarCutHandlerTest : public testing::Test {
protected:
    // The handler receives a pointer to the context, so the context is filled first and has to
    // outlive it. Subscribing comes last, and without it the published requests would not reach
    // the handler.
    PalmarCutHandlerTest()
    {
        // Assigns just the base part of the context. The dispatcher, renderer and grab callback
        // are set afterwards, so this assignment cannot overwrite any of them.
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.dispatcher = &dispatcher;
        context.renderer = [this]() -> vtkRenderer* { return renderer; };
        context.setGrabbedHandle = [this](int handle) { styleGrab = handle; };
        // The recorder notes watched events under these labels in order of arrival; the tests
        // compare such label lists to check the order of the handler's answers.
        s.recorder.watch<PalmarCutStartedEvent>("started");
        s.recorder.watch<PalmarCutFinishedEvent>("finished");
        s.recorder.watch<PalmarCutStatusEvent>("status");
        s.recorder.watch<PalmarCutReadyEvent>("ready");
        s.recorder.watch<PalmarCutDepthSnappedEvent>("snapped");
        s.recorder.watch<PalmarCutPreviewControlsVisibleEvent>("preview");
        s.recorder.watch<PalmarCutApplyFinishedEvent>("applied");
        handler = std::make_unique<PalmarCutHandler>(&context);
        handler->subscribeEvents();
    }

    /// Runs the workers' results as they come until no job runs or waits.
    void settle()
    {
        // Running one result can start the next job, as the field does with the loop, so one pass
        // over the queue is not enough. The predicate runs what has arrived and then requires both
        // an idle handler and an empty queue. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                dispatcher.runAll();
                return !handler->isBusy() && dispatcher.size() == 0;
            },
            60000));
    }
    /// Waits until a worker has posted its result, without running it.
    void waitForPost()
    {
        // Unlike settle(), this leaves the result in the queue, so a test can stop between the
        // arrival of a result and its use.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return dispatcher.size() > 0; }, 60000));
    }

    /// A hand in the scene, the tool active with its field, loop and keep field.
    void readyHand()
    {
        s.setScan(splinttest::flatHand(60));
        s.bus->publish(PalmarCutActivateRequestedEvent {});
        settle();
        ASSERT_TRUE(handler->fieldReady());
        // The keep field has one value per scan vertex; a full-sized one shows that the loop job
        // has finished too, not just the field.
        ASSERT_EQ(handler->loopKeep().size(), static_cast<size_t>(s.scan()->polyData->GetNumberOfPoints()));
        // Drops the events of the activation, so counts and labels in a test start from here.
        s.recorder.clear();
    }
    void previewCut()
    {
        // Requests a cut at the current depth and waits for it. Nothing is committed yet: the
        // result is shown as a preview until a confirm request comes.
        s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false});
        settle();
        ASSERT_TRUE(handler->previewShown());
    }

    std::vector<PalmarCutFinishedEvent> finished() { return s.recorder.all<PalmarCutFinishedEvent>(); }
    std::vector<PalmarCutStatusEvent> statuses() { return s.recorder.all<PalmarCutStatusEvent>(); }
    // A null prop counts as absent. IsItemPresent returns the position counted from 1, or 0 when
    // the prop is not in the list, so the number works as a truth value.
    bool rendererHolds(vtkProp* prop) { return prop && renderer->GetViewProps()->IsItemPresent(prop); }

    // Members are destroyed in reverse order, so the handler goes first, while the context,
    // renderer, dispatcher and scene it works with still exist.
    testsupport::MeshToolTestScene s;
    testsupport::QueuedDispatcher dispatcher;
    vtkNew<vtkRenderer> renderer;
    int styleGrab = -2;
    PalmarCutToolContext context;
    std::unique_ptr<PalmarCutHandler> handler;
};

} // namespace

TEST_F(PalmarCutHandlerTest, FindsTheBandPreviewsAndConfirmsOneUndoableCut)
{
    s.setScan(splinttest::flatHand(60));
    vtkPolyData* poly = s.scan()->polyData;
    // Kept for comparison with the scan after the preview, which must not move a point, and after
    // the undo, which must restore them exactly.
    const auto original = pointsOf(poly);
    s.bus->publish(PalmarCutActivateRequestedEvent {});
    settle();

    EXPECT_EQ(s.recorder.count<PalmarCutStartedEvent>(), 2u) << "field job and loop job";
    ASSERT_TRUE(handler->fieldReady());
    EXPECT_TRUE(s.recorder.all<PalmarCutReadyEvent>().back().ready);
    for (const auto& f : finished())
        EXPECT_TRUE(f.success);
    EXPECT_DOUBLE_EQ(handler->unitFactor(), 1.0);
    EXPECT_EQ(handler->distances().size(), original.size());
    const auto& handles = handler->editor().handles();
    EXPECT_GE(handles.size(), 12u);
    EXPECT_LE(handles.size(), 40u);
    EXPECT_EQ(handler->editor().handleActors().size(), handles.size());
    EXPECT_TRUE(rendererHolds(handler->editor().loopActor()));
    EXPECT_TRUE(poly->GetPointData()->GetArray("PalmarCutMask")) << "the band is coloured";
    // Both sides of the loop exist in the keep field.
    const auto& keep = handler->loopKeep();
    // 0.5 separates the two sides of the loop. More than 100 vertices on each side rule out a
    // field that keeps or removes nearly the whole hand.
    EXPECT_GT(std::count_if(keep.begin(), keep.end(), [](double k) { return k > 0.5; }), 100);
    EXPECT_GT(std::count_if(keep.begin(), keep.end(), [](double k) { return k < 0.5; }), 100);

    s.recorder.clear();
    previewCut();
    EXPECT_EQ(s.recorder.labels(), (std::vector<std::string> {"started", "finished", "preview"}));
    vtkPolyData* preview = handler->previewPolyData();
    ASSERT_TRUE(preview);
    EXPECT_GT(preview->GetNumberOfCells(), 0);
    // The preview is a mesh of its own with part of the hand removed. It does not carry the band's
    // mask array, and its actor stands in for the hidden scan.
    EXPECT_LT(preview->GetNumberOfPoints(), poly->GetNumberOfPoints());
    EXPECT_FALSE(preview->GetPointData()->GetArray("PalmarCutMask"));
    EXPECT_FALSE(s.scan()->actor->GetVisibility());
    EXPECT_TRUE(rendererHolds(handler->previewActor()));
    EXPECT_EQ(pointsOf(poly), original) << "the preview does not touch the scan";

    // While the preview shows, depth changes, handle edits and further cuts are ignored.
    s.recorder.clear();
    s.bus->publish(PalmarCutDepthPreviewEvent {20.0, false});
    s.bus->publish(ApplyPalmarCutRequestedEvent {20.0, false});
    EXPECT_TRUE(s.recorder.labels().empty());

    // Read before the confirm, which takes the preview down; the actor pointer is afterwards used
    // just to look it up in the renderer's list.
    const vtkIdType cutPoints = preview->GetNumberOfPoints();
    vtkActor* previewActor = handler->previewActor();
    s.bus->publish(PalmarCutConfirmRequestedEvent {});
    // There is no settle() after the confirm: the command is in the history as soon as publish
    // returns.
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.recorder.labels(), (std::vector<std::string> {"preview", "ready", "finished", "applied"}));
    EXPECT_TRUE(finished().back().success);
    EXPECT_EQ(finished().back().message, "Palmar Cut: done");
    EXPECT_FALSE(rendererHolds(previewActor));
    // The committed mesh may have fewer points than the preview but never more.
    EXPECT_LE(s.scan()->polyData->GetNumberOfPoints(), cutPoints);
    EXPECT_FALSE(s.scan()->polyData->GetPointData()->GetArray("PalmarCutMask"));
    EXPECT_TRUE(handler->editor().handles().empty());
    EXPECT_TRUE(handler->isActive());
    // The tool stays active, but its handles and field described the geometry before the cut, so
    // both are gone and a new cut needs a new field.
    EXPECT_FALSE(handler->fieldReady());

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_FALSE(s.scan()->polyData->GetPointData()->GetArray("PalmarCutMask"))
        << "undo brings back the scan without the tool's colouring";
}

TEST_F(PalmarCutHandlerTest, ConfirmRefusedByABusyHistoryKeepsThePreview)
{
    readyHand();
    previewCut();
    vtkPolyData* poly = s.scan()->polyData;
    const auto original = pointsOf(poly);
    vtkActor* previewActor = handler->previewActor();
    s.recorder.clear();
    {
        // While the lease is held, the history accepts no other command. It ends with this block,
        // so the second confirm below finds the history free.
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        s.bus->publish(PalmarCutConfirmRequestedEvent {});
    }
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].success);
    EXPECT_EQ(finished()[0].message,
        "Palmar Cut: another operation is running — the cut was not applied; confirm again in a moment");
    // A refused confirm reports a failed finish without the applied event, and keeps the preview
    // on screen with the scan hidden, so the user can confirm again without computing the cut
    // anew.
    EXPECT_EQ(s.recorder.count<PalmarCutApplyFinishedEvent>(), 0u);
    EXPECT_TRUE(handler->previewShown());
    EXPECT_TRUE(rendererHolds(previewActor));
    EXPECT_FALSE(s.scan()->actor->GetVisibility());
    EXPECT_EQ(pointsOf(poly), original);
    EXPECT_TRUE(s.commands.undoStack().empty());

    // Once the history is free the same preview is confirmed.
    s.bus->publish(PalmarCutConfirmRequestedEvent {});
    EXPECT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_TRUE(finished().back().success);
    EXPECT_TRUE(s.scan()->actor->GetVisibility());
}

TEST_F(PalmarCutHandlerTest, DeactivationReleasesTheLocatorAndTheEditorsReferences)
{
    readyHand();
    ASSERT_TRUE(handler->locator());
    // Handler and editor share one locator, so deactivation has to clear both references; the
    // checks below look at each.
    EXPECT_EQ(handler->editor().locator(), handler->locator());
    // A copy, because the list is compared after the late drag end.
    const auto handles = handler->editor().handles();

    s.bus->publish(ActiveToolChangedEvent {toolId(ToolType::SplintPalmarCut)});
    EXPECT_TRUE(handler->isActive()) << "its own id does not deactivate the tool";
    s.bus->publish(ActiveToolChangedEvent {0});
    EXPECT_FALSE(handler->isActive());
    EXPECT_FALSE(handler->locator());
    EXPECT_EQ(handler->editor().mesh(), nullptr);
    EXPECT_EQ(handler->editor().locator(), nullptr);
    EXPECT_FALSE(s.scan()->polyData->GetPointData()->GetArray("PalmarCutMask"));
    EXPECT_FALSE(s.recorder.all<PalmarCutReadyEvent>().back().ready);

    // A release arriving afterwards finds no locator to snap through.
    s.bus->publish(PalmarCutHandleDragEndEvent {});
    // Deactivation leaves the handle positions in the editor, and the late release neither moves
    // them nor starts a loop job.
    EXPECT_EQ(handler->editor().handles(), handles);
    EXPECT_EQ(s.recorder.count<PalmarCutStartedEvent>(), 0u);
}

TEST_F(PalmarCutHandlerTest, FailuresAreReportedAndLeaveTheToolUsable)
{
    // No mesh: a red status and no job.
    s.bus->publish(PalmarCutActivateRequestedEvent {});
    // The handler first announces that it is not ready and then says why. No started event
    // appears, so no job was begun.
    EXPECT_EQ(s.recorder.labels(), (std::vector<std::string> {"ready", "status"}));
    EXPECT_EQ(statuses().back().message, "Palmar Cut: no mesh");
    EXPECT_FALSE(statuses().back().success);

    readyHand();
    // The geometry changes while the cut runs: the result is refused.
    s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false});
    s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false}); // busy: dropped
    // Raises the modification time of the points without moving any, and that alone is enough for
    // the running cut to be refused.
    s.scan()->polyData->GetPoints()->Modified();
    settle();
    // Two requests but one start: the second came while the cut was busy and was neither run nor
    // queued.
    EXPECT_EQ(s.recorder.count<PalmarCutStartedEvent>(), 1u);
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].message, "Palmar Cut: the mesh changed");
    EXPECT_FALSE(handler->previewShown());

    // A tool change while the cut runs cancels it.
    s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false});
    s.bus->publish(ActiveToolChangedEvent {0});
    EXPECT_FALSE(handler->isCutBusy()) << "cancelled at once";
    // The cancelled worker still posts its result (dropped) after a while.
    ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
    settle();
    EXPECT_EQ(finished().back().message, "Palmar Cut: cancelled");
    EXPECT_FALSE(handler->previewShown());
    EXPECT_TRUE(s.commands.undoStack().empty());

    // Handles whose keep field has not arrived cannot be cut yet.
    s.recorder.clear();
    s.bus->publish(PalmarCutActivateRequestedEvent {});
    waitForPost();
    // Runs just the field's result. That creates the handles and starts the loop job, whose own
    // result is still outstanding, so handles exist without a keep field.
    ASSERT_TRUE(dispatcher.runOne()); // the field: handles are made, their keep field is computing
    ASSERT_GE(handler->editor().handles().size(), 3u);
    ASSERT_TRUE(handler->loopKeep().empty());
    // The refusal is published during this call, before any further result is run, so no cut job
    // is left busy.
    s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false});
    EXPECT_FALSE(finished().back().success);
    EXPECT_EQ(finished().back().message, "The drawn loop cannot be used — adjust the handles and try again");
    EXPECT_FALSE(handler->isCutBusy());
    // Lets the outstanding loop job deliver the keep field, after which the same kind of request
    // succeeds.
    settle();
    previewCut(); // usable once the keep field is there
}

TEST_F(PalmarCutHandlerTest, DeactivationDuringTheFieldCancelsAtOnceAndColoursNothing)
{
    s.setScan(splinttest::flatHand(60));
    s.bus->publish(PalmarCutActivateRequestedEvent {});
    // Changes depth and side while the first field is still computing, so the request has to wait.
    // Deactivation must drop this waiting request as well as cancel the running job.
    s.bus->publish(PalmarCutDepthPreviewEvent {12.0, true}); // a second field waits for the first
    ASSERT_TRUE(handler->isBusy());
    s.bus->publish(ActiveToolChangedEvent {0});
    EXPECT_FALSE(handler->isBusy()) << "no wait for the worker, no re-run";
    // Counted after the deactivation, so its own answers are included and just events caused by
    // the late result would change the number.
    const auto answers = s.recorder.labels().size();
    ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
    EXPECT_EQ(s.recorder.labels().size(), answers) << "the late field is dropped";
    EXPECT_FALSE(handler->fieldReady());
    EXPECT_TRUE(handler->distances().empty());
    EXPECT_TRUE(handler->editor().handles().empty());
    EXPECT_FALSE(s.scan()->polyData->GetPointData()->GetArray("PalmarCutMask"));
}

TEST_F(PalmarCutHandlerTest, ACutTheKernelRefusesSaysWhy)
{
    readyHand();
    const auto original = pointsOf(s.scan()->polyData);
    s.bus->publish(ApplyPalmarCutRequestedEvent {1.0e6, false}); // a kilometre deep
    settle();
    // The refusal comes back as one failed finish carrying the reason, with no preview and the
    // scan's points unchanged.
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].success);
    EXPECT_EQ(finished()[0].message, "Palmar Cut: a value is not a number or out of range");
    EXPECT_FALSE(handler->previewShown());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
}

TEST_F(PalmarCutHandlerTest, DepthAndSideChanges)
{
    readyHand();
    // Copied, so that later fields can be compared with the one from the activation.
    const auto distances = handler->distances();
    const double relaxed = handler->lastRelaxedLevel();

    // The same depth again only recolours; a new depth relaxes without a new field.
    s.bus->publish(PalmarCutDepthPreviewEvent {handler->depthMm(), false});
    EXPECT_EQ(handler->lastRelaxedLevel(), relaxed);
    EXPECT_TRUE(s.recorder.labels().empty());
    // The distances do not depend on the depth, so a new depth reuses them and moves the level to
    // 8 mm. No ready event follows, since the field stayed valid throughout.
    s.bus->publish(PalmarCutDepthPreviewEvent {8.0, false});
    settle();
    EXPECT_DOUBLE_EQ(handler->lastRelaxedLevel(), 8.0);
    EXPECT_EQ(s.recorder.count<PalmarCutReadyEvent>(), 0u);
    EXPECT_EQ(handler->distances(), distances);

    // A depth deeper than the hand has no boundary: moved to a feasible one,
    // and the message comes again with the loop's result.
    s.recorder.clear();
    s.bus->publish(PalmarCutDepthPreviewEvent {40.0, false});
    settle();
    const auto snapped = s.recorder.all<PalmarCutDepthSnappedEvent>();
    // The hand is 30 mm thick, so 40 mm cannot work. The replacement has to be a whole number of
    // millimetres from 20 up to, but not including, 31, and the handler must take it over as its
    // own depth.
    ASSERT_EQ(snapped.size(), 1u);
    EXPECT_GE(snapped[0].depthMm, 20.0);
    EXPECT_LT(snapped[0].depthMm, 31.0);
    EXPECT_EQ(snapped[0].depthMm, std::round(snapped[0].depthMm));
    EXPECT_DOUBLE_EQ(handler->depthMm(), snapped[0].depthMm);
    const std::string text = "No cut boundary at this depth — moved to "
        + std::to_string(static_cast<int>(snapped[0].depthMm)) + " mm";
    ASSERT_FALSE(statuses().empty());
    // The message is published as a successful status and repeated by the finish of the loop job,
    // so that the later result does not replace it with another text.
    EXPECT_TRUE(statuses()[0].success);
    EXPECT_EQ(statuses()[0].message, text);
    EXPECT_EQ(finished().back().message, text);

    // Flipping the side recomputes the field from the other face.
    s.recorder.clear();
    s.bus->publish(PalmarCutDepthPreviewEvent {12.0, true});
    // Checked before settle(): the old field is invalid from the moment the side changes, not just
    // when the new one arrives. The ready events therefore go from false to true.
    EXPECT_FALSE(handler->fieldReady());
    settle();
    EXPECT_TRUE(handler->flip());
    ASSERT_TRUE(handler->fieldReady());
    EXPECT_NE(handler->distances(), distances);
    EXPECT_FALSE(s.recorder.all<PalmarCutReadyEvent>().front().ready);
    EXPECT_TRUE(s.recorder.all<PalmarCutReadyEvent>().back().ready);
}

TEST_F(PalmarCutHandlerTest, EditsDuringALoopJobCoalesceIntoOneRerun)
{
    readyHand();
    auto handles = handler->editor().handles();
    // Removing a handle each time makes the three edits distinct, so the final count shows which
    // of them the result belongs to.
    handles.pop_back();
    handler->editor().setHandles(handles); // loop job runs
    handles.pop_back();
    handler->editor().setHandles(handles); // queued
    handles.pop_back();
    handler->editor().setHandles(handles); // still one re-run
    settle();
    // The first edit starts a job, and the next two are merged into a single re-run with the
    // newest handles: two starts for three edits. The outdated first result publishes no finish,
    // which leaves one.
    EXPECT_EQ(s.recorder.count<PalmarCutStartedEvent>(), 2u);
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].success);
    EXPECT_EQ(handler->editor().handles().size(), handles.size());
}

TEST(PalmarCutInWorkspaces, CreatedForTheSplintAndReachedThroughTheBus)
{
    testsupport::MeshToolTestScene s;
    // Posts through the Qt event loop, so results arrive while processEventsUntil pumps events,
    // with no manual draining of a queue.
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = s.bus.get();
    context.meshModule = &s.scene;
    context.commandManager = &s.commands;
    context.mainThreadDispatcher = &dispatcher;
    {
        // Lives in its own block, so the AFO container is gone before the Splint container is
        // built on the same bus.
        ToolContainer afo(s.bus.get(), &context, workspaceKindFromName("AFO"));
        EXPECT_EQ(afo.getTool<PalmarCutHandler>(toolId(ToolType::SplintPalmarCut)), nullptr);
    }
    s.setScan(splinttest::flatHand(40));
    ToolContainer container(s.bus.get(), &context, workspaceKindFromName("Splint"));
    ASSERT_NE(container.getTool<PalmarCutHandler>(toolId(ToolType::SplintPalmarCut)), nullptr);
    // Connects the container's tools to the bus; it has to precede the activation request, which
    // otherwise would find no listener.
    container.registerAllEvents();
    s.recorder.watch<PalmarCutReadyEvent>("ready");
    s.bus->publish(PalmarCutActivateRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            // Looks at the latest event, because a ready event saying false may come before the
            // one that reports the finished field.
            const auto ready = s.recorder.all<PalmarCutReadyEvent>();
            return !ready.empty() && ready.back().ready;
        },
        60000));
}

// A hand scan as a scanner hands it over: open at the wrist, 0.2 mm noise,
// the scanner's pose and a lone vertex 400 mm off that no face uses. The cut
// refused such a scan outright ("stray points far from its surface"), so no
// loop was ever made; the vertex is not part of the hand, and the loop, its
// keep field and the cut now come out exactly as for the scan without it.
TEST_F(PalmarCutHandlerTest, AScanLikeHandGetsItsAutomaticLoopAndCut)
{
    // What one run leaves behind for the comparison. cutPoints stays -1 when no preview appeared,
    // which the check for more than 1000 points then catches.
    struct Run {
        std::vector<PalmarLoopEditor::Point> handles;
        std::vector<double> keep;
        vtkIdType cutPoints = -1;
    };
    const auto run = [&](bool strayVertex) {
        testsupport::MeshFactory::HandParams params;
        params.lengthMm = 200.0;
        auto hand = testsupport::MeshFactory::handWithFingers(params);
        // Both runs build the hand from the same parameters and differ only in the stray vertex.
        // The exact comparisons below rely on the noise being the same in both.
        testsupport::realscan::makeScanLike(hand, 0.2, {}, strayVertex);
        // Deactivates the tool first, so the second run does not start from the preview and the
        // handles of the first. The recorder is cleared after it to leave out those events.
        s.bus->publish(ActiveToolChangedEvent {0});
        s.setScan(hand);
        s.recorder.clear();
        s.bus->publish(PalmarCutActivateRequestedEvent {});
        settle();
        Run r;
        EXPECT_TRUE(handler->fieldReady()) << (statuses().empty() ? "" : statuses().back().message);
        r.handles = handler->editor().handles();
        r.keep = handler->loopKeep();
        s.bus->publish(ApplyPalmarCutRequestedEvent {handler->depthMm(), false});
        settle();
        if (handler->previewShown())
            r.cutPoints = handler->previewPolyData()->GetNumberOfPoints();
        return r;
    };
    const Run plain = run(false);
    const Run stray = run(true);
    ASSERT_GE(plain.handles.size(), 12u);
    // Inside must exceed 1000 and stay more than 1000 below the total, so each side of the loop
    // holds a substantial part of the hand.
    const auto inside = std::count_if(plain.keep.begin(), plain.keep.end(), [](double k) { return k > 0.5; });
    EXPECT_GT(inside, 1000);
    EXPECT_LT(inside, static_cast<long>(plain.keep.size()) - 1000);
    EXPECT_GT(plain.cutPoints, 1000);

    EXPECT_EQ(stray.handles, plain.handles);
    // The keep field still has an entry for the stray vertex, which makes it one longer.
    // std::equal compares the first plain.keep.size() entries, so the stray vertex has to be the
    // last one for the hand's values to line up.
    ASSERT_EQ(stray.keep.size(), plain.keep.size() + 1);
    EXPECT_TRUE(std::equal(plain.keep.begin(), plain.keep.end(), stray.keep.begin()));
    EXPECT_EQ(stray.cutPoints, plain.cutPoints) << "the stray vertex does not reach the cut";
}
