/*
 * Checks the geometry of the shell built from an open sole mesh: walls that drop from its boundary
 * edges and a flat base below. Small inputs with known edge counts and areas go through
 * createShell, and facesOf sorts the resulting triangles into base and wall so that both can be
 * counted. Inputs without a boundary, or without any cells, have to give a null result.
 */
#include "tools/insoles/InsolesShellCreatorService.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <cmath>

namespace {

// A sole-like plate: a 100 x 100 mm grid shaped as a shallow bowl whose
// lowest point (z = 5 at x = y = 30) lies inside, optionally with a
// 20 x 20 mm hole in the middle.
vtkSmartPointer<vtkPolyData> bentPlate(bool withHole)
{
    // With a spacing of 10, the lowest point (30, 30) is itself a grid vertex, so the minimum is
    // exactly 5. At the corner (100, 100) the height is 5 + 0.002 * (4900 + 4900) = 24.6.
    auto grid = testsupport::MeshFactory::flatGrid(10, 10, 10.0);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        p[2] = 5.0 + 0.002 * ((p[0] - 30.0) * (p[0] - 30.0) + (p[1] - 30.0) * (p[1] - 30.0));
        grid->GetPoints()->SetPoint(i, p);
    }
    if (!withHole)
        return grid;
    vtkNew<vtkCellArray> kept;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < grid->GetNumberOfCells(); ++c) {
        double centre[3] = {0, 0, 0};
        grid->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            grid->GetPoint(ids->GetId(k), p);
            centre[0] += p[0] / ids->GetNumberOfIds();
            centre[1] += p[1] / ids->GetNumberOfIds();
        }
        // Cells are judged by their centroid, so those within 10 mm of (50, 50) on both axes are
        // dropped whole and the hole gets straight edges.
        if (std::abs(centre[0] - 50.0) < 10.0 && std::abs(centre[1] - 50.0) < 10.0)
            continue;
        kept->InsertNextCell(ids);
    }
    auto holed = vtkSmartPointer<vtkPolyData>::New();
    // The holed plate reuses all grid points, so the vertex at (50, 50) stays in the list although
    // no cell refers to it any more.
    holed->SetPoints(grid->GetPoints());
    holed->SetPolys(kept);
    return holed;
}

struct ShellFaces {
    double baseArea = 0.0;
    int baseTriangles = 0;
    int wallTriangles = 0;
    int slantedWallTriangles = 0; ///< wall triangles whose normal is not horizontal
};

// Counts a triangle as base when its three corners lie at zBase, and everything else as wall. A
// copy of the sole surface inside the shell would therefore turn up as extra wall triangles and
// break the exact counts.
ShellFaces facesOf(vtkPolyData* shell, double zBase)
{
    ShellFaces faces;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        shell->GetCellPoints(c, ids);
        EXPECT_EQ(ids->GetNumberOfIds(), 3) << "cell " << c;
        // The expectation above does not stop the loop, and p has room for three corners, so
        // another kind of cell must be skipped.
        if (ids->GetNumberOfIds() != 3)
            continue;
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            shell->GetPoint(ids->GetId(k), p[k]);
        double n[3];
        vtkTriangle::ComputeNormal(p[0], p[1], p[2], n);
        if (std::abs(p[0][2] - zBase) < 1e-9 && std::abs(p[1][2] - zBase) < 1e-9
            && std::abs(p[2][2] - zBase) < 1e-9) {
            ++faces.baseTriangles;
            faces.baseArea += vtkTriangle::TriangleArea(p[0], p[1], p[2]);
        } else {
            ++faces.wallTriangles;
            // A vertical wall has a horizontal normal, that is n[2] = 0; any larger z part means
            // that the wall leans.
            faces.slantedWallTriangles += std::abs(n[2]) > 1e-9 ? 1 : 0;
        }
    }
    return faces;
}

TEST(InsolesShellCreatorServiceTest, UncroppedOrEmptyScansGiveNoShell)
{
    const InsolesShellCreatorService service;
    // A closed surface has no boundary edge from which a wall could drop.
    EXPECT_EQ(service.createShell(testsupport::MeshFactory::cube(40.0, 4), {}), nullptr) << "closed scan";
    EXPECT_EQ(service.createShell(nullptr, {}), nullptr);
    vtkNew<vtkPolyData> empty;
    EXPECT_EQ(service.createShell(empty, {}), nullptr);
}

TEST(InsolesShellCreatorServiceTest, LoneTriangleGetsThreeWallQuadsAndATriangularBase)
{
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 4);
    points->InsertNextPoint(30, 0, 2);
    points->InsertNextPoint(0, 30, 6);
    vtkNew<vtkCellArray> polys;
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    vtkNew<vtkPolyData> triangle;
    triangle->SetPoints(points);
    triangle->SetPolys(polys);

    const InsolesShellCreatorService service;
    // Base thickness 0: the base at the lowest corner, whose two wall
    // triangles have no height there; one of each pair collapses, leaving 4.
    const auto flush = service.createShell(triangle, {true, 1e-6, 0, 0.0});
    ASSERT_NE(flush, nullptr);
    // The lowest corner has z = 2, so with no thickness the base is expected at that height.
    const ShellFaces flushFaces = facesOf(flush, 2.0);
    EXPECT_EQ(flushFaces.wallTriangles, 4);
    EXPECT_EQ(flushFaces.baseTriangles, 1);
    EXPECT_EQ(flush->GetNumberOfPoints(), 5) << "the lowest corner is its own base point";

    // The default base lies its thickness below the lowest corner: three whole wall quads.
    const auto shell = service.createShell(triangle, {true, 1e-6, 0});
    ASSERT_NE(shell, nullptr);
    const ShellFaces faces = facesOf(shell, 2.0 - kInsoleBaseThicknessMm);
    EXPECT_EQ(faces.wallTriangles, 6);
    EXPECT_EQ(faces.baseTriangles, 1);
    // The base is the triangle projected onto a level plane, 30 * 30 / 2 = 450, whatever the tilt
    // of the original.
    EXPECT_NEAR(faces.baseArea, 450.0, 1e-9);
    EXPECT_EQ(faces.slantedWallTriangles, 0);
    // Three corners of the sole and one base point below each of them.
    EXPECT_EQ(shell->GetNumberOfPoints(), 6);
}

TEST(InsolesShellCreatorServiceTest, HoleInTheSoleGetsItsOwnWallAndStaysOpenInTheBase)
{
    const auto sole = bentPlate(true);
    const InsolesShellCreatorService service;
    const auto shell = service.createShell(sole, {true, 1e-6, 0});
    ASSERT_NE(shell, nullptr);
    double bounds[6];
    shell->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 5.0 - kInsoleBaseThicknessMm, 1e-9) << "the base lies its thickness below the sole";
    const ShellFaces faces = facesOf(shell, 5.0 - kInsoleBaseThicknessMm);
    // The hole is cut out of the base as well: 10000 - 400 = 9600.
    EXPECT_NEAR(faces.baseArea, 100.0 * 100.0 - 20.0 * 20.0, 1e-6);
    EXPECT_EQ(faces.slantedWallTriangles, 0) << "walls run straight down";
    // The outer border has 4 * 10 edges and the hole 4 * 2, so 48 edges give 96 triangles.
    EXPECT_EQ(faces.wallTriangles, 2 * (40 + 8)) << "two triangles per outer and per hole edge";
}

TEST(InsolesShellCreatorServiceTest, SubdivisionIsCappedAndToleranceHasAFloor)
{
    const auto sole = bentPlate(false);
    const InsolesShellCreatorService service;
    // The shell without subdivision is the reference for the counts in the table.
    const auto plain = service.createShell(sole, {true, 1e-6, 0});
    ASSERT_NE(plain, nullptr);
    // Each level splits a triangle into four, so one level gives 4 times the cells and three
    // levels 4 * 4 * 4 = 64 times. Five levels give 64 as well, because the count is capped at
    // three. The first row passes a tolerance of 0 and must match the reference made with 1e-6.
    const struct {
        int levels;
        double tolerance;
        vtkIdType expectedCells;
    } cases[] = {
        {0, 0.0, plain->GetNumberOfCells()},
        {1, 1e-6, 4 * plain->GetNumberOfCells()},
        {3, 1e-6, 64 * plain->GetNumberOfCells()},
        {5, 1e-6, 64 * plain->GetNumberOfCells()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const auto shell = service.createShell(sole, {true, c.tolerance, c.levels});
        ASSERT_NE(shell, nullptr);
        EXPECT_EQ(shell->GetNumberOfCells(), c.expectedCells);
    }
}

} // namespace
