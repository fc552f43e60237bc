/*
 * Drives the crop handler through bus events and checks what it publishes, along with its pieces,
 * the scan mesh, the operation gate and the undo history. Apply starts a background job whose
 * result comes back through the dispatcher, so a test must settle before it can see the pieces.
 * Confirm then swaps the selected piece into the mesh as an undoable step. The other tests break
 * this path at different points: an edit or a cancel during the run, missing input, a busy gate, a
 * locked history, a destroyed handler and a workspace teardown.
 */
#include "tools/crop/CropHandler.h"

#include "core/AppSessionEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTestScene.h"
#include "core/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

using croptest::Point;

namespace {

/// A closed square loop on the 60 x 60 plate: the cut gives the 30 x 30
/// inside and the frame around it, offered largest first.
class CropApplyTest : public testing::Test, protected croptest::CropHandlerScene {
protected:
    // The watches are set before the loop is injected, so the recorder sees events from the first
    // one on. The loop encloses 30 x 30 = 900 of the plate's 3600, leaving 2700 for the frame, so
    // the frame is piece 0. The cell count is taken while the mesh is still whole.
    CropApplyTest()
    {
        recorder.watch<CropApplyStartedEvent>("started")
            .watch<CropApplyFinishedEvent>("finished")
            .watch<CropApplyProgressEvent>("progress")
            .watch<CropApplyBlockedEvent>("blocked")
            .watch<CropSelectionStatusEvent>("status")
            .watch<CropLineConsumedEvent>("consumed")
            .watch<OverlayHintRequestedEvent>("hint");
        bus->publish(CropInjectLoopRequestedEvent{{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}}});
        cellsBefore = scan()->polyData->GetNumberOfCells();
    }
    // Gives a default event when none was recorded, since back() on an empty list is undefined
    // behaviour.
    CropApplyFinishedEvent lastFinished()
    {
        const auto all = recorder.all<CropApplyFinishedEvent>();
        return all.empty() ? CropApplyFinishedEvent{} : all.back();
    }
    void applyAndSettle()
    {
        bus->publish(CropApplyRequestedEvent{});
        settle();
    }
    // Valid only while pieces are on offer and for an index below their count: the list is read
    // without a check, and a confirm empties it.
    double regionArea(int i)
    {
        auto* mapper = handler->regionActors()[static_cast<std::size_t>(i)]->GetMapper();
        return geom::polygonArea(vtkPolyData::SafeDownCast(mapper->GetInput()));
    }

    vtkIdType cellsBefore = 0;
};

} // namespace

TEST_F(CropApplyTest, ApplyOffersThePiecesLargestFirstAndConfirmReplacesTheMeshOnce)
{
    applyAndSettle();
    const auto finished = lastFinished();
    ASSERT_TRUE(finished.success) << finished.message;
    EXPECT_EQ(finished.regionCount, 2);
    EXPECT_EQ(finished.message, "Crop completed");
    EXPECT_TRUE(handler->inSelectionMode());
    EXPECT_FALSE(scan()->actor->GetVisibility());
    EXPECT_GT(regionArea(0), regionArea(1));
    EXPECT_NEAR(regionArea(0) + regionArea(1), 3600.0, 1e-6); // the pieces tile the plate

    // With two pieces the selection goes 0, 1 and back to 0. The first of the three status events
    // was sent before these toggles, on entering the selection, hence the checks on entries 1 and
    // 2.
    bus->publish(CropToggleSelectionRequestedEvent{});
    bus->publish(CropToggleSelectionRequestedEvent{});
    const auto status = recorder.all<CropSelectionStatusEvent>();
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[1].selectedIndex, 1);
    EXPECT_EQ(status[2].selectedIndex, 0);
    EXPECT_DOUBLE_EQ(handler->regionActors()[0]->GetProperty()->GetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(handler->regionActors()[1]->GetProperty()->GetOpacity(), 0.35);

    // Must be read before the confirm, which removes the region actors that the area is measured
    // on.
    const double kept = regionArea(0);
    bus->publish(CropConfirmRequestedEvent{});
    EXPECT_FALSE(handler->inSelectionMode());
    EXPECT_TRUE(handler->regionActors().empty());
    EXPECT_TRUE(scan()->actor->GetVisibility());
    EXPECT_NEAR(geom::polygonArea(scan()->polyData), kept, 1e-6);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_TRUE(recorder.all<CropLineConsumedEvent>().back().consumed);

    // The same line again: a hint and no job.
    const auto started = recorder.all<CropApplyStartedEvent>().size();
    bus->publish(CropApplyRequestedEvent{});
    EXPECT_EQ(recorder.all<CropApplyStartedEvent>().size(), started);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>().back().text,
              "This cut line has already been applied — edit the line or draw a new one to crop again.");

    // Undoing the crop makes the line usable again.
    ASSERT_TRUE(commands.undo());
    // The handler learns of the undo from this event, so the consumed flag is read only after it
    // is published.
    bus->publish(UndoRedoPerformedEvent{});
    EXPECT_FALSE(recorder.all<CropLineConsumedEvent>().back().consumed);
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
}

TEST_F(CropApplyTest, AMeshEditDuringTheRunDiscardsTheResult)
{
    bus->publish(CropApplyRequestedEvent{});
    // The order matters here, so settle() is not used: the job is finished first, its result is
    // still waiting in the dispatcher, and only then does the mesh change. Modified() moves the
    // time stamp but not the geometry, which shows that the time alone is enough to discard a
    // result.
    handler->waitForJobs();
    scan()->polyData->Modified(); // same geometry, new time
    dispatcher.runAll();
    const auto finished = lastFinished();
    EXPECT_FALSE(finished.success);
    EXPECT_EQ(finished.regionCount, 0);
    EXPECT_EQ(finished.message, "Crop: the mesh changed during the operation, result discarded");
    EXPECT_FALSE(handler->inSelectionMode());
    EXPECT_TRUE(handler->regionActors().empty());
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(CropApplyTest, CancelGivesOneCancellingNoticeAndACancelledResult)
{
    bus->publish(CropApplyRequestedEvent{});
    bus->publish(CropApplyRequestedEvent{}); // busy: ignored silently
    bus->publish(CropCancelRequestedEvent{});
    settle();
    const auto progress = recorder.all<CropApplyProgressEvent>();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].message, "Crop: cancelling…");
    EXPECT_EQ(recorder.all<CropApplyStartedEvent>().size(), 1u);
    EXPECT_EQ(lastFinished().message, "Crop: cancelled");
    EXPECT_FALSE(handler->inSelectionMode());
    bus->publish(CropCancelRequestedEvent{}); // not busy: nothing
    EXPECT_EQ(recorder.all<CropApplyProgressEvent>().size(), 1u);
}

// Cancel answers before the worker's result is delivered: the run ends as
// cancelled, the tool is free again, and the late result offers no pieces.
TEST_F(CropApplyTest, CancelEndsTheRunAtOnceAndTheLateResultOffersNothing)
{
    bus->publish(CropApplyRequestedEvent {});
    ASSERT_TRUE(handler->isBusy());
    bus->publish(CropCancelRequestedEvent {});
    // Checked with no settle() in between, so the finished event must come from the cancel itself
    // and not from the worker. The gate and the history lock have to be free at this point too, or
    // other tools would stay blocked until the job ends.
    ASSERT_EQ(recorder.all<CropApplyFinishedEvent>().size(), 1u);
    EXPECT_EQ(lastFinished().message, "Crop: cancelled");
    EXPECT_FALSE(handler->isBusy());
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());

    settle();
    // The count is still 1 once the late result has been delivered: a run reports its end once.
    EXPECT_EQ(recorder.all<CropApplyFinishedEvent>().size(), 1u);
    EXPECT_FALSE(handler->inSelectionMode());
    EXPECT_TRUE(handler->regionActors().empty());
    EXPECT_TRUE(scan()->actor->GetVisibility());
}

TEST_F(CropApplyTest, FailuresEndInAFinishedEventAndChangeNothing)
{
    // No usable line: the loop is gone after a new crop (the spline's
    // pipeline has run since, as a render would do).
    bus->publish(CropNewRequestedEvent{});
    spline.functionSource->Update();
    bus->publish(CropApplyRequestedEvent{});
    settle();
    EXPECT_EQ(lastFinished().message, "Crop: failed (no regions found)");

    // No mesh.
    module.getMeshHandler()->meshes.erase("default");
    bus->publish(CropApplyRequestedEvent{});
    // No settle() is needed, as a missing mesh is reported while the request is being handled,
    // before any job runs.
    EXPECT_EQ(lastFinished().message, "Crop: failed (no mesh)");
    EXPECT_FALSE(handler->isBusy());
}

TEST_F(CropApplyTest, ConfirmWaitsForTheGateAndAppliesWhenItFrees)
{
    applyAndSettle();
    int other = 0;
    // The address of a local serves as the owner token, and release() is given the same one. This
    // stands in for another tool holding the gate.
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_hole", nullptr, nullptr));
    bus->publish(CropConfirmRequestedEvent{});
    ASSERT_EQ(recorder.all<CropApplyBlockedEvent>().size(), 1u);
    EXPECT_EQ(recorder.all<CropApplyBlockedEvent>()[0].operationName, "hsd_op_hole");
    EXPECT_TRUE(handler->inSelectionMode());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    // The waiting confirm runs inside release(): the checks follow directly, without settling, and
    // by then the handler has also given the gate back.
    gate.release(&other);
    EXPECT_FALSE(handler->inSelectionMode());
    EXPECT_LT(scan()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(CropApplyTest, ConfirmRefusedByALockedHistoryKeepsTheSelectionAndFreesTheGate)
{
    applyAndSettle();
    {
        // The lease lives only in this block, so the history is locked for the confirm and open
        // again for the second Apply below.
        auto lease = commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        bus->publish(CropConfirmRequestedEvent{});
    }
    EXPECT_TRUE(handler->inSelectionMode());
    EXPECT_EQ(handler->regionActors().size(), 2u);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    // Not recorded as applied: Apply starts a new run.
    bus->publish(CropBackToSplineRequestedEvent{});
    const auto started = recorder.all<CropApplyStartedEvent>().size();
    applyAndSettle();
    EXPECT_EQ(recorder.all<CropApplyStartedEvent>().size(), started + 1);
    EXPECT_TRUE(lastFinished().success);
}

TEST_F(CropApplyTest, DestroyingTheHandlerDropsALateResultAndAWaitingConfirm)
{
    applyAndSettle();
    int other = 0;
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_lid", nullptr, nullptr));
    bus->publish(CropConfirmRequestedEvent{});
    bus->publish(CropBackToSplineRequestedEvent{});
    bus->publish(CropApplyRequestedEvent{});
    // The gate is still held by the other owner at this point, so the confirm published earlier is
    // waiting when its handler goes away.
    handler.reset(); // does not wait for the job; its late result must not run
    EXPECT_NO_FATAL_FAILURE(dispatcher.runAll());
    gate.release(&other); // the queued confirm finds the handler gone
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
}

TEST_F(CropApplyTest, TeardownDuringARunEndsItAsCancelledAndLeavesSelection)
{
    applyAndSettle();
    ASSERT_TRUE(handler->inSelectionMode());
    bus->publish(CropBackToSplineRequestedEvent{});
    scan()->polyData->Modified(); // a new line signature: Apply runs again
    bus->publish(CropApplyRequestedEvent{});
    bus->publish(WorkspaceTeardownEvent{});
    // Teardown frees the handler at once; settle() then delivers what the job left behind, and the
    // last message must still be the cancelled one.
    EXPECT_FALSE(handler->isBusy());
    settle();
    EXPECT_EQ(lastFinished().message, "Crop: cancelled");
    EXPECT_FALSE(handler->inSelectionMode());
    EXPECT_TRUE(handler->regionActors().empty());
}
