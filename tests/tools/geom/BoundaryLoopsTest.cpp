#include "tools/geom/BoundaryLoops.h"

#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<vtkIdType>;
using Edges = std::vector<geom::DirectedEdge>;

/// `pointCount` points on a circle (positions only matter for loopLength) and the given polygons.
vtkSmartPointer<vtkPolyData> polygons(vtkIdType pointCount, const std::vector<Ids>& polys, Ids strip = {})
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType i = 0; i < pointCount; ++i)
        points->InsertNextPoint(std::cos(0.3 * static_cast<double>(i)), std::sin(0.3 * static_cast<double>(i)), 0.0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const Ids& p : polys)
        cells->InsertNextCell(static_cast<vtkIdType>(p.size()), p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    if (!strip.empty()) {
        auto strips = vtkSmartPointer<vtkCellArray>::New();
        strips->InsertNextCell(static_cast<vtkIdType>(strip.size()), strip.data());
        mesh->SetStrips(strips);
    }
    return mesh;
}

/// An open fan of `count` triangles (0, i, i + 1) around point 0: its first
/// and last spokes are boundary sides among the 2 * count sides of point 0.
/// `interleaved` lists the odd triangles first, then the even ones, so that
/// the two sides of a spoke are far apart in cell order.
vtkSmartPointer<vtkPolyData> fan(vtkIdType count, bool interleaved = false)
{
    std::vector<Ids> triangles;
    for (vtkIdType first :
        interleaved ? std::initializer_list<vtkIdType> {1, 2} : std::initializer_list<vtkIdType> {1})
        for (vtkIdType i = first; i <= count; i += interleaved ? 2 : 1)
            triangles.push_back({0, i, i + 1});
    return polygons(count + 2, triangles);
}

/// "C[0,1,...,last]".
std::string closedRun(vtkIdType last)
{
    std::string text = "C[";
    for (vtkIdType i = 0; i <= last; ++i)
        text += (i ? "," : "") + std::to_string(i);
    return text + "]";
}

std::string describe(const std::vector<geom::BoundaryLoop>& loops)
{
    std::string text;
    for (const auto& loop : loops) {
        text += loop.closed ? "C[" : "O[";
        for (std::size_t i = 0; i < loop.ids.size(); ++i)
            text += (i ? "," : "") + std::to_string(loop.ids[i]);
        text += "]";
    }
    return text;
}

TEST(BoundaryLoopsTest, MeshesGiveTheirBoundaryLoops)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        std::string loops;
    };
    const Case cases[] = {
        {"single triangle starts at its smallest id", polygons(3, {{2, 0, 1}}), "C[0,1,2]"},
        {"closed cube has no boundary", testsupport::MeshFactory::cube(10.0, 2), ""},
        {"bow-tie is cut into two cycles at the shared vertex", polygons(5, {{0, 1, 2}, {0, 3, 4}}),
            "C[0,1,2]C[0,3,4]"},
        {"quad", polygons(4, {{3, 2, 1, 0}}), "C[0,3,2,1]"},
        {"two triangles sharing an edge", polygons(4, {{0, 1, 2}, {0, 2, 3}}), "C[0,1,2,3]"},
        {"invalid polygons add nothing", polygons(4, {{0, 1, 1}, {0, 1, 7}, {0, 1}, {0, -1, 2}}, {0, 1}), ""},
        {"strip triangles alternate their winding", polygons(4, {}, {0, 1, 2, 3}), "C[0,1,3,2]"},
        // A side is matched among the few sides next to it once a point's
        // sides are grouped; a point with many sides has them checked as a
        // whole, as must a side whose match lies far from it.
        {"fan of 3 around its smallest id", fan(3), "C[0,1,2,3,4]"},
        {"fan of 7 around its smallest id", fan(7), "C[0,1,2,3,4,5,6,7,8]"},
        {"fan of 9 around its smallest id", fan(9), "C[0,1,2,3,4,5,6,7,8,9,10]"},
        {"fan of 40 in two passes around its smallest id", fan(40, true), closedRun(41)},
        {"fan of 33000 (a range of points with more than 2^16 sides)", fan(33000), closedRun(33001)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(geom::extractBoundaryLoops(c.mesh, false)), c.loops) << c.name;
        // The one-call path must agree with the step-by-step one in both modes.
        for (bool aware : {false, true})
            EXPECT_EQ(geom::extractBoundaryEdges(c.mesh, aware),
                      geom::boundaryEdges(geom::collectPolygonEdges(c.mesh), aware))
                << c.name;
    }
}

TEST(BoundaryLoopsTest, OneCallPathAgreesOnAScanSpanningManyPointsAndCells)
{
    // A head numbered in no spatial order, large enough that its points and
    // cells are grouped in several parts, with a hole at every 500th triangle,
    // a quad, a fin (a third triangle on a side) and invalid polygons added.
    auto head = testsupport::withShuffledPointIds(
        testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 40000}), 7u);
    const vtkIdType n = head->GetNumberOfPoints();
    ASSERT_GT(n, 2 * 8192);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < head->GetNumberOfPolys(); ++c) {
        head->GetPolys()->GetCellAtId(c, npts, ids);
        if (c % 500 != 0)
            cells->InsertNextCell(npts, ids);
    }
    head->GetPolys()->GetCellAtId(1, npts, ids);
    const Ids fin = {ids[0], ids[1], n - 1};
    for (const Ids& p : {Ids {0, n / 2, n - 1, 8191}, fin, Ids {5, 5, 9}, Ids {3, n, 7}, Ids {1, 8192}})
        cells->InsertNextCell(static_cast<vtkIdType>(p.size()), p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(head->GetPoints());
    mesh->SetPolys(cells);
    for (bool aware : {false, true}) {
        const Edges edges = geom::extractBoundaryEdges(mesh, aware);
        EXPECT_GT(edges.size(), 200u);
        EXPECT_EQ(edges, geom::boundaryEdges(geom::collectPolygonEdges(mesh), aware)) << aware;
    }
    EXPECT_GE(geom::findBoundaryLoops(mesh, false, 3).size(), 70u);
}

TEST(BoundaryLoopsTest, ChainingFollowsItsPassesAndTieBreaks)
{
    struct Case {
        const char* name;
        Edges edges;
        vtkIdType n;
        const char* loops;
    };
    const Case cases[] = {
        {"path", {{0, 1}, {1, 2}}, 3, "O[0,1,2]"},
        {"second edge walked backwards", {{0, 1}, {2, 1}}, 3, "O[0,1,2]"},
        {"reversed path starts where edges leave", {{2, 1}, {1, 0}}, 3, "O[2,1,0]"},
        {"2-cycle is dropped", {{4, 7}, {7, 4}}, 8, ""},
        {"out-of-range and self edges ignored", {{0, 1}, {1, 2}, {2, 0}, {2, 9}, {1, 1}, {-1, 0}}, 3, "C[0,1,2]"},
        {"closed loops before open ones, each sorted",
         {{5, 6}, {6, 7}, {7, 5}, {0, 1}, {1, 2}, {2, 0}, {8, 9}}, 10, "C[0,1,2]C[5,6,7]O[8,9]"},
        {"no points", {{0, 1}}, 0, ""},
        {"figure eight through one vertex", {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}}, 5,
         "C[0,1,2]C[0,3,4]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(geom::chainBoundaryEdges(c.edges, c.n)), c.loops) << c.name;
        // The same edges among many more points (ids spread out, their order
        // kept) chain into the same loops over the spread ids.
        const auto spread = [](vtkIdType id) { return id >= 0 ? 1000 * id + 7 : id; };
        Edges sparse;
        for (const auto& [a, b] : c.edges)
            sparse.emplace_back(spread(a), spread(b));
        auto expected = geom::chainBoundaryEdges(c.edges, c.n);
        for (auto& loop : expected)
            std::transform(loop.ids.begin(), loop.ids.end(), loop.ids.begin(), spread);
        EXPECT_EQ(describe(geom::chainBoundaryEdges(sparse, 1000 * c.n)), describe(expected)) << c.name;
    }
}

TEST(BoundaryLoopsTest, OrientationAwareModeKeepsTheSurplusOfOneDirection)
{
    // Both triangles walk edge (0,1) forwards: not a boundary for the plain
    // mode, two copies for the orientation-aware one.
    geom::PolygonEdges edges = geom::collectPolygonEdges(polygons(4, {{0, 1, 2}, {0, 1, 3}}));
    const Edges plain = geom::boundaryEdges(edges, false);
    const Edges aware = geom::boundaryEdges(edges, true);
    EXPECT_EQ(plain, (Edges{{2, 0}, {3, 0}, {1, 2}, {1, 3}}));
    EXPECT_EQ(aware, (Edges{{0, 1}, {0, 1}, {2, 0}, {3, 0}, {1, 2}, {1, 3}}));

    // Opposite directions cancel in both modes.
    edges = geom::collectPolygonEdges(polygons(4, {{0, 1, 2}, {1, 0, 3}}));
    EXPECT_EQ(geom::boundaryEdges(edges, true), geom::boundaryEdges(edges, false));
}

TEST(BoundaryLoopsTest, PolygonEdgesRejectInvalidPolygonsWhole)
{
    geom::PolygonEdges edges(-5);
    EXPECT_EQ(edges.pointCount, 0);
    edges = geom::PolygonEdges(4);
    const vtkIdType repeated[] = {0, 1, 2, 1};
    const vtkIdType good[] = {3, 1, 2};
    EXPECT_FALSE(edges.addPolygon(nullptr, 3));
    EXPECT_FALSE(edges.addPolygon(repeated, 4));
    EXPECT_FALSE(edges.addPolygon(good, 2));
    EXPECT_TRUE(edges.addPolygon(good, 3));
    EXPECT_EQ(edges.edges, (Edges{{3, 1}, {1, 2}, {2, 3}}));
}

TEST(BoundaryLoopsTest, FindBoundaryLoopsReturnsTheHoleInItsPolygonsDirection)
{
    // A 4 x 4 grid with the two triangles of an inner cell removed: the outer
    // rim and the hole are the closed loops.
    auto grid = testsupport::MeshFactory::flatGrid(4, 4, 1.0);
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    const Ids holeCell{6, 7, 11, 12}; // points of cell (1,1) in a 5 x 5 point grid
    for (vtkIdType c = 0; c < grid->GetNumberOfPolys(); ++c) {
        grid->GetPolys()->GetCellAtId(c, npts, pts);
        bool inHole = true;
        for (vtkIdType k = 0; k < npts; ++k)
            inHole = inHole && std::find(holeCell.begin(), holeCell.end(), pts[k]) != holeCell.end();
        if (!inHole)
            kept->InsertNextCell(npts, pts);
    }
    grid->SetPolys(kept);

    const auto loops = geom::findBoundaryLoops(grid, false, 3);
    ASSERT_EQ(loops.size(), 2u);
    const Ids& hole = loops[1].size() == 4 ? loops[1] : loops[0];
    ASSERT_EQ(hole.size(), 4u);
    EXPECT_EQ(hole.front(), 6);
    // The loop walks each hole edge the way the triangle beside it does.
    const Edges boundary = geom::extractBoundaryEdges(grid, false);
    for (std::size_t i = 0; i < hole.size(); ++i) {
        const geom::DirectedEdge e{hole[i], hole[(i + 1) % hole.size()]};
        EXPECT_NE(std::find(boundary.begin(), boundary.end(), e), boundary.end()) << e.first << "->" << e.second;
    }
    EXPECT_EQ(geom::findBoundaryLoops(grid, false, 5).size(), 1u); // the outer rim has 16 ids
    EXPECT_TRUE(geom::findBoundaryLoops(nullptr, false, 3).empty());
}

TEST(BoundaryLoopsTest, LoopGroupsJoinLoopsThroughSharedVertices)
{
    const std::vector<geom::BoundaryLoop> loops{
        {{0, 1, 2}, true}, {{7, 8, 9}, true}, {{2, 3, 4}, true}, {{4, 5}, false}, {{9, 10, 11}, false}};
    const auto groups = geom::groupLoopsSharingVertices(loops);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].loopIndices, (std::vector<std::size_t>{0, 2, 3}));
    EXPECT_EQ(groups[0].vertexIds, (Ids{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(groups[0].singleClosedLoop);
    EXPECT_EQ(groups[1].loopIndices, (std::vector<std::size_t>{1, 4}));

    const auto single = geom::groupLoopsSharingVertices({{{3, 1, 2}, true}, {{5, 6}, false}});
    ASSERT_EQ(single.size(), 2u);
    EXPECT_TRUE(single[0].singleClosedLoop);
    EXPECT_EQ(single[0].vertexIds, (Ids{1, 2, 3}));
    EXPECT_FALSE(single[1].singleClosedLoop);
    EXPECT_TRUE(geom::groupLoopsSharingVertices({}).empty());
}

TEST(BoundaryLoopsTest, LoopLengthSumsSegmentsAndTheClosingOne)
{
    auto square = testsupport::MeshFactory::flatGrid(1, 1, 2.0); // points (0,0) (2,0) (0,2) (2,2)
    EXPECT_DOUBLE_EQ(geom::loopLength(square, {0, 1}, true), 4.0);
    EXPECT_DOUBLE_EQ(geom::loopLength(square, {0, 1}, false), 2.0);
    EXPECT_DOUBLE_EQ(geom::loopLength(square, {0, 1, 3, 2}, true), 8.0);
    EXPECT_DOUBLE_EQ(geom::loopLength(square, {0}, true), 0.0);
    EXPECT_DOUBLE_EQ(geom::loopLength(nullptr, {0, 1}, true), 0.0);
}

} // namespace
