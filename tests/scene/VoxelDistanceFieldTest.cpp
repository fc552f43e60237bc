/*
 * Samples the distance field of a single triangle at grid points whose distance can be worked out
 * by hand, and checks that unusable input gives null. Distances are unsigned and capped at the
 * grid's reach.
 */
#include "scene/VoxelDistanceField.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// One triangle (0,0,0), (10,0,0), (0,10,0) sampled on a 1 mm grid over
/// [-5, 15] × [-5, 15] × [-5, 5].
vtkSmartPointer<vtkImageData> fieldOfOneTriangle(double reach)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(10, 0, 0);
    points->InsertNextPoint(0, 10, 0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    // The local variable mesh does not hide the namespace, because name lookup before :: ignores
    // variables.
    mesh::DistanceFieldGrid grid;
    const double bounds[6] = {-5, 15, -5, 15, -5, 5};
    std::copy(bounds, bounds + 6, grid.bounds);
    grid.dimensions[0] = grid.dimensions[1] = 21;
    grid.dimensions[2] = 11;
    grid.reach = reach;
    return mesh::unsignedDistanceField(mesh, grid);
}

double sampleAt(vtkImageData* image, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    // FindPoint() picks the nearest sample without interpolating, so exact checks need positions
    // on whole millimetres.
    const vtkIdType id = image->FindPoint(const_cast<double*>(p));
    return image->GetPointData()->GetScalars()->GetTuple1(id);
}

TEST(VoxelDistanceFieldTest, SamplesHoldTheExactDistanceWithinReach)
{
    auto field = fieldOfOneTriangle(6.0);
    ASSERT_NE(field, nullptr);
    // The hypotenuse is x + y = 10, so (6, 6) is (12 - 10) / sqrt(2) away, while (14, 14) is about
    // 12.7 away and reads the reach, 6. The sample at x = -5 is only 5 from the triangle but lies
    // on the grid's boundary, where the reach is expected as well.
    const struct {
        double x, y, z, expected;
        const char* where;
    } cases[] = {
        {2, 2, 3, 3.0, "above the face"},
        {5, -2, 0, 2.0, "beside an edge"},
        {-3, -4, 0, 5.0, "beyond a corner"},
        {6, 6, 0, std::sqrt(2.0), "beyond the hypotenuse"},
        {14, 14, 0, 6.0, "out of reach"},
        {-5, 2, 0, 6.0, "on the capped boundary"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sampleAt(field, c.x, c.y, c.z), c.expected, 1e-5) << c.where;
}

TEST(VoxelDistanceFieldTest, UnusableGridsGiveNothing)
{
    EXPECT_EQ(mesh::unsignedDistanceField(nullptr, {}), nullptr);
    EXPECT_EQ(fieldOfOneTriangle(0.0), nullptr);
}

} // namespace
