/*
 * Checks which cells selectRegionInsideLoop returns for a closed loop of points on a mesh. Flat
 * grids allow exact counts and bounds, and a ball covers loop points that do not coincide with
 * vertices. The loop splits the surface in two and the smaller part is returned, whatever the
 * loop's direction. Unusable input gives an empty list.
 */
#include "tools/region/SelectRegionInsideLoop.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace {

using testsupport::MeshFactory;

// Returns the four corners at z = 0 without repeating the first, so closing the loop is left to
// the selection. Reversed, the walk starts at (x0, y1) and runs the other way round.
vtkSmartPointer<vtkPoints> square(double x0, double y0, double x1, double y1, bool reversed)
{
    auto loop = vtkSmartPointer<vtkPoints>::New();
    const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
        const auto& c = corners[reversed ? 3 - k : k];
        loop->InsertNextPoint(c[0], c[1], 0.0);
    }
    return loop;
}

TEST(SelectRegionInsideLoopTest, SmallPatchIsSelectedWhicheverWayTheLoopRuns)
{
    auto plate = MeshFactory::flatGrid(30, 30, 1.0);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const auto cells = selectRegionInsideLoop(plate, square(10, 10, 16, 16, reversed));
        // 6 x 6 squares of two triangles, less the two corner triangles whose
        // three points all lie on the loop (mean scalar 0, not below it).
        EXPECT_EQ(cells.size(), 70u);
        // The cell ids come in ascending order.
        EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c : cells) {
            plate->GetCellPoints(c, ids);
            for (vtkIdType k = 0; k < 3; ++k) {
                const double* p = plate->GetPoint(ids->GetId(k));
                // The bounds are inclusive because cells along the loop have corners on it.
                EXPECT_TRUE(p[0] >= 10 && p[0] <= 16 && p[1] >= 10 && p[1] <= 16);
            }
        }
    }
}

TEST(SelectRegionInsideLoopTest, TheSmallerSideIsChosenEvenWhenTheLoopEnclosesMost)
{
    auto plate = MeshFactory::flatGrid(30, 30, 1.0);
    // A loop 2 mm inside the border: the ring outside it is the smaller region.
    const auto cells = selectRegionInsideLoop(plate, square(2, 2, 28, 28, false));
    ASSERT_FALSE(cells.empty());
    // The grid has 1800 triangles and the loop encloses 2 * 26 * 26 = 1352 of them. The ring keeps
    // 448, well below the half of 900.
    EXPECT_LT(cells.size(), static_cast<std::size_t>(plate->GetNumberOfCells()) / 2);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : cells) {
        plate->GetCellPoints(c, ids);
        // One corner beyond the loop is enough, as ring triangles next to the loop have their
        // other corners on it.
        bool outside = false;
        for (vtkIdType k = 0; k < 3; ++k) {
            const double* p = plate->GetPoint(ids->GetId(k));
            outside = outside || p[0] < 2 || p[0] > 28 || p[1] < 2 || p[1] > 28;
        }
        EXPECT_TRUE(outside) << c;
    }
}

TEST(SelectRegionInsideLoopTest, LoopPointsOffTheVerticesFollowTheShortestEdgePath)
{
    // A coarse loop of five points between grid vertices around a patch of a
    // ball: the cells found lie inside the loop's cap only.
    auto ball = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 20000});
    auto loop = vtkSmartPointer<vtkPoints>::New();
    for (int k = 0; k < 5; ++k) {
        // The angle is measured from the +z axis in radians. With radius 51 the points float about
        // 1 above the ball, so they have to be matched to the mesh first.
        const double a = 2.0 * M_PI * k / 5.0, polar = 0.4;
        loop->InsertNextPoint(51 * std::sin(polar) * std::cos(a), 51 * std::sin(polar) * std::sin(a), 51 * std::cos(polar));
    }
    const auto cells = selectRegionInsideLoop(ball, loop);
    ASSERT_FALSE(cells.empty());
    EXPECT_LT(cells.size(), static_cast<std::size_t>(ball->GetNumberOfCells()) / 2);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : cells) {
        ball->GetCellPoints(c, ids);
        // The loop's height on the ball is 50 * cos(0.4), about 46.05. The slack of 2 allows for a
        // path along mesh edges that strays from the ideal circle, and for testing just one corner
        // of each cell.
        EXPECT_GT(ball->GetPoint(ids->GetId(0))[2], 50 * std::cos(0.4) - 2.0) << c;
    }
}

TEST(SelectRegionInsideLoopTest, TooFewPointsOrNoMeshGiveNothing)
{
    auto plate = MeshFactory::flatGrid(10, 10, 1.0);
    // Two points enclose no area; three are the least that can.
    auto two = vtkSmartPointer<vtkPoints>::New();
    two->InsertNextPoint(2, 2, 0);
    two->InsertNextPoint(6, 6, 0);
    EXPECT_TRUE(selectRegionInsideLoop(plate, two).empty());
    EXPECT_TRUE(selectRegionInsideLoop(nullptr, square(2, 2, 5, 5, false)).empty());
    EXPECT_TRUE(selectRegionInsideLoop(plate, nullptr).empty());
    // Points without cells offer no edges for the loop to follow. The square itself would fit on
    // the grid, so the missing cells are the sole reason for the empty result.
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(plate->GetPoints());
    EXPECT_TRUE(selectRegionInsideLoop(pointsOnly, square(2, 2, 5, 5, false)).empty());
}

} // namespace
