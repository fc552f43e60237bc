/*
 * Drives MoldHandler through the whole course of a mould: clicks place markers until the loop
 * closes, the closed loop splits the scan into a seed side and an other side, an apply computes a
 * preview on a worker, and a confirm turns it into one undoable command. The worker's result waits
 * in a queued dispatcher until the test runs it, which lets a test step in between computing and
 * delivery. Scene, event bus and command history are shared by the handler and the landmark
 * commands, so the tests also check what each leaves behind. The last test repeats the leg's trim
 * line on limbs shaped like scans.
 */
#include "tools/mould/MoldHandler.h"

#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "support/MeshFactory.h"
#include "support/OpenScanFixtures.h"
#include "support/QueuedDispatcher.h"
#include "support/RealScanTraits.h"
#include "tools/MeshToolTestScene.h"
#include "tools/mould/MoldDepth.h"
#include "tools/mould/MoldEvents.h"
#include "tools/mould/MoldLandmarkCommands.h"
#include "tools/mould/MoldTrimLineStrategy.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Point = MoldHandler::Point;

/// A point on the tube of radius 50 at `degrees` around it and height z.
Point onTube(double degrees, double z = 150.0)
{
    const double a = degrees * M_PI / 180.0;
    return {50.0 * std::cos(a), 50.0 * std::sin(a), z};
}

/// Trim lines given in advance, two by default.
struct ScriptedTrimLines : IMoldTrimLineStrategy {
    // One reference point is enough, so a single landmark makes the strategy ready to generate.
    int requiredReferenceCount() const override { return 1; }
    void setParameters(const std::vector<double>&) override { }
    MoldTrimLineResult generate(vtkPolyData*, const std::vector<std::array<double, 3>>&) override
    {
        MoldTrimLineResult r;
        // Each height gives one loop of four points a quarter turn apart. The mesh and the
        // reference points are ignored, so the handler always receives the same two loops to
        // queue.
        for (double z : {120.0, 200.0})
            r.loops.push_back({onTube(0, z), onTube(90, z), onTube(180, z), onTube(270, z)});
        r.ok = true;
        return r;
    }
    const char* name() const override { return "scripted"; }
    std::vector<std::string> referenceLabelKeys() const override
    {
        return {"ort_mold_ref_below_knee_anterior"};
    }
};

// A handler on an open tube of radius 50 and height 300, already active and with its events
// recorded. The scan is set and the events are watched before the activation, so nothing sent from
// then on is missed.
struct MoldHandlerTest : ::testing::Test {
    MoldHandlerTest()
    {
        test.setScan(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60));
        handler.subscribeEvents();
        test.recorder.watch<MoldApplyStartedEvent>("started")
            .watch<MoldApplyFinishedEvent>("finished")
            .watch<MoldConfirmFinishedEvent>("confirmed")
            .watch<MoldPreviewControlsVisibleEvent>("controls")
            .watch<MoldLoopStateChangedEvent>("loop")
            .watch<MoldTrimLineReadyEvent>("trim");
        handler.activate();
    }

    // Places four markers a quarter turn apart and then clicks 10 degrees from the first. That
    // click is about 8.7 away while the markers are 70.7 apart, well within the closing distance
    // of 0.6 x 70.7 = 42.4, so it closes the loop and adds no fifth marker.
    void closeRing(double z = 150.0)
    {
        for (double a : {0.0, 90.0, 180.0, 270.0})
            handler.addLoopPoint(onTube(a, z));
        handler.addLoopPoint(onTube(10.0, z));
    }

    /// Apply, let the worker finish and hand its result to the main thread.
    void applyAndFinish()
    {
        // The order matters: waiting makes sure that the result has been queued, and only running
        // the queue lets the handler take it in. Run the other way round, the queue could still be
        // empty.
        handler.applyMold();
        handler.waitForJob();
        dispatcher.runAll();
    }

    // Reads the last recorded event, so at least one must have been sent before the call; the same
    // holds for the trim line below.
    MoldApplyFinishedEvent lastFinished() const { return test.recorder.all<MoldApplyFinishedEvent>().back(); }
    MoldTrimLineReadyEvent lastTrim() const { return test.recorder.all<MoldTrimLineReadyEvent>().back(); }
    std::size_t markerCount() { return test.scene.getMarkerHandler()->markers.size(); }

    testsupport::MeshToolTestScene test;
    testsupport::QueuedDispatcher dispatcher;
    // Declared last because it holds pointers to the scene and the dispatcher above. Members are
    // destroyed in reverse order, so the handler goes first, while both still exist.
    MoldHandler handler {
        MoldToolContext {&test.commands, test.bus.get(), &test.scene, nullptr, &test.view, &dispatcher}};
};

TEST_F(MoldHandlerTest, AClickNearTheFirstMarkerClosesTheLoopOnlyFromThreeMarkers)
{
    handler.addLoopPoint(onTube(0));
    handler.addLoopPoint(onTube(90));
    handler.addLoopPoint(onTube(10)); // two markers: a third point, no closing
    EXPECT_EQ(markerCount(), 3u);
    EXPECT_FALSE(handler.loopClosed());
    handler.addLoopPoint(onTube(200));
    // The nearest marker to the first is now the one at 10 degrees, 8.7 away, which shrinks the
    // closing distance to about 5.2. A click at 5 degrees is 4.4 away and still closes the loop.
    handler.addLoopPoint(onTube(5)); // within 0.6 x the first marker's nearest spacing
    EXPECT_TRUE(handler.loopClosed());
    EXPECT_EQ(markerCount(), 4u);
    EXPECT_TRUE(test.recorder.all<MoldLoopStateChangedEvent>().back().closed);
    EXPECT_FALSE(handler.seedSideCells().empty());
    EXPECT_FALSE(handler.otherSideCells().empty());

    // On the closed loop a click goes into the nearest segment (between 90 and 200 degrees).
    handler.addLoopPoint(onTube(150));
    ASSERT_EQ(markerCount(), 5u);
    const auto& markers = test.scene.getMarkerHandler()->markers;
    double b[6];
    // The new marker is expected fourth in the container and not appended at its end. Its angle
    // comes from the middle of its actor's bounds, hence the tolerance of one degree.
    std::next(markers.begin(), 3)->second->mesh->actor->GetBounds(b);
    EXPECT_NEAR(std::atan2(0.5 * (b[2] + b[3]), 0.5 * (b[0] + b[1])) * 180.0 / M_PI, 150.0, 1.0);
}

TEST_F(MoldHandlerTest, SideSwitchOnlyRepaintsAndDepthZeroPaintsOne)
{
    closeRing();
    // Taken as a copy, so that a partition computed anew by the side switch would show in the
    // comparison below.
    const std::vector<vtkIdType> seedSide = handler.seedSideCells();
    // The pointer is held across the repaint, so the test relies on the handler writing into this
    // same array. A repaint that put a new array on the mesh would leave the test reading old
    // values.
    vtkDataArray* depth = test.scan()->polyData->GetPointData()->GetArray(kMoldDepthArrayName);
    ASSERT_NE(depth, nullptr);
    const double raisedA = depth->GetRange()[1];
    EXPECT_EQ(raisedA, 5.0);
    handler.setParams(0.0, 8.0, 8); // stored only: nothing is repainted
    EXPECT_EQ(depth->GetRange()[1], 5.0);
    // The switch is what brings the stored depth of 0 into the painting.
    handler.setOtherSide(true);
    EXPECT_EQ(handler.seedSideCells(), seedSide); // the partition is not recomputed
    EXPECT_EQ(depth->GetRange()[1], 1.0); // depth 0 paints 1 over the range [0, 1]
    vtkIdType raised = 0;
    for (vtkIdType i = 0; i < depth->GetNumberOfTuples(); ++i)
        raised += depth->GetTuple1(i) > 0.0;
    EXPECT_GT(raised, 0);
}

TEST_F(MoldHandlerTest, ApplyPreviewsOnAWorkerAndConfirmIsOneUndoableStep)
{
    handler.applyMold(); // open loop: nothing
    EXPECT_EQ(test.recorder.count<MoldApplyStartedEvent>(), 0u);
    closeRing();
    // The snapshot is taken with the loop closed but nothing applied yet; the confirm has to
    // change these points and a single undo has to bring them all back.
    const auto before = testsupport::pointsOf(test.scan()->polyData);
    handler.applyMold();
    handler.applyMold(); // busy: dropped without an event
    EXPECT_EQ(test.recorder.count<MoldApplyStartedEvent>(), 1u);
    EXPECT_TRUE(handler.busy());
    // The handler stays busy until the queued result has been run on this thread, so both calls
    // are needed before the preview can be checked.
    handler.waitForJob();
    dispatcher.runAll();
    EXPECT_FALSE(handler.busy());
    ASSERT_TRUE(lastFinished().ok);
    ASSERT_TRUE(handler.previewActive());
    EXPECT_TRUE(test.recorder.all<MoldPreviewControlsVisibleEvent>().back().visible);
    EXPECT_NEAR(
        handler.previewPolyData()->GetPointData()->GetArray(kMoldDepthArrayName)->GetRange()[1], 5.0, 1e-3);
    handler.applyMold(); // preview shown: dropped
    EXPECT_EQ(test.recorder.count<MoldApplyStartedEvent>(), 1u);

    handler.confirm();
    EXPECT_TRUE(test.recorder.all<MoldConfirmFinishedEvent>().back().ok);
    EXPECT_FALSE(handler.previewActive());
    EXPECT_FALSE(handler.loopClosed());
    EXPECT_NE(testsupport::pointsOf(test.scan()->polyData), before);
    // The confirm must leave its command on top of the history, otherwise the undo below would
    // take back something else.
    ASSERT_EQ(test.commands.undoStack().back()->typeId(), "ApplyMoldCommand");
    test.commands.undo();
    EXPECT_EQ(testsupport::pointsOf(test.scan()->polyData), before);

    // Unlike a dropped apply, which sends nothing, a confirm without a preview still answers with
    // a finished event that is not ok.
    handler.confirm(); // no preview
    EXPECT_FALSE(test.recorder.all<MoldConfirmFinishedEvent>().back().ok);
}

TEST_F(MoldHandlerTest, ARefusedConfirmKeepsThePreview)
{
    closeRing();
    applyAndFinish();
    ASSERT_TRUE(handler.previewActive());
    {
        // While the lease is held the history takes no new command, so the confirm is refused. The
        // inner scope gives the lease back before the checks.
        auto lease = test.commands.acquireHistoryLease();
        handler.confirm();
    }
    EXPECT_FALSE(test.recorder.all<MoldConfirmFinishedEvent>().back().ok);
    EXPECT_TRUE(handler.previewActive());
    EXPECT_TRUE(handler.loopClosed());
    // The stack may be empty here, and calling back() on an empty container is undefined, so that
    // case is compared as an empty string.
    EXPECT_NE(test.commands.undoStack().empty() ? std::string() : test.commands.undoStack().back()->typeId(),
        "ApplyMoldCommand");
    // A refused confirm must not lock the user in: the preview can still be left, and its controls
    // are hidden with it.
    handler.backToSpline();
    EXPECT_FALSE(handler.previewActive());
    EXPECT_FALSE(test.recorder.all<MoldPreviewControlsVisibleEvent>().back().visible);
}

TEST_F(MoldHandlerTest, AComputationEndsCancelledOrStaleWhenTheLoopOrTheMeshMoves)
{
    struct Case {
        const char* what;
        // Receives the fixture, so that each row can disturb either the handler or the scan.
        std::function<void(MoldHandlerTest&)> meanwhile;
        const char* key;
    };
    for (const Case& c :
        {Case {"clear", [](MoldHandlerTest& t) { t.handler.clear(); }, "ort_mold_compute_cancelled"},
            Case {"deactivate", [](MoldHandlerTest& t) { t.handler.deactivate(); },
                "ort_mold_compute_cancelled"},
            Case {"mesh edited", [](MoldHandlerTest& t) { t.test.scan()->polyData->Modified(); },
                "ort_mold_mesh_changed_reapply"}}) {
        // Needed in each round because one of the rows leaves the handler deactivated.
        handler.activate();
        closeRing();
        handler.applyMold();
        handler.waitForJob();
        // The worker is done but its result is still queued, so the disturbance always falls
        // between computing and delivery, whatever the speed of the machine. For the edited mesh,
        // raising the modification time is enough to make the result stale, even though no point
        // has moved.
        c.meanwhile(*this);
        dispatcher.runAll();
        EXPECT_FALSE(handler.busy()) << c.what;
        EXPECT_FALSE(lastFinished().ok) << c.what;
        EXPECT_EQ(lastFinished().message, Lang::tr(c.key).toStdString()) << c.what;
        EXPECT_FALSE(handler.previewActive()) << c.what;
    }
}

// Deactivating mid-computation answers at once: the apply ends as cancelled
// before the worker's result is delivered, and that result shows nothing.
TEST_F(MoldHandlerTest, DeactivatingEndsTheComputationAtOnceAndItsLateResultShowsNothing)
{
    closeRing();
    handler.applyMold();
    ASSERT_TRUE(handler.busy());
    handler.deactivate();
    // Checked before the worker is waited for, which shows that the event comes from the
    // deactivation itself and not from the delivered result.
    ASSERT_EQ(test.recorder.count<MoldApplyFinishedEvent>(), 1u);
    EXPECT_FALSE(lastFinished().ok);
    EXPECT_EQ(lastFinished().message, Lang::tr("ort_mold_compute_cancelled").toStdString());
    EXPECT_FALSE(handler.busy());

    // The late result is now delivered on purpose. If the handler still took it in, the count
    // below would rise to 2 or a preview would appear.
    handler.waitForJob();
    dispatcher.runAll();
    EXPECT_EQ(test.recorder.count<MoldApplyFinishedEvent>(), 1u);
    EXPECT_FALSE(handler.previewActive());
    EXPECT_EQ(handler.previewPolyData(), nullptr);
}

TEST_F(MoldHandlerTest, ALoopThatLeavesTheRaisedSideEmptyEndsAsFailed)
{
    closeRing(1.0); // along the open rim: everything but the band lies on the markers' side
    // The loop itself is valid, so the failure checked below comes from the empty side and not
    // from an apply that was refused for an open loop.
    ASSERT_TRUE(handler.loopClosed());
    applyAndFinish();
    EXPECT_FALSE(handler.busy());
    EXPECT_FALSE(lastFinished().ok);
    EXPECT_EQ(lastFinished().message, Lang::tr("ort_mold_compute_failed").toStdString());
    EXPECT_FALSE(handler.previewActive());
}

TEST_F(MoldHandlerTest, LegLandmarkGeneratesAndLoadsTheTrimLine)
{
    // The workspace decides which landmarks are asked for. This one needs a single point, so the
    // first pick also ends the picking.
    handler.setWorkspace("Lower Extremity");
    handler.startPickingLandmarks();
    EXPECT_TRUE(handler.pickingLandmarks());
    EXPECT_FALSE(lastTrim().allPicked);
    // Picked through the command history, as the undo tests below need it too, and not by calling
    // the handler directly.
    test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&handler, onTube(0, 200)));
    EXPECT_FALSE(handler.pickingLandmarks());
    EXPECT_TRUE(lastTrim().allPicked);
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_all_points_picked").toStdString());

    handler.generateTrimLine();
    EXPECT_TRUE(handler.loopClosed());
    // The generated line replaces clicking: its points become ordinary loop markers, and the loop
    // is closed and split into sides at once.
    EXPECT_EQ(markerCount(), 12u);
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_trimline_loaded").arg(1).arg(1).toStdString());
    EXPECT_FALSE(handler.otherSideCells().empty());

    // This workspace has no trim line to offer, so generating fails and reports that 0 landmarks
    // are required.
    handler.setWorkspace("Insoles");
    handler.generateTrimLine();
    EXPECT_FALSE(lastTrim().ok);
    EXPECT_EQ(lastTrim().requiredCount, 0);
}

TEST_F(MoldHandlerTest, QueuedTrimLinesLoadOneAfterAnotherAtEachConfirm)
{
    handler.setStrategy(std::make_unique<ScriptedTrimLines>());
    handler.addLandmark(onTube(0));
    handler.generateTrimLine();
    ASSERT_EQ(handler.trimLineCount(), 2u);
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_trimline_loaded").arg(1).arg(2).toStdString());
    applyAndFinish();
    handler.confirm();
    EXPECT_EQ(handler.trimLineIndex(), 1u);
    EXPECT_TRUE(handler.loopClosed());
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_trimline_loaded").arg(2).arg(2).toStdString());
    applyAndFinish();
    handler.confirm();
    // After the last line the queue is emptied, so a later confirm has nothing left to load.
    EXPECT_EQ(handler.trimLineCount(), 0u);
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_all_trimlines_applied").toStdString());
}

TEST_F(MoldHandlerTest, LandmarkUndoAndRedoStayWithinTheLandmarkCommands)
{
    handler.setWorkspace("AFO");
    // With no landmark picked there is nothing to take back, and the handler says so in an event.
    handler.undoLandmark();
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_no_point_to_undo").toStdString());
    handler.startPickingLandmarks();
    test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&handler, onTube(0)));
    test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&handler, onTube(180)));
    ASSERT_EQ(handler.landmarks().size(), 2u);

    handler.undoLandmark();
    EXPECT_EQ(handler.landmarks().size(), 1u);
    // Taking a landmark back leaves one missing, so picking is on again.
    EXPECT_TRUE(handler.pickingLandmarks());
    handler.redoLandmark();
    EXPECT_EQ(handler.landmarks().size(), 2u);

    // A move is recorded only when the landmark left its place; undo puts it back.
    handler.grabLandmark(1);
    // Grabbed and released without a drag in between, so the last pick stays on top of the
    // history.
    handler.endLandmarkDrag();
    EXPECT_EQ(test.commands.undoStack().back()->typeId(), "PickLandmarkCommand");
    handler.grabLandmark(1);
    handler.dragGrabbedLandmarkTo(onTube(170));
    handler.endLandmarkDrag();
    EXPECT_EQ(test.commands.undoStack().back()->typeId(), "MoveLandmarkCommand");
    // The move is the newest landmark command, so this undo returns the point from 170 to 180
    // degrees and does not remove it.
    handler.undoLandmark();
    EXPECT_EQ(handler.landmarks()[1], onTube(180));

    // A loop point on top of the history blocks the landmark undo.
    handler.setStrategy(nullptr);
    handler.addLoopPoint(onTube(45));
    // Landmarks and loop points share one history. Undoing here would take back the loop point
    // instead, so the handler refuses and keeps both landmarks.
    handler.undoLandmark();
    EXPECT_FALSE(lastTrim().ok);
    EXPECT_EQ(lastTrim().message, Lang::tr("ort_mold_undo_others_first").toStdString());
    EXPECT_EQ(handler.landmarks().size(), 2u);
}

TEST_F(MoldHandlerTest, StartingOverDropsTheOldLandmarkCommandsAndDestructionDropsTheRest)
{
    handler.setWorkspace("Lower Extremity");
    handler.startPickingLandmarks();
    test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&handler, onTube(0, 200)));
    handler.startPickingLandmarks(); // all picked: start over
    EXPECT_TRUE(handler.landmarks().empty());
    test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&handler, onTube(90, 200)));
    test.commands.undo(); // removes the new landmark, not a stale one
    EXPECT_TRUE(handler.landmarks().empty());
    // The history is empty at this point, so undo returns false. Had the first pick stayed on it,
    // this call would have run a command for a landmark that no longer exists.
    EXPECT_FALSE(test.commands.undo()); // the first landmark's command is gone

    {
        // A second handler on the same history, destroyed at the end of the scope. Its command was
        // built with a pointer to it, so one left on the stack would reach a dead object at the
        // next undo.
        MoldHandler other {
            MoldToolContext {&test.commands, test.bus.get(), &test.scene, nullptr, &test.view, &dispatcher}};
        other.setWorkspace("Lower Extremity");
        test.commands.executeCommand(std::make_unique<PickLandmarkCommand>(&other, onTube(0, 200)));
    }
    for (const auto& command : test.commands.undoStack())
        EXPECT_NE(command->category(), "mold_landmark");
}

} // namespace

namespace {

/// Heights along the limb's own axis: the scanner pose undone.
double mouldLimbHeight(const testsupport::realscan::ScannerPose& pose, const Point& q)
{
    // The pose turns first and shifts afterwards, so undoing it takes the shift off the point and
    // then turns by the negative angle. The shift of the copy is set to zero because apply would
    // otherwise add it once more.
    testsupport::realscan::ScannerPose back = pose;
    back.angleDeg = -pose.angleDeg;
    back.shift = {0.0, 0.0, 0.0};
    return back.apply({q[0] - pose.shift[0], q[1] - pose.shift[1], q[2] - pose.shift[2]})[2];
}

Point mouldCellCentre(vtkPolyData* mesh, vtkIdType cell)
{
    // VTK hands out the corner ids through this pointer, so they are only read. A cell without
    // corners would give the origin.
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    mesh->GetCellPoints(cell, n, ids);
    Point c {0, 0, 0};
    for (vtkIdType k = 0; k < n; ++k)
        for (int d = 0; d < 3; ++d)
            c[d] += mesh->GetPoint(ids[k])[d] / static_cast<double>(n);
    return c;
}

} // namespace

// The leg's mould line on a residual limb whose rim is cut obliquely: the
// mean of the line's markers lies on the limb's axis, as near to the cells
// above the line as to those below, so scanner noise chose the side, and
// side A raised the whole limb but a strip at the rim (43,997 of 46,240
// faces). The line's kept side is now the distal end: side A raises the band
// between the line and the rim, and Side B still raises the limb below it.
TEST(MoldTrimLineOnScanTest, TheLegLineRaisesTheBandBetweenItAndTheRim)
{
    // Scene, dispatcher and handler are built anew for each limb, so no marker or command carries
    // over from one case to the next.
    for (const testsupport::openscan::LimbScanCase& c : testsupport::openscan::limbScanCases()) {
        SCOPED_TRACE(c.what);
        testsupport::MeshToolTestScene test;
        testsupport::QueuedDispatcher dispatcher;
        MoldHandler handler {
            MoldToolContext {&test.commands, test.bus.get(), &test.scene, nullptr, &test.view, &dispatcher}};
        testsupport::realscan::ScannerPose pose;
        auto limb = testsupport::openscan::scanLikeLimb(c, pose);
        test.setScan(limb);
        handler.subscribeEvents();
        handler.activate();
        handler.setWorkspace("Lower Extremity");
        handler.startPickingLandmarks();
        // The landmark is given in the limb's own coordinates, at height 200 on its side, and goes
        // through the same pose as the scan so that it lands on the surface.
        test.commands.executeCommand(
            std::make_unique<PickLandmarkCommand>(&handler, pose.apply({50, 0, 200})));
        handler.generateTrimLine();
        ASSERT_TRUE(handler.loopClosed());

        vtkPolyData* mesh = test.scan()->polyData;
        // The lowest marker is what the raised band is measured against, since an oblique line has
        // no single height. Each marker's position is the middle of its actor's bounds.
        double lineLow = 1e9;
        for (const auto& [id, marker] : test.scene.getMarkerHandler()->markers) {
            double b[6];
            marker->mesh->actor->GetBounds(b);
            lineLow = std::min(lineLow,
                mouldLimbHeight(pose, {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])}));
        }
        const std::vector<vtkIdType>& raised = handler.otherSideCells();
        // An empty side would pass the size check below, so it has to be ruled out first.
        ASSERT_FALSE(raised.empty());
        // A band: the limb below the line holds most of the faces.
        EXPECT_LT(raised.size(), mesh->GetNumberOfCells() / 5)
            << raised.size() << " of " << mesh->GetNumberOfCells();
        double raisedLow = 1e9;
        for (vtkIdType cell : raised)
            raisedLow = std::min(raisedLow, mouldLimbHeight(pose, mouldCellCentre(mesh, cell)));
        // The band starts at the line (the cells under the line belong to neither side).
        EXPECT_GT(raisedLow, lineLow - 5.0);
        // With the lowest marker at height 200, the lowest raised cell centre must lie between 195
        // and 215. The margin allows for the cells under the line that are left out.
        EXPECT_LT(raisedLow, lineLow + 15.0);
        // The distal end is kept.
        double keptLow = 1e9;
        // Needs no check for emptiness: without cells the minimum stays at 1e9 and the comparison
        // fails.
        for (vtkIdType cell : handler.seedSideCells())
            keptLow = std::min(keptLow, mouldLimbHeight(pose, mouldCellCentre(mesh, cell)));
        // Heights below zero belong to the limb's closed end, so a cell centre under -45 shows
        // that the kept side reaches right down to it.
        EXPECT_LT(keptLow, -45.0);
    }
}
