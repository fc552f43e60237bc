/*
 * Checks the geometry helpers on meshes whose answers can be worked out by hand. Cubes, tubes and
 * grids come from MeshFactory, while two local helpers build the degenerate inputs: bare points
 * and one lone triangle. The tests share no state. Null or unusable input has to yield zero, false
 * or null rather than fail, so most tests mix such calls with the normal ones.
 */
#include "tools/scoliosis/geometry/BraceShell.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <vector>

namespace brace_shell_test {

using scoliosis::Vec3;
using testsupport::MeshFactory;

constexpr double kPi = 3.14159265358979323846;

// The mesh gets points but no cells, so it has no edges or faces for a helper to walk. An empty
// list gives a mesh with zero points, not a null one.
vtkSmartPointer<vtkPolyData> pointCloud(const std::vector<Vec3>& points)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const Vec3& p : points)
        pts->InsertNextPoint(p.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(pts);
    return mesh;
}

vtkSmartPointer<vtkPolyData> singleTriangle()
{
    // With one face no edge is shared, so all three edges are boundary edges and together they
    // close into one loop.
    auto mesh = pointCloud({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    polys->InsertNextCell(3, ids);
    mesh->SetPolys(polys);
    return mesh;
}

TEST(BraceShellTopologyTest, CountsBoundaryEdgesAndRims)
{
    auto cube = MeshFactory::cube(100.0, 4);
    auto tube = MeshFactory::openCylinder(50.0, 300.0, 64, 30);
    auto triangle = singleTriangle();
    EXPECT_EQ(scoliosis::countBoundaryEdges(cube), 0);
    EXPECT_EQ(scoliosis::countBoundaryLoops(cube), 0);
    EXPECT_EQ(scoliosis::countBoundaryEdges(triangle), 3);
    EXPECT_EQ(scoliosis::countBoundaryLoops(triangle), 1);
    // Both ends of the tube are rims of 64 edges each.
    EXPECT_EQ(scoliosis::countBoundaryEdges(tube), 128);
    EXPECT_EQ(scoliosis::countBoundaryLoops(tube), 2);
    EXPECT_EQ(scoliosis::boundaryEdgeLines(tube)->GetNumberOfLines(), 128);
    EXPECT_EQ(scoliosis::countBoundaryEdges(nullptr), 0);
    EXPECT_EQ(scoliosis::countBoundaryLoops(nullptr), 0);
    EXPECT_EQ(scoliosis::countBoundaryLoops(pointCloud({{0, 0, 0}})), 0);
}

TEST(BraceShellMaxGirthTest, CylinderGivesItsCircumference)
{
    const double r = 50.0;
    auto tube = MeshFactory::openCylinder(r, 300.0, 360, 30);
    // The 180 bins' centres on the circle form a 180-gon: 0.005 % short of 2 pi r.
    const double polygon = 180.0 * 2.0 * r * std::sin(kPi / 180.0);
    // The tight check is against the 180-gon, 314.143 mm, and the looser one against the true
    // circle, 314.159 mm.
    EXPECT_NEAR(scoliosis::maxGirth(tube, 24, 180), polygon, 1e-6 * polygon);
    EXPECT_NEAR(scoliosis::maxGirth(tube, 24, 180), 2.0 * kPi * r, 0.001 * 2.0 * kPi * r);
}

TEST(BraceShellMaxGirthTest, RefusesSmallFlatOrSparseSets)
{
    std::vector<Vec3> ring;
    for (int i = 0; i < 15; ++i)
        ring.push_back({50.0 * std::cos(2 * kPi * i / 15), 50.0 * std::sin(2 * kPi * i / 15), i * 1.0});
    EXPECT_EQ(scoliosis::maxGirth(pointCloud(ring), 1, 8), 0.0); // 15 points
    // This brings the set to 16 points, as many as the sparse set below, so its height is what is
    // left to refuse once z is zeroed.
    ring.push_back({0, 0, 3});
    for (Vec3& p : ring)
        p[2] = 0.0;
    EXPECT_EQ(scoliosis::maxGirth(pointCloud(ring), 1, 8), 0.0); // flat
    // Seven occupied bins of 36 in the only band: not a section.
    std::vector<Vec3> sparse;
    for (int i = 0; i < 16; ++i) {
        // The added half puts each point mid-bin, at 5, 15 up to 65 degrees, so rounding cannot
        // move it into a neighbouring bin.
        const double a = (i % 7 + 0.5) * 2 * kPi / 36;
        sparse.push_back({50.0 * std::cos(a), 50.0 * std::sin(a), i * 1.0});
    }
    EXPECT_EQ(scoliosis::maxGirth(pointCloud(sparse), 1, 36), 0.0);
    EXPECT_EQ(scoliosis::maxGirth(nullptr, 24, 180), 0.0);
}

TEST(BraceShellMeshOpsTest, PolylineTransformPathAndHeight)
{
    // One point makes no line, and the result is an empty mesh, not null, so it can be
    // dereferenced here.
    EXPECT_EQ(scoliosis::polylineToPolyData({{1, 2, 3}}, true)->GetNumberOfPoints(), 0);
    EXPECT_EQ(scoliosis::polylineToPolyData({{1, 2, 3}}, true)->GetNumberOfLines(), 0);
    auto loop = scoliosis::polylineToPolyData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    loop->GetLines()->InitTraversal();
    ASSERT_TRUE(loop->GetLines()->GetNextCell(count, ids));
    // A closed line repeats its first id, so three points give four ids.
    ASSERT_EQ(count, 4);
    EXPECT_EQ((std::vector<vtkIdType>(ids, ids + 4)), (std::vector<vtkIdType> {0, 1, 2, 0}));

    auto tube = MeshFactory::openCylinder(50.0, 300.0, 32, 10);
    const double before = tube->GetPoint(5)[2];
    // The matrix is row by row: the 25 in the twelfth place, at the end of the third row, is the
    // shift along z.
    auto moved = scoliosis::transformPolyData(tube, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 25, 0, 0, 0, 1});
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->GetPoint(5)[2], before + 25.0);
    EXPECT_DOUBLE_EQ(tube->GetPoint(5)[2], before); // the input stays
    EXPECT_EQ(moved->GetNumberOfCells(), tube->GetNumberOfCells());
    EXPECT_FALSE(scoliosis::transformPolyData(nullptr, {}));

    EXPECT_DOUBLE_EQ(scoliosis::meshHeight(tube), 300.0);
    auto stray = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy keeps the extra point out of tube, which would otherwise share the same points.
    stray->DeepCopy(tube);
    stray->GetPoints()->InsertNextPoint(0.0, 0.0, 2000.0); // a scanner's stray vertex, in no face
    EXPECT_DOUBLE_EQ(scoliosis::meshHeight(stray), 300.0);
    EXPECT_EQ(scoliosis::meshHeight(nullptr), 0.0);
    EXPECT_EQ(scoliosis::meshHeight(pointCloud({})), 0.0);

    scoliosis::TorsoLandmarks landmarks;
    landmarks.c7 = {0, 0, 450};
    // The x values 1 and 2 mark the groups. The path is 1 + 12 + 5 + 1 = 19 points, so index 12 is
    // the last thoracic level and 13 the first lumbar one.
    landmarks.thoracicLevels.assign(12, Vec3 {1, 0, 300});
    landmarks.lumbarLevels.assign(5, Vec3 {2, 0, 100});
    landmarks.s1 = {0, 0, 10};
    const auto path = scoliosis::spinePathPoints(landmarks);
    ASSERT_EQ(path.size(), 19U);
    EXPECT_EQ(path.front(), landmarks.c7);
    EXPECT_EQ(path[12][0], 1.0);
    EXPECT_EQ(path[13][0], 2.0);
    EXPECT_EQ(path.back(), landmarks.s1);
}

TEST(BraceShellMetricsTest, OpenAndClosedShells)
{
    // An open 100 x 100 mm sheet: all of it is one side; weight from wall x area.
    auto sheet = MeshFactory::flatGrid(10, 10, 10.0);
    auto open = scoliosis::computeBraceMetrics(sheet, 4.0, 0.9);
    EXPECT_FALSE(open.watertight);
    EXPECT_NEAR(open.areaCm2, 100.0, 1e-9);
    // 100 cm² x 0.4 cm wall x 0.9 g/cm³ = 36 g.
    EXPECT_NEAR(open.weightG, 36.0, 1e-9);
    EXPECT_EQ(open.heightMm, 0.0);

    // A closed 100 mm cube: half of its 600 cm² and its 1000 cm³.
    auto cube = MeshFactory::cube(100.0, 4);
    auto closed = scoliosis::computeBraceMetrics(cube, 4.0, 0.9);
    EXPECT_TRUE(closed.watertight);
    EXPECT_NEAR(closed.areaCm2, 300.0, 1e-6);
    // A closed shell is weighed by its volume, 1000 cm³ x 0.9 = 900 g. The wall plays no part: 300
    // cm² x 0.4 cm x 0.9 would give only 108 g.
    EXPECT_NEAR(closed.weightG, 900.0, 1e-6);
    EXPECT_NEAR(closed.heightMm, 100.0, 1e-9);
    EXPECT_GT(closed.maxGirthMm, 0.0);

    auto tube = MeshFactory::openCylinder(50.0, 300.0, 360, 30);
    EXPECT_NEAR(
        scoliosis::computeBraceMetrics(tube, 4.0, 0.9).maxGirthMm, scoliosis::maxGirth(tube, 24, 180), 1e-9);
    const auto none = scoliosis::computeBraceMetrics(nullptr, 4.0, 0.9);
    EXPECT_EQ(none.areaCm2, 0.0);
    EXPECT_FALSE(none.watertight);
}

} // namespace brace_shell_test
