/*
 * Pins the pure arithmetic behind vent placement, with no mesh involved: directions spread over a
 * spherical cap, the number of vents a cap area can hold, how clearance scales a vent, and how
 * curvature limits its radius. The functions are independent of each other and keep no state
 * between calls.
 */
#include "tools/helmet/geometry/VentLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace helmet::shell;

TEST(VentLayout, SingleFibonacciDirectionSitsHalfwayUpTheCap)
{
    const auto one = capFibonacciDirections(1, std::numbers::pi / 2.0);
    ASSERT_EQ(one.size(), 1u);
    // With a half angle of 90° the cap spans z from 0 to 1, and a single direction takes the
    // middle, z = 0.5. Its horizontal part is then √(1 − 0.25). A count of zero or less gives an
    // empty list.
    EXPECT_NEAR(one[0][0], std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(one[0][1], 0.0, 1e-12);
    EXPECT_NEAR(one[0][2], 0.5, 1e-12);
    EXPECT_TRUE(capFibonacciDirections(0, 1.0).empty());
    EXPECT_TRUE(capFibonacciDirections(-3, 1.0).empty());
}

TEST(VentLayout, FibonacciDirectionsAreUnitAndStayOnTheCap)
{
    const double alpha = 0.85;
    const auto dirs = capFibonacciDirections(40, alpha);
    ASSERT_EQ(dirs.size(), 40u);
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        EXPECT_NEAR(std::hypot(dirs[i][0], dirs[i][1], dirs[i][2]), 1.0, 1e-12);
        EXPECT_GE(dirs[i][2], std::cos(alpha));
        if (i > 0) {
            EXPECT_LT(dirs[i][2], dirs[i - 1][2]) << "taken from the pole outward";
        }
    }
}

TEST(VentLayout, CapAreaAndHexCapacity)
{
    EXPECT_NEAR(sphericalCapArea(10.0, std::numbers::pi / 2.0), 2.0 * std::numbers::pi * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(sphericalCapArea(10.0, 0.0), 0.0);

    struct Case {
        double area, pitch;
        int expected;
    };
    // The area is divided by one hexagonal cell and rounded up, with a minimum of 1: 2000 / 221.70
    // ≈ 9.02 gives 10.
    const Case cases[] = {
        {1e-6, 16.0, 1},   // a tiny cap still holds one vent
        {0.0, 16.0, 1},
        {221.7, 16.0, 1},  // just below one cell of √3/2·16² = 221.70
        {222.0, 16.0, 2},
        {2000.0, 16.0, 10},
        {2000.0, 0.0, 0},  // no pitch: no capacity
        {2000.0, 1e-10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexPackingCapacity(c.area, c.pitch), c.expected) << c.area << " / " << c.pitch;
}

TEST(VentLayout, ClearanceRamp)
{
    const double inf = std::numeric_limits<double>::infinity();
    // One value below its floor blocks, however far the others are.
    auto [blocked, factor] = clearanceRampFactor({1e6, 5.9, inf}, {10.0, 6.0, 8.0}, {20.0, 16.0, 12.0});
    EXPECT_TRUE(blocked);
    EXPECT_DOUBLE_EQ(factor, 1.0);

    // 12 mm from the edge with a 10 mm floor and 20 mm ramp: smoothstep(0.1) = 0.028.
    std::tie(blocked, factor) = clearanceRampFactor({12.0, inf, inf}, {10.0, 6.0, 8.0}, {20.0, 16.0, 12.0});
    EXPECT_FALSE(blocked);
    EXPECT_NEAR(factor, 0.028, 1e-12);

    // The shortest vector decides how many entries count; a zero ramp is a step.
    std::tie(blocked, factor) = clearanceRampFactor({12.0, 0.0}, {10.0, 6.0}, {0.0});
    EXPECT_FALSE(blocked);
    EXPECT_DOUBLE_EQ(factor, 1.0);
    std::tie(blocked, factor) = clearanceRampFactor({}, {}, {});
    EXPECT_FALSE(blocked);
    EXPECT_DOUBLE_EQ(factor, 1.0);
}

TEST(VentLayout, VentRadiusLimits)
{
    const VentRadiusLimits limits {.minRadiusMm = 2.5, .maxRadiusMm = 6.0, .spacingMm = 4.0,
        .flatnessToleranceMm = 0.35};
    struct Case {
        const char* what;
        double factor, curvature, expected;
    };
    // The sag limit is √(2 · tolerance / curvature). In the last case it is 2.0 and is returned as
    // it is, not raised to the 2.5 minimum, so callers must compare the result with the minimum
    // themselves.
    const double kappaAt4 = 2.0 * 0.35 / 16.0; // sag limit of exactly 4 mm
    const Case cases[] = {
        {"flat, full factor", 1.0, 0.0, 6.0},
        {"flat, no clearance", 0.0, 0.0, 2.5},
        {"flat, half factor", 0.5, 0.0, 4.25},
        {"factor above 1 is clamped", 3.0, 0.0, 6.0},
        {"curved: capped at the sag limit", 1.0, kappaAt4, 4.0},
        {"curved: scaled by r_k / r_max", 0.5, kappaAt4, 2.5 + 0.5 * 3.5 * 4.0 / 6.0},
        {"so curved the sag limit is below min", 1.0, 2.0 * 0.35 / 4.0, 2.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ventRadiusForCurvature(limits, c.factor, c.curvature), c.expected, 1e-12) << c.what;
}

} // namespace
