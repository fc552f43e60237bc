/*
 * Joins two separate cubes into one mesh and checks that its parts are listed by size with their
 * centres, and that the largest can be taken out as a mesh that passes the one-part product check.
 */
#include "tools/export/ProductParts.h"

#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

// Shifts the points in place and returns the same mesh, so pass one that nothing else uses, before
// a filter has read it.
vtkSmartPointer<vtkPolyData> moved(vtkSmartPointer<vtkPolyData> mesh, double dx)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        mesh->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return mesh;
}

} // namespace

// A flange left beside its wall: the export names the small part and where
// it is, and the largest part alone is a one-part product.
TEST(ProductPartsTest, NamesThePartsLargestFirstAndKeepsTheLargestAlone)
{
    vtkNew<vtkAppendPolyData> both;
    // A cube has 6 * n * n * 2 triangles: 12 for n = 1 and 108 for n = 3. The small one is
    // appended first, so a list in input order would fail the checks below.
    both->AddInputData(moved(testsupport::MeshFactory::cube(10.0, 1), 50.0)); // 12 triangles at x = 50
    both->AddInputData(testsupport::MeshFactory::cube(40.0, 3)); // 108 triangles at the origin
    both->Update();
    vtkPolyData* mesh = both->GetOutput();

    const std::vector<product::PartSummary> parts = product::partsOf(mesh);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].triangles, 108);
    EXPECT_EQ(parts[1].triangles, 12);
    EXPECT_NEAR(parts[1].centre[0], 50.0, 1e-9);
    EXPECT_NEAR(parts[0].centre[0], 0.0, 1e-9);

    const vtkIdType cellsBefore = mesh->GetNumberOfCells();
    const vtkSmartPointer<vtkPolyData> largest = product::largestPart(mesh);
    ASSERT_TRUE(largest);
    EXPECT_EQ(mesh->GetNumberOfCells(), cellsBefore) << "the input was changed";
    EXPECT_EQ(largest->GetNumberOfCells(), 108);
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(largest, {.expectedParts = 1});
    EXPECT_TRUE(check.passed) << check.detail;
    EXPECT_EQ(check.points, largest->GetNumberOfPoints()) << "the other part's points stayed";

    EXPECT_TRUE(product::partsOf(nullptr).empty());
    // A mesh without cells has no largest part, so the result is null and not an empty mesh.
    EXPECT_FALSE(product::largestPart(vtkNew<vtkPolyData>().GetPointer()));
}
