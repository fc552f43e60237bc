/*
 * Cuts regions out of spheres of known radius and checks what defeatureRegion puts in their place.
 * Since the undisturbed surface is known, the quality of a patch can be measured as the distance
 * of its points from that sphere. Helpers add a bump or cut a hole and pick the cells to remove by
 * position, so the tests do not depend on how the mesh is numbered. The remaining tests cover
 * refused input, the continuity range and the point data of the result.
 */
#include "tools/defeature/DefeatureRegion.h"
#include "support/MeshFactory.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using testsupport::MeshFactory;
// Both the size of the test sphere and the reference for largestRadialError, which takes the
// sphere as centred on the origin.
constexpr double kRadius = 50.0;

vtkSmartPointer<vtkPolyData> sphere(int triangles = 12000)
{
    return MeshFactory::ellipsoidHead(
        {.radiusX = kRadius, .radiusY = kRadius, .radiusZ = kRadius, .targetTriangles = triangles});
}

/// Cells whose centroid lies within `radius` of `centre`.
std::vector<vtkIdType> cellsNear(vtkPolyData* mesh, const std::array<double, 3>& centre, double radius)
{
    std::vector<vtkIdType> cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        // The mean of the corners decides, so a chosen cell may have a corner slightly outside the
        // radius.
        double mean[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            mesh->GetPoint(ids->GetId(k), p);
            for (int i = 0; i < 3; ++i)
                mean[i] += p[i] / static_cast<double>(ids->GetNumberOfIds());
        }
        if (std::sqrt(vtkMath::Distance2BetweenPoints(mean, centre.data())) < radius)
            cells.push_back(c);
    }
    return cells;
}

/// The sphere with a 6 mm Gaussian bump on the +x side.
vtkSmartPointer<vtkPolyData> sphereWithBump()
{
    auto mesh = sphere();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const double d2 = (p[0] - kRadius) * (p[0] - kRadius) + p[1] * p[1] + p[2] * p[2];
        // Scaling from the origin moves a point straight outwards. At (50, 0, 0) the factor is 1 +
        // 6 / 50 = 1.12, which gives x = 56; 15 mm away the lift is down to about 0.07 mm.
        const double lift = 1.0 + 6.0 * std::exp(-d2 / (2.0 * 5.0 * 5.0)) / kRadius;
        mesh->GetPoints()->SetPoint(i, p[0] * lift, p[1] * lift, p[2] * lift);
    }
    return mesh;
}

/// A copy of `mesh` without the given cells (a scan with a hole there).
vtkSmartPointer<vtkPolyData> withoutCells(vtkPolyData* mesh, const std::vector<vtkIdType>& drop)
{
    // One flag per cell, indexed without a check, so the ids in drop must be cells of this mesh.
    std::vector<bool> dropped(static_cast<std::size_t>(mesh->GetNumberOfCells()), false);
    for (vtkIdType c : drop)
        dropped[static_cast<std::size_t>(c)] = true;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        if (!dropped[static_cast<std::size_t>(c)]) {
            mesh->GetCellPoints(c, ids);
            polys->InsertNextCell(ids);
        }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared with the input, not copied, and keep their ids; those inside the hole
    // stay without a cell. Cell ids do change, as the kept cells are numbered anew.
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(polys);
    return out;
}

double largestRadialError(vtkPolyData* mesh)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        // The absolute value catches a dent as well as a bump.
        largest = std::max(largest, std::abs(vtkMath::Norm(p) - kRadius));
    }
    return largest;
}

TEST(DefeatureRegionTest, BumpIsReplacedByAClosedFairedPatch)
{
    auto bumpy = sphereWithBump();
    ASSERT_GT(largestRadialError(bumpy), 5.0);
    // Centred on the tip of the bump at x = 56. A 20 mm radius reaches about 18 mm from (50, 0,
    // 0), where the bump is only 0.01 mm high, so the rim lies practically on the plain sphere.
    const auto region = cellsNear(bumpy, {kRadius + 6.0, 0, 0}, 20.0);
    const vtkIdType pointsBefore = bumpy->GetNumberOfPoints();

    auto result = defeatureRegion(bumpy, region, 2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(bumpy->GetNumberOfPoints(), pointsBefore); // input untouched
    // No boundary edge is left: the patch is joined to the rim all the way round.
    EXPECT_TRUE(geom::extractBoundaryEdges(result, false).empty());
    // The faired patch continues the sphere: far below the 6 mm bump.
    EXPECT_LT(largestRadialError(result), 1.5);
    ASSERT_NE(result->GetPointData()->GetNormals(), nullptr);
    // The normals are the one point array of the result.
    EXPECT_EQ(result->GetPointData()->GetNumberOfArrays(), 1);
}

TEST(DefeatureRegionTest, OnlyTheNearestOpeningIsFilled)
{
    auto full = sphere();
    auto scan = withoutCells(full, cellsNear(full, {-kRadius, 0, 0}, 12.0)); // an old hole on -x
    ASSERT_EQ(geom::findBoundaryLoops(scan, false, 3).size(), 1u);

    // The cells are picked from scan, not from full, because withoutCells renumbered them.
    auto result = defeatureRegion(scan, cellsNear(scan, {kRadius, 0, 0}, 15.0), 1);
    ASSERT_NE(result, nullptr);
    const auto loops = geom::findBoundaryLoops(result, false, 3);
    ASSERT_EQ(loops.size(), 1u);
    // The rim of the old hole, 12 mm from (-50, 0, 0), lies near x = -48.6, while that of the new
    // opening would be near x = 47.8, so the sign and the 5 mm margin tell them apart.
    for (vtkIdType id : loops.front())
        EXPECT_LT(result->GetPoint(id)[0], -kRadius + 5.0); // the remaining rim is the old hole's
}

TEST(DefeatureRegionTest, InputsThatCannotBeDefeaturedGiveNull)
{
    auto mesh = sphere(2000);
    std::vector<vtkIdType> all(static_cast<std::size_t>(mesh->GetNumberOfCells()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<vtkIdType>(i);
    EXPECT_EQ(defeatureRegion(nullptr, {0}, 2), nullptr);
    EXPECT_EQ(defeatureRegion(mesh, {}, 2), nullptr);
    EXPECT_EQ(defeatureRegion(mesh, all, 2), nullptr); // nothing left
    EXPECT_EQ(defeatureRegion(MeshFactory::quadMesh(6, 6), {0}, 2), nullptr); // quads never enter the soup
    EXPECT_EQ(defeatureRegion(vtkSmartPointer<vtkPolyData>::New(), {0}, 2), nullptr);
}

TEST(DefeatureRegionTest, ContinuityIsClampedToZeroToTwo)
{
    auto scan = sphereWithBump();
    const auto region = cellsNear(scan, {kRadius + 6.0, 0, 0}, 14.0);
    // Compares coordinates exactly, so it holds only if a clamped value takes the very same path.
    // A null result counts as different, so the two equalities below also prove that continuity 0
    // and 2 each give a mesh.
    auto samePoints = [](vtkPolyData* a, vtkPolyData* b) {
        if (!a || !b || a->GetNumberOfPoints() != b->GetNumberOfPoints())
            return false;
        for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
            double p[3], q[3];
            a->GetPoint(i, p);
            b->GetPoint(i, q);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
                return false;
        }
        return true;
    };
    EXPECT_TRUE(samePoints(defeatureRegion(scan, region, -1), defeatureRegion(scan, region, 0)));
    EXPECT_TRUE(samePoints(defeatureRegion(scan, region, 5), defeatureRegion(scan, region, 2)));
    // Without this the clamping checks would also pass if the continuity had no effect at all.
    EXPECT_FALSE(samePoints(defeatureRegion(scan, region, 0), defeatureRegion(scan, region, 2)));
}

TEST(DefeatureRegionTest, ColoursOfTheScanAreNotCarried)
{
    auto coloured = MeshFactory::coloredMesh(4000);
    auto result = defeatureRegion(coloured, cellsNear(coloured, {0, 0, 70.0}, 15.0), 2);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetPointData()->GetArray("RGB"), nullptr);
    // Asked for by role as well as by name, so colours kept under another name as active scalars
    // would be noticed.
    EXPECT_EQ(result->GetPointData()->GetScalars(), nullptr);
}

} // namespace
