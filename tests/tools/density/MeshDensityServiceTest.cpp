/*
 * Checks measuring, densifying, subdividing, decimating and cleaning of triangle meshes against
 * numbers worked out by hand from generated meshes of known size. Each test makes its own service
 * and meshes, so they share no state and can run in any order; limits and thresholds are plain
 * fields, set on the service before the call they affect. Two helpers judge results geometrically,
 * one by the longest edge left and one by whether the input's vertices survive, because the exact
 * triangulation of a subdivided surface is not fixed here.
 */
#include "tools/density/MeshDensityService.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using testsupport::MeshFactory;

// Walks each polygon's corners and takes the modulo for the closing edge, so a triangle gives 0-1,
// 1-2 and 2-0. The maximum includes diagonals, which makes it a stricter measure than the
// service's mean edge. A mesh without polygons gives 0.
double longestEdge(vtkPolyData* mesh)
{
    double longest = 0.0;
    for (vtkIdType c = 0; c < mesh->GetNumberOfPolys(); ++c) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        mesh->GetPolys()->GetCellAtId(c, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i) {
            double a[3], b[3];
            mesh->GetPoint(pts[i], a);
            mesh->GetPoint(pts[(i + 1) % npts], b);
            longest = std::max(longest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    }
    return longest;
}

TEST(MeshDensityServiceTest, MeasureGivesTheMeanEdgeOfTheMeanTriangle)
{
    struct Case {
        vtkSmartPointer<vtkPolyData> mesh; // every one covers 100 mm^2
        std::int64_t triangles;
        double meanEdge;
        MeshDensityLevel level;
    };
    // The expected edge is the leg of a right isosceles triangle of mean area, sqrt(2 * area /
    // count): 100 / 50 = 2 mm^2 gives sqrt(4) = 2.0, and 100 / 200 = 0.5 mm^2 gives 1.0. The
    // grid's diagonals do not enter it, so an average over real edges would fail here.
    const Case cases[] = {
        {MeshFactory::flatGrid(5, 5, 2.0), 50, 2.0, MeshDensityLevel::Low},
        {MeshFactory::flatGrid(10, 5, std::sqrt(2.0)), 100, std::sqrt(2.0), MeshDensityLevel::Medium},
        {MeshFactory::flatGrid(10, 10, 1.0), 200, 1.0, MeshDensityLevel::Fine},
    };
    const MeshDensityService service;
    for (const Case& c : cases) {
        const MeshDensityStats stats = service.measure(c.mesh);
        EXPECT_NEAR(stats.surfaceArea, 100.0, 1e-9);
        EXPECT_EQ(stats.triangleCount, c.triangles);
        EXPECT_NEAR(stats.meanEdgeLength, c.meanEdge, 1e-9);
        EXPECT_EQ(stats.level, c.level) << c.triangles;
    }
}

TEST(MeshDensityServiceTest, LevelThresholdsAreStrict)
{
    auto mesh = MeshFactory::flatGrid(10, 5, std::sqrt(2.0));
    MeshDensityService service;
    // The threshold is taken from the measurement itself, not from sqrt(2), so that the comparison
    // below is between identical doubles and rounding cannot tip it either way.
    const double edge = service.measure(mesh).meanEdgeLength;
    service.lowDensityEdgeLength = edge; // a mean edge equal to the Low threshold is Medium
    EXPECT_EQ(service.measure(mesh).level, MeshDensityLevel::Medium);
    service.mediumDensityEdgeLength = edge; // and equal to the Medium threshold is Fine
    EXPECT_EQ(service.measure(mesh).level, MeshDensityLevel::Fine);
}

TEST(MeshDensityServiceTest, UnusableInputsMeasureAsFineZeros)
{
    const MeshDensityService service;
    // Nine points and no polygons: area and count are both 0, so a mean taken without a guard
    // would be NaN and fail the comparison with 0.0.
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(MeshFactory::flatGrid(2, 2)->GetPoints());
    // The cast gives both list elements the same type; a bare nullptr would stop the list's type
    // from being deduced.
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), pointsOnly.Get()}) {
        const MeshDensityStats stats = service.measure(mesh);
        EXPECT_EQ(stats.triangleCount, 0);
        EXPECT_EQ(stats.meanEdgeLength, 0.0);
        EXPECT_EQ(stats.level, MeshDensityLevel::Fine);
    }
    // Densify answers null with null, whereas the operations below answer it with an empty mesh
    // that callers can use without a check.
    EXPECT_EQ(service.densify(nullptr, 0), nullptr);
    for (auto result : {service.resampleToVertexCount(nullptr, 10), service.subdivideToEdgeLength(nullptr, 1.0),
                        service.subdivideLinear(nullptr, 1), service.decimateToCount(nullptr, 1, 10),
                        service.clean(nullptr)}) {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetNumberOfPoints(), 0);
    }
}

/// True when every point of `original` is also a point of `result` (within
/// float rounding): the densified surface kept the scan's own vertices.
bool keepsEveryPoint(vtkPolyData* original, vtkPolyData* result)
{
    // Points are matched by position, not by id, since a filter may renumber them. Every pair may
    // be compared, about 2.8 million for the 1681-point grid, so this suits small meshes only.
    std::vector<std::array<double, 3>> kept;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p {};
        result->GetPoint(i, p.data());
        kept.push_back(p);
    }
    for (vtkIdType i = 0; i < original->GetNumberOfPoints(); ++i) {
        double p[3];
        original->GetPoint(i, p);
        const bool found = std::any_of(kept.begin(), kept.end(), [&](const std::array<double, 3>& q) {
            return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < 1e-5;
        });
        if (!found)
            return false;
    }
    return true;
}

TEST(MeshDensityServiceTest, DensifyOnlyAddsVerticesUpToAreaOverTargetEdgeSquared)
{
    // 144 mm^2 at 1.2 mm asks for 100 vertices.
    const MeshDensityService service;
    auto coarse = MeshFactory::flatGrid(2, 2, 6.0); // 9 points: subdivided to 1.2 mm edges
    auto subdivided = service.densify(coarse, 0);
    ASSERT_NE(subdivided, nullptr);
    // The bound is the target edge, sqrt(144 / 100) = 1.2 mm, and it holds for the longest edge,
    // diagonals included, not just for the mean.
    EXPECT_LE(longestEdge(subdivided), std::sqrt(144.0 / 100.0) + 1e-9);
    EXPECT_GT(subdivided->GetNumberOfPoints(), 60);
    EXPECT_TRUE(keepsEveryPoint(coarse, subdivided));
    EXPECT_NEAR(service.measure(subdivided).surfaceArea, 144.0, 1e-6);
    EXPECT_NEAR(double(service.densifyTargetCount(service.measure(coarse), 0)), 100.0, 1.0); // truncated
    EXPECT_FALSE(service.finerThanTarget(service.measure(coarse), 0));
}

// A scan finer than what densify aims at (0.3 mm edges against 1.2 mm, or
// more vertices than the count asked for) comes back as it was: densify never
// decimates.
TEST(MeshDensityServiceTest, DensifyLeavesAMeshFinerThanTheTargetAlone)
{
    struct Case {
        const char* what;
        std::int64_t targetVertexCount;
        int level;
    };
    // A count of 0 means none was asked for, so the first case falls back to the edge length. In
    // the last case the count wins over the level: 1681 points already exceed 500, so level 3
    // subdivides nothing. Without a count, a level does subdivide, as the check after the loop
    // shows.
    const Case cases[]
        = {{"edge length", 0, 0}, {"vertex count below the mesh", 500, 0}, {"count with a level", 500, 3}};
    auto fine = MeshFactory::flatGrid(40, 40, 0.3); // 1681 points on 144 mm^2
    for (const Case& c : cases) {
        MeshDensityService service;
        service.targetVertexCount = c.targetVertexCount;
        EXPECT_TRUE(service.finerThanTarget(service.measure(fine), c.level)) << c.what;
        auto result = service.densify(fine, c.level);
        ASSERT_NE(result, nullptr) << c.what;
        EXPECT_EQ(result->GetNumberOfPoints(), 1681) << c.what;
        EXPECT_EQ(result->GetNumberOfCells(), fine->GetNumberOfCells()) << c.what;
        EXPECT_TRUE(keepsEveryPoint(fine, result)) << c.what;
    }
    EXPECT_EQ(fine->GetPointData()->GetNormals(), nullptr); // input untouched
    MeshDensityService linear;
    EXPECT_FALSE(linear.finerThanTarget(linear.measure(fine), 1)) << "a linear level always subdivides";
}

TEST(MeshDensityServiceTest, DensifyLevelSubdividesLinearlyUpToTheCap)
{
    MeshDensityService service;
    service.maxLinearLevel = 2;
    auto mesh = MeshFactory::flatGrid(2, 2, 1.0); // 8 triangles
    // Each linear level splits a triangle into four: 8 * 4 = 32, and two levels give 8 * 16 = 128.
    // Level 9 uncapped would give 8 * 4^9, over two million.
    EXPECT_EQ(service.densify(mesh, 1)->GetNumberOfPolys(), 32);
    EXPECT_EQ(service.densify(mesh, 9)->GetNumberOfPolys(), 128); // capped at 2 levels
}

TEST(MeshDensityServiceTest, DecimationNeverRemovesMoreThan999Permille)
{
    const MeshDensityService service;
    auto mesh = MeshFactory::ellipsoidHead({.targetTriangles = 100000});
    const vtkIdType triangles = mesh->GetNumberOfPolys();
    // The counts ask for a reduction of 1 - 10 / 100000 = 0.9999, which is past the limit of
    // 0.999. The bounds below tell the two apart: the limit leaves about 100 of 100000 triangles,
    // between 80 and 200, while 0.9999 would leave about 10.
    auto result = service.decimateToCount(mesh, 10, 100000);
    // Reduction 0.999 leaves about a thousandth of the triangles, far more than 10 points would.
    EXPECT_GT(result->GetNumberOfPolys(), static_cast<vtkIdType>(0.0008 * static_cast<double>(triangles)));
    EXPECT_LT(result->GetNumberOfPolys(), static_cast<vtkIdType>(0.002 * static_cast<double>(triangles)));
    // A target above the current count removes nothing.
    EXPECT_EQ(service.decimateToCount(mesh, 200000, 100000)->GetNumberOfPolys(), triangles);
}

TEST(MeshDensityServiceTest, DecimationKeepsVertexColours)
{
    const MeshDensityService service;
    auto mesh = MeshFactory::coloredMesh(20000);
    auto result = service.decimateToCount(mesh, 2000, mesh->GetNumberOfPoints());
    // The cast gives null both when the colours are lost and when they come back as another data
    // type, so the assertion below covers either.
    auto* colours = vtkUnsignedCharArray::SafeDownCast(result->GetPointData()->GetScalars());
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->GetNumberOfComponents(), 3);
    EXPECT_EQ(colours->GetNumberOfTuples(), result->GetNumberOfPoints());
    // Colours run from blue at the bottom to red at the top.
    const auto z = [&](vtkIdType i) {
        double p[3];
        result->GetPoint(i, p);
        return p[2];
    };
    // Decimation renumbers the points, so the highest and lowest are searched for in the result
    // instead of being looked up by their old ids.
    vtkIdType top = 0;
    vtkIdType bottom = 0;
    for (vtkIdType i = 0; i < result->GetNumberOfPoints(); ++i) {
        if (z(i) > z(top))
            top = i;
        if (z(i) < z(bottom))
            bottom = i;
    }
    // Component 0 is red and 2 is blue. Only their order is compared, as the extreme points left
    // after decimation need not carry the exact end colours.
    EXPECT_GT(colours->GetTypedComponent(top, 0), colours->GetTypedComponent(bottom, 0));
    EXPECT_LT(colours->GetTypedComponent(top, 2), colours->GetTypedComponent(bottom, 2));
}

TEST(MeshDensityServiceTest, SubdivisionStopsAtTheTriangleCap)
{
    MeshDensityService service;
    auto mesh = MeshFactory::flatGrid(4, 4, 5.0); // 32 triangles
    // The cap equals the present count, so any split would exceed it and the mesh must keep its 32
    // triangles although its edges are ten times too long.
    service.maxTriangleCount = 32;
    EXPECT_EQ(service.subdivideToEdgeLength(mesh, 0.5)->GetNumberOfPolys(), 32);
    // With room to spare the same call must reach the length. Four halvings bring the 7.07 mm
    // diagonals to 0.44 mm, about 32 * 4^4 = 8192 triangles, far below this cap.
    service.maxTriangleCount = 5000000;
    auto result = service.subdivideToEdgeLength(mesh, 0.5);
    EXPECT_LE(longestEdge(result), 0.5 + 1e-9);
    // Length 0 or a level of 0 copies.
    EXPECT_EQ(service.subdivideToEdgeLength(mesh, 0.0)->GetNumberOfPolys(), 32);
    EXPECT_EQ(service.subdivideLinear(mesh, 0)->GetNumberOfPolys(), 32);
}

TEST(MeshDensityServiceTest, CleanMergesNearPointsAndDropsCollapsedPolygons)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Double precision is needed for the near point: floats just above 1 are about 1.2e-7 apart,
    // so 1 + 5e-8 would be stored as exactly 1 and the test would merge identical points, not near
    // ones.
    points->SetDataTypeToDouble();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(0, 1, 0);
    points->InsertNextPoint(1 + 5e-8, 0, 0); // within 1e-7 of point 1
    points->InsertNextPoint(1, 1, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[] = {0, 1, 2};
    const vtkIdType b[] = {3, 4, 2};
    const vtkIdType collapsed[] = {1, 3, 4}; // 1 and 3 merge: only two distinct points left
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    polys->InsertNextCell(3, collapsed);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);

    auto result = MeshDensityService{}.clean(mesh);
    // Point 3 merges into point 1, so 5 points become 4 and the second triangle becomes 1, 4, 2,
    // now sharing edge 1-2 with the first.
    EXPECT_EQ(result->GetNumberOfPoints(), 4);
    EXPECT_EQ(result->GetNumberOfPolys(), 2);
    // VTK's cleaning filter can turn a collapsed polygon into a line, so a polygon count of 2
    // alone would not show that the third one is gone.
    EXPECT_EQ(result->GetNumberOfLines(), 0);
    ASSERT_NE(result->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(mesh->GetNumberOfPoints(), 5);
}

} // namespace
