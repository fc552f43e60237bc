/*
 * Runs computeAutoHingeLine on a synthetic band and checks the line it returns, or the reason it
 * gives for refusing. The first test places the line on both sides of the head and then varies
 * shift and tilt one at a time. The second feeds it a table of unusable inputs, each differing
 * from a working call in one respect, and compares the status key. Expected heights are computed
 * from the band's own latitudes, so they depend on the default fixture parameters.
 */
#include "tools/hsd/geometry/AutoHingeLine.h"

#include "support/HingeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using testsupport::hingeBand;
using testsupport::HingeBandParams;

TEST(AutoHingeLineTest, PlacesTheLineHalfwayBetweenTheEarArchAndTheTopRimOnEitherSide)
{
    const auto band = hingeBand();
    // The arch lies at 80 sin 15 = 20.7 mm and the top rim at 80 sin 50 = 61.3 mm, so the line is
    // expected near z = 41.0.
    const double archZ = 80.0 * std::sin(15.0 * std::numbers::pi / 180.0);
    const double topZ = 80.0 * std::sin(50.0 * std::numbers::pi / 180.0);
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "left");
        const AutoHingeLine line = computeAutoHingeLine(band, right, true, 0.0, 60.0, 0.0, 0.0);
        ASSERT_TRUE(line.ok);
        EXPECT_EQ(line.statusKey, "hsd_hinge_status_line_ready");
        EXPECT_NEAR(line.archTopZ, archZ, 0.5);
        for (const auto& p : {line.p0, line.p1}) {
            // Mirroring x for the left side lets one bound serve both: the line must lie on the
            // wall of the requested side, not merely at the right height.
            EXPECT_GT(right ? p[0] : -p[0], 40.0);
            EXPECT_NEAR(p[2], (archZ + topZ) / 2.0, 1.0); // the horizontal section through the middle
        }
        // p0 behind (-y), p1 in front, 60 mm apart along y (within the section's point spacing).
        EXPECT_NEAR(line.p0[1], -30.0, 2.5);
        EXPECT_NEAR(line.p1[1], 30.0, 2.5);
    }
    // A shift moves the line along y; a tilt raises its front end.
    const AutoHingeLine shifted = computeAutoHingeLine(band, true, true, 0.0, 40.0, 10.0, 0.0);
    ASSERT_TRUE(shifted.ok);
    // A 40 mm line shifted by 10 mm should run from about y = -10 to y = 30; the average of its
    // ends is 10.
    EXPECT_NEAR((shifted.p0[1] + shifted.p1[1]) / 2.0, 10.0, 2.5);
    const AutoHingeLine tilted = computeAutoHingeLine(band, true, true, 0.0, 40.0, 0.0, 20.0);
    ASSERT_TRUE(tilted.ok);
    EXPECT_GT(tilted.p1[2] - tilted.p0[2], 5.0);
}

TEST(AutoHingeLineTest, FailuresReportTheirKey)
{
    HingeBandParams uncropped;
    uncropped.closedTop = true;
    HingeBandParams lowTop; // top rim 6.7 mm above the arch
    lowTop.topLatDeg = 20.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double earY, lengthMm;
        const char* key;
    };
    const Case cases[] = {
        {"no mesh", nullptr, 0.0, 60.0, "hsd_hinge_status_auto_failed"},
        {"one rim", hingeBand(uncropped), 0.0, 60.0, "hsd_hinge_status_auto_need_band"},
        {"no room", hingeBand(lowTop), 0.0, 60.0, "hsd_hinge_status_auto_no_room"},
        {"too short", hingeBand(), 0.0, 10.0, "hsd_hinge_status_auto_failed"},
        {"ear far away", hingeBand(), 300.0, 60.0, "hsd_hinge_status_auto_failed"},
        {"not a number", hingeBand(), 0.0, nan, "hsd_hinge_status_auto_failed"},
        {"too few points", hingeBand({.segments = 8, .rings = 4}), 0.0, 60.0, "hsd_hinge_status_auto_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the mesh, the ear position and the length vary, so a wrong key can be traced to a
        // single input.
        const AutoHingeLine line = computeAutoHingeLine(c.mesh, true, true, c.earY, c.lengthMm, 0.0, 0.0);
        EXPECT_FALSE(line.ok);
        EXPECT_EQ(line.statusKey, c.key);
    }
}

} // namespace
