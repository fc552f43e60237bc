/*
 * Checks the edges of a brace in eight sectors around the trunk, each with an upper and a lower
 * height. Landmark heights and the margins in the trim settings give the even sectors, and each
 * odd sector is the mean of its two neighbours. A second step adds the sector offsets and widens a
 * band that is too narrow. The last two tests read a closed curve through eight such values at an
 * angle, alone and then as the two edges a point's margin is measured from. Exact comparisons hold
 * because the heights and margins are round numbers.
 */
#include "tools/scoliosis/geometry/TrimHeights.h"

#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include <gtest/gtest.h>

#include <limits>

namespace trim_heights_test {

using scoliosis::BraceTrim;
using scoliosis::TorsoLandmarks;
using scoliosis::TrimHeights;

/// Landmarks at round heights; x and y do not enter the trim heights.
TorsoLandmarks roundLandmarks()
{
    TorsoLandmarks l;
    l.axillaRight = {150.0, 0.0, 1000.0};
    l.axillaLeft = {-150.0, 0.0, 990.0};
    l.xiphoid = {0.0, 90.0, 880.0};
    l.scapulaLeft = {-70.0, -90.0, 900.0};
    l.scapulaRight = {70.0, -90.0, 910.0};
    l.crestRight = {130.0, 0.0, 600.0};
    l.crestLeft = {-130.0, 0.0, 604.0};
    l.trochanterRight = {150.0, 0.0, 450.0};
    l.trochanterLeft = {-150.0, 0.0, 452.0};
    l.pubis = {0.0, 80.0, 470.0};
    l.s1 = {0.0, -90.0, 560.0};
    return l;
}

TEST(TrimHeightsTest, SectorHeightsComeFromTheLandmarksAndMargins)
{
    const BraceTrim trim; // default margins
    const TrimHeights h = scoliosis::trimHeights(roundLandmarks(), trim);
    EXPECT_EQ(h.upper[0], 1000.0 - 25.0);
    EXPECT_EQ(h.upper[4], 990.0 - 25.0);
    EXPECT_EQ(h.upper[2], 880.0 + 15.0);
    // The back takes the mean of the two scapulae, here (900 + 910) / 2 = 905, before its margin
    // comes off.
    EXPECT_EQ(h.upper[6], 905.0 - 15.0);
    EXPECT_EQ(h.lower[0], 600.0 - 10.0);
    EXPECT_EQ(h.lower[4], 604.0 - 10.0);
    EXPECT_EQ(h.lower[2], 470.0 + 15.0);
    EXPECT_EQ(h.lower[6], 560.0 + 0.0);
    for (const auto* v : {&h.upper, &h.lower}) {
        EXPECT_EQ((*v)[1], 0.5 * ((*v)[0] + (*v)[2]));
        EXPECT_EQ((*v)[3], 0.5 * ((*v)[2] + (*v)[4]));
        EXPECT_EQ((*v)[5], 0.5 * ((*v)[4] + (*v)[6]));
        // The ring closes here: sector 7 lies between 6 and 0, so the upper edge gets (890 + 975)
        // / 2 = 932.5.
        EXPECT_EQ((*v)[7], 0.5 * ((*v)[6] + (*v)[0]));
    }
    const auto packed = h.packed();
    EXPECT_EQ(packed[2], h.upper[2]);
    // The packed form holds the eight upper heights first, so lower sector 6 sits at index 14.
    EXPECT_EQ(packed[8 + 6], h.lower[6]);
}

TEST(TrimHeightsTest, MissingPointsAndTrochanterExtensions)
{
    // Without xiphoid and scapulae, both axillae at 1000 with margins of 25.
    TorsoLandmarks l;
    l.axillaRight = {150.0, 0.0, 1000.0};
    l.axillaLeft = {-150.0, 0.0, 1000.0};
    BraceTrim trim;
    TrimHeights h = scoliosis::trimHeights(l, trim);
    EXPECT_EQ(h.upper[2], 955.0);
    EXPECT_EQ(h.upper[6], 965.0);
    // One scapula alone sets the back.
    l.scapulaLeft = {-70.0, -90.0, 920.0};
    // 920 - 15 = 905: the unset scapula must not enter the mean as a height of zero.
    EXPECT_EQ(scoliosis::trimHeights(l, trim).upper[6], 905.0);
    // The trochanter extension takes the trochanter where its point is set, and only there.
    l = roundLandmarks();
    trim.trochanterExtRight = true;
    trim.trochanterExtLeft = true;
    // With its point cleared, the left side falls back to the crest although its flag is set.
    l.trochanterLeft = {};
    h = scoliosis::trimHeights(l, trim);
    EXPECT_EQ(h.lower[0], 450.0 + 10.0);
    EXPECT_EQ(h.lower[4], 604.0 - 10.0);
}

TEST(TrimHeightsTest, SectorOffsetsAndTheSmallestBand)
{
    TorsoLandmarks l = roundLandmarks();
    BraceTrim trim;
    trim.upperOffsets[2] = 12.0;
    trim.lowerOffsets[6] = -8.0;
    const TrimHeights plain = scoliosis::trimHeights(l, trim);
    TrimHeights h = scoliosis::sectorTrimHeights(l, trim);
    EXPECT_EQ(h.upper[2], plain.upper[2] + 12.0);
    EXPECT_EQ(h.lower[6], plain.lower[6] - 8.0);
    EXPECT_EQ(h.upper[0], plain.upper[0]);
    // Upper 950 and lower 920 in a sector become a 60 mm band about their mean.
    l.axillaRight[2] = 950.0 + trim.axillaRight;
    l.crestRight[2] = 920.0 + trim.iliacCrest;
    h = scoliosis::sectorTrimHeights(l, trim);
    EXPECT_EQ(h.upper[0], 965.0);
    EXPECT_EQ(h.lower[0], 905.0);
}

TEST(TrimHeightsTest, CatmullRomRunsThroughTheSectorsAroundTheTrunk)
{
    // Entry k belongs to the angle 45 * k, so 405 wraps to 45 and reads v[1]. At 67.5 the formula
    // below gives (-10 + 180 + 315 - 30) / 16 = 28.4375.
    const double v[8] = {10.0, 20.0, 35.0, 30.0, 5.0, -10.0, 0.0, 4.0};
    EXPECT_EQ(scoliosis::catmullRomOctants(v, 90.0), v[2]);
    EXPECT_EQ(scoliosis::catmullRomOctants(v, -45.0), v[7]);
    EXPECT_EQ(scoliosis::catmullRomOctants(v, 405.0), v[1]);
    EXPECT_EQ(scoliosis::catmullRomOctants(v, 360.0), v[0]);
    EXPECT_EQ(scoliosis::catmullRomOctants(v, -1e-300), v[0]); // wraps to 360 and on to sector 0
    // Halfway between sectors 1 and 2: (-P0 + 9 P1 + 9 P2 - P3) / 16.
    EXPECT_NEAR(
        scoliosis::catmullRomOctants(v, 67.5), (-v[0] + 9.0 * v[1] + 9.0 * v[2] - v[3]) / 16.0, 1e-12);
    // Closed: just below 360 meets just above 0.
    EXPECT_NEAR(scoliosis::catmullRomOctants(v, 359.999), scoliosis::catmullRomOctants(v, 0.001), 1e-3);
    // NaN has no valid conversion to an array index, so it needs an answer of its own.
    EXPECT_EQ(scoliosis::catmullRomOctants(v, std::numeric_limits<double>::quiet_NaN()), v[0]);
}

TEST(TrimHeightsTest, MarginIsTheDistanceToTheNearerEdge)
{
    double heights[16];
    for (int k = 0; k < 8; ++k) {
        heights[k] = 1000.0;
        heights[8 + k] = 700.0;
    }
    double upper = 0.0, lower = 0.0;
    scoliosis::trimBandAt(heights, upper, lower, 123.0);
    EXPECT_EQ(upper, 1000.0);
    EXPECT_EQ(lower, 700.0);
    EXPECT_EQ(scoliosis::trimMarginAt(heights, 30.0, 990.0), 10.0); // 10 below the top, 290 above the bottom
    EXPECT_EQ(scoliosis::trimMarginAt(heights, 30.0, 740.0), 40.0);
    EXPECT_EQ(scoliosis::trimMarginAt(heights, 30.0, 1000.0), 0.0);
    // Outside the band the margin turns negative: 650 is 50 below the lower edge.
    EXPECT_EQ(scoliosis::trimMarginAt(heights, 30.0, 650.0), -50.0);
}

} // namespace trim_heights_test
