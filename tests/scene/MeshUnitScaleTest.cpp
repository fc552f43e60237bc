/*
 * Checks how a unit factor is picked from a mesh's largest edge, and how that factor is then
 * applied in place. The two halves run separately: assessment returns a factor with the extents
 * before and after it, while scaling takes the factor from its caller and reports refusal by
 * returning false.
 */
#include "scene/MeshUnitScale.h"

#include "support/MeshFactory.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

/// Two points spanning `extent` along x (other axes smaller), centred at `centre`.
vtkSmartPointer<vtkPolyData> spanOf(double extent, double centre = 0.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Points default to float, which would round an extent such as 0.03 and break the near-exact
    // extent comparisons.
    points->SetDataTypeToDouble();
    points->InsertNextPoint(centre - extent / 2, centre, centre);
    points->InsertNextPoint(centre + extent / 2, centre + extent / 4, centre);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

TEST(MeshUnitScaleTest, FactorFollowsTheLargestEdge)
{
    // The factor doesn't fall steadily with size: 2.4 gets 1000 (giving 2400), 2.6 stays as it is,
    // and 3.0 gets 10 (giving 30).
    const struct {
        double extent;
        double factor;
    } cases[] = {
        {0.02, 1.0},
        {0.03, 1000.0},
        {0.25, 1000.0},
        {1.5, 1000.0},
        {1.7, 1000.0},
        {2.4, 1000.0},
        {2.6, 1.0},
        {3.0, 10.0},
        {25.0, 10.0},
        {30.0, 1.0},
        {1500.0, 1.0},
        {2000.0, 1.0},
        {0.0, 1.0},
    };
    for (const auto& c : cases) {
        const mesh::UnitScaleAssessment a = mesh::assessUnitScale(spanOf(c.extent));
        EXPECT_EQ(a.factor, c.factor) << c.extent;
        EXPECT_DOUBLE_EQ(a.sourceExtent, c.extent) << c.extent;
        EXPECT_DOUBLE_EQ(a.scaledExtent, c.extent * c.factor) << c.extent;
    }
    const mesh::UnitScaleAssessment cube = mesh::assessUnitScale(testsupport::MeshFactory::cube(0.2));
    EXPECT_EQ(cube.factor, 1000.0);
    EXPECT_NEAR(cube.scaledExtent, 200.0, 1e-9);

    const mesh::UnitScaleAssessment none = mesh::assessUnitScale(nullptr);
    EXPECT_EQ(none.factor, 1.0);
    EXPECT_EQ(none.sourceExtent, 0.0);
    // VTK reports inverted bounds (1 to -1) for a mesh without points, so an extent taken from
    // them would be negative.
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_EQ(mesh::assessUnitScale(empty).factor, 1.0);
}

TEST(MeshUnitScaleTest, ScalingIsAboutTheOriginAndRefusesUnusableFactors)
{
    // Spans x 0 to 2 and y 1 to 1.5, away from the origin: scaling about the mesh's own centre
    // would leave that centre in place and fail below.
    auto mesh = spanOf(2.0, 1.0);
    double before[6];
    mesh->GetBounds(before);
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_FALSE(mesh::applyUniformScale(mesh, bad)) << bad;
        double after[6];
        mesh->GetBounds(after);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(after[i], before[i]);
    }
    EXPECT_FALSE(mesh::applyUniformScale(nullptr, 10.0));
    EXPECT_FALSE(mesh::applyUniformScale(vtkSmartPointer<vtkPolyData>::New(), 10.0)); // no points object

    // VTK recomputes bounds and reruns filters by modification time, so points moved without
    // raising it would leave stale results.
    const vtkMTimeType stamp = mesh->GetMTime();
    ASSERT_TRUE(mesh::applyUniformScale(mesh, 1000.0));
    EXPECT_GT(mesh->GetMTime(), stamp);
    double centre[3];
    mesh->GetCenter(centre);
    EXPECT_NEAR(centre[0], 1000.0, 1e-9);
    EXPECT_NEAR(centre[1], 1250.0, 1e-9); // the y span was off-centre by a quarter
    EXPECT_NEAR(centre[2], 1000.0, 1e-9);
}

} // namespace
