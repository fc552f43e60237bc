/*
 * Checks boundary extraction, edge and pinch counts, triangle area and the distance to open edges
 * on meshes small enough to work out by hand. Flat grids with squares taken out give rims and
 * holes of known length; a pinched vertex and a three-triangle fin are assembled point by point,
 * and an ellipsoid stands for the closed surface. The distance query takes the extracted
 * boundaries as input, so extraction comes first. Null and empty meshes give -1 from the counting
 * functions, which keeps "nothing to measure" apart from a measured zero.
 */
#include "tools/helmet/geometry/AssemblyTopology.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace helmet::shell;
using testsupport::MeshFactory;

/// A flat n × n grid of 1 mm squares in z = 0, each split into two
/// triangles, without the squares for which `removed(i, j)` holds.
vtkSmartPointer<vtkPolyData> gridWithout(int n, const std::function<bool(int, int)>& removed)
{
    // Points go in row by row, i fastest, so grid point (i, j) has the index j * (n + 1) + i, on
    // which the corner arithmetic below relies. Removing squares leaves the points in place: the
    // middle point of a 2 × 2 hole stays without a cell.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points->InsertNextPoint(i, j, 0.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (removed(i, j))
                continue;
            // Corners counterclockwise from the lower left. With n = 10, i = 2, j = 1: a = 13, b =
            // 14, c = 25, d = 24. Both triangles share the diagonal a–c and wind the same way, so
            // the diagonal is an inner edge.
            const vtkIdType a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

TEST(AssemblyTopology, TrimlineAndHoleAreMeasuredLongestFirst)
{
    // 10 × 10 grid with a 2 × 2 hole at (6..8, 6..8).
    auto mesh = gridWithout(10, [](int i, int j) { return i >= 6 && i < 8 && j >= 6 && j < 8; });
    const auto boundaries = extractOpenBoundaries(mesh);
    ASSERT_EQ(boundaries.size(), 2u);
    const OpenBoundary& rim = boundaries[0];
    EXPECT_NEAR(rim.perimeterMm, 40.0, 1e-12);
    EXPECT_TRUE(rim.hasArea);
    // The area enclosed by the loop, 10 × 10; the hole inside it is not subtracted.
    EXPECT_NEAR(rim.areaMm2, 100.0, 1e-9);
    EXPECT_EQ(rim.points.size(), 40u);
    EXPECT_EQ(rim.edges.size(), 40u);
    EXPECT_NEAR(rim.centroid[0], 5.0, 1e-12);

    const OpenBoundary& hole = boundaries[1];
    EXPECT_NEAR(hole.perimeterMm, 8.0, 1e-12);
    EXPECT_TRUE(hole.hasArea);
    EXPECT_NEAR(hole.areaMm2, 4.0, 1e-9);
    EXPECT_NEAR(hole.centroid[0], 7.0, 1e-12);
    EXPECT_NEAR(hole.centroid[1], 7.0, 1e-12);

    // 40 rim edges and 8 hole edges; the surface that remains is 100 − 4 = 96 mm².
    EXPECT_EQ(boundaryEdgeCount(mesh), 48);
    EXPECT_EQ(nonManifoldEdgeCount(mesh), 0);
    EXPECT_EQ(pinchVertexCount(mesh), 0);
    EXPECT_NEAR(triangleArea(mesh), 96.0, 1e-9);

    // Inside the hole, 1 mm from two of its sides; outside the grid, 3 mm from the rim.
    EXPECT_NEAR(distanceToOpenEdges({7.0, 7.0, 0.0}, boundaries), 1.0, 1e-12);
    // The nearest rim point is (0, 5, 0), 3 mm sideways and 4 mm down: √(9 + 16) = 5. The distance
    // is spatial, not measured in the plane of the grid.
    EXPECT_NEAR(distanceToOpenEdges({-3.0, 5.0, 4.0}, boundaries), 5.0, 1e-12);
    // Without boundaries the distance is infinite, so a test for "closer than x" fails without a
    // special case.
    EXPECT_EQ(distanceToOpenEdges({0.0, 0.0, 0.0}, {}), std::numeric_limits<double>::infinity());
}

TEST(AssemblyTopology, HolesTouchingAtAVertexFormOneRecordWithoutArea)
{
    // Two removed squares meeting at the corner (5, 5).
    auto mesh = gridWithout(10, [](int i, int j) { return (i == 4 && j == 4) || (i == 5 && j == 5); });
    const auto boundaries = extractOpenBoundaries(mesh);
    // The rim and one joint record for both holes; with 40 mm against 8 mm the rim comes first.
    ASSERT_EQ(boundaries.size(), 2u);
    const OpenBoundary& holes = boundaries[1];
    // Four boundary edges meet at (5, 5), so the record is no simple loop and its area is left at
    // 0 with the flag unset. Length, points and edges remain usable.
    EXPECT_FALSE(holes.hasArea);
    EXPECT_EQ(holes.areaMm2, 0.0);
    EXPECT_EQ(holes.points.size(), 7u); // 4 + 4 corners, one shared
    EXPECT_EQ(holes.edges.size(), 8u);
    EXPECT_NEAR(holes.perimeterMm, 8.0, 1e-12);
    // The squares left at (5, 4) and (4, 5) touch each other at this corner without a common edge
    // there, which makes it a pinch.
    EXPECT_EQ(pinchVertexCount(mesh), 1);
}

TEST(AssemblyTopology, TwoTrianglesSharingOneVertexPinchIt)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {-1.0, 0.0, 0.0},
             {0.0, -1.0, 0.0}})
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType t1[3] = {0, 1, 2}, t2[3] = {0, 3, 4};
    polys->InsertNextCell(3, t1);
    polys->InsertNextCell(3, t2);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    // Read before the counts so that a change made by either of them would show in the
    // modification time.
    const auto before = mesh->GetMTime();
    EXPECT_EQ(pinchVertexCount(mesh), 1);
    // The triangles share a point but no edge, so their 3 + 3 edges are open.
    EXPECT_EQ(boundaryEdgeCount(mesh), 6);
    EXPECT_EQ(mesh->GetMTime(), before) << "the caller's mesh is not touched";
}

TEST(AssemblyTopology, NonManifoldFinAndClosedSurface)
{
    // A fin: three triangles on one edge (0, 1).
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.5, 1.0, 0.0}, {0.5, -1.0, 0.0},
             {0.5, 0.0, 1.0}})
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType apex : {2, 3, 4}) {
        const vtkIdType t[3] = {0, 1, apex};
        polys->InsertNextCell(3, t);
    }
    auto fin = vtkSmartPointer<vtkPolyData>::New();
    fin->SetPoints(points);
    fin->SetPolys(polys);
    EXPECT_EQ(nonManifoldEdgeCount(fin), 1);
    // With true the extraction yields the one edge used three times and leaves out the six open
    // ones.
    EXPECT_EQ(extractFeatureEdges(fin, true)->GetNumberOfCells(), 1);
    // Two free edges on each of the three triangles; the shared edge does not count as boundary.
    EXPECT_EQ(boundaryEdgeCount(fin), 6);

    auto closed = MeshFactory::ellipsoidHead({.targetTriangles = 2000});
    EXPECT_EQ(boundaryEdgeCount(closed), 0);
    EXPECT_EQ(nonManifoldEdgeCount(closed), 0);
    EXPECT_EQ(pinchVertexCount(closed), 0);
    EXPECT_TRUE(extractOpenBoundaries(closed).empty());
}

TEST(AssemblyTopology, EmptyAndNonTriangleInputs)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), empty.Get()}) {
        EXPECT_EQ(boundaryEdgeCount(mesh), -1);
        EXPECT_EQ(nonManifoldEdgeCount(mesh), -1);
        EXPECT_EQ(pinchVertexCount(mesh), -1);
        EXPECT_EQ(triangleArea(mesh), 0.0);
        EXPECT_TRUE(extractOpenBoundaries(mesh).empty());
    }
    // Cells that are not triangles are skipped, not split, so a mesh of quads has area 0 here.
    EXPECT_EQ(triangleArea(MeshFactory::quadMesh(4, 4, 1.0)), 0.0);
}

} // namespace
