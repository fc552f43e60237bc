/*
 * Drives the handler's band mode through bus events and checks the width limits, the preview
 * builds and the confirmed cut. The fixture enters band mode at once, and the second click of a
 * line starts a preview build. A build or cut computes on a worker, and its result takes effect
 * when the dispatcher runs. Tests therefore call settle() to let a result through, or
 * waitForJobs() and then dispatcher.runAll() to act between the two steps.
 */
#include "tools/crop/CropHandler.h"

#include "core/AppSessionEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTestScene.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <limits>

using croptest::Point;

namespace {

/// Band mode on the 60 x 60 plate with a line across it at y = 30.
class CropBandCutTest : public testing::Test, protected croptest::CropHandlerScene {
protected:
    CropBandCutTest()
    {
        recorder.watch<CropBandCutReadyEvent>("ready")
            .watch<CropBandCutActiveEvent>("active")
            .watch<CropApplyFinishedEvent>("finished")
            .watch<OverlayHintRequestedEvent>("hint");
        // Taken before any cut, as the reference for tests that expect the scan to shrink or to
        // stay as it was.
        cellsBefore = scan()->polyData->GetNumberOfCells();
        bus->publish(CropBandCutActivateRequestedEvent{});
    }
    void placeLine()
    {
        // The ends lie 2 mm from the plate's side borders, so the band runs across nearly its
        // whole width. The second click starts the build; ready() stays false until its result is
        // delivered.
        click({2, 30, 0});
        click({58, 30, 0});
    }
    /// A marker drag as the interactor style reports it.
    void moveMarker(int id, double dy)
    {
        // The event carries only the id, so the actor has to be at its new place before the event
        // goes out.
        markers()->markers.at(id)->mesh->actor->AddPosition(0, dy, 0);
        bus->publish(MarkerDragEndedEvent{id});
    }
    bool ready()
    {
        // False as long as no ready event was recorded; otherwise the latest one counts.
        const auto all = recorder.all<CropBandCutReadyEvent>();
        return !all.empty() && all.back().ready;
    }
    // Needs at least one recorded finish event, since back() on an empty vector is undefined.
    CropApplyFinishedEvent lastFinished() { return recorder.all<CropApplyFinishedEvent>().back(); }

    vtkIdType cellsBefore = 0;
};

} // namespace

TEST_F(CropBandCutTest, WidthIsClampedAndOnlyAShownPreviewIsRebuilt)
{
    // The limits are 0.1 and 100: 0 is raised to the lower one, 250 is lowered to the upper one.
    bus->publish(CropBandCutWidthChangedEvent{0});
    EXPECT_DOUBLE_EQ(handler->bandWidth(), 0.1);
    bus->publish(CropBandCutWidthChangedEvent{250});
    EXPECT_DOUBLE_EQ(handler->bandWidth(), 100);
    bus->publish(CropBandCutWidthChangedEvent{std::numeric_limits<double>::quiet_NaN()});
    EXPECT_DOUBLE_EQ(handler->bandWidth(), 100); // not a number: the width stays
    // No line is placed yet, so the three width changes had no preview to rebuild.
    EXPECT_EQ(handler->bandPreviewBuilds(), 0);

    bus->publish(CropBandCutWidthChangedEvent{4});
    click({15, 30, 0}); // a line whose ends stay inside the plate
    click({45, 30, 0});
    settle();
    ASSERT_TRUE(ready());
    ASSERT_NE(handler->bandActor(), nullptr);
    // A width change reuses the stored band: no further build (a band whose
    // ends were pushed past the mesh border would need one).
    bus->publish(CropBandCutWidthChangedEvent{6});
    settle();
    EXPECT_EQ(handler->bandPreviewBuilds(), 1);
    EXPECT_TRUE(ready());
}

TEST_F(CropBandCutTest, MarkerMovesDuringABuildYieldOneMoreBuildAndOnlyItsResultShows)
{
    placeLine();
    ASSERT_EQ(handler->bandPreviewBuilds(), 1);
    // The first build's result is not delivered yet, so these three moves start nothing now.
    // Together they lead to a single follow-up build, which brings the count to 2 and not to 4.
    moveMarker(1, 1);
    moveMarker(1, 1);
    moveMarker(2, -1);
    EXPECT_EQ(handler->bandPreviewBuilds(), 1);
    handler->waitForJobs();
    dispatcher.runAll(); // the outdated result is dropped and the follow-up build starts
    EXPECT_EQ(handler->bandPreviewBuilds(), 2);
    EXPECT_FALSE(ready());
    settle();
    EXPECT_EQ(handler->bandPreviewBuilds(), 2);
    EXPECT_TRUE(ready());
}

TEST_F(CropBandCutTest, LeavingBandModeDuringABuildIgnoresItsResult)
{
    placeLine();
    // The build is still pending here; settle() then delivers its result to a handler that has
    // left band mode.
    bus->publish(CropBandCutCancelRequestedEvent{});
    settle();
    EXPECT_FALSE(handler->inBandMode());
    EXPECT_EQ(handler->bandActor(), nullptr);
    EXPECT_EQ(markerCount(), 0);
    EXPECT_FALSE(ready());
}

TEST_F(CropBandCutTest, ConfirmCutsTheStripAndStartsANewCrop)
{
    bus->publish(CropBandCutConfirmRequestedEvent{}); // no preview: nothing
    EXPECT_TRUE(recorder.all<CropApplyFinishedEvent>().empty());
    placeLine();
    settle();
    ASSERT_TRUE(ready());
    bus->publish(CropBandCutConfirmRequestedEvent{});
    settle();
    const auto finished = lastFinished();
    ASSERT_TRUE(finished.success) << finished.message;
    EXPECT_EQ(finished.regionCount, 1);
    EXPECT_EQ(finished.message, "Band cut done");
    EXPECT_FALSE(handler->inBandMode());
    EXPECT_EQ(markerCount(), 0);
    // A cut along the middle leaves about half of the cells. The extra tenth leaves room for
    // triangles that the cut splits.
    EXPECT_LT(scan()->polyData->GetNumberOfCells(), cellsBefore / 2 + cellsBefore / 10);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(CropBandCutTest, AStaleMeshOrALockedHistoryChangesNothingAndKeepsBandMode)
{
    placeLine();
    settle();
    bus->publish(CropBandCutConfirmRequestedEvent{});
    handler->waitForJobs();
    // Modified() raises the VTK modification time without touching the geometry. Done between the
    // worker's end and the delivery, it is enough to make the result stale.
    scan()->polyData->Modified();
    dispatcher.runAll();
    EXPECT_EQ(lastFinished().message, "Crop: the mesh changed during the operation, result discarded");

    // The line and its preview outlived the discarded result, so the cut can be confirmed again
    // without new clicks.
    bus->publish(CropBandCutConfirmRequestedEvent{});
    handler->waitForJobs();
    {
        // The lease covers just the delivery, where the cut would enter the history; the end of
        // the block releases it.
        auto lease = commands.acquireHistoryLease();
        dispatcher.runAll();
    }
    EXPECT_FALSE(lastFinished().success);
    EXPECT_EQ(lastFinished().message, "Band cut failed");
    EXPECT_TRUE(handler->inBandMode());
    EXPECT_EQ(markerCount(), 2);
    EXPECT_TRUE(handler->isBandPreviewShown());
    EXPECT_FALSE(gate.isBusy());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
}

// A teardown during the band cut answers at once; the strip the worker cuts
// later is not installed.
TEST_F(CropBandCutTest, ATeardownEndsTheBandCutAtOnceAndItsLateResultChangesNothing)
{
    placeLine();
    settle();
    ASSERT_TRUE(ready());
    const std::size_t history = commands.undoStack().size(); // the marker placements
    bus->publish(CropBandCutConfirmRequestedEvent {});
    ASSERT_TRUE(handler->isBusy());
    bus->publish(WorkspaceTeardownEvent {});
    // The finish event comes out of the teardown itself, before any worker result is delivered.
    // The count must still be 1 after settle(), so the late result may not report a second finish.
    ASSERT_EQ(recorder.all<CropApplyFinishedEvent>().size(), 1u);
    EXPECT_EQ(lastFinished().message, "Crop: cancelled");
    EXPECT_FALSE(handler->isBusy());

    settle();
    EXPECT_EQ(recorder.all<CropApplyFinishedEvent>().size(), 1u);
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_EQ(commands.undoStack().size(), history);
    EXPECT_FALSE(gate.isBusy());
}
