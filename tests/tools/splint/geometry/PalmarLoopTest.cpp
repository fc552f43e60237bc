/*
 * These tests take the palmar boundary from distances to a finished loop. Each mesh point has a
 * distance and a keep offset; where the keep crosses one half along a triangle edge a graph node
 * is placed, and the nodes of one triangle are linked. The extraction then walks the linked nodes
 * and spaces points evenly along the chain. Most cases feed hand-made meshes or chains to one
 * stage at a time, so the expected numbers can be worked out by hand. The last test runs the
 * stages in order on a whole hand: distances, relaxation, graph, loop points, then feasibility and
 * snapping.
 */
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/PalmarField.h"

#include "support/MeshFactory.h"
#include "tools/splint/PalmarTestHand.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkStaticPointLocator.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// Triangles over the given points (z = 0).
vtkSmartPointer<vtkPolyData> triangles(
    std::initializer_list<std::array<double, 2>> pts, std::initializer_list<std::array<vtkIdType, 3>> tris)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : pts)
        points->InsertNextPoint(p[0], p[1], 0.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : tris)
        polys->InsertNextCell({t[0], t[1], t[2]});
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// A graph holding one chain through `anchors`, closed when asked.
splint::PalmarLoopGraph chainGraph(const std::vector<splint::Point3>& anchors, bool closed)
{
    splint::PalmarLoopGraph graph;
    const int n = static_cast<int>(anchors.size());
    for (int i = 0; i < n; ++i) {
        splint::PalmarLoopNode node;
        node.anchor = node.position = anchors[static_cast<size_t>(i)];
        // Adding n before the modulo keeps the index from going negative: with four anchors, node
        // 0 gets (0 + 4 - 1) % 4 = 3 as its predecessor. In an open chain the two end nodes skip
        // this wrap and keep a single neighbour, which is what marks them as ends.
        if (i > 0 || closed)
            node.neighbours[static_cast<size_t>(node.neighbourCount++)] = (i + n - 1) % n;
        if (i < n - 1 || closed)
            node.neighbours[static_cast<size_t>(node.neighbourCount++)] = (i + 1) % n;
        graph.nodes.push_back(node);
    }
    graph.valid = n > 0;
    return graph;
}

// Corners in walking order, so consecutive anchors are sides. The fourth side exists only when
// `chainGraph` closes the chain, which makes the length 4 * side.
std::vector<splint::Point3> square(double side)
{
    return {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
}

} // namespace

TEST(PalmarLoop, SnapCandidatesNearestFirstLargerOnTies)
{
    struct Case {
        double requested;
        std::vector<int> first;
    };
    // Candidates are the whole millimetres 1 to 40, so 0.2 starts at 1 and 40.0 can only go down.
    // For 12.5 both 13 and 12 are 0.5 away and the larger comes first. A requested whole number is
    // itself left out, so 12.0 starts with 13 and 11.
    for (const Case& c : {Case {12.5, {13, 12, 14, 11}}, Case {12.0, {13, 11, 14, 10}}, Case {0.2, {1, 2, 3}},
             Case {40.0, {39, 38, 37}}}) {
        const std::vector<int> all = splint::palmarSnapCandidates(c.requested);
        EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + static_cast<long>(c.first.size())), c.first)
            << c.requested;
    }
    // Leaving out 12 gives 39 of the 40 values; 12.5 matches none of them, so all 40 remain.
    EXPECT_EQ(splint::palmarSnapCandidates(12.0).size(), 39u);
    EXPECT_EQ(splint::palmarSnapCandidates(12.5).size(), 40u);
    // The search has to pass over nearer depths, such as 13 and 11, before 20 is accepted. When no
    // candidate passes, 0 is the answer, so callers must treat 0 as "no depth".
    EXPECT_DOUBLE_EQ(splint::snapPalmarDepth(12.0, [](double mm) { return mm >= 20.0; }), 20.0);
    EXPECT_DOUBLE_EQ(splint::snapPalmarDepth(12.0, [](double) { return false; }), 0.0);
}

TEST(PalmarLoop, CrossedTrianglesGiveLinkedSharedNodes)
{
    // Two triangles sharing the edge (1, 2); point 0 inside, the others out.
    vtkSmartPointer<vtkPolyData> mesh = triangles({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 1, 2}, {1, 3, 2}});
    const double level = 10.0;
    const std::vector<double> zero(4, 0.0);
    auto locator = splinttest::pointLocator(mesh);
    // Point 0 inside (dist 0), points 1–3 outside (dist 20).
    splint::PalmarLoopGraph g = splint::buildPalmarLoopGraph(mesh, locator, {0, 20, 20, 20}, zero, level);
    ASSERT_TRUE(g.valid);
    // Point 0 differs from points 1 and 2, giving nodes on edges (0, 1) and (0, 2). The nodes lie
    // at (0.5, 0) and (0, 0.5); x + y is 0.5 for both, so the anchor check below does not depend
    // on which edge was visited first.
    ASSERT_EQ(g.nodes.size(), 2u) << "only the first triangle is crossed";
    EXPECT_EQ(g.nodes[0].neighbourCount, 1);
    EXPECT_EQ(g.nodes[0].neighbours[0], 1);
    EXPECT_EQ(g.nodes[1].neighbours[0], 0);
    // The crossing lies where the keep falls to 0.5: halfway for dist 0 and 20.
    EXPECT_NEAR(g.nodes[0].anchor[0] + g.nodes[0].anchor[1], 0.5, 1e-9);
    // The direction points outward, away from point 0.
    EXPECT_GT(g.nodes[0].direction[0] + g.nodes[0].direction[1], 0.0);

    // Points 0 and 3 inside, 1 and 2 outside: both triangles are crossed and
    // share no edge crossing, but edge (1, 2) is not crossed at all.
    g = splint::buildPalmarLoopGraph(mesh, locator, {0, 20, 20, 0}, zero, level);
    ASSERT_TRUE(g.valid);
    // The crossed edges are (0, 1) and (0, 2) in the first triangle, (1, 3) and (2, 3) in the
    // second. That makes two separate chains of two nodes.
    EXPECT_EQ(g.nodes.size(), 4u);

    // Point 2 inside: edge (1, 2) is crossed and shared by both triangles.
    g = splint::buildPalmarLoopGraph(mesh, locator, {20, 20, 0, 20}, zero, level);
    // Nodes lie on (0, 2), (1, 2) and (2, 3). If the shared edge were stored once per triangle,
    // there would be four nodes and the boundary would break apart at every triangle.
    ASSERT_EQ(g.nodes.size(), 3u);
    int twoNeighbours = 0;
    for (const auto& node : g.nodes)
        twoNeighbours += node.neighbourCount == 2 ? 1 : 0;
    EXPECT_EQ(twoNeighbours, 1) << "the shared node links both triangles' chains";

    // Everything inside, or a size mismatch: no graph.
    EXPECT_FALSE(splint::buildPalmarLoopGraph(mesh, locator, {0, 0, 0, 0}, zero, level).valid);
    EXPECT_FALSE(splint::buildPalmarLoopGraph(mesh, locator, {0, 20, 20}, zero, level).valid);
    EXPECT_FALSE(splint::buildPalmarLoopGraph(mesh, nullptr, {0, 20, 20, 20}, zero, level).valid);
}

TEST(PalmarLoop, EqualKeepCrossingLiesAtTheMidpoint)
{
    vtkSmartPointer<vtkPolyData> mesh = triangles({{0, 0}, {4, 0}, {0, 4}}, {{0, 1, 2}});
    // With equal distances the keep is the same at both ends of an edge, so interpolating by their
    // difference would divide by zero. The midpoint stands in: (2, 0) on the edge from (0, 0) to
    // (4, 0).
    const std::vector<double> dist {7, 7, 7};
    const std::vector<double> offset(3, 0.0);
    // The build state holds plain pointers to the distance and offset vectors, so both must
    // outlive it. The node function is called directly because a mesh wholly inside the level
    // yields no graph, as the previous test shows.
    splint::PalmarLoopBuild build;
    build.mesh = mesh;
    build.dist = &dist;
    build.keepOffset = &offset;
    build.level = 10.0;
    const int a = splint::findOrAddLoopNode(build, 0, 1);
    EXPECT_EQ(splint::findOrAddLoopNode(build, 1, 0), a) << "edges are unordered";
    EXPECT_NEAR(build.graph.nodes[static_cast<size_t>(a)].anchor[0], 2.0, 1e-12);
}

TEST(PalmarLoop, LoopPointCounts)
{
    struct Case {
        std::vector<splint::Point3> anchors;
        bool closed;
        double diagonal;
        size_t expected;
    };
    // The count is length over spacing, held between 12 and 40. Chains of three nodes and chains
    // without length give no points at all, rather than the minimum of 12.
    const std::vector<Case> cases {
        {square(25.0), true, 400.0, 12}, // length 100, spacing 20: 5 raised to 12
        {square(225.0), true, 400.0, 40}, // length 900: 45 clamped to 40
        {square(75.0), true, 400.0, 15}, // length 300: 15
        {{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, false, 400.0, 0}, // 3 nodes: ignored
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, true, 400.0, 0}, // no length
    };
    for (const Case& c : cases) {
        const auto pts = splint::extractPalmarLoopPoints(chainGraph(c.anchors, c.closed), c.diagonal);
        EXPECT_EQ(pts.size(), c.expected) << c.anchors.size() << " nodes";
    }
    // A closed loop does not repeat its first point; an open chain ends on its last anchor.
    const auto closed = splint::extractPalmarLoopPoints(chainGraph(square(25.0), true), 400.0);
    // Twelve points share a length of 100, so the last and first are about 8.3 apart. A repeated
    // first point would make this sum 0.
    EXPECT_GT(
        std::abs(closed.back()[1] - closed.front()[1]) + std::abs(closed.back()[0] - closed.front()[0]), 1.0);
    const auto open = splint::extractPalmarLoopPoints(
        chainGraph({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}}, false), 400.0);
    // Length 300 gives 15 points. Both ends are included, so there are only 14 gaps of 300 / 14,
    // about 21.4; dividing by 15 would stop short of the last anchor.
    ASSERT_EQ(open.size(), 15u);
    EXPECT_NEAR(open.back()[0], 300.0, 1e-9);
    EXPECT_NEAR(open[1][0], 300.0 / 14.0, 1e-9);
}

TEST(PalmarLoop, ClosedLoopBeatsLongerOpenChain)
{
    // The open chain is 1500 long and the square only 120. Choosing by length alone would return
    // 40 points reaching x = 1500 instead of the 12 expected from the loop.
    splint::PalmarLoopGraph open = chainGraph({{0, 0, 0}, {500, 0, 0}, {1000, 0, 0}, {1500, 0, 0}}, false);
    splint::PalmarLoopGraph loop = chainGraph(square(30.0), true);
    splint::PalmarLoopGraph both = open;
    const int offset = static_cast<int>(both.nodes.size());
    for (splint::PalmarLoopNode node : loop.nodes) {
        // Neighbour entries are positions in the node list, so they must move by the number of
        // nodes placed before them. Negative entries are left alone: -1 + 4 would become a false
        // link to node 3 of the open chain.
        for (int& nb : node.neighbours)
            if (nb >= 0)
                nb += offset;
        both.nodes.push_back(node);
    }
    const auto pts = splint::extractPalmarLoopPoints(both, 400.0);
    ASSERT_EQ(pts.size(), 12u);
    for (const auto& p : pts)
        EXPECT_LE(p[0], 30.0 + 1e-9);
}

TEST(PalmarLoop, SmallIslandsArePushedAcross)
{
    // A 41 x 41 grid: the left 31 columns kept (1271 points), plus one kept
    // point far right (an island) and one cut point inside the kept block (a hole).
    vtkSmartPointer<vtkPolyData> grid = testsupport::MeshFactory::flatGrid(40, 40, 1.0);
    const double level = 10.0;
    std::vector<double> dist(static_cast<size_t>(grid->GetNumberOfPoints()), 100.0);
    vtkIdType island = -1;
    vtkIdType hole = -1;
    double p[3];
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        grid->GetPoint(i, p);
        if (p[0] <= 30.0)
            dist[static_cast<size_t>(i)] = 0.0;
        if (p[0] == 38.0 && p[1] == 20.0)
            island = i;
        if (p[0] == 10.0 && p[1] == 20.0)
            hole = i;
    }
    // An index still at -1 would turn into a huge `size_t` below, so the test stops here if the
    // grid holds no such point.
    ASSERT_GE(island, 0);
    ASSERT_GE(hole, 0);
    // The column rule in the loop left the island at 100 and the hole at 0, so each is now given
    // the opposite side of the level from its surroundings.
    dist[static_cast<size_t>(island)] = 0.0;
    dist[static_cast<size_t>(hole)] = 100.0;
    std::vector<double> offset(dist.size(), 0.0);
    splint::removeSmallKeepIslands(grid, dist, offset, level);
    // A negative offset pushes a kept point out, a positive one pulls a cut point in. The
    // distances themselves are passed in unchanged; the correction lives in the offset.
    EXPECT_DOUBLE_EQ(offset[static_cast<size_t>(island)], -1.0);
    EXPECT_DOUBLE_EQ(offset[static_cast<size_t>(hole)], 1.0);
    int changed = 0;
    for (double v : offset)
        changed += v != 0.0 ? 1 : 0;
    // The remaining 1270 kept points and 409 cut points are both large enough to stay untouched.
    EXPECT_EQ(changed, 2);
}

TEST(PalmarLoop, HandBoundaryIsFoundRelaxedAndSnapped)
{
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand();
    const std::vector<double> dist
        = splint::computePalmarDistances(hand, splint::extractPalmarSurface(hand, {0, 0, 1}, 60.0));
    ASSERT_EQ(dist.size(), static_cast<size_t>(hand->GetNumberOfPoints()));
    auto locator = splinttest::pointLocator(hand);
    const double diagonal = hand->GetLength();

    // Relaxation writes into the offsets, so it has to run before the graph is built; the graph
    // reads the distances and these offsets together.
    std::vector<double> offset(dist.size(), 0.0);
    splint::relaxPalmarLevelSet(hand, locator, dist, offset, 12.0);
    const splint::PalmarLoopGraph graph = splint::buildPalmarLoopGraph(hand, locator, dist, offset, 12.0);
    ASSERT_TRUE(graph.valid);
    const auto pts = splint::extractPalmarLoopPoints(graph, diagonal);
    EXPECT_GE(pts.size(), 12u);
    EXPECT_LE(pts.size(), 40u);
    // The relaxed boundary stays within the soft band around the depth.
    for (auto q : pts) {
        const vtkIdType nearest = locator->FindClosestPoint(q.data());
        // The band is 0.35 * 12 = 4.2 wide on each side. The further 2 allows for reading the
        // distance at the nearest mesh point instead of at the loop point, giving 5.8 to 18.2.
        EXPECT_NEAR(dist[static_cast<size_t>(nearest)], 12.0, 0.35 * 12.0 + 2.0);
    }

    EXPECT_TRUE(splint::isPalmarDepthFeasible(hand, locator, dist, 12.0, diagonal));
    // Deeper than the hand is thick: no boundary; the nearest feasible whole
    // millimetre lies inside the thickness.
    EXPECT_FALSE(splint::isPalmarDepthFeasible(hand, locator, dist, 40.0, diagonal));
    // From 40 the candidates run down 39, 38 and so on, and the first feasible one is taken, which
    // is therefore the deepest feasible one.
    const double snapped = splint::snapPalmarDepth(
        40.0, [&](double mm) { return splint::isPalmarDepthFeasible(hand, locator, dist, mm, diagonal); });
    EXPECT_GT(snapped, 20.0);
    EXPECT_LT(snapped, 31.0);
}
