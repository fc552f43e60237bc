#include "tools/trimline/SoleOutline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace soleoutline;

namespace {

using Points3 = std::vector<std::array<double, 3>>;

double signedArea(const Outline& o)
{
    double a = 0.0;
    for (std::size_t i = 0; i < o.size(); ++i)
        a += o[i].x * o[(i + 1) % o.size()].y - o[(i + 1) % o.size()].x * o[i].y;
    return 0.5 * a;
}

double maxX(const Outline& o)
{
    return std::max_element(o.begin(), o.end(), [](auto a, auto b) { return a.x < b.x; })->x;
}

/// A foot-like slab: x 0..240 (heel to toe), y -45..45, sole at z 0, with
/// points up to z 60, sampled every 1 mm in x and 5 mm in y.
Points3 footSlab(double length = 240.0)
{
    Points3 pts;
    for (double x = 0.0; x <= length; x += 1.0)
        for (double y = -45.0; y <= 45.0; y += 5.0)
            for (double z : {0.0, 10.0, 60.0})
                pts.push_back({x, y, z});
    return pts;
}

Outline square(double side, bool clockwise = false)
{
    Outline o {{0, 0}, {side, 0}, {side, side}, {0, side}};
    if (clockwise)
        std::reverse(o.begin(), o.end());
    return o;
}

TEST(SoleOutline, FootprintKeepsTheLowBandBridgesGapsAndRefusesShortBands)
{
    const SoleFootprint f = buildFootprint(footSlab(), 30.0, 2.0);
    ASSERT_EQ(f.minY.size(), 120u);
    EXPECT_DOUBLE_EQ(f.binWidth, 2.0);
    EXPECT_DOUBLE_EQ(f.groundZ, 0.0);
    EXPECT_NEAR(f.minY[60], -45.0, 1e-9);
    EXPECT_NEAR(f.maxY[60], 45.0, 1e-9);

    // Points only at both ends of x (a gap of empty bins) are bridged
    // linearly; smoothing leaves a linear ramp unchanged.
    Points3 ends;
    for (double x : {0.0, 1.0, 2.0, 3.0, 37.0, 38.0, 39.0, 40.0})
        for (double y : {-10.0 - x / 4.0, 10.0 + x / 4.0})
            ends.push_back({x, y, 0.0});
    const SoleFootprint bridged = buildFootprint(ends, 30.0, 2.0);
    ASSERT_EQ(bridged.minY.size(), 20u);
    EXPECT_NEAR(bridged.maxY[10] - bridged.maxY[9], bridged.maxY[9] - bridged.maxY[8], 1e-9);
    EXPECT_GT(bridged.maxY[10], bridged.maxY[2]);

    EXPECT_TRUE(buildFootprint(footSlab(6.0), 30.0, 2.0).minY.empty()); // band of 3 bin widths
    EXPECT_TRUE(buildFootprint(footSlab(), 30.0, 0.0).minY.empty());
    EXPECT_TRUE(buildFootprint({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}}, 30.0, 2.0).minY.size() == 50u);
    EXPECT_TRUE(buildFootprint({{0, 0, 0}, {100, 0, 0}}, 30.0, 2.0).minY.empty());
}

TEST(SoleOutline, ToeShapingRoundsTheForefootWithTheEstimatedStations)
{
    SoleFootprint f = buildFootprint(footSlab(), 30.0, 2.0);
    const double length = static_cast<double>(f.minY.size()) * f.binWidth;
    ASSERT_TRUE(shapeToes(f, ToeShapeParams {}, f.x0 + 0.72 * length, f.x0 + 0.64 * length));
    const Outline o = footprintOutline(f);
    ASSERT_GE(o.size(), 3u);
    EXPECT_GT(signedArea(o), 0.0);
    // The toe end narrows: near the tip the width is far below the 90 mm of the midfoot.
    const std::size_t last = f.minY.size() - 1;
    std::size_t tip = last;
    while (tip > 0 && f.maxY[tip] < f.minY[tip])
        --tip;
    EXPECT_LT(f.maxY[tip] - f.minY[tip], 60.0);
    EXPECT_NEAR(f.maxY[60] - f.minY[60], 90.0, 1e-9); // the midfoot is untouched

    SoleFootprint narrow = buildFootprint(footSlab(), 30.0, 2.0);
    for (std::size_t i = 0; i < narrow.minY.size(); ++i) {
        narrow.minY[i] = -4.0;
        narrow.maxY[i] = 4.0;
    }
    const SoleFootprint before = narrow;
    EXPECT_FALSE(shapeToes(narrow, ToeShapeParams {}, 170.0, 150.0));
    EXPECT_EQ(narrow.maxY, before.maxY);
}

TEST(SoleOutline, LengthModesCutAtTheMetatarsalLineOrTheEstimatedOne)
{
    const Outline foot {{0, -40}, {240, -40}, {240, 40}, {0, 40}};
    const OutlineLine heads = lineThroughPoints({170, 40}, {170, -40});
    ASSERT_TRUE(heads.valid);
    EXPECT_DOUBLE_EQ(heads.normal.x, 1.0); // faces the toes whatever the order
    struct Case {
        int mode;
        OutlineLine line;
        double expectedEnd;
        bool estimated;
    };
    const OutlineLine invalid = lineThroughPoints({170, 0}, {170, 1e-7});
    EXPECT_FALSE(invalid.valid);
    for (const Case& c : {Case {2, heads, 240.0, false}, Case {0, heads, 165.0, false},
             Case {1, heads, 185.0, false}, Case {0, invalid, 0.68 * 240.0 - 5.0, true},
             Case {1, OutlineLine {}, 0.68 * 240.0 + 15.0, true}}) {
        OutlineParams params;
        params.lengthMode = c.mode;
        bool estimated = !c.estimated;
        const Outline cut = trimOutlineToLength(foot, params, c.line, &estimated);
        EXPECT_NEAR(maxX(cut), c.expectedEnd, 1e-9) << c.mode;
        EXPECT_EQ(estimated, c.estimated) << c.mode;
        EXPECT_GT(signedArea(cut), 0.0);
    }
}

TEST(SoleOutline, AllowanceShrinksOrGrowsKeepingOrientationAndSpikesMoveAlongOneNormal)
{
    const Outline shrunk = offsetClosedOutline(square(100), -2.0);
    EXPECT_NEAR(signedArea(shrunk), 96.0 * 96.0, 1e-6);
    const Outline grown = offsetClosedOutline(square(100, true), 2.0);
    EXPECT_NEAR(signedArea(grown), -104.0 * 104.0, 1e-6); // clockwise stays clockwise

    // A needle: the tip's edge normals cancel, so it moves along its outgoing edge's normal.
    const Outline needle {{0, 0}, {10, 0}, {50, 0.0}, {10, 0.0}, {10, 10}, {0, 10}};
    const Outline moved = offsetClosedOutline(needle, 1.0);
    ASSERT_EQ(moved.size(), needle.size());
    EXPECT_NEAR(moved[2].x, 50.0, 1e-9);
    EXPECT_NEAR(moved[2].y, 1.0, 1e-9); // right-hand normal of (50,0)->(10,0)

    EXPECT_EQ(offsetClosedOutline(square(10), 1e-12).size(), 4u);
    EXPECT_TRUE(offsetClosedOutline({{0, 0}, {1, 0}}, 2.0).size() == 2u);
}

TEST(SoleOutline, OffsetCollapsesEdgesThatWouldTurnInsideOut)
{
    // Growing by 3 mm closes a notch 2 mm wide: its floor flips and collapses.
    const Outline notched {{0, 0}, {100, 0}, {100, 100}, {51, 100}, {51, 60}, {49, 60}, {49, 100}, {0, 100}};
    const Outline grown = offsetClosedOutline(notched, 3.0);
    EXPECT_LT(grown.size(), notched.size());
    EXPECT_GT(signedArea(grown), 0.0);
}

TEST(SoleOutline, ResamplingKeepsTheCornersAndStartsAtTheLeftmostVertex)
{
    Outline sq {{100, 0}, {100, 100}, {0, 100}, {0, 0}};
    for (int i = 1; i < 10; ++i) // extra collinear points along one side
        sq.insert(sq.begin() + i, {100.0, 10.0 * i});
    const Outline r = resampleOutlineWithCorners(sq, 24, 35.0);
    ASSERT_EQ(r.size(), 24u);
    EXPECT_DOUBLE_EQ(r[0].x, 0.0);
    EXPECT_DOUBLE_EQ(r[0].y, 100.0);
    for (const Point2 corner : {Point2 {100, 0}, Point2 {100, 100}, Point2 {0, 100}, Point2 {0, 0}})
        EXPECT_EQ(std::count_if(r.begin(), r.end(),
                      [&](Point2 p) { return std::hypot(p.x - corner.x, p.y - corner.y) < 1e-9; }),
            1);
    // 20 extra points spread by arc length: 5 per side.
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Point2 a = r[i], b = r[(i + 1) % r.size()];
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 100.0 / 6.0, 1e-9);
    }
    // A 24-gon close to a circle keeps at most 11 corners with a small corner angle.
    Outline circle;
    for (int i = 0; i < 24; ++i)
        circle.push_back({std::cos(i * M_PI / 12), std::sin(i * M_PI / 12)});
    EXPECT_EQ(resampleOutlineWithCorners(circle, 24, 5.0).size(), 24u);
    EXPECT_EQ(resampleOutlineWithCorners(circle, 2, 35.0).size(), 24u);
}

TEST(SoleOutline, SmoothingAndCleaningLeaveDegenerateOutlinesAlone)
{
    const Outline two {{0, 0}, {1, 1}};
    EXPECT_EQ(smoothClosedOutline(two, 3).size(), 2u);
    const Outline repeated {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}};
    EXPECT_EQ(cleanClosedOutline(repeated).size(), 3u);
    EXPECT_TRUE(clipOutlineByLine(two, {0, 0}, {1, 0}).empty());
    const Outline s = smoothClosedOutline(square(10), 1);
    EXPECT_NEAR(s[0].x, 2.5, 1e-12); // 0.25·0 + 0.5·0 + 0.25·10
}

} // namespace
