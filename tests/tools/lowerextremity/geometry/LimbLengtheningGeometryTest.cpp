// Cutting a limb, moving its lower part down and bridging the gap.

#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"
#include "support/FrustumMesh.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <atomic>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

// An edge counts when only one polygon uses it, since the other edge kinds are switched off and
// the filter then gives one line per open edge. Neighbours are found by shared point ids, so two
// rims that merely lie on top of each other with separate points still count as open. A closed
// mesh gives 0.
vtkIdType boundaryEdges(vtkPolyData* mesh)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
}

// Cells belong together when they share point ids, not when they only touch. A bridge built on
// duplicated rim points would therefore give more than one region.
int regions(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> connectivity;
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    return connectivity->GetNumberOfExtractedRegions();
}

// Bridge cells are told apart by colour alone: red 255 and green 140, with blue not looked at. A
// mesh without a "Colors" array has no bridge and gives 0, because the null pointer ends the loop
// at once.
vtkIdType bridgeCells(vtkPolyData* mesh)
{
    auto* colours = vtkUnsignedCharArray::SafeDownCast(mesh->GetCellData()->GetArray("Colors"));
    vtkIdType n = 0;
    // The step of 3 * i relies on three values per cell.
    for (vtkIdType i = 0; colours && i < colours->GetNumberOfTuples(); ++i)
        n += colours->GetValue(3 * i) == 255 && colours->GetValue(3 * i + 1) == 140;
    return n;
}

TEST(LimbLengtheningGeometryTest, RingStripAlternatesItsDiagonals)
{
    // Ring 0 has the ids 0 to 3 and ring 1 the ids 4 to 7. One band has 4 quads of 2 triangles
    // each, hence 8.
    const auto tris = limb::ringStripTriangles(4, 1);
    ASSERT_EQ(tris.size(), 8u);
    using T = std::array<vtkIdType, 3>;
    // The quad 0-1-5-4 is split along 0-5 and its neighbour 1-2-6-5 along 2-5, so the diagonals
    // lean in turn. The exact order of ids matters as well, since it sets the way each triangle
    // faces.
    EXPECT_EQ(tris[0], (T {0, 1, 5}));
    EXPECT_EQ(tris[1], (T {0, 5, 4}));
    EXPECT_EQ(tris[2], (T {1, 2, 5}));
    EXPECT_EQ(tris[3], (T {2, 6, 5}));
    // The last quad wraps round from point 3 to point 0, which closes the ring.
    EXPECT_EQ(tris[6], (T {3, 0, 7}));
    EXPECT_EQ(tris[7], (T {0, 4, 7}));
    // Two points make no ring and zero bands no strip. The sound case below has 5 * 3 quads, so 30
    // triangles.
    EXPECT_TRUE(limb::ringStripTriangles(2, 3).empty());
    EXPECT_TRUE(limb::ringStripTriangles(5, 0).empty());
    EXPECT_EQ(limb::ringStripTriangles(5, 3).size(), 30u);
}

TEST(LimbLengtheningGeometryTest, BandsFollowTheGapInMeanEdgeLengths)
{
    // One equilateral triangle of edge 2: the mean edge length is 2.
    auto tri = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(2, 0, 0);
    points->InsertNextPoint(1, std::sqrt(3.0), 0);
    tri->SetPoints(points);
    vtkNew<vtkCellArray> cells;
    const vtkIdType ids[3] = {0, 1, 2};
    cells->InsertNextCell(3, ids);
    tri->SetPolys(cells);
    // The band count is the gap divided by the mean edge length and rounded: a gap of 5.2 over
    // edges of 2 is 2.6, so 3 bands. It is at least 1 here, and the huge last gap shows the upper
    // limit of 600.
    const struct {
        double gapInEdges;
        int bands;
    } cases[] = {{1.0, 1}, {1.4, 1}, {2.6, 3}, {10.0, 10}, {1e6, 600}};
    for (const auto& c : cases)
        EXPECT_EQ(limb::lengtheningBandCount(tri, 2.0 * c.gapInEdges), c.bands) << c.gapInEdges;
}

TEST(LimbLengtheningGeometryTest, ZeroGapIsAnUnchangedCopyAndNullStaysNull)
{
    auto leg = MeshFactory::openCylinder(20.0, 100.0, 16, 10);
    auto same = limb::buildLengthenedMesh(leg, 50.0, 0.0);
    ASSERT_TRUE(same);
    // A zero gap still gives a new object, so a caller may change the result without touching the
    // leg.
    EXPECT_NE(same.Get(), leg.Get());
    EXPECT_EQ(same->GetNumberOfPoints(), leg->GetNumberOfPoints());
    EXPECT_EQ(same->GetNumberOfCells(), leg->GetNumberOfCells());
    EXPECT_FALSE(same->GetCellData()->GetArray("Colors"));
    EXPECT_FALSE(limb::buildLengthenedMesh(nullptr, 0.0, 5.0));
    EXPECT_FALSE(limb::buildLengthenedMesh(vtkSmartPointer<vtkPolyData>::New(), 0.0, 5.0));
}

TEST(LimbLengtheningGeometryTest, ACancelledBuildGivesNoResult)
{
    auto leg = MeshFactory::openCylinder(20.0, 100.0, 32, 20);
    // The flag is set before the call, so the build has to look at it even when nobody changes it
    // midway.
    std::atomic<bool> cancel {true};
    EXPECT_FALSE(limb::buildLengthenedMesh(leg, 50.0, 10.0, &cancel));
    cancel = false;
    auto longer = limb::buildLengthenedMesh(leg, 50.0, 10.0, &cancel);
    ASSERT_TRUE(longer) << "a flag that is not set changes nothing";
    EXPECT_GT(longer->GetNumberOfCells(), leg->GetNumberOfCells());
}

TEST(LimbLengtheningGeometryTest, CylinderAndTaperedLegGrowByTheGapAsOneSurface)
{
    const double up[3] = {0, 0, 1};
    const double centre[3] = {0, 0, 100};
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> leg;
        double cut;
    } cases[] = {{"cylinder", MeshFactory::openCylinder(20.0, 100.0, 32, 20), 52.5},
        {"tapered leg", testsupport::frustum(up, centre), 87.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double before[6];
        c.leg->GetBounds(before);
        const vtkIdType inputPoints = c.leg->GetNumberOfPoints();
        const double gap = 12.0;
        auto longer = limb::buildLengthenedMesh(c.leg, c.cut, gap);
        ASSERT_TRUE(longer);
        EXPECT_EQ(c.leg->GetNumberOfPoints(), inputPoints) << "the input stays as it was";
        double after[6];
        longer->GetBounds(after);
        // Only the part below the cut moves: the lowest point drops by the gap of 12 and the top
        // stays put.
        EXPECT_NEAR(after[4], before[4] - gap, 1e-9);
        EXPECT_NEAR(after[5], before[5], 1e-9);
        EXPECT_EQ(regions(longer), 1) << "the bridge joins both parts";
        // Cutting opens two new rims. Both must be closed through shared points, or this count
        // would exceed that of the input.
        EXPECT_EQ(boundaryEdges(longer), boundaryEdges(c.leg)) << "only the leg's own open ends stay open";
        EXPECT_GT(bridgeCells(longer), 0);
        EXPECT_STREQ(longer->GetCellData()->GetScalars()->GetName(), "Colors");
    }
}

TEST(LimbLengtheningGeometryTest, VerticalWallOnACylinderAndBulgeOnATaper)
{
    auto cylinder = MeshFactory::openCylinder(20.0, 100.0, 32, 20);
    auto longer = limb::buildLengthenedMesh(cylinder, 52.5, 10.0);
    // Every point of the wall stays on the cut ring's radius: tangents are vertical.
    for (vtkIdType i = 0; i < longer->GetNumberOfPoints(); ++i) {
        const double* p = longer->GetPoint(i);
        // The wall spans 52.5 - 10 = 42.5 up to 52.5. With 32 flat sides the surface comes nearest
        // to the axis at the middle of a side, at 20 * cos(pi / 32) = 19.90, so that is the bound
        // and not 20.
        if (p[2] > 42.5 - 1e-6 && p[2] < 52.5 + 1e-6)
            EXPECT_GT(std::hypot(p[0], p[1]), 20.0 * std::cos(M_PI / 32) - 1e-6);
    }

    // A cone widening upwards: the wall leaves each cut edge along the surface,
    // so between them it bulges by at most 0.0962 of the horizontal slope.
    const double up[3] = {0, 0, 1};
    const double centre[3] = {0, 0, 100};
    auto cone = testsupport::frustum(up, centre);
    const double gap = 20.0;
    const double cut = 97.5;
    auto lengthened = limb::buildLengthenedMesh(cone, cut, gap);
    double maxRadial = 0.0;
    double cutRadius = 0.0;
    for (vtkIdType i = 0; i < lengthened->GetNumberOfPoints(); ++i) {
        const double* p = lengthened->GetPoint(i);
        const double r = std::hypot(p[0], p[1]);
        // The cut ring gives the reference radius, taken as a maximum because points on flat sides
        // lie further in than corners. The 1e-6 margins keep both rims, at 97.5 and 77.5, out of
        // the wall's maximum.
        if (std::abs(p[2] - cut) < 1e-6)
            cutRadius = std::max(cutRadius, r);
        else if (p[2] > cut - gap + 1e-6 && p[2] < cut - 1e-6)
            maxRadial = std::max(maxRadial, r);
    }
    // With no point found at the cut height the radius would stay 0 and the next check would pass
    // for any wall.
    ASSERT_GT(cutRadius, 0.0);
    EXPECT_GT(maxRadial, cutRadius) << "the wall bulges along the upward tangent";
    // The limit is 0.0963 * 0.5 * 20 = 0.963 beyond the cut ring, with the factor rounded up from
    // 0.0962.
    EXPECT_LT(maxRadial, cutRadius + 0.0963 * 0.5 * gap + 1e-6);
}

TEST(LimbLengtheningGeometryTest, PlaneAboveTheLegMovesItAllAndCutPlaneHasAMinimumSize)
{
    auto leg = MeshFactory::openCylinder(20.0, 100.0, 16, 10);
    // The leg ends at height 100, so a plane at 150 has all of it below. Nothing is cut, no bridge
    // is needed, and the top lands at 100 - 5 = 95.
    auto moved = limb::buildLengthenedMesh(leg, 150.0, 5.0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(bridgeCells(moved), 0);
    double b[6];
    moved->GetBounds(b);
    EXPECT_NEAR(b[5], 95.0, 1e-9);

    // Two points and no cells are enough here, as the plane's size follows from the extent of the
    // points.
    auto line = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(3, 0, 0);
    points->InsertNextPoint(3, 40, 10);
    line->SetPoints(points);
    auto plane = limb::makeCutPlane(line, 5.0);
    ASSERT_TRUE(plane);
    plane->GetBounds(b);
    // The points span 40 in y and the plane 50, a factor of 1.25. In x they span nothing, and the
    // same factor on a least extent of 1 gives 1.25, so the plane never shrinks to a line.
    EXPECT_NEAR(b[1] - b[0], 1.25, 1e-12);
    EXPECT_NEAR(b[3] - b[2], 50.0, 1e-12);
    EXPECT_NEAR(b[4], 5.0, 1e-12);
    EXPECT_EQ(plane->GetNumberOfCells(), 1);
    EXPECT_FALSE(limb::makeCutPlane(nullptr, 0.0));
}

} // namespace
