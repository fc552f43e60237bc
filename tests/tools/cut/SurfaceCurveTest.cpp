/*
 * Checks the helpers that drop a curve onto a mesh surface, estimate the mesh's edge length and
 * pick cells or points out of a mesh. The flat grids have known spacing and cell counts, so
 * expected values can be worked out by hand. The subset tests follow cell ids from a mask through
 * to the copied cell data, where a cell list and its id list have to stay in step.
 */
#include "tools/cut/SurfaceCurve.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

using testsupport::MeshFactory;

// Reads the first line cell, so the curve must hold a polyline. The ids index the curve's own
// points, not those of the mesh.
vtkSmartPointer<vtkIdList> polylineIds(const geom::SurfaceCurve& curve)
{
    auto ids = vtkSmartPointer<vtkIdList>::New();
    curve.polyline->GetLines()->GetCellAtId(0, ids);
    return ids;
}

TEST(SurfaceCurveTest, ProjectionClosureAndDuplicateEnd)
{
    auto plate = MeshFactory::flatGrid(40, 40, 1.0);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> curve;
        // The count expected after projection, once a repeated end has been dropped.
        vtkIdType points;
        bool closed;
    };
    const Case cases[] = {
        // 24 samples plus the first one again: the duplicate is dropped.
        {"repeated first point", cuttest::circleCurve(20, 20, 3, 10, 24, true), 24, true},
        // A closed triangle keeps all three points even with a repeated end.
        {"three points", cuttest::curveThrough({{10, 10, 1}, {20, 10, 1}, {10, 10, 1}}), 3, true},
        {"open line", cuttest::straightCurve({5, 20, 2}, {35, 20, 2}, 7), 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const geom::SurfaceCurve curve = geom::projectCurveToSurface(plate, c.curve);
        ASSERT_TRUE(curve.points && curve.polyline);
        EXPECT_EQ(curve.points->GetNumberOfPoints(), c.points);
        EXPECT_EQ(static_cast<vtkIdType>(curve.cellIds.size()), c.points);
        EXPECT_EQ(curve.closed, c.closed);
        const auto ids = polylineIds(curve);
        // A closed polyline repeats id 0 at its end instead of storing the point twice: 24 points
        // give 25 ids ending in 0, while the open line's 7 points give 7 ids ending in 6.
        EXPECT_EQ(ids->GetNumberOfIds(), c.points + (c.closed ? 1 : 0));
        EXPECT_EQ(ids->GetId(ids->GetNumberOfIds() - 1), c.closed ? 0 : c.points - 1);
        for (vtkIdType i = 0; i < curve.points->GetNumberOfPoints(); ++i) {
            EXPECT_NEAR(curve.points->GetPoint(i)[2], 0.0, 1e-9); // dropped onto the plate
            // Each projected point must name the mesh cell it landed on; a negative id would mean
            // none.
            EXPECT_GE(curve.cellIds[static_cast<std::size_t>(i)], 0);
        }
    }
}

TEST(SurfaceCurveTest, ProjectionOfMissingOrShortInputIsEmpty)
{
    auto plate = MeshFactory::flatGrid(10, 10, 1.0);
    auto twoPoints = cuttest::curveThrough({{1, 1, 0}, {5, 5, 0}});
    auto line = cuttest::straightCurve({1, 1, 0}, {8, 8, 0}, 5);
    // Two points are too few for a curve, and a null in any of the three arguments gives the same
    // empty result.
    for (const geom::SurfaceCurve& curve : {geom::projectCurveToSurface(plate, twoPoints),
             geom::projectCurveToSurface(nullptr, line), geom::projectCurveToSurface(plate, nullptr),
             geom::projectCurveToSurface(plate, line, nullptr)}) {
        EXPECT_FALSE(curve.points);
        EXPECT_FALSE(curve.polyline);
        EXPECT_TRUE(curve.cellIds.empty());
        EXPECT_FALSE(curve.closed);
    }
}

TEST(SurfaceCurveTest, TypicalEdgeLength)
{
    auto triangle = cuttest::unitTriangle();
    // The area is 0.5, so sqrt(2 * 0.5) = 1. The mean of the three edges would be about 1.14
    // instead.
    EXPECT_DOUBLE_EQ(geom::typicalEdgeLength(triangle), 1.0);
    // With no cells to measure the result falls back to 1.0, which equals the triangle's value;
    // only the grid of spacing 2 tells a computed length from the fallback.
    EXPECT_DOUBLE_EQ(geom::typicalEdgeLength(vtkSmartPointer<vtkPolyData>::New()), 1.0);
    EXPECT_DOUBLE_EQ(geom::typicalEdgeLength(nullptr), 1.0);
    // A grid of spacing 2: two triangles of area 2 per square, so sqrt(2 * 2) = 2.
    EXPECT_NEAR(geom::typicalEdgeLength(MeshFactory::flatGrid(5, 5, 2.0)), 2.0, 1e-9);
}

TEST(SurfaceCurveTest, MaskedSubsetKeepsCellDataOrderAndSharesPoints)
{
    auto mesh = MeshFactory::flatGrid(4, 4, 1.0); // 32 triangles
    // Each tag is 100 plus the cell id, so a tag in the subset reveals which cell it was copied
    // from.
    auto tags = vtkSmartPointer<vtkIntArray>::New();
    tags->SetName("tag");
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c)
        tags->InsertNextValue(static_cast<int>(100 + c));
    mesh->GetCellData()->AddArray(tags);

    std::vector<char> mask(static_cast<std::size_t>(mesh->GetNumberOfCells()), 0);
    mask[5] = mask[2] = 1;
    vtkSmartPointer<vtkCellArray> cells;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(mesh, mask, cells, ids);
    // The ids come out in ascending cell order, whatever order the mask was filled in.
    EXPECT_EQ(ids, (std::vector<vtkIdType> {2, 5}));

    // Subset in the order 5, 2: cell data follows the given ids.
    auto reordered = vtkSmartPointer<vtkCellArray>::New();
    auto pts = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c : {5, 2}) {
        mesh->GetCellPoints(c, pts);
        reordered->InsertNextCell(pts);
    }
    // The id at position i names the source of the data for cell i, so both lists need the same
    // order; swapping only one would give the cells each other's tags.
    auto subset = geom::makePolySubset(mesh, reordered, {5, 2});
    // The points object itself is shared and not compacted: all 25 grid points remain although two
    // triangles use at most 6.
    EXPECT_EQ(subset->GetPoints(), mesh->GetPoints());
    EXPECT_EQ(subset->GetNumberOfPoints(), mesh->GetNumberOfPoints());
    ASSERT_EQ(subset->GetNumberOfCells(), 2);
    auto* subsetTags = vtkIntArray::SafeDownCast(subset->GetCellData()->GetArray("tag"));
    ASSERT_NE(subsetTags, nullptr);
    EXPECT_EQ(subsetTags->GetValue(0), 105);
    EXPECT_EQ(subsetTags->GetValue(1), 102);
}

TEST(SurfaceCurveTest, MaskedLineCellsAreSkippedAndUnusedPointsDropped)
{
    auto mesh = MeshFactory::flatGrid(2, 2, 1.0); // 9 points, 8 triangles
    // The returned id is 9, which is also the point count before the insertion; it serves below as
    // the expected count after removal.
    const vtkIdType isolated = mesh->GetPoints()->InsertNextPoint(50, 50, 50);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType segment[2] = {0, 1};
    lines->InsertNextCell(2, segment);
    mesh->SetLines(lines); // cell 0 is now the line, the triangles follow
    // Lines are numbered before polygons, so adding one shifts every triangle's id by one. The
    // cell lookup has to be rebuilt to match.
    mesh->BuildCells();

    std::vector<char> all(static_cast<std::size_t>(mesh->GetNumberOfCells()), 1);
    vtkSmartPointer<vtkCellArray> cells;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(mesh, all, cells, ids);
    // The mask selects all 9 cells, but the line is skipped. The ids stay cell ids of the whole
    // mesh, so the first triangle is 1 and not 0.
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.front(), 1);

    auto compact = geom::removeUnusedPoints(mesh);
    EXPECT_EQ(compact->GetNumberOfPoints(), isolated); // one point fewer
    // Only the isolated point goes; the line cell is kept along with the 8 triangles.
    EXPECT_EQ(compact->GetNumberOfCells(), mesh->GetNumberOfCells());
    EXPECT_EQ(geom::removeUnusedPoints(nullptr), nullptr);
}

} // namespace
