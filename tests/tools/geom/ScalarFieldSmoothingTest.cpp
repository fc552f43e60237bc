/*
 * Runs geom::smoothPointScalarField on flat triangle grids and checks which inputs it refuses, how
 * many steps it takes and how the values spread. The smoothing writes into the field it is given,
 * so the tests read results from that same array and build a new one for each run.
 */
#include "tools/geom/ScalarFieldSmoothing.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

// The jump lies between two grid columns: points at x = 9 get 0, points at x = 10 already get 1.
vtkSmartPointer<vtkFloatArray> stepField(vtkPolyData* mesh)
{
    auto field = vtkSmartPointer<vtkFloatArray>::New();
    field->SetNumberOfTuples(mesh->GetNumberOfPoints());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        field->SetValue(i, mesh->GetPoint(i)[0] < 10.0 ? 0.0f : 1.0f);
    return field;
}

TEST(ScalarFieldSmoothingTest, WrongFieldsAreReportedAndLeftAlone)
{
    auto grid = MeshFactory::flatGrid(4, 4, 1.0);
    auto twoComponents = vtkSmartPointer<vtkFloatArray>::New();
    twoComponents->SetNumberOfComponents(2);
    // The tuple count matches the grid, so the second component alone is the reason for the
    // refusal.
    twoComponents->SetNumberOfTuples(grid->GetNumberOfPoints());
    twoComponents->FillValue(3.0f);
    EXPECT_FALSE(geom::smoothPointScalarField(grid, twoComponents, {}).ok);

    auto shortField = vtkSmartPointer<vtkFloatArray>::New();
    shortField->SetNumberOfTuples(grid->GetNumberOfPoints() - 1);
    shortField->FillValue(1.0f);
    const auto r = geom::smoothPointScalarField(grid, shortField, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_FALSE(geom::smoothPointScalarField(nullptr, shortField, {}).ok);

    auto none = vtkSmartPointer<vtkPolyData>::New();
    auto empty = vtkSmartPointer<vtkFloatArray>::New();
    EXPECT_TRUE(geom::smoothPointScalarField(none, empty, {}).ok); // nothing to do, but consistent
}

TEST(ScalarFieldSmoothingTest, StepCountFollowsRadiusOverEdgeLength)
{
    auto grid = MeshFactory::flatGrid(20, 20, 1.0);
    // Each triangle counts its own three sides, so inner edges count twice. A mean over distinct
    // edges would be about 1.134 here instead of 1.138, well outside the 1e-9 tolerance.
    const double h = (2.0 + std::sqrt(2.0)) / 3.0; // triangle segments 1, 1, sqrt(2)
    struct Case {
        double radius, lambda;
        int maxIterations, iterations;
        bool clamped;
    };
    // Steps are ceil((radius / h)^2 / lambda), held between 1 and maxIterations. Radius 3 gives
    // 13.9, so 14; radius 50 gives 3861, cut to 100; a limit of 0 still runs one step and reports
    // clamped.
    const Case cases[] = {
        {0.0, 0.5, 100, 1, false}, // radius 0 still runs one step
        {3.0, 0.5, 100, static_cast<int>(std::ceil((3.0 / h) * (3.0 / h) / 0.5)), false},
        {50.0, 0.5, 100, 100, true},
        {2.0, 0.5, 0, 1, true},
    };
    for (const auto& c : cases) {
        auto field = stepField(grid);
        const auto r = geom::smoothPointScalarField(grid, field, {c.radius, c.lambda, c.maxIterations});
        EXPECT_TRUE(r.ok);
        EXPECT_NEAR(r.meanEdgeLength, h, 1e-9);
        EXPECT_EQ(r.iterations, c.iterations) << c.radius;
        EXPECT_EQ(r.clamped, c.clamped) << c.radius;
    }
}

TEST(ScalarFieldSmoothingTest, DiffusionSpreadsAStep)
{
    auto grid = MeshFactory::flatGrid(20, 20, 1.0);
    auto field = stepField(grid);
    // Radius 4 needs 25 steps, so the limit of 200 does not cut in.
    geom::smoothPointScalarField(grid, field, {4.0, 0.5, 200});
    // Far from the step the field keeps its value; at the step it blends.
    EXPECT_NEAR(field->GetValue(0), 0.0f, 0.01f);
    EXPECT_NEAR(field->GetValue(20), 1.0f, 0.01f);
    // Row 10, column 10 in rows of 21 points: x = 10, the first column that started at 1.
    const float atStep = field->GetValue(10 * 21 + 10);
    EXPECT_GT(atStep, 0.3f);
    EXPECT_LT(atStep, 0.8f);
    float lowest = 1.0f, highest = 0.0f;
    for (vtkIdType i = 0; i < field->GetNumberOfTuples(); ++i) {
        lowest = std::min(lowest, field->GetValue(i));
        highest = std::max(highest, field->GetValue(i));
    }
    EXPECT_GE(lowest, 0.0f); // averaging never overshoots
    EXPECT_LE(highest, 1.0f);
}

} // namespace
