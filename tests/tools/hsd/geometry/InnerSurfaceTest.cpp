// Isolating the inner skin of a volumised helmet shell, and reducing it for the
// flatten solver.

#include "tools/hsd/geometry/InnerSurface.h"

#include "support/FlattenFixtures.h"
#include "support/HelmetShellFixtures.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkMath.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

/// Largest distance of any point from the origin's sphere of `radius`.
double largestRadialError(vtkPolyData* mesh, double radius)
{
    double worst = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        worst = std::max(worst, std::abs(std::sqrt(vtkMath::Dot(p, p)) - radius));
    }
    return worst;
}

/// Number of triangles whose winding faces the origin (the cavity).
int trianglesFacingOrigin(vtkPolyData* mesh)
{
    int facing = 0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        double a[3], b[3], c[3], u[3], v[3], normal[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        vtkMath::Subtract(b, a, u);
        vtkMath::Subtract(c, a, v);
        vtkMath::Cross(u, v, normal);
        facing += vtkMath::Dot(normal, a) < 0.0 ? 1 : 0;
    }
    return facing;
}

TEST(InnerSurfaceTest, InnerSkinOfAVolumisedShellIsIsolatedFacingTheHead)
{
    struct Case {
        const char* name;
        double openingDeg;
        std::size_t borders; ///< the rim, and the crown opening when there is one
    };
    for (const Case c : {Case {"closed crown", 0.0, 1}, Case {"crown opening", 30.0, 2}}) {
        auto shell = testsupport::hemisphericalShell(90.0, 85.0, 48, 16, c.openingDeg);
        const vtkIdType shellCells = shell->GetNumberOfCells();
        auto inner = extractInnerSurface(shell, 0.0);
        ASSERT_NE(inner, nullptr) << c.name;
        EXPECT_EQ(shell->GetNumberOfCells(), shellCells) << c.name; // input untouched
        EXPECT_LT(largestRadialError(inner, 85.0), 1e-4) << c.name; // float points
        // The inner skin (less the ring of triangles along each border that
        // the selection smoothing takes off), all of it wound towards the cavity.
        EXPECT_GT(inner->GetNumberOfCells(), shellCells / 3) << c.name;
        EXPECT_EQ(trianglesFacingOrigin(inner), inner->GetNumberOfCells()) << c.name;
        EXPECT_EQ(geom::findBoundaryLoops(inner, false, 3).size(), c.borders) << c.name;
        // Compacted points: every point is used.
        EXPECT_LT(inner->GetNumberOfPoints(), shell->GetNumberOfPoints() / 2 + 1) << c.name;
    }
}

TEST(InnerSurfaceTest, SurfacesWithoutAnOppositeSkinGiveNothing)
{
    testsupport::DomeParams dome;
    EXPECT_EQ(extractInnerSurface(testsupport::openDome(dome), 0.0), nullptr); // a raw single-skin scan
    EXPECT_EQ(extractInnerSurface(nullptr, 0.0), nullptr);
    EXPECT_EQ(extractInnerSurface(vtkSmartPointer<vtkPolyData>::New(), 0.0), nullptr);
}

TEST(InnerSurfaceTest, OnlyTheLargestPatchIsReturned)
{
    // Two shells side by side: the bigger one's inner skin wins.
    auto big = testsupport::hemisphericalShell(90.0, 85.0, 48, 16);
    auto small = testsupport::hemisphericalShell(40.0, 36.0, 24, 8);
    auto both = testsupport::combined({big, small});
    auto inner = extractInnerSurface(both, 0.0);
    ASSERT_NE(inner, nullptr);
    auto alone = extractInnerSurface(big, 0.0);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(inner->GetNumberOfCells(), alone->GetNumberOfCells());
    EXPECT_LT(largestRadialError(inner, 85.0), 1e-4);
}

TEST(InnerSurfaceTest, DecimationCopiesSmallSheetsAndKeepsTheBorderOfLargeOnes)
{
    testsupport::DomeParams dome;
    dome.segments = 160;
    dome.rings = 150; // 160 x 151 = 24,160 points
    auto sheet = testsupport::openDome(dome);
    ASSERT_EQ(sheet->GetNumberOfPoints(), 24160);

    auto copy = decimateForFlatten(sheet, 30000);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), sheet.Get());
    EXPECT_EQ(copy->GetNumberOfPoints(), sheet->GetNumberOfPoints());
    EXPECT_EQ(copy->GetNumberOfCells(), sheet->GetNumberOfCells());
    EXPECT_EQ(decimateForFlatten(sheet, 0)->GetNumberOfPoints(), sheet->GetNumberOfPoints());

    auto reduced = decimateForFlatten(sheet, 6040); // a reduction of 0.75
    ASSERT_NE(reduced, nullptr);
    EXPECT_LT(reduced->GetNumberOfPoints(), 9000);
    EXPECT_GT(reduced->GetNumberOfPoints(), 4000);
    // The two border loops (rim and crown opening) keep all their points.
    const auto before = geom::findBoundaryLoops(sheet, false, 3);
    const auto after = geom::findBoundaryLoops(reduced, false, 3);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].size(), before[i].size());

    EXPECT_EQ(decimateForFlatten(nullptr, 100), nullptr);
    EXPECT_EQ(decimateForFlatten(vtkSmartPointer<vtkPolyData>::New(), 100), nullptr);
}

} // namespace
