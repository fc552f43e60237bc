/*
 * Exercises flaring the open edges of a shell, from the workspace defaults to the handler and its
 * creation in a workspace. Picks published on the bus build up a set of segments, which are whole
 * rings or arcs of them, while an apply request carries its own list of segments and is computed
 * on a worker. The worker's results wait in a queued dispatcher until the test runs it, which lets
 * the tests change the mesh, lock the history or destroy the handler in between. Ring and vertex
 * numbers come from the handler's own rings, so these must be refreshed before a test picks by
 * index.
 */
#include "tools/splint/SplintFlareHandler.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/SplintFlareStrategy.h"
#include "tools/splint/SplintStepEvents.h"
#include "tools/splint/SplintToolContext.h"

#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/splint/SplintJobTestSupport.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include "SplintShellFixtures.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using splintFlare::FlareSegment;
using testsupport::pointsOf;

} // namespace

// The handler is declared last and so destroyed first, while the context, the dispatcher and the
// scene it points to still exist.
class SplintFlareHandlerTest : public testing::Test {
protected:
    SplintFlareHandlerTest()
    {
        static_cast<MeshToolDependencies&>(context) = s.deps;
        // The queued dispatcher holds posted work until runAll is called, so a test decides when a
        // result reaches the handler.
        context.dispatcher = &dispatcher;
        s.recorder.watch<SplintFlareStartedEvent>("started");
        s.recorder.watch<SplintFlareProgressEvent>("progress");
        s.recorder.watch<SplintFlareCompletedEvent>("completed");
        s.recorder.watch<FlareSegmentAddedEvent>("added");
        s.recorder.watch<FlareSegmentRemovedEvent>("removed");
        s.recorder.watch<FlareSegmentEndpointSetEvent>("endpoint");
        s.recorder.watch<SetActiveToolEvent>("tool");
        s.recorder.watch<FlareSplitModeChangedEvent>("split");
        handler = std::make_unique<SplintFlareHandler>(&context);
        handler->subscribeEvents();
    }

    std::vector<SplintFlareCompletedEvent> completed() { return s.recorder.all<SplintFlareCompletedEvent>(); }

    // Drains the queue repeatedly until the handler is idle or the time limit is reached. A failed
    // ASSERT in here leaves only this helper, not the calling test.
    void runWorker()
    {
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                dispatcher.runAll();
                return !handler->isBusy();
            },
            30000));
    }

    /// A tube of 40 rim vertices: rim vertex j of the top ring at the picked position.
    void setTube() { s.setScan(splinttest::quadTube(50.0, 100.0, 40, 25)); }
    // Refreshes the handler's rings and returns the index of the one in the upper half of the 100
    // mm tube, since the order of the rings is not taken for granted. The result is -1 if there is
    // none.
    int topRing()
    {
        handler->refreshSegments();
        const auto& rings = handler->rings();
        for (std::size_t i = 0; i < rings.size(); ++i)
            if (rings[i].centroid[2] > 50.0)
                return static_cast<int>(i);
        return -1;
    }
    // The position lies 0.5 below the vertex, so the handler has to snap to the nearest ring
    // vertex instead of finding an exact match. The rings must have been refreshed before this is
    // called.
    void pickVertex(int ring, std::int64_t j)
    {
        const auto& p = handler->rings()[static_cast<std::size_t>(ring)].points[static_cast<std::size_t>(j)];
        s.bus->publish(FlareSegmentPickedEvent {{p[0], p[1], p[2] - 0.5}});
    }
    // Sets only the ring, angle and depth; the remaining fields keep their defaults.
    FlareSegment segment(int ring, double angle = 30.0, double depth = 10.0)
    {
        FlareSegment seg;
        seg.ringIndex = ring;
        seg.angleDeg = angle;
        seg.offsetMm = depth;
        return seg;
    }

    testsupport::MeshToolTestScene s;
    testsupport::QueuedDispatcher dispatcher;
    SplintToolContext context;
    std::unique_ptr<SplintFlareHandler> handler;
};

// The whole name is compared without regard to case, but spaces count: a doubled or trailing space
// already falls back to the standard strategy. Only the depth differs, 15 against 8; the angle is
// 15 for both.
TEST(SplintFlareStrategy, WorkspaceNamesChooseTheDefaults)
{
    struct Case {
        const char* name;
        double angle, depth;
    };
    const Case cases[] = {
        {"Lower Extremity", 15.0, 15.0},
        {"LOWER EXTREMITY", 15.0, 15.0},
        {"Lower  Extremity", 15.0, 8.0},
        {"Lower Extremity ", 15.0, 8.0},
        {"LE", 15.0, 8.0},
        {"AFO", 15.0, 8.0},
        {"Splint", 15.0, 8.0},
        {"", 15.0, 8.0},
    };
    for (const auto& c : cases) {
        const auto strategy = createSplintFlareStrategy(c.name);
        ASSERT_TRUE(strategy);
        EXPECT_EQ(strategy->defaultAngleDeg(), c.angle) << c.name;
        EXPECT_EQ(strategy->defaultOffsetMm(), c.depth) << c.name;
    }
    // "LE" is the name the strategy reports about itself. As a workspace name it is not
    // recognised, as the table above shows.
    EXPECT_STREQ(createSplintFlareStrategy("lower extremity")->name(), "LE");
    EXPECT_STREQ(createSplintFlareStrategy("x")->name(), "Standard");
}

// Follows one flare from the request to undo and redo. The overlay of the picked segment must
// follow the rim each time the mesh changes, including changes made by the history and not by the
// handler.
TEST_F(SplintFlareHandlerTest, AppliesOnAWorkerUndoablyAndRedrawsAfterUndo)
{
    setTube();
    const int top = topRing();
    ASSERT_GE(top, 0);
    // Taken before the flare so that undo can be compared point by point.
    const auto original = pointsOf(s.scan()->polyData);
    s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
    pickVertex(top, 0);
    ASSERT_EQ(handler->segments().size(), 1u);
    ASSERT_TRUE(handler->segments().at(0).ringActor);

    s.recorder.clear();
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(top)}, {1.0, 0, 0}});
    // Arrives while the first request is still running. Its angle of 60 differs from the first,
    // and the single started and completed event below show that it was neither run nor queued.
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(top, 60.0)}, {1.0, 0, 0}});
    runWorker();
    EXPECT_EQ(
        s.recorder.labels(), (std::vector<std::string> {"started", "progress", "progress", "completed"}))
        << "the second request during the flare is dropped without an event";
    ASSERT_TRUE(completed()[0].success);
    EXPECT_EQ(completed()[0].message, "Edge Flare: 100%");
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "SplintFlareCommand");
    const auto flared = pointsOf(s.scan()->polyData);
    EXPECT_NE(flared, original);
    // Reads the height of the first point of the ring's line, or -1 if nothing is drawn. The actor
    // is looked up again on each call, because a redraw may replace it and a kept pointer would
    // show the old line.
    auto ringLineZ = [&] {
        const auto& actor = handler->segments().at(0).ringActor;
        return actor ? vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput())->GetPoint(0)[2] : -1.0;
    };
    EXPECT_LT(ringLineZ(), 99.0) << "overlays redrawn on the flared rim";

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    // Asserted first, because the next lines use the actor.
    ASSERT_TRUE(handler->segments().at(0).ringActor);
    EXPECT_TRUE(s.view.hasProp(handler->segments().at(0).ringActor));
    EXPECT_EQ(ringLineZ(), 100.0) << "redrawn on the restored rim";
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), flared);
}

// Runs through the failures in turn on one handler, so each case also shows that the one before
// left it able to take a new request.
TEST_F(SplintFlareHandlerTest, FailuresReportAndLeaveSceneAndHistory)
{
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {}});
    // The answer is already there without running the worker: a missing mesh is reported straight
    // from the request.
    ASSERT_EQ(completed().size(), 1u);
    EXPECT_EQ(completed()[0].message, "Flare: failed (no mesh)");

    setTube();
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{}, {}});
    EXPECT_EQ(completed().back().message, "Edge Flare: no segments selected");
    // Nothing was started for either refusal, so a listener that waits for a started event sees
    // only the completion.
    EXPECT_TRUE(s.recorder.all<SplintFlareStartedEvent>().empty());

    // Out-of-range rings are skipped: success, unchanged points, one history entry.
    const auto original = pointsOf(s.scan()->polyData);
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(9)}, {1.0, 0, 0}});
    runWorker();
    EXPECT_TRUE(completed().back().success);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    // This entry stays on the stack, which is why the count is still 1 at the later check.
    EXPECT_EQ(s.commands.undoStack().size(), 1u);

    // The mesh changes while the worker runs: stale.
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {1.0, 0, 0}});
    // Raises the modification time without moving a point. That alone makes the result stale, so
    // the check does not depend on the positions being different.
    s.scan()->polyData->Modified();
    runWorker();
    EXPECT_EQ(completed().back().message, "Flare: the mesh changed during the operation, result discarded");

    // A locked history refuses the command: failure, nothing recorded.
    {
        // The lease also spans runWorker, because the command is executed only when the result
        // arrives.
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {1.0, 0, 0}});
        runWorker();
        EXPECT_FALSE(completed().back().success);
        EXPECT_EQ(completed().back().message, "Flare: failed");
    }
    // The mesh entry loses its polydata before the result arrives: the
    // command cannot install it; executeCommand still answers true, but
    // nothing was recorded, so this is no success either.
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {1.0, 0, 0}});
    // Removes the scan while the flare is under way, after the request has been accepted, so the
    // failure can show up only at the end.
    s.scene.getMeshHandler()->meshes.erase("default");
    runWorker();
    EXPECT_FALSE(completed().back().success);
    // Still the single entry from the flare with ring 9; the stale, the refused and the
    // uninstallable result added none.
    EXPECT_EQ(s.commands.undoStack().size(), 1u);

    // A closed mesh has no open edge.
    s.setScan(testsupport::MeshFactory::cube(20.0, 2));
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {}});
    runWorker();
    EXPECT_EQ(completed().back().message, "Flare: failed");
}

// Runs one flare to the end so that a command is in the history, then starts a second and destroys
// the handler under it. Both the queued callbacks and the stored command have to cope with the
// handler being gone.
TEST_F(SplintFlareHandlerTest, TeardownWhileRunningAndUndoAfterTeardownStayQuiet)
{
    setTube();
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {1.0, 0, 0}});
    runWorker();
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(0)}, {1.0, 0, 0}});
    // Taken while the second flare is running, so any later completion would raise the count.
    const auto before = completed().size();
    handler.reset(); // cancels without waiting; the worker posts into the queue
    dispatcher.runAll();
    EXPECT_EQ(completed().size(), before) << "nothing more for a flare of a destroyed handler";
    // The command outlives its handler in the history: undo and redo must not reach it.
    EXPECT_TRUE(s.commands.undo());
    EXPECT_TRUE(s.commands.redo());
}

// Closing the tool must answer the running request with a cancellation straight away and release
// the history. The worker may still finish afterwards, and its late result must then change
// neither mesh nor history nor produce a second answer.
TEST_F(SplintFlareHandlerTest, ClosingTheToolCancelsAtOnceAndDropsTheLateFlare)
{
    setTube();
    const int top = topRing();
    const auto original = pointsOf(s.scan()->polyData);
    // The two ways of closing are run in turn on the same handler, so the second pass also shows
    // that a new flare can start after a cancelled one.
    const std::function<void()> closes[] = {
        [&] { handler->deactivate(); },
        [&] { s.bus->publish(WorkspaceTeardownEvent {}); },
    };
    for (const auto& close : closes) {
        s.bus->publish(ApplyFlareSegmentsRequestedEvent {{segment(top)}, {1.0, 0, 0}});
        ASSERT_TRUE(handler->isBusy());
        close();
        EXPECT_FALSE(handler->isBusy()) << "no wait for the worker";
        EXPECT_FALSE(s.commands.isHistoryLocked());
        ASSERT_FALSE(completed().empty());
        EXPECT_FALSE(completed().back().success);
        EXPECT_EQ(completed().back().message, "Flare: cancelled");
        // The cancellation is already counted here, so whatever the late posts add would show up
        // as a difference.
        const auto answers = completed().size();
        ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
        EXPECT_EQ(completed().size(), answers);
        EXPECT_EQ(pointsOf(s.scan()->polyData), original);
        EXPECT_TRUE(s.commands.undoStack().empty());
    }
}

// Adds three segments on the same ring, the first before a workspace is set. The defaults are
// taken at the moment a segment is added, so the first one carries 8 mm and the later ones 15 mm.
TEST_F(SplintFlareHandlerTest, AddEdgeUsesTheWorkspaceDefaultsAndThePalette)
{
    setTube();
    const int top = topRing();
    for (int k = 0; k < 3; ++k) {
        // Switches after the first segment, so that one run shows both sets of defaults.
        if (k == 1)
            handler->setWorkspace(WorkspaceSelectedEvent {"Lower Extremity"});
        s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
        // Far above the rim: the nearest ring vertex still decides.
        s.bus->publish(FlareSegmentPickedEvent {{0.0, 0.0, 400.0 + k}});
    }
    const auto added = s.recorder.all<FlareSegmentAddedEvent>();
    ASSERT_EQ(added.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // Ids count up from 0 in the order of adding and also choose the palette colour.
        EXPECT_EQ(added[static_cast<std::size_t>(k)].segmentId, k);
        EXPECT_EQ(added[static_cast<std::size_t>(k)].ringIndex, top);
        EXPECT_EQ(added[static_cast<std::size_t>(k)].ringSize, 40);
        EXPECT_EQ(added[static_cast<std::size_t>(k)].colorR, SplintFlareHandler::paletteColour(k)[0]);
    }
    EXPECT_EQ(added[0].defaultOffsetMm, 8.0) << "before any workspace";
    EXPECT_EQ(added[1].defaultOffsetMm, 15.0);
    // The palette repeats, so index 10 gives the first colour again, and a negative index gives
    // the first colour instead of reading outside the table.
    EXPECT_EQ(SplintFlareHandler::paletteColour(10), SplintFlareHandler::paletteColour(0));
    EXPECT_EQ(SplintFlareHandler::paletteColour(-3), SplintFlareHandler::paletteColour(0));
    const auto tools = s.recorder.all<SetActiveToolEvent>();
    // Three picks with two switches each: to tool 38 for picking and back to 0 once the point is
    // placed.
    ASSERT_EQ(tools.size(), 6u);
    EXPECT_EQ(tools[0].toolId, 38);
    EXPECT_EQ(tools[1].toolId, 0);
    EXPECT_EQ(handler->pickMode(), 0);

    // Workspace teardown forgets the segments and restarts the ids.
    s.bus->publish(WorkspaceTeardownEvent {});
    // Emptying the map is not enough: the overlays have to leave the view as well, or they would
    // remain with no segment to remove them.
    EXPECT_TRUE(handler->segments().empty());
    EXPECT_TRUE(s.view.props.empty());
    s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
    pickVertex(top, 3);
    EXPECT_EQ(s.recorder.all<FlareSegmentAddedEvent>().back().segmentId, 0);
}

// Editing a segment picks two points on it and replaces it with the pieces between them. The three
// edits build on each other, as the later rows use ids created by the earlier ones, so their order
// matters.
TEST_F(SplintFlareHandlerTest, EditPicksSplitRingsAndArcs)
{
    setTube();
    const int top = topRing();
    s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
    pickVertex(top, 0);

    struct Edit {
        int segment;
        std::int64_t first, second;
        // An arc runs forward from its first vertex to its second and may pass the end of the
        // numbering: 20 to 5 on a ring of 40 covers 20 to 39 and then 0 to 5.
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces; // of the new segments, in order
        int keptColourPiece; // -1: nothing changed
    };
    // Whole ring 0 -> arcs 5-20 and 20-5 (ids 1, 2; the second keeps the colour);
    // arc 1 (5-20) picked at 8 and 15 -> 5-8, 8-15, 15-20 (ids 3, 4, 5);
    // arc 4 (8-15) picked outside at 20 and 30 -> unchanged.
    const Edit edits[] = {
        {0, 5, 20, {{5, 20}, {20, 5}}, 1},
        {1, 8, 15, {{5, 8}, {8, 15}, {15, 20}}, 0},
        {4, 20, 30, {}, -1},
    };
    for (const auto& e : edits) {
        // Copied, not referenced, because a successful edit erases the segment it belongs to.
        const auto oldColour = handler->segments().at(e.segment).colour;
        // The recorder is not cleared between the edits, so this count marks where the events of
        // the new pieces begin.
        const auto addedBefore = s.recorder.all<FlareSegmentAddedEvent>().size();
        // Mode 2 waits for the first point, mode 3 for the second, and 0 means that picking is
        // over, whether or not the edit changed anything.
        s.bus->publish(FlareSegmentPickRequestedEvent {2, e.segment});
        EXPECT_EQ(handler->pickMode(), 2);
        pickVertex(top, e.first);
        EXPECT_EQ(handler->pickMode(), 3);
        EXPECT_TRUE(handler->segments().at(e.segment).startMarker) << "the first point is shown";
        pickVertex(top, e.second);
        EXPECT_EQ(handler->pickMode(), 0);
        const auto added = s.recorder.all<FlareSegmentAddedEvent>();
        ASSERT_EQ(added.size() - addedBefore, e.pieces.size()) << e.segment;
        if (e.pieces.empty()) {
            // Both points lie outside the arc from 8 to 15, so the segment keeps its id and no
            // piece is added.
            EXPECT_TRUE(handler->segments().count(e.segment));
            continue;
        }
        EXPECT_FALSE(handler->segments().count(e.segment));
        for (std::size_t i = 0; i < e.pieces.size(); ++i) {
            // The ids are read from the events, which arrive in the order of the pieces along the
            // ring.
            const auto& state = handler->segments().at(added[addedBefore + i].segmentId);
            EXPECT_EQ(state.startIdx, e.pieces[i].first);
            EXPECT_EQ(state.endIdx, e.pieces[i].second);
            EXPECT_TRUE(state.arcActor);
            // Compares two conditions, so it demands both that the one expected piece has the old
            // colour and that the other pieces have a different one.
            EXPECT_EQ(state.colour == oldColour, static_cast<int>(i) == e.keptColourPiece) << i;
        }
    }
    EXPECT_EQ(s.recorder.all<FlareSegmentEndpointSetEvent>().size(), 10u);

    // Flip redraws the arc the other way round the ring.
    const auto* arc = handler->segments().at(4).arcActor.Get();
    s.bus->publish(FlareSegmentArcFlippedEvent {4, false});
    EXPECT_FALSE(handler->segments().at(4).arcShortWay);
    EXPECT_NE(handler->segments().at(4).arcActor.Get(), arc);
    s.bus->publish(FlareSegmentArcFlippedEvent {77, false}); // no such segment: nothing
}

// A segment can outlive the ring it refers to when the mesh is replaced. It is kept but not drawn,
// and a pick on it has to end the mode cleanly instead of indexing a ring that no longer exists.
TEST_F(SplintFlareHandlerTest, EditOfASegmentWhoseRingIsGoneEndsPicking)
{
    setTube();
    handler->refreshSegments();
    s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
    pickVertex(1, 0);
    ASSERT_EQ(handler->segments().at(0).ringIndex, 1);
    // The shell is replaced by one with a single open edge: ring 1 is gone.
    s.setScan(testsupport::MeshFactory::flatGrid(10, 10, 5.0));
    // The refresh brings the rings up to date with the new mesh. The flat grid has a single
    // outline, so index 1 is now out of range.
    handler->refreshSegments();
    ASSERT_EQ(handler->rings().size(), 1u);
    EXPECT_FALSE(handler->segments().at(0).ringActor) << "no overlays while the ring index is invalid";

    s.recorder.clear();
    s.bus->publish(FlareSegmentPickRequestedEvent {2, 0});
    EXPECT_EQ(handler->pickMode(), 2) << "the mode is stored and picking switched on";
    // The position does not matter, as the segment has no ring left to snap to.
    s.bus->publish(FlareSegmentPickedEvent {{0.0, 0.0, 0.0}});
    EXPECT_EQ(handler->pickMode(), 0) << "the pick ends picking, as for a missing segment";
    const auto tools = s.recorder.all<SetActiveToolEvent>();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].toolId, 38);
    EXPECT_EQ(tools[1].toolId, 0);
    const auto& state = handler->segments().at(0);
    // Both indices at -1 mark a whole ring, so the failed edit has not turned the segment into an
    // arc.
    EXPECT_EQ(state.startIdx, -1);
    EXPECT_EQ(state.endIdx, -1);
    EXPECT_TRUE(s.recorder.all<FlareSegmentAddedEvent>().empty());

    // Split picks on it end split mode the same way.
    s.bus->publish(FlareSegmentSplitStartRequestedEvent {0});
    // Mode 4 is split picking, entered even though the ring is missing; as with editing, the
    // invalid ring is noticed at the pick.
    EXPECT_EQ(handler->pickMode(), 4);
    s.bus->publish(FlareSegmentPickedEvent {{0.0, 0.0, 0.0}});
    EXPECT_EQ(handler->pickMode(), 0);
    EXPECT_FALSE(s.recorder.all<FlareSplitModeChangedEvent>().back().active);
}

// Split mode gathers any number of points and cuts the segment only on commit. Points are snapped
// to vertices of the arc, and repeats are dropped.
TEST_F(SplintFlareHandlerTest, SplitModeCollectsPointsInsideTheArcOnce)
{
    setTube();
    const int top = topRing();
    s.bus->publish(FlareSegmentPickRequestedEvent {1, -1});
    pickVertex(top, 0);
    // A whole ring needs two points: one point commits nothing.
    s.bus->publish(FlareSegmentSplitStartRequestedEvent {0});
    // Cutting a closed ring at one vertex would still leave one piece, so the commit keeps segment
    // 0 and merely leaves split mode.
    pickVertex(top, 6);
    s.bus->publish(FlareSegmentSplitCommitRequestedEvent {});
    EXPECT_TRUE(handler->segments().count(0));
    EXPECT_EQ(handler->pickMode(), 0);
    EXPECT_FALSE(s.recorder.all<FlareSplitModeChangedEvent>().back().active);

    // Ring edited to the arc 10-30, then split with points 15 (twice) and one outside the arc.
    s.bus->publish(FlareSegmentPickRequestedEvent {2, 0});
    pickVertex(top, 10);
    pickVertex(top, 30);
    // Event 0 is the original whole ring. The edit adds the arcs 10-30 and 30-10, so event 1 holds
    // the arc needed here.
    const int arcId = s.recorder.all<FlareSegmentAddedEvent>()[1].segmentId;
    ASSERT_EQ(handler->segments().at(arcId).startIdx, 10);
    s.bus->publish(FlareSegmentSplitStartRequestedEvent {arcId});
    pickVertex(top, 15);
    pickVertex(top, 15);
    EXPECT_EQ(handler->splitPoints(), (std::vector<std::int64_t> {15})) << "a point is not taken twice";
    // Vertex 36 is 6 steps from the end at 30 and 14 steps from the start at 10, so it snaps to
    // 30.
    pickVertex(top, 36);
    EXPECT_EQ(handler->splitPoints(), (std::vector<std::int64_t> {15, 30}))
        << "outside the forward walk: the nearest vertex inside it";
    EXPECT_EQ(handler->splitMarkerCount(), 2u);
    s.bus->publish(FlareSegmentSplitCommitRequestedEvent {});
    EXPECT_FALSE(handler->segments().count(arcId));
    EXPECT_EQ(handler->splitMarkerCount(), 0u);
    // The point at 30 is also the end of the arc and cuts off nothing, so the commit yields two
    // pieces, 10-15 and 15-30, and not a third empty one. They are the last two events.
    const auto added = s.recorder.all<FlareSegmentAddedEvent>();
    const auto& first = handler->segments().at(added[added.size() - 2].segmentId);
    const auto& second = handler->segments().at(added.back().segmentId);
    EXPECT_EQ(
        std::make_pair(first.startIdx, first.endIdx), std::make_pair(std::int64_t {10}, std::int64_t {15}));
    EXPECT_EQ(
        std::make_pair(second.startIdx, second.endIdx), std::make_pair(std::int64_t {15}, std::int64_t {30}));

    // Hiding the step removes every overlay; showing it again redraws them.
    s.bus->publish(SplintFlareStepActiveChangedEvent {false});
    EXPECT_TRUE(s.view.props.empty());
    s.bus->publish(SplintFlareStepActiveChangedEvent {true});
    // The variable refers to the handler's own entry, so it sees the actor as it is after the
    // redraw.
    EXPECT_TRUE(second.arcActor && s.view.hasProp(second.arcActor));
}

// Checks which workspaces get the tools, and that a handler made by the container receives the
// selected workspace over the bus, without the direct call used in the tests above.
TEST(SplintFlareInWorkspaces, CreatedPerWorkspaceAndGivenTheSelectedWorkspace)
{
    struct Case {
        const char* name;
        bool flare, bridge;
    };
    // A Splint workspace has both tools, AFO only the flare, and Insoles neither.
    const Case cases[] = {{"Splint", true, true}, {"AFO", true, false}, {"Insoles", false, false}};
    for (const auto& c : cases) {
        // The container receives plain pointers to the bus and the context, so these are declared
        // first and outlive it.
        EventBus bus;
        MeshModule module;
        GlobalContext context;
        context.eventBus = &bus;
        context.meshModule = &module;
        ToolContainer container(&bus, &context, workspaceKindFromName(c.name));
        container.registerAllEvents();
        auto* flare = container.getTool<SplintFlareHandler>(toolId(ToolType::SplintFlare));
        EXPECT_EQ(flare != nullptr, c.flare) << c.name;
        EXPECT_EQ(container.getTool<SplintBridgeHandler>(toolId(ToolType::SplintBridge)) != nullptr, c.bridge)
            << c.name;
        // There are no defaults to check without a flare tool.
        if (!flare)
            continue;
        EXPECT_EQ(flare->defaultOffsetMm(), 8.0);
        // The name in the event decides the defaults, not the kind of the container: the AFO
        // container also changes from 8 to 15 mm.
        bus.publish(WorkspaceSelectedEvent {"Lower Extremity"});
        EXPECT_EQ(flare->defaultOffsetMm(), 15.0) << "the container forwards the selected workspace";
    }
}
