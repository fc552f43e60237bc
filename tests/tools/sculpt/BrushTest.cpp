// The brush falloff curves and the normal-displacement sculpting strategy.

#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptingStrategy.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BrushTest, SmootherstepFalloffOfDistance)
{
    struct Case {
        double d, r, expected;
    };
    for (const Case c : {Case {10.0, 10.0, 0.0}, Case {12.0, 10.0, 0.0}, Case {0.0, 10.0, 1.0},
             Case {-1.0, 10.0, 1.0}, Case {5.0, 10.0, 0.5}})
        EXPECT_NEAR(Brush::getFalloff(c.d, c.r), c.expected, 1e-12) << "d = " << c.d;
}

TEST(BrushTest, ParametricFalloffTable)
{
    struct Case {
        double t, x1, x2, k, expected;
    };
    const double s25 = 6 * std::pow(0.25, 5) - 15 * std::pow(0.25, 4) + 10 * std::pow(0.25, 3);
    for (const Case c : {Case {0.5, 0.2, 0.8, 1.0, 0.5}, Case {0.2, 0.2, 0.8, 1.0, 1.0},
             Case {0.8, 0.2, 0.8, 1.0, 0.0}, Case {0.5, 0.2, 0.8, 2.0, 1.0 - s25},
             Case {0.5, 0.5, 0.5, 1.0, 1.0}, Case {0.6, 0.5, 0.5 + 1e-10, 1.0, 0.0}})
        EXPECT_NEAR(Brush::getParametricFalloff(c.t, c.x1, c.x2, c.k), c.expected, 1e-12)
            << "t = " << c.t << ", k = " << c.k;
    EXPECT_NEAR(Brush::getParametricFalloff(0.5, 0.2, 0.8, 2.0), 0.896, 1e-3); // "about 0.90"
}

TEST(BrushTest, NormalStrategyMovesOnlyPaintedPointsOutward)
{
    auto sphere = testsupport::MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50});
    Brush brush;
    brush.size = 20.0f;
    brush.strength = 2.0;
    // Paint the point nearest the top pole; the region's centroid sits on it.
    vtkIdType top = 0;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        if (sphere->GetPoint(i)[2] > sphere->GetPoint(top)[2])
            top = i;
    }
    Brush::Region region;
    region.vertexIds = {top};
    sphere->GetPoint(top, region.centroid);
    brush.regions.push_back(region);

    auto strategy = createSculptingStrategy(0);
    ASSERT_TRUE(strategy);
    auto result = strategy->apply(sphere, brush);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->GetNumberOfPoints(), sphere->GetNumberOfPoints());
    // Full weight at the centroid: the point moves by the strength along its outward normal.
    const double before = std::sqrt(std::pow(sphere->GetPoint(top)[0], 2)
        + std::pow(sphere->GetPoint(top)[1], 2) + std::pow(sphere->GetPoint(top)[2], 2));
    const double* p = result->GetPoint(top);
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), before + 2.0, 0.05);
    EXPECT_EQ(result->GetPoint(top == 0 ? 1 : 0)[2], sphere->GetPoint(top == 0 ? 1 : 0)[2]);
    EXPECT_FALSE(createSculptingStrategy(7));
}

} // namespace
