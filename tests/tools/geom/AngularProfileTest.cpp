/*
 * Checks that angles wrap into the range from 0 up to but excluding 360, and that samples are
 * interpolated around the full circle.
 */
#include "tools/geom/AngularProfile.h"

#include <gtest/gtest.h>

namespace {

TEST(AngularProfileTest, WrapDegrees)
{
    // Adding 360 to -1e-20 rounds to exactly 360, which still has to come out as 0.
    const std::pair<double, double> cases[] = {{-30.0, 330.0}, {720.0, 0.0}, {359.5, 359.5}, {0.0, 0.0},
        {360.0, 0.0}, {-1e-20, 0.0}, {1000.0, 280.0}};
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ(geom::wrapDegrees360(in), out) << in;
}

TEST(AngularProfileTest, InterpolationIsPeriodic)
{
    EXPECT_EQ(geom::interpolateAngularProfile({}, 10.0), 0.0);
    const geom::AngularProfile one {{90.0, 4.0}};
    for (double a : {0.0, 90.0, 200.0, -45.0})
        EXPECT_DOUBLE_EQ(geom::interpolateAngularProfile(one, a), 4.0) << a;

    // The gap across zero spans 20 degrees, so 355 is a quarter of the way from 6 to 2, giving 5.
    const geom::AngularProfile across {{10.0, 2.0}, {350.0, 6.0}};
    const std::pair<double, double> cases[] = {
        {0.0, 4.0}, // halfway between 350 and 370
        {355.0, 5.0}, // after the last sample, toward the first + 360
        {5.0, 3.0}, // before the first sample
        {10.0, 2.0},
        {180.0, 4.0},
        {-5.0, 5.0},
        {370.0, 2.0},
    };
    for (const auto& [a, v] : cases)
        EXPECT_NEAR(geom::interpolateAngularProfile(across, a), v, 1e-12) << a;
}

} // namespace
