/*
 * Checks how a rim loop is cut into runs and how a run becomes the profile and fields for
 * building. Regions claim rim points by angle, the gaps between them become transitions blending
 * the neighbouring settings, and an undivided rim gives one closed run. The rim helper builds the
 * loop and angle map from the same mesh points, so both refer to the same ids. Extracted runs are
 * passed on to the profile builder, while the height test fills in a run by hand.
 */
#include "tools/flange/FlangeRuns.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

namespace {

/// The top rim (z = 300) of an open cylinder: ids in angular order and the
/// angle map of the flange tool (0 degrees along +Y, 90 along +X).
struct Rim {
    vtkSmartPointer<vtkPolyData> mesh = testsupport::MeshFactory::openCylinder(50.0, 300.0, 72, 10);
    std::vector<std::int64_t> loop;
    // Starts with one empty map, for the single loop, so that front() is valid in the constructor.
    std::vector<std::map<double, std::int64_t>> angles {{}};

    Rim()
    {
        std::map<double, std::int64_t> byAngle;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            if (std::abs(p[2] - 300.0) > 1e-9)
                continue;
            // x comes before y here, which puts 0 at +Y: the point (50, 0) gives 90, and (-50, 0)
            // gives -90, which becomes 270.
            double a = std::atan2(p[0], p[1]) * 180.0 / M_PI;
            if (a < 0.0)
                a += 360.0;
            byAngle[a] = i;
        }
        // The map iterates in ascending angle, which puts the loop in order around the rim
        // whatever the point numbering of the mesh.
        for (const auto& [a, id] : byAngle)
            loop.push_back(id);
        angles.front() = byAngle;
    }
};

// Green and blue are the same for all regions, so a blend of two colours shows in red alone.
EdgeRegion region(double start, double end, double curve, double extension, int red)
{
    EdgeRegion r;
    r.startAngle = start;
    r.endAngle = end;
    r.flareAngle = 30.0;
    r.curveAngle = curve;
    r.extensionLength = extension;
    r.wallThickness = 2.0;
    r.chamferRadius = 0.5;
    r.red = red;
    r.green = 0;
    r.blue = 100;
    return r;
}

TEST(FlangeRunsTest, RegionMatchingWrapsAndEndsAtThreeSixty)
{
    struct Case {
        double start, end, angle;
        bool matches;
    };
    // The start belongs to a region and the end does not: 350 to 10 holds 355 and 5 but not 10. A
    // start above the end runs through 0, and -90 counts as 270. An end of 360 has to stay 360,
    // since wrapping it to 0 would leave 0 to 360 empty.
    const Case cases[] = {
        {350, 10, 355, true},
        {350, 10, 5, true},
        {350, 10, 10, false},
        {350, 10, 349, false},
        {270, 360, 359.9, true},
        {270, 360, 269, false},
        {0, 360, 123.0, true},
        {-90, 0, 300.0, true},
        {10, 20, 20, false},
    };
    for (const Case& c : cases) {
        const std::vector<EdgeRegion> regions {region(c.start, c.end, 0, 6, 0)};
        EXPECT_EQ(regionIndexForAngle(regions, c.angle) == 0, c.matches)
            << c.start << "-" << c.end << " at " << c.angle;
    }
}

TEST(FlangeRunsTest, NoRegionsGiveOneClosedRunWithTheSettings)
{
    Rim rim;
    // Two points are too few for a run; below, the loop ids do not exist in the empty mesh.
    EXPECT_TRUE(extractRuns(rim.mesh, {rim.loop[0], rim.loop[1]}, rim.angles, {}).empty());
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_TRUE(extractRuns(empty, rim.loop, rim.angles, {}).empty());

    const auto runs = extractRuns(rim.mesh, rim.loop, rim.angles, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].closed);
    EXPECT_EQ(runs[0].points.size(), 72u);
    EXPECT_EQ(runs[0].color, (std::array<std::uint8_t, 3> {80, 160, 255}));
    const RunProfile profile = buildRunProfile(FlangeProfileConfig {}, runs[0]);
    EXPECT_EQ(profile.config.curveAngleDeg, 45.0);
    EXPECT_EQ(profile.config.extensionLengthMm, 6.0);
    EXPECT_EQ(profile.config.wallThicknessMm, 1.2);
    // A closed run has no free ends, so nothing fades.
    EXPECT_EQ(profile.fields.taperStart, 0.0);
    EXPECT_EQ(profile.fields.taperEnd, 0.0);
    EXPECT_FALSE(profile.fields.height);

    // One region round the whole rim also gives a closed run, but with its own extension of 8
    // instead of the default 6.
    const auto whole = extractRuns(rim.mesh, rim.loop, rim.angles, {region(0, 360, 20, 8, 7)});
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole[0].closed);
    EXPECT_EQ(whole[0].regionIndex, 0);
    EXPECT_EQ(buildRunProfile(FlangeProfileConfig {}, whole[0]).config.extensionLengthMm, 8.0);
}

TEST(FlangeRunsTest, GapsBecomeBlendingTransitionsAndFreeEndsFade)
{
    Rim rim;
    // The gaps are 90 to 180 and 270 to 360, so runs alternate between region and transition; the
    // last one leads back to region 0.
    const std::vector<EdgeRegion> regions {region(0, 90, 10, 4, 200), region(180, 270, 30, 8, 100)};
    const auto runs = extractRuns(rim.mesh, rim.loop, rim.angles, regions);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].regionIndex, 0);
    EXPECT_TRUE(runs[1].transition);
    EXPECT_EQ(runs[2].regionIndex, 1);
    EXPECT_TRUE(runs[3].transition);
    // The transition bridges from the last point of region 0 to the first of region 1.
    EXPECT_EQ(runs[1].points.front(), runs[0].points.back());
    EXPECT_EQ(runs[1].points.back(), runs[2].points.front());
    // The single values are midpoints of the neighbours: (4 + 8) / 2 = 6 for the extension and (10
    // + 30) / 2 = 20 for the curve. The function checked below goes from 4 to 8 along the run.
    EXPECT_DOUBLE_EQ(runs[1].extensionLengthMm, 6.0);
    EXPECT_DOUBLE_EQ(runs[1].curveAngleDeg, 20.0);
    ASSERT_TRUE(runs[1].extensionAlong);
    EXPECT_DOUBLE_EQ(runs[1].extensionAlong(0.0), 4.0);
    EXPECT_DOUBLE_EQ(runs[1].extensionAlong(1.0), 8.0);
    EXPECT_EQ(runs[1].color, (std::array<std::uint8_t, 3> {150, 0, 100}));
    EXPECT_FALSE(runs[1].startOpen);
    // Region runs touch their transitions: no free end, no fade.
    EXPECT_FALSE(runs[0].startOpen);
    EXPECT_FALSE(runs[0].endOpen);

    // A single region: its run and one transition running round to its start.
    const auto single = extractRuns(rim.mesh, rim.loop, rim.angles, {region(0, 90, 10, 4, 200)});
    ASSERT_EQ(single.size(), 2u);
    EXPECT_TRUE(single[1].transition);
    EXPECT_EQ(single[1].points.back(), single[0].points.front());

    // A run with free ends fades over the taper fraction, at most half the run.
    RunExtraction open = single[0];
    // Both ends are marked free by hand, since the extracted run meets its transition at either
    // end.
    open.startOpen = open.endOpen = true;
    FlangeProfileConfig config;
    config.taperFraction = 0.9;
    const RunProfile profile = buildRunProfile(config, open);
    // The fraction 0.9 is capped at 0.5 per end, so the two fades meet in the middle without
    // overlapping.
    EXPECT_DOUBLE_EQ(profile.fields.taperStart, 0.5);
    EXPECT_DOUBLE_EQ(profile.fields.taperEnd, 0.5);
}

TEST(FlangeRunsTest, BendingProfileBecomesHeight)
{
    RunExtraction run;
    run.regionIndex = 0;
    run.bendingProfile.points = {{0.0, 4.0}, {1.0, 4.0}};
    auto profile = buildRunProfile(FlangeProfileConfig {}, run);
    ASSERT_TRUE(profile.fields.height);
    EXPECT_DOUBLE_EQ(profile.fields.height(0.3), 4.0);

    // A profile that is zero throughout counts as no height at all, so the function stays empty.
    run.bendingProfile.points = {{0.0, 0.0}, {1.0, 0.0}};
    EXPECT_FALSE(buildRunProfile(FlangeProfileConfig {}, run).fields.height);

    // One nonzero point is enough to keep the height; halfway between 0 and 10 it gives 5.
    run.bendingProfile.points = {{0.0, 0.0}, {1.0, 10.0}};
    profile = buildRunProfile(FlangeProfileConfig {}, run);
    ASSERT_TRUE(profile.fields.height);
    EXPECT_NEAR(profile.fields.height(0.5), 5.0, 1e-12);
}

} // namespace
