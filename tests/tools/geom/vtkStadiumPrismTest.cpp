/*
 * Checks the signed value, gradient and frame of a stadium-shaped prism against hand-computed
 * numbers. The expected values fit the larger of two terms: the distance to the stadium outline in
 * the Axis/CrossAxis plane, and the distance past the slab's two planes along Normal. Negative is
 * inside, zero on the surface, positive outside. Tests that leave a size or direction unset rely
 * on the defaults of a new prism.
 */
#include "tools/geom/vtkStadiumPrism.h"

#include <gtest/gtest.h>

#include <vtkNew.h>

#include <cmath>

namespace {

struct ProbeCase {
    const char* what;
    double along, across, normal; // offsets from the centre in Axis, CrossAxis, Normal
    double expected;
};

// A tilted frame shows that the value follows the prism's own axes, not x, y, z.
TEST(StadiumPrism, SignedValueFollowsThePrismFrame)
{
    vtkNew<vtkStadiumPrism> prism;
    prism->SetCenter(10.0, -5.0, 3.0);
    // Set before the axis, because SetAxis projects onto the plane of the normal held at that
    // moment; a later SetNormal leaves the axis as it is.
    prism->SetNormal(0.0, 0.0, 2.0);
    prism->SetAxis(1.0, 1.0, 0.7); // the z part is projected away
    const double s = std::sqrt(0.5);
    const double axis[3] = {s, s, 0.0};
    const double cross[3] = {-s, s, 0.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(prism->GetAxis()[i], axis[i], 1e-12);
        EXPECT_NEAR(prism->GetCrossAxis()[i], cross[i], 1e-12);
    }

    // The default outline has end circles of radius 2 centred 10.5 along the axis, so tips lie at
    // 12.5. At normal offset 9 the slab term is 9 - 7.5 = 1.5, which beats the stadium's -2.
    const ProbeCase cases[] = {
        {"centre: the stadium term wins over the slab", 0.0, 0.0, 0.0, -2.0},
        {"stadium tip", 12.5, 0.0, 0.0, 0.0},
        {"other tip", -12.5, 0.0, 0.0, 0.0},
        {"bounding plane", 0.0, 0.0, 7.5, 0.0},
        {"straight side", 5.0, 2.0, 0.0, 0.0},
        {"one beyond the straight side", 5.0, 3.0, 0.0, 1.0},
        {"beyond a tip on the end circle", 10.5 + 3.0, 0.0, 0.0, 1.0},
        {"above the slab", 0.0, 0.0, 9.0, 1.5},
    };
    for (const auto& c : cases) {
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = prism->GetCenter()[i] + c.along * axis[i] + c.across * cross[i] + c.normal * (i == 2 ? 1.0 : 0.0);
        EXPECT_NEAR(prism->EvaluateFunction(p), c.expected, 1e-9) << c.what;
    }
}

TEST(StadiumPrism, ShortStadiumIsARoundCylinder)
{
    vtkNew<vtkStadiumPrism> prism;
    prism->SetLength(3.0); // below the width: no straight part
    prism->SetWidth(6.0);
    for (double angle : {0.0, 0.7, 2.0, 4.0}) {
        // Radius 5 less half the width, 3, gives 2 at each angle; the slab term at height 1 is
        // negative and loses.
        double p[3] = {5.0 * std::cos(angle), 5.0 * std::sin(angle), 1.0};
        EXPECT_NEAR(prism->EvaluateFunction(p), 2.0, 1e-12);
    }
}

TEST(StadiumPrism, AxisAlongTheNormalMakesTheWholeSlabInside)
{
    vtkNew<vtkStadiumPrism> prism;
    prism->SetAxis(0.0, 0.0, 5.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(prism->GetAxis()[i], 0.0);
        EXPECT_EQ(prism->GetCrossAxis()[i], 0.0);
    }
    // With both axes zero, the in-plane offsets vanish, so even this far point gets the centre's
    // stadium term, -2.
    double far[3] = {400.0, -300.0, 1.0};
    EXPECT_DOUBLE_EQ(prism->EvaluateFunction(far), -2.0);
}

TEST(StadiumPrism, NewNormalKeepsTheOldAxis)
{
    vtkNew<vtkStadiumPrism> prism;
    prism->SetNormal(1.0, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(prism->GetAxis()[0], 1.0); // not re-projected
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(prism->GetNormal()[0], s, 1e-15);
    // CrossAxis = unit(Normal × Axis) = (0, 1, 0) with this pair.
    EXPECT_NEAR(prism->GetCrossAxis()[1], 1.0, 1e-12);
}

TEST(StadiumPrism, GradientPointsOutOfTheNearestFace)
{
    vtkNew<vtkStadiumPrism> prism;
    double above[3] = {0.0, 0.0, 40.0}, g[3];
    prism->EvaluateGradient(above, g);
    EXPECT_NEAR(g[2], 1.0, 1e-6);
    // Beside the straight part, 1 beyond the side at -2, so the gradient runs purely against
    // CrossAxis, here +y.
    double side[3] = {2.0, -3.0, 0.0};
    prism->EvaluateGradient(side, g);
    EXPECT_NEAR(g[1], -1.0, 1e-6);
    EXPECT_NEAR(g[0], 0.0, 1e-6);
}

} // namespace
