// The sculpt topology, the Smooth brush dab and its locator reuse.

#include "tools/sculpt/SculptSmoothingService.h"

#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

namespace {

// A point is on the boundary when one of its edges is used by a single cell. The triangle's three
// edges are each used once, which flags points 0 to 2; the line runs 3 to 4 and back, so its ends
// stay unflagged though they are neighbours.
TEST(SculptTopologyTest, BoundaryOfTriangleCubeAndLine)
{
    auto triangle = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 5; ++i)
        points->InsertNextPoint(i, i % 2, 0);
    triangle->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    triangle->SetPolys(polys);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {3, 4};
    lines->InsertNextCell(2, line);
    triangle->SetLines(lines);

    const auto t = SculptSmoothingService::buildTopology(triangle, 5);
    // The line is counted along with the triangle.
    EXPECT_EQ(t.cellCount, 2);
    EXPECT_EQ(t.isBoundary, (std::vector<std::uint8_t> {1, 1, 1, 0, 0})) << "a line uses its edge twice";
    EXPECT_EQ(t.boundaryNeighbours[0], (std::vector<vtkIdType> {1, 2}));
    EXPECT_EQ(t.neighbours[3], (std::vector<vtkIdType> {4}));

    // A closed surface whose faces share their points has two triangles on every edge, hence no
    // boundary flag at all.
    auto cube = testsupport::MeshFactory::cube(10.0, 2);
    const auto closed = SculptSmoothingService::buildTopology(cube, cube->GetNumberOfPoints());
    EXPECT_TRUE(std::none_of(closed.isBoundary.begin(), closed.isBoundary.end(), [](auto b) { return b != 0; }));
    // Without a mesh the result is empty, not three empty lists for the requested count.
    EXPECT_TRUE(SculptSmoothingService::buildTopology(nullptr, 3).neighbours.empty());
}

/// A flat 20 x 20 mm grid with one point raised; the Smooth brush at that point.
class SmoothDabTest : public testing::Test {
protected:
    SmoothDabTest()
    {
        brush.type = BrushType::Smooth;
        // Neighbours lie at least 1 mm away, so each dab changes one point and its new height can
        // be worked out by hand.
        brush.size = 0.5f; // reaches the dab point only
        brush.x1 = 0.99; // full weight everywhere in reach
    }
    vtkIdType id(int i, int j) const { return static_cast<vtkIdType>(j * 21 + i); }
    void raise(int i, int j, double height)
    {
        // SetPoint does not touch the modification time, so Modified() has to follow for anything
        // that caches by it to notice the new height.
        mesh.polyData->GetPoints()->SetPoint(id(i, j), i, j, height);
        mesh.polyData->GetPoints()->Modified();
    }
    const double* at(int i, int j) { return mesh.polyData->GetPoint(id(i, j)); }
    // The dab is placed at the point's present height. From z = 0 a point raised by 1 mm would be
    // out of the 0.5 mm reach.
    void dab(int i, int j) { service.smoothDab(&mesh, &brush, i, j, at(i, j)[2]); }

    Mesh mesh {testsupport::MeshFactory::flatGrid(20, 20, 1.0)};
    Brush brush;
    SculptSmoothingService service;
};

// The neighbours are at height 0, so a point at height 1 ends at 1 - w. Strength 4 gives w = 0.5,
// both 8 and 20 stop at the cap of 0.85 and leave 0.15, and zero or negative strength gives no
// movement.
TEST_F(SmoothDabTest, StrengthGivesTheBlendWeight)
{
    for (const auto& [strength, expected] : {std::pair {4.0, 0.5}, std::pair {8.0, 0.15}, std::pair {20.0, 0.15},
             std::pair {0.0, 1.0}, std::pair {-2.0, 1.0}}) {
        raise(10, 10, 1.0);
        brush.strength = strength;
        // All five dabs hit the same spot; without a new stroke those after the first would be
        // closer than the spacing and be skipped.
        service.beginStroke(&brush);
        dab(10, 10);
        EXPECT_NEAR(at(10, 10)[2], expected, 1e-9) << "strength " << strength;
    }
}

TEST_F(SmoothDabTest, AnOpenRimPointMovesOnlyAlongTheRim)
{
    // Its rim neighbours (9, 0) and (11, 0) have z = 0 and y = 0, so half the weight halves the
    // height and leaves y alone. Averaging in the row at y = 1 would shift y.
    raise(10, 0, 1.0);
    brush.strength = 4.0;
    dab(10, 0);
    EXPECT_NEAR(at(10, 0)[2], 0.5, 1e-9);
    EXPECT_EQ(at(10, 0)[1], 0.0) << "the interior neighbours do not pull the rim inwards";
}

TEST_F(SmoothDabTest, AtMostAbout1200PointsMovePerDab)
{
    // 61 x 61 points 0.1 mm apart, in a checkerboard of heights, all in reach.
    Mesh dense(testsupport::MeshFactory::flatGrid(60, 60, 0.1));
    vtkPoints* points = dense.polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // Rows hold 61 points, an odd number, so the parity of the id alternates along both axes
        // and a point differs in height from its direct row and column neighbours.
        points->SetPoint(i, p[0], p[1], (i % 2) * 0.1);
    }
    // Read back from the points and not recomputed, so the exact comparison below is not disturbed
    // by rounding in the storage.
    std::vector<double> heights;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        heights.push_back(points->GetPoint(i)[2]);
    brush.size = 10.0f;
    brush.strength = 4.0;
    service.smoothDab(&dense, &brush, 3.0, 3.0, 0.0);
    int moved = 0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        moved += points->GetPoint(i)[2] != heights[static_cast<std::size_t>(i)] ? 1 : 0;
    EXPECT_EQ(moved, 931); // 3721 found, stride ceil(3721 / 1200) = 4
}

TEST_F(SmoothDabTest, TheLocatorServesEightDabsThenIsRebuilt)
{
    brush.strength = 0.0; // nothing moves; the locator is still used
    brush.size = 1.0f;
    // The installed locator starts with no reuses, so the count equals the number of dabs so far.
    service.setLocator(mesh.polyData, buildPointLocator(mesh.polyData), mesh.polyData->GetNumberOfPoints());
    vtkStaticPointLocator* installed = service.locator();
    for (int d = 1; d <= 8; ++d) {
        // Steps of 0.5 mm exceed the 0.16 mm spacing of this 1 mm brush, so no dab is dropped and
        // each one asks the locator.
        service.smoothDab(&mesh, &brush, d * 0.5, 5.0, 0.0);
        EXPECT_EQ(service.locator(), installed);
        EXPECT_EQ(service.locatorReuseCount(), d);
    }
    // The ninth dab brings a new locator, whose count starts again at 0. Rebuilding limits how
    // long a search can work with positions from before the surface moved.
    service.smoothDab(&mesh, &brush, 4.5, 5.0, 0.0);
    EXPECT_NE(service.locator(), installed);
    EXPECT_EQ(service.locatorReuseCount(), 0);
    // A dab closer than 0.16 x size to the last one is skipped altogether.
    service.smoothDab(&mesh, &brush, 4.6, 5.0, 0.0);
    EXPECT_EQ(service.locatorReuseCount(), 0);
}

// With no cells there are no neighbours and so no mean to move towards. Strength 8 gives the
// largest weight, so a faulty mean would show up clearly.
TEST(SmoothDabIsolatedTest, APointWithoutNeighboursNeverMoves)
{
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(1, 2, 3);
    cloud->SetPoints(points);
    Mesh mesh(cloud);
    Brush brush;
    brush.strength = 8.0;
    SculptSmoothingService service;
    service.smoothDab(&mesh, &brush, 1, 2, 3);
    EXPECT_EQ(mesh.polyData->GetPoint(0)[2], 3.0);
    // There is nothing to compare after these two calls; the test is that they return.
    service.smoothDab(nullptr, &brush, 0, 0, 0);
    service.smoothDab(&mesh, nullptr, 0, 0, 0);
}

} // namespace
