#include "tools/geom/SurfaceCurves.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> ball()
{
    return MeshFactory::ellipsoidHead(
        {.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 20000});
}

TEST(SurfaceCurvesTest, RadialTraceFindsTheOutermostCrossing)
{
    auto surface = ball();
    const geom::AxisFrame frame;
    const auto curve = geom::traceRadialCurve(
        surface, frame, [](double) { return 0.0; }, {.angularStepDegrees = 10.0}, 0.0, 0.0);
    ASSERT_EQ(curve.size(), 37u); // 36 rays and the repeated first point
    EXPECT_EQ(curve.front(), curve.back());
    for (const auto& p : curve) {
        EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.1); // on the faceted equator
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    }
    // θ = 0 points along e2 (the ray runs from centre + (sin θ, cos θ) x R).
    EXPECT_NEAR(curve.front()[1], 50.0, 0.1);
}

TEST(SurfaceCurvesTest, RadialTraceMissesFallBack)
{
    auto surface = ball();
    const double radius = 0.5 * surface->GetLength();
    const geom::AxisFrame frame;
    // All rays pass above the ball: points on the circle of 0.4 R.
    const auto misses = geom::traceRadialCurve(
        surface, frame, [](double) { return 500.0; }, {.angularStepDegrees = 90.0, .closeLoop = false}, 0.0,
        0.0);
    ASSERT_EQ(misses.size(), 4u);
    for (const auto& p : misses)
        EXPECT_NEAR(std::hypot(p[0], p[1]), 0.4 * radius, 1e-9);

    // After the first hits, a miss reuses the last hit radius.
    const auto mixed = geom::traceRadialCurve(
        surface, frame, [](double a) { return a < 180.0 ? 0.0 : 500.0; },
        {.angularStepDegrees = 90.0, .closeLoop = false}, 0.0, 0.0);
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_NEAR(std::hypot(mixed[3][0], mixed[3][1]), std::hypot(mixed[1][0], mixed[1][1]), 1e-9);

    // A step below 0.25 degrees is raised to 0.25: 1440 rays.
    EXPECT_EQ(geom::traceRadialCurve(
                  surface, frame, [](double) { return 0.0; },
                  {.angularStepDegrees = 0.01, .closeLoop = false}, 0.0, 0.0)
                  .size(),
        1440u);
    EXPECT_TRUE(geom::traceRadialCurve(surface, frame, {}, {}, 0.0, 0.0).empty());
    EXPECT_TRUE(geom::traceRadialCurve(
        nullptr, frame, [](double) { return 0.0; }, {}, 0.0, 0.0)
                    .empty());
}

TEST(SurfaceCurvesTest, RelaxedPolylineStaysOnTheSurfaceAndClosed)
{
    auto plane = MeshFactory::flatGrid(20, 20, 1.0);
    std::vector<geom::Point3> triangle {{2, 2, 0}, {18, 2, 0}, {10, 18, 0}, {2, 2, 0}};
    const auto before = triangle;
    geom::relaxClosedPolylineOnSurface(triangle, plane, 3, 0.5);
    EXPECT_NE(triangle, before);
    EXPECT_EQ(triangle.front(), triangle.back());
    for (const auto& p : triangle)
        EXPECT_NEAR(p[2], 0.0, 1e-6);
    // Relaxing shrinks the loop toward its centre (10, 22/3).
    EXPECT_LT(std::hypot(triangle[0][0] - 10.0, triangle[0][1] - 22.0 / 3.0),
        std::hypot(before[0][0] - 10.0, before[0][1] - 22.0 / 3.0));

    std::vector<geom::Point3> tooShort {{2, 2, 0}, {18, 2, 0}, {2, 2, 0}};
    const auto shortBefore = tooShort;
    geom::relaxClosedPolylineOnSurface(tooShort, plane, 3, 0.5);
    EXPECT_EQ(tooShort, shortBefore);
    geom::relaxClosedPolylineOnSurface(triangle, plane, 0, 0.5);
    geom::relaxClosedPolylineOnSurface(triangle, nullptr, 3, 0.5);
}

// A 4 x 2 rectangle (closing point repeated) resampled into 6 points: every
// 2 mm along its 12 mm, from the first corner; degenerate inputs give nothing.
TEST(SurfaceCurvesTest, ResamplesAClosedPolylineEvenly)
{
    const std::vector<geom::Point3> rectangle {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {0, 0, 0}};
    const auto out = geom::resampleClosedPolyline(rectangle, 6);
    const std::vector<geom::Point3> expected {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 2, 0}, {2, 2, 0}, {0, 2, 0}};
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[i][k], expected[i][k], 1e-12) << i;

    EXPECT_TRUE(geom::resampleClosedPolyline(rectangle, 2).empty());
    EXPECT_TRUE(geom::resampleClosedPolyline({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 8).empty());
    EXPECT_TRUE(geom::resampleClosedPolyline({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 8).empty());
}

} // namespace
