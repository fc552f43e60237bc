/*
 * Checks flange geometry in stages: the grid raised from a rim, the field that fades a value
 * towards the ends of a run, and the full mesh of two walls and a rounded tip. A circular rim
 * keeps lengths and counts simple enough to work out by hand. Grid points are stored row by row
 * from the base, so column c of row r is at r * columns + c.
 */
#include "tools/flange/FlangePipeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using flange::pipeline::FlangeGridRequest;
using flange::pipeline::FlangePipeline;
using flange::pipeline::Vec3;

/// A horizontal circular rim of radius 50 at z = 0 with upward normals.
FlangeGridRequest circleRim(int n, bool closed, double curveDeg)
{
    FlangeGridRequest request;
    for (int i = 0; i < n; ++i) {
        // Starts at +Y and turns towards +X. The last point stays one step short of the full turn,
        // so the first is not repeated even for a closed rim.
        const double a = 2.0 * M_PI * i / n;
        request.points.push_back({50.0 * std::sin(a), 50.0 * std::cos(a), 0.0});
        request.normals.push_back({0.0, 0.0, 1.0});
    }
    request.closed = closed;
    request.curveAngleDeg = curveDeg;
    request.extensionLengthMm = 6.0;
    return request;
}

double dist(const Vec3& a, const Vec3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(FlangePipelineTest, GridNeedsThreePointsWithNormalsAndAtLeastTwoRows)
{
    auto request = circleRim(2, false, 0.0);
    EXPECT_EQ(flange::pipeline::buildFlangeGrid(request).rows, 0);
    request = circleRim(20, false, 0.0);
    // One normal fewer than points gives an empty grid, just as a rim of two points does.
    request.normals.pop_back();
    EXPECT_EQ(flange::pipeline::buildFlangeGrid(request).columns, 0);

    request = circleRim(20, false, 0.0);
    // A row count below two is raised to two, hence 2 * 20 = 40 points.
    request.rows = 0;
    const auto grid = flange::pipeline::buildFlangeGrid(request);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.columns, 20);
    EXPECT_EQ(grid.points.size(), 40u);
}

TEST(FlangePipelineTest, ColumnsRiseTiltedOutwardsAndCurlThroughTheCurveAngle)
{
    auto request = circleRim(40, true, 0.0);
    const auto straight = flange::pipeline::buildFlangeGrid(request);
    ASSERT_EQ(straight.rows, 13);
    // Curve 0: a straight segment of 6 mm tilted 30 degrees outwards from +Z.
    const Vec3& base = straight.points[5];
    // Row 12 is the last of 13, so this is the tip of the same column 5.
    const Vec3& tip = straight.points[12 * 40 + 5];
    EXPECT_NEAR(dist(base, tip), 6.0, 1e-6);
    EXPECT_NEAR(tip[2] - base[2], 6.0 * std::cos(M_PI / 6.0), 0.05);
    EXPECT_GT(std::hypot(tip[0], tip[1]), std::hypot(base[0], base[1]));
    // Closed run: the last column lands on the first.
    EXPECT_NEAR(dist(straight.points[0], straight.points[39]), 0.0, 1e-6);

    request.curveAngleDeg = 90.0;
    const auto curled = flange::pipeline::buildFlangeGrid(request);
    // An arc of length 6 through 90 degrees has radius 6 / (pi / 2), about 3.82. Its chord, the
    // distance from base to tip, is that times sqrt(2), about 5.40.
    const double rho = 6.0 / (M_PI / 2.0);
    // The smoothed rise and curl of neighbouring columns are only nearly orthogonal.
    EXPECT_NEAR(dist(curled.points[5], curled.points[12 * 40 + 5]), rho * std::sqrt(2.0), 0.05);

    auto mirrored = request;
    mirrored.curveAngleDeg = -90.0;
    EXPECT_EQ(flange::pipeline::buildFlangeGrid(mirrored).points, curled.points) << "the sign is ignored";

    request.curveAngleDeg = 0.0;
    request.height = [](double) { return 4.0; };
    const auto lifted = flange::pipeline::buildFlangeGrid(request);
    EXPECT_NEAR(dist(lifted.points[5], straight.points[5]), 4.0, 1e-6) << "the base row moves too";
}

TEST(FlangePipelineTest, TaperedFieldFadesFreeEnds)
{
    // With no function given, the constant 6 applies. Each fade covers 4 % of the run, so t = 0.02
    // and t = 0.98 lie halfway through one and give 3; a t outside the run, such as -1, gives 0.
    const auto field = flange::pipeline::taperedField({}, 6.0, 0.04, 0.04);
    struct Case {
        double t, expected;
    };
    for (const Case c : {Case {0.0, 0.0}, Case {0.02, 3.0}, Case {0.04, 6.0}, Case {0.5, 6.0},
             Case {0.98, 3.0}, Case {1.0, 0.0}, Case {-1.0, 0.0}})
        EXPECT_NEAR(field(c.t), c.expected, 1e-12) << "t = " << c.t;
    // A given function takes the place of the constant, and its negative values are clamped to 0.
    const auto negative = flange::pipeline::taperedField([](double) { return -2.0; }, 0.0, 0.0, 0.0);
    EXPECT_EQ(negative(0.5), 0.0);
}

TEST(FlangePipelineTest, FullBuildIsTwoWallsAndARoundedTip)
{
    auto request = circleRim(30, true, 0.0);
    FlangeProfileConfig config;
    config.curveAngleDeg = 0.0;
    config.chamferSegments = 6;
    const auto result = FlangePipeline::buildFull(request.points, request.normals, config, {}, true);
    ASSERT_TRUE(result.polyData);
    ASSERT_EQ(result.cap.rows, 7);
    const int rows = result.grid.rows;
    const int cols = result.grid.columns;
    // The cap keeps its own copies of the wall edge points, so its 7 rows add in full.
    EXPECT_EQ(result.polyData->GetNumberOfPoints(), 2 * rows * cols + 7 * cols);
    // Each grid cell is two triangles. There are cols - 1 cells per row even on this closed run,
    // because its last column already lies on the first. The cap has 6 bands between its 7 rows.
    EXPECT_EQ(result.polyData->GetNumberOfPolys(), 4 * (rows - 1) * (cols - 1) + 2 * 6 * (cols - 1));
    // The walls are the wall thickness apart; the cap meets them and reaches R beyond the tip.
    const std::size_t tip = static_cast<std::size_t>((rows - 1) * cols + 4);
    EXPECT_NEAR(dist(result.thick.minusSurface[tip], result.thick.plusSurface[tip]), 1.2, 0.05);
    EXPECT_EQ(result.cap.points[4], result.thick.minusSurface[tip]);
    EXPECT_EQ(result.cap.points[static_cast<std::size_t>(6 * cols + 4)], result.thick.plusSurface[tip]);
    // Row 3 is the middle of cap rows 0 to 6; it lies half the 1.2 wall thickness from the tip of
    // the centre grid.
    EXPECT_NEAR(
        dist(result.cap.points[static_cast<std::size_t>(3 * cols + 4)], result.grid.points[tip]), 0.6, 1e-9);

    config.chamferSegments = 1;
    // A single segment is raised to two, which gives three rows.
    EXPECT_EQ(FlangePipeline::buildFull(request.points, request.normals, config, {}, true).cap.rows, 3);
    EXPECT_FALSE(FlangePipeline::buildFull({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, config, {}, false)
                     .polyData);
}

} // namespace
