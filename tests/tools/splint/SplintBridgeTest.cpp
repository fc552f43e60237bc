/*
 * Exercises bridging two arcs of open mesh edges, first through the plain geometry functions and
 * then through the event-driven handler. The geometry tests call the functions directly: boundary
 * rings are extracted from a mesh, two arcs on them become a BridgeInput, and the returned strip
 * is checked point by point. The handler tests drive everything over the bus: a pick request,
 * three picked positions that make two arcs sharing the middle point, then a preview or apply
 * request whose outcome arrives as a completion event. Handler, tool manager and recorder share
 * the one bus and scene of the fixture, so a pick request must come before the picks, and the
 * picks before an apply that is meant to succeed.
 */
#include "tools/splint/SplintBridgeEvents.h"
#include "tools/splint/geometry/SplintBridgeGeometry.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintToolContext.h"

#include "core/IToolLookup.h"
#include "core/ToolManager.h"
#include "core/ViewportEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/MeshToolTestScene.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/splint/SplintStepEvents.h"
#include "viewport/CustomInteractorStyle.h"

#include "SplintShellFixtures.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

using splint::BridgeInput;
using splint::BridgeSegment;
using testsupport::pointsOf;

/// 40 rim vertices per ring, 10 mm rows: ring 0 and 1 are the two open ends.
vtkSmartPointer<vtkPolyData> bridgeTube()
{
    return splinttest::quadTube(50.0, 100.0, 40, 10);
}

} // namespace

// Checks the building blocks of the strip in isolation, with inputs small enough to work out by
// hand, so that a failure in the surface tests below can be told apart from one in these helpers.
TEST(SplintBridgeGeometry, ColumnsArcWalksAndSampling)
{
    struct Columns {
        int resolution;
        std::size_t nA, nB;
        int expected;
    };
    // A positive resolution is clamped to 8..512, so 3 gives 8 and 1000 gives 512. Zero or a
    // negative value means automatic: the larger vertex count, clamped to 50..100. So 30 and 70
    // give 70, 10 and 20 give 50, 300 and 300 give 100.
    const Columns columns[] = {{3, 10, 10, 8}, {1000, 10, 10, 512}, {0, 30, 70, 70}, {0, 10, 20, 50},
        {0, 300, 300, 100}, {-2, 60, 5, 60}};
    for (const auto& c : columns)
        EXPECT_EQ(splint::bridgeColumnCount(c.resolution, c.nA, c.nB), c.expected) << c.resolution;

    // Six coincident points are enough here because the walk works on indices alone; the positions
    // must not influence it.
    const std::vector<splint::RingPoint> loop(6, {0, 0, 0});
    struct Walk {
        vtkIdType start, end;
        bool forward;
        std::vector<vtkIdType> expected;
    };
    // Walks include both ends and wrap round the loop: forward from 4 to 1 in a loop of six is 4,
    // 5, 0, 1, and backward from 1 to 4 is 1, 0, 5, 4. Equal ends give that one vertex, not a full
    // turn. An index outside 0..5 gives an empty walk, which callers have to handle.
    const Walk walks[] = {{4, 1, true, {4, 5, 0, 1}}, {1, 4, false, {1, 0, 5, 4}}, {2, 2, true, {2}},
        {0, 6, true, {}}, {-1, 2, true, {}}};
    for (const auto& w : walks)
        EXPECT_EQ(splint::arcVertexIndices(loop, w.start, w.end, w.forward), w.expected)
            << w.start << "-" << w.end;
    // Both indices are valid here, yet a loop of two points yields no walk.
    EXPECT_TRUE(splint::arcVertexIndices({{0, 0, 0}, {1, 0, 0}}, 0, 1, true).empty());

    const std::vector<splint::RingPoint> line {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    // The segment lengths are 1 and 2, so the running lengths 0, 1, 3 divided by the total 3 give
    // 0, 1/3, 1.
    const auto params = splint::normalizedArcLength(line);
    EXPECT_EQ(params.t, (std::vector<double> {0.0, 1.0 / 3.0, 1.0}));
    EXPECT_EQ(params.length, 3.0);
    const std::vector<splint::RingPoint> dirs {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    // The parameter 1/6 lies halfway through the first segment, which spans 0 to 1/3. The point is
    // therefore x = 0.5, and the blended direction (0.5, 0.5, 0) becomes (0.707, 0.707, 0) once
    // normalised.
    const auto [p, v] = splint::sampleArc(line, dirs, params.t, 1.0 / 6.0);
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(v[0], std::sqrt(0.5), 1e-12) << "interpolated, then unit length";
    // Parameters outside 0..1 are clamped to the end points instead of being extrapolated.
    EXPECT_EQ(splint::sampleArc(line, dirs, params.t, -1).first, line.front());
    EXPECT_EQ(splint::sampleArc(line, dirs, params.t, 2).first, line.back());

    std::vector<std::array<vtkIdType, 3>> triangles;
    // The first row has three points starting at index 0, the second has two starting at index 3.
    // Zipping rows of unequal length advances one side per triangle, hence 3 + 2 - 2 = 3
    // triangles.
    splint::zipRows(0, 3, {0, 0.5, 1}, 3, 2, {0, 1}, triangles);
    EXPECT_EQ(triangles.size(), 3u) << "counts of both rows minus 2";
}

TEST(SplintBridgeGeometry, RuledStripBetweenTheTwoRimsPairsArcsWithoutTwist)
{
    auto mesh = bridgeTube();
    const auto loops = splint::extractBoundaryRings(mesh);
    ASSERT_EQ(loops.size(), 2u);
    // Arc A runs forward from vertex 0 to 6 of loop 0, which makes 7 vertices. Twelve columns are
    // asked for, and a lean of 0 keeps the strip straight so that its points can be predicted.
    // Segment 2 is only a placeholder until its vertices are looked up below.
    BridgeInput input {&loops[0], &loops[1], {0, 0, 6, true}, {1, 0, 0, true}, mesh, 12, 0.0};
    // Arc B: the vertices of loop 1 nearest to arc A's ends, walked the other way round.
    auto nearest = [&](const splint::RingPoint& p) {
        // The comparison uses x and y only, because the two rims lie at different heights along
        // the tube.
        vtkIdType best = 0;
        for (std::size_t j = 0; j < loops[1].points.size(); ++j)
            if (std::hypot(loops[1].points[j][0] - p[0], loops[1].points[j][1] - p[1])
                < std::hypot(loops[1].points[best][0] - p[0], loops[1].points[best][1] - p[1]))
                best = static_cast<vtkIdType>(j);
        return best;
    };
    const vtkIdType b0 = nearest(loops[0].points[0]);
    const vtkIdType b6 = nearest(loops[0].points[6]);
    // The two loops may be numbered in opposite senses. If they agree, walking forward from b0 to
    // b6 meets 7 vertices; if not, it goes the long way round and meets 35 of the 40.
    const bool sameSense = splint::arcVertexIndices(loops[1].points, b0, b6, true).size() == 7;
    input.segment2 = {1, b6, b0, !sameSense}; // picked from the far end: must be reversed
    std::string error;
    auto strip = splint::buildBridgeSurface(input, &error);
    ASSERT_TRUE(strip) << error;
    // 7 + 7 arc vertices, 12 columns; the rows follow the gap (100 mm) over the column spacing.
    const double spacing
        = splint::normalizedArcLength({loops[0].points.begin(), loops[0].points.begin() + 7}).length / 11;
    // Twelve columns have 11 gaps, so the arc length is divided by 11. The 100 mm gap over that
    // spacing, rounded, is the number of row intervals and keeps the cells roughly square.
    const int intervals = static_cast<int>(std::llround(100.0 / spacing));
    ASSERT_EQ(strip->GetNumberOfPoints(), 7 + (intervals - 1) * 12 + 7);
    const auto pts = pointsOf(strip);
    // The points are stored as the 7 vertices of arc A, then the interior rows of 12, then the 7
    // vertices of arc B. Only the interior rows are resampled; the end rows keep the rim's own
    // vertices so that they can be merged with the mesh.
    const std::size_t firstB = static_cast<std::size_t>(7 + (intervals - 1) * 12);
    for (std::size_t k = 0; k < 7; ++k) {
        EXPECT_EQ(pts[k], loops[0].points[k]) << "the first row is arc A itself";
        EXPECT_NEAR(pts[firstB + k][2], loops[1].centroid[2], 1e-12);
    }
    EXPECT_NEAR(pts[firstB][0], loops[0].points[0][0], 1e-9) << "arc B reversed to pair end with end";
    // Follows the first column through the interior rows. Its x and y must stay put, while z eases
    // in and out with 3t² - 2t³ instead of rising evenly: a quarter of the way through the rows it
    // has covered about 0.156 of the height.
    for (int row = 1; row < intervals; ++row) {
        const auto& first = pts[static_cast<std::size_t>(7 + (row - 1) * 12)];
        const double t = static_cast<double>(row) / intervals;
        EXPECT_NEAR(std::hypot(first[0] - loops[0].points[0][0], first[1] - loops[0].points[0][1]), 0.0, 1e-9)
            << "lean 0: straight across from A to B, no twist";
        EXPECT_NEAR(first[2],
            loops[0].centroid[2]
                + (loops[1].centroid[2] - loops[0].centroid[2]) * (3 * t * t - 2 * t * t * t),
            1e-9);
    }
    EXPECT_GT(strip->GetNumberOfPolys(), 0);

    // A lean above 1 acts as 1; below 0 as 0.
    input.leanStrength = -3.0;
    EXPECT_EQ(pointsOf(splint::buildBridgeSurface(input)), pts);
    input.leanStrength = 1.0;
    const auto full = pointsOf(splint::buildBridgeSurface(input));
    input.leanStrength = 2.0;
    EXPECT_EQ(pointsOf(splint::buildBridgeSurface(input)), full);
    // Without this check the clamping tests would also pass if the lean had no effect at all.
    EXPECT_NE(full, pts);
}

// Covers two arcs that meet in one vertex, where the strip has to narrow to a point, and then the
// error key reported for each kind of unusable input.
TEST(SplintBridgeGeometry, NotchClosesAtTheSharedPointAndBadInputsNameTheirKey)
{
    auto plate = splinttest::notchedPlate();
    const auto rims = splint::extractBoundaryRings(plate);
    ASSERT_EQ(rims.size(), 1u);
    const auto& rim = rims[0];
    // Finds a rim vertex by exact coordinates, which works because the plate's corners lie on
    // whole numbers. A result of -1 means no such vertex and is caught by the assertion before the
    // indices are used.
    auto at = [&](double x, double y) {
        for (std::size_t j = 0; j < rim.points.size(); ++j)
            if (rim.points[j][0] == x && rim.points[j][1] == y)
                return static_cast<vtkIdType>(j);
        return vtkIdType {-1};
    };
    auto shortArc = [&](vtkIdType a, vtkIdType b) {
        // Counts the vertices of both walks and takes the shorter one; a tie goes forward.
        const bool forward = splint::arcVertexIndices(rim.points, a, b, true).size()
            <= splint::arcVertexIndices(rim.points, a, b, false).size();
        return BridgeSegment {0, a, b, forward};
    };
    // Point 1 at the mouth, point 2 at the tip, point 3 across the mouth.
    const vtkIdType p1 = at(10, 20), p2 = at(10, 10), p3 = at(12, 20);
    ASSERT_GE(std::min({p1, p2, p3}), 0);
    BridgeInput notch {&rim, &rim, shortArc(p1, p2), shortArc(p2, p3), plate, 10, 0.55};
    std::string error;
    auto strip = splint::buildBridgeSurface(notch, &error);
    ASSERT_TRUE(strip) << error;
    const auto pts = pointsOf(strip);
    const std::size_t nA = 6, nB = 7;
    // What remains after the two end rows is interior rows of 10 points. The integer division
    // would hide a remainder, so the next line multiplies back to prove that the rows are
    // complete.
    const std::size_t rows = (pts.size() - nA - nB) / 10;
    ASSERT_EQ(pts.size(), nA + rows * 10 + nB);
    ASSERT_GE(rows, 1u);
    for (std::size_t r = 0; r < rows; ++r) {
        // Arc A ends at the tip and arc B begins there, so the strip pairs them at its last
        // column: index 9 of each interior row must equal the last point of arc A.
        const auto& tip = pts[nA + r * 10 + 9];
        // Exactly: the handler merges only coincident points.
        EXPECT_EQ(tip, pts[nA - 1]) << "closes at the tip, row " << r;
    }

    auto mesh = bridgeTube();
    const auto loops = splint::extractBoundaryRings(mesh);
    // The arc from 0 to 2 on this ring has three vertices but no length, so it passes a check on
    // the vertex count and can be refused only for its length.
    splint::BoundaryRing degenerate {{-1, -1, -1, -1}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}}, {}};
    // Has the positions of loop 0 but is passed as loop 1. Comparing loop indices finds no
    // overlap, so the coinciding arcs have to be recognised by position.
    splint::BoundaryRing copyOfLoop0 = loops[0];
    struct Case {
        BridgeInput input;
        const char* key;
    };
    // Each row is meant to trip one check. In the overlap row, the walk from 5 back to 2 shares
    // vertices 2 to 5 with the first arc. Sharing just an end vertex is allowed, as the notch
    // above shows.
    const Case cases[] = {
        {{nullptr, &loops[0], {0, 0, 5, true}, {0, 5, 10, true}, mesh, 0, 0.5},
            "splint_bridge_err_missing_input"},
        {{&loops[0], &loops[0], {0, 0, 5, true}, {0, 5, 10, true}, nullptr, 0, 0.5},
            "splint_bridge_err_missing_input"},
        {{&loops[0], &loops[0], {0, 3, 3, true}, {0, 5, 10, true}, mesh, 0, 0.5},
            "splint_bridge_err_arc_too_short"},
        {{&loops[0], &loops[0], {0, 0, 5, true}, {0, 5, 2, false}, mesh, 0, 0.5},
            "splint_bridge_err_arcs_overlap"},
        {{&degenerate, &loops[0], {2, 0, 2, true}, {0, 5, 10, true}, mesh, 0, 0.5},
            "splint_bridge_err_degenerate_arc"},
        {{&loops[0], &copyOfLoop0, {0, 0, 5, true}, {1, 0, 5, true}, mesh, 0, 0.5},
            "splint_bridge_err_arcs_coincide"},
    };
    for (const auto& c : cases) {
        std::string key;
        EXPECT_FALSE(splint::buildBridgeSurface(c.input, &key));
        EXPECT_EQ(key, c.key);
    }
    EXPECT_FALSE(splint::buildBridgeSurface(cases[0].input)) << "no place for the key is fine";
}

namespace {

} // namespace

// Resolves id 39 to the handler and answers null for other ids, including 40, the tool that
// picking switches to. The pointer does not own the handler, so a test that destroys the handler
// has to clear it.
struct BridgeTestToolLookup : IToolLookup {
    ITool* tool = nullptr;
    ITool* toolFor(int id) const override { return id == 39 ? tool : nullptr; }
};

// Wires a real handler and a real tool manager to one scene. Members are destroyed in reverse
// order of declaration, so the manager and the handler go before the context, the style and the
// bus they point to; keep that order when adding members.
class SplintBridgeHandlerTest : public testing::Test {
protected:
    SplintBridgeHandlerTest()
    {
        // Assigns only the base part of the context. The splint-specific fields keep their
        // defaults, so the style has to be set separately, and both must be in place before the
        // handler receives the context.
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.style = style;
        s.recorder.watch<SplintBridgeCompletedEvent>("completed");
        s.recorder.watch<BridgeSegmentSelectedEvent>("selected");
        handler = std::make_unique<SplintBridgeHandler>(&context);
        handler->subscribeEvents();
        lookup.tool = handler.get();
        tools.registerEvents();
        s.setScan(bridgeTube());
    }

    // Publishes the exact position of a vertex taken from the handler's own loops, so those must
    // be filled and the index in range before this is called.
    void pick(vtkIdType vertex, int loop = 0)
    {
        const auto& p
            = handler->loops()[static_cast<std::size_t>(loop)].points[static_cast<std::size_t>(vertex)];
        s.bus->publish(BridgeSegmentPickedEvent {{p[0], p[1], p[2]}});
    }
    /// The bridge step is shown (its tool active) and the three points picked.
    void pickThree(vtkIdType a, vtkIdType b, vtkIdType c)
    {
        tools.setActiveTool(39);
        // Starts the picking; the three positions that follow become point 1, the shared middle
        // point and point 3.
        s.bus->publish(BridgeSegmentPickRequestedEvent {1});
        pick(a);
        pick(b);
        pick(c);
    }
    std::vector<SplintBridgeCompletedEvent> completed()
    {
        return s.recorder.all<SplintBridgeCompletedEvent>();
    }

    testsupport::MeshToolTestScene s;
    vtkSmartPointer<CustomInteractorStyle> style = vtkSmartPointer<CustomInteractorStyle>::New();
    SplintToolContext context;
    std::unique_ptr<SplintBridgeHandler> handler;
    BridgeTestToolLookup lookup;
    // Its initialiser uses the lookup and the bus, so it must stay declared after both.
    ToolManager tools {&lookup, s.bus.get()};
};

// Walks through the whole picking sequence. The pick step goes from 1 to 4: steps 1 to 3 wait for
// a point and 4 means that both arcs are complete. The request makes the manager leave tool 39 for
// 40, which deactivates the handler in the middle of its own work.
TEST_F(SplintBridgeHandlerTest, PicksThreePointsAlthoughTheViewportSwitchDeactivatesTheTool)
{
    tools.setActiveTool(39);
    s.bus->publish(BridgeSegmentPickRequestedEvent {1});
    EXPECT_EQ(tools.activeToolId, 40);
    ASSERT_EQ(handler->pickStep(), 1) << "switching to bridge picking must not end the picking";
    pick(0);
    pick(0); // the same vertex again: ignored
    EXPECT_EQ(handler->pickStep(), 2);
    // A click on the other rim, below vertex 5: it snaps to point 1's loop.
    const auto above = handler->loops()[0].points[5];
    // Uses the x and y of vertex 5 but the height of the opposite rim. A search over both loops
    // would land on loop 1; restricted to the loop of point 1, it finds vertex 5 of loop 0.
    s.bus->publish(BridgeSegmentPickedEvent {{above[0], above[1], handler->loops()[1].centroid[2]}});
    EXPECT_EQ(handler->segment1().endVertex, 5);
    EXPECT_EQ(handler->segment2().loopIndex, 0);
    EXPECT_EQ(handler->pickStep(), 3);
    const vtkIdType middle = 5;
    // The target is (5 + 25) % 40 = 30. Forward from 5 that is 25 steps, backward it is 15, so the
    // second arc must be stored with forward set to false.
    pick((middle + 25) % 40); // 25 steps on: the shorter way runs backwards
    EXPECT_EQ(handler->pickStep(), 4);
    EXPECT_FALSE(handler->segment2().forward);
    const auto selected = s.recorder.all<BridgeSegmentSelectedEvent>();
    // Point 2 completes the first arc and point 3 the second, so there are two events, and only
    // the later one reports that both are ready.
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].slot, 0);
    EXPECT_FALSE(selected[0].bothReady);
    EXPECT_EQ(selected[1].slot, 1);
    EXPECT_TRUE(selected[1].bothReady);
    EXPECT_TRUE(style->bridgeHandles.enabled);
    EXPECT_EQ(style->bridgeHandles.valid, (std::array<bool, 3> {true, true, true}));
    EXPECT_EQ(style->bridgeHandles.points[2],
        handler->loops()[0].points[static_cast<std::size_t>((middle + 25) % 40)]);
    EXPECT_EQ(handler->overlayCount(), 6u);
}

// Takes one set of picks through preview, a refused apply, a successful apply, undo and redo. A
// failure must leave the picks in place so that the user can simply try again.
TEST_F(SplintBridgeHandlerTest, PreviewApplyUndoAndRefusal)
{
    s.bus->publish(ApplySplintBridgeRequestedEvent {0, 0.55});
    EXPECT_EQ(completed().back().statusText, "Bridge: select both segments first");

    pickThree(0, 5, 10);
    s.bus->publish(SplintBridgePreviewRequestedEvent {0, 0.55});
    ASSERT_TRUE(completed().back().success);
    EXPECT_EQ(completed().back().statusText, "Bridge: preview ready");
    ASSERT_TRUE(handler->previewShown());

    // A history that refuses the command: failure, picks, overlays and preview stay.
    const auto original = pointsOf(s.scan()->polyData);
    {
        // The lease lives only in this block. Its release at the closing brace is what lets the
        // same request succeed further down.
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        s.bus->publish(ApplySplintBridgeRequestedEvent {0, 0.55});
    }
    EXPECT_FALSE(completed().back().success);
    EXPECT_EQ(completed().back().statusText, "Bridge: failed");
    EXPECT_EQ(handler->pickStep(), 4);
    EXPECT_EQ(handler->overlayCount(), 6u);
    EXPECT_TRUE(handler->previewShown());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);

    // Clears the earlier preview and failure events so that the labels below show just this apply,
    // with the completion as its last event.
    s.recorder.clear();
    s.bus->publish(ApplySplintBridgeRequestedEvent {0, 0.55});
    EXPECT_EQ(s.recorder.labels(), (std::vector<std::string> {"selected", "selected", "completed"}));
    EXPECT_EQ(completed().back().statusText, "Bridge: applied");
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "SplintBridgeCommand");
    EXPECT_GT(s.scan()->polyData->GetNumberOfPoints(), static_cast<vtkIdType>(original.size()));
    EXPECT_EQ(handler->pickStep(), 0);
    EXPECT_EQ(handler->overlayCount(), 0u);
    EXPECT_FALSE(handler->previewShown());
    EXPECT_FALSE(style->bridgeHandles.enabled);
    // The strip's end rows merged with the rim: the mesh stays one piece
    // with the two rim loops reshaped, not a loose strip.
    const auto merged = s.scan()->polyData->GetNumberOfPoints();
    // A strip that had not been merged would bring its own outline as a third ring.
    EXPECT_EQ(splint::extractBoundaryRings(s.scan()->polyData).size(), 2u)
        << "the strip's end rows merged with the rim vertices: no new open edge";

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(s.scan()->polyData->GetNumberOfPoints(), merged);
}

TEST_F(SplintBridgeHandlerTest, ANotchBridgedToItsTipClosesOnThatPointWithoutLooseCells)
{
    // The notched plate off the millimetre grid and tilted, so that no round
    // numbers make the rows at the tip land on it by luck.
    auto plate = splinttest::notchedPlate();
    // Scales, shifts and tilts a plate position; the tip (10, 10) becomes about (13.8, 13.4, 0.1).
    // Mesh and picks go through the same function, so the picks still hit their vertices.
    const auto placed = [](double x, double y) {
        return std::array<double, 3> {1.37 * x + 0.1, 1.37 * y - 0.3, 0.01 * x};
    };
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        double q[3];
        plate->GetPoint(i, q);
        plate->GetPoints()->SetPoint(i, placed(q[0], q[1]).data());
    }
    s.setScan(plate);
    tools.setActiveTool(39);
    s.bus->publish(BridgeSegmentPickRequestedEvent {1});
    // Point 1 at the mouth, point 2 at the tip, point 3 across the mouth.
    for (const auto& [x, y] : {std::pair {10.0, 20.0}, {10.0, 10.0}, {12.0, 20.0}})
        s.bus->publish(BridgeSegmentPickedEvent {placed(x, y)});
    ASSERT_EQ(handler->pickStep(), 4);
    const vtkIdType cellsBefore = s.scan()->polyData->GetNumberOfCells();
    // Fine columns make many rows, each of which must end exactly on the tip.
    s.bus->publish(ApplySplintBridgeRequestedEvent {200, 0.55});
    ASSERT_EQ(completed().back().statusText, "Bridge: applied");

    // The triangles that collapse onto the tip go; none is left as a loose
    // line or vertex, none uses a point twice, and the rim, now running
    // across the mouth, passes each of its points once.
    vtkPolyData* bridged = s.scan()->polyData;
    EXPECT_GT(bridged->GetNumberOfPolys(), cellsBefore);
    EXPECT_EQ(bridged->GetNumberOfLines() + bridged->GetNumberOfVerts(), 0);
    int collapsed = 0;
    // Counts how many cells use an edge. The smaller id comes first in the key, so 3-7 and 7-3
    // from neighbouring cells count as the same edge.
    std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUses;
    for (vtkIdType c = 0; c < bridged->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        bridged->GetCellPoints(c, n, ids);
        // Putting the ids into a set removes repeats, so a smaller set means that the cell uses a
        // point more than once.
        collapsed += std::set<vtkIdType>(ids, ids + n).size() != static_cast<std::size_t>(n);
        for (vtkIdType k = 0; k < n; ++k)
            ++edgeUses[std::minmax(ids[k], ids[(k + 1) % n])];
    }
    EXPECT_EQ(collapsed, 0);
    // An edge used once lies on the rim, and a simple closed rim has exactly two such edges at
    // each of its vertices. A vertex where the rim touches itself would have four.
    std::map<vtkIdType, int> rimEdgesAt;
    for (const auto& [edge, uses] : edgeUses) {
        EXPECT_LE(uses, 2) << "edge " << edge.first << "-" << edge.second;
        if (uses == 1) {
            ++rimEdgesAt[edge.first];
            ++rimEdgesAt[edge.second];
        }
    }
    EXPECT_TRUE(std::all_of(rimEdgesAt.begin(), rimEdgesAt.end(), [](const auto& v) {
        return v.second == 2;
    })) << "the rim touches itself at the tip";
    // Also rules out an empty rim map, for which the check above would hold trivially.
    EXPECT_EQ(splint::extractBoundaryRings(bridged).size(), 1u);
}

// The command stays in the history after its handler is destroyed, so undo and redo must work
// without calling back into it.
TEST_F(SplintBridgeHandlerTest, UndoAfterTeardownNeverReachesTheHandler)
{
    pickThree(0, 5, 10);
    s.bus->publish(ApplySplintBridgeRequestedEvent {0, 0.55});
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    handler.reset();
    // The lookup would otherwise hand the tool manager a dangling pointer.
    lookup.tool = nullptr;
    EXPECT_TRUE(s.commands.undo());
    EXPECT_TRUE(s.commands.redo());
}

// Hiding the step only clears the drawing, whereas a new target mesh invalidates the vertex
// indices and therefore drops the picks too, announced by a selection event with slot -1.
TEST_F(SplintBridgeHandlerTest, HidingTheStepKeepsThePicksAndMeshChangesDropThem)
{
    pickThree(0, 5, 10);
    s.bus->publish(SplintBridgeStepActiveChangedEvent {false});
    EXPECT_EQ(handler->overlayCount(), 0u);
    EXPECT_EQ(handler->segment2().endVertex, 10);
    s.bus->publish(SplintBridgeStepActiveChangedEvent {true});
    EXPECT_EQ(handler->overlayCount(), 0u) << "not drawn back";
    s.bus->publish(SplintBridgePreviewRequestedEvent {0, 0.55});
    EXPECT_TRUE(completed().back().success) << "preview still uses the kept picks";

    s.bus->publish(SculptSetTargetMeshEvent {});
    EXPECT_EQ(handler->segment1().loopIndex, -1);
    EXPECT_FALSE(handler->previewShown());
    EXPECT_EQ(s.recorder.all<BridgeSegmentSelectedEvent>().back().slot, -1);
}
