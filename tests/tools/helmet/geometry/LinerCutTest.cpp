/*
 * Checks cutting tool shapes out of a triangulated liner. Input meshes first go through
 * prepareLiner, which merges points and triangulates, and cutPrepared then removes the tool areas
 * and can report how many connected regions were left. Results are judged by surface area, bounds
 * and open boundary loops rather than by exact triangles, because the cut changes the meshing near
 * a tool.
 */
#include "tools/helmet/geometry/LinerCut.h"

#include "support/MeshFactory.h"
#include "support/CapLiner.h"
#include "tools/helmet/geometry/AssemblyTopology.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

namespace {

using namespace helmet::shell;
using testsupport::MeshFactory;
using testsupport::capLiner;

/// A vent tool at the top of a sphere cap of radius 80 around the origin.
Tool ventAtPole(double radius)
{
    // makeTool takes full sizes, not radii, hence the doubling. The tool sits on the sphere with
    // its axis pointing outward.
    return makeTool({0.0, 0.0, 80.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 2.0 * radius, 2.0 * radius, 15.0);
}

TEST(LinerCut, PrepareLinerCleansAndTriangulates)
{
    EXPECT_EQ(prepareLiner(nullptr), nullptr);
    EXPECT_EQ(prepareLiner(vtkSmartPointer<vtkPolyData>::New()), nullptr);

    // Quads with every point doubled become triangles over merged points.
    auto quads = MeshFactory::quadMesh(4, 4, 1.0);
    // The count is taken before the loop because the loop appends to the same point set; a live
    // count would grow with it and never be reached.
    const vtkIdType n = quads->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i)
        quads->GetPoints()->InsertNextPoint(quads->GetPoint(i));
    auto prepared = prepareLiner(quads);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->GetNumberOfPoints(), n);
    // Sixteen unit quads split into two triangles apiece, so 32 triangles must still cover an area
    // of 16.
    EXPECT_EQ(prepared->GetNumberOfPolys(), 32);
    EXPECT_NEAR(triangleArea(prepared), 16.0, 1e-9);
    EXPECT_EQ(quads->GetNumberOfPoints(), 2 * n) << "the input is untouched";

    // Only lines: nothing to work on.
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    // Borrowing the points makes this input non-empty, so the null result comes from the missing
    // polygons.
    lines->SetPoints(quads->GetPoints());
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType segment[2] = {0, 1};
    cells->InsertNextCell(2, segment);
    lines->SetLines(cells);
    EXPECT_EQ(prepareLiner(lines), nullptr);
}

TEST(LinerCut, RoundToolPunchesOneHole)
{
    auto liner = prepareLiner(capLiner({.radiusX = 80.0, .radiusY = 80.0, .radiusZ = 80.0, .targetTriangles = 40000}));
    int regions = 0;
    auto punched = cutPrepared(liner, {ventAtPole(5.0)}, &regions);
    ASSERT_NE(punched, nullptr);
    EXPECT_EQ(regions, 1);
    const auto boundaries = extractOpenBoundaries(punched);
    ASSERT_EQ(boundaries.size(), 2u);
    // Index 0 is the cap's own rim, which leaves the hole at index 1.
    const OpenBoundary& hole = boundaries[1];
    ASSERT_TRUE(hole.hasArea);
    // The disc of radius 5 seen flat on a sphere of 80; the polygonal rim loses a little.
    EXPECT_NEAR(hole.areaMm2, std::numbers::pi * 25.0, 0.05 * std::numbers::pi * 25.0);
    // The rim of the hole lies slightly below the pole, at sqrt(80² - 5²), about 79.84, which the
    // tolerance allows for.
    EXPECT_NEAR(hole.centroid[2], 80.0, 0.3);
    // The scalar field used for cutting must not remain on the result.
    EXPECT_EQ(punched->GetPointData()->GetArray("AssemblyCutField"), nullptr);
    EXPECT_NEAR(triangleArea(liner) - triangleArea(punched), std::numbers::pi * 25.0, 2.0);
}

TEST(LinerCut, CoarseMeshIsRefinedAroundASmallTool)
{
    // Mean edge near 12 mm against a target of 1.25 mm: without refinement the
    // hole would be a few whole triangles, or nothing.
    auto coarse = prepareLiner(capLiner({.radiusX = 80.0, .radiusY = 80.0, .radiusZ = 80.0, .targetTriangles = 600}));
    // The axis is the position divided by 80, so the tool stands square to the sphere. Size 5
    // means radius 2.5 and an expected area of about 19.6. The region count is optional and may be
    // null.
    auto punched = cutPrepared(coarse, {makeTool({60.0, 0.0, 52.9}, {0.75, 0.0, 0.661}, {0.0, 1.0, 0.0}, 5.0, 5.0,
        15.0)}, nullptr);
    ASSERT_NE(punched, nullptr);
    const auto boundaries = extractOpenBoundaries(punched);
    ASSERT_EQ(boundaries.size(), 2u);
    ASSERT_TRUE(boundaries[1].hasArea);
    EXPECT_NEAR(boundaries[1].areaMm2, std::numbers::pi * 6.25, 0.15 * std::numbers::pi * 6.25);
}

// The slots are 4 wide in x and span the strip in y, removing 28 to 32 and 48 to 52. That leaves
// pieces 28, 16 and 38 long; the last one is kept, so x starts at 52 and the area is 38 * 20 =
// 760. The region count covers all three pieces, including the dropped ones.
TEST(LinerCut, CutIntoThreePiecesKeepsTheLargest)
{
    auto strip = prepareLiner(MeshFactory::flatGrid(90, 20, 1.0));
    const std::vector<Tool> tools {
        makeTool({30.0, 10.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 40.0, 4.0, 15.0),
        makeTool({50.0, 10.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 40.0, 4.0, 15.0),
    };
    int regions = 0;
    auto punched = cutPrepared(strip, tools, &regions);
    ASSERT_NE(punched, nullptr);
    EXPECT_EQ(regions, 3);
    double bounds[6];
    punched->GetBounds(bounds);
    EXPECT_NEAR(bounds[0], 52.0, 0.05);
    EXPECT_NEAR(bounds[1], 90.0, 1e-9);
    EXPECT_NEAR(triangleArea(punched), 38.0 * 20.0, 1.0);
}

TEST(LinerCut, NoToolsOrNothingToCut)
{
    auto liner = prepareLiner(MeshFactory::flatGrid(4, 4, 1.0));
    int regions = 0;
    // With no tools the same object comes back, not a copy, so a caller that edits the result also
    // edits its input.
    EXPECT_EQ(cutPrepared(liner, {}, &regions), liner);
    EXPECT_EQ(regions, 1);
    EXPECT_EQ(cutPrepared(nullptr, {ventAtPole(3.0)}, &regions), nullptr);
    EXPECT_EQ(cutPrepared(vtkSmartPointer<vtkPolyData>::New(), {ventAtPole(3.0)}, nullptr), nullptr);

    // A tool over the whole piece leaves nothing.
    auto gone = cutPrepared(liner, {makeTool({2.0, 2.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 1.0, 0.0}, 20.0, 20.0, 15.0)},
        &regions);
    // A liner cut away completely gives an empty mesh, while a null or empty input gives null, so
    // callers must check for both.
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->GetNumberOfCells(), 0);
}

} // namespace
