#include "tools/scoliosis/geometry/TorsoProfile.h"

#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include "tools/scoliosis/geometry/TorsoModelFixtures.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <limits>

namespace torso_profile_test {

using namespace scoliosis_test;
using scoliosis::SectionBand;
using scoliosis::TorsoProfile;

constexpr double kPi = 3.14159265358979323846;

/// Rings of `perRing` points of radius r(z) about (cx, 0) every 1 mm from z0 to z1.
std::vector<Vec3> cylinder(
    double z0, double z1, int perRing, const std::function<double(double)>& r, double cx = 0.0)
{
    std::vector<Vec3> points;
    for (double z = z0; z <= z1 + 1e-9; z += 1.0)
        for (int k = 0; k < perRing; ++k) {
            const double t = 2.0 * kPi * k / perRing;
            points.push_back({cx + r(z) * std::cos(t), r(z) * std::sin(t), z});
        }
    return points;
}

/// Ready landmarks with a straight vertical spine at x = `x` from S1 at z = s1 to C7 at z = c7.
TorsoLandmarks straightSpine(double s1, double c7, double x = 0.0)
{
    TorsoLandmarks landmarks;
    landmarks.c7 = {x, -90.0, c7};
    landmarks.s1 = {x, -90.0, s1};
    for (int k = 1; k <= 12; ++k)
        landmarks.thoracicLevels.push_back({x, -90.0, c7 - (c7 - s1) * 0.62 * (k - 0.5) / 12.0});
    for (int j = 1; j <= 5; ++j)
        landmarks.lumbarLevels.push_back({x, -90.0, s1 + (c7 - s1) * 0.38 * (5.5 - j) / 5.0});
    landmarks.ready = true;
    return landmarks;
}

class TorsoProfileTest : public EstimatedTorsoTest { };

TEST_F(TorsoProfileTest, BandsSpanTheSpineWithoutItsEnds)
{
    ASSERT_TRUE(estimate_.ready);
    std::vector<SectionBand> bands;
    std::vector<double> heights;
    scoliosis::sliceTorsoContours(mesh_, estimate_, bands, heights, 15.0);
    ASSERT_EQ(bands.size(), heights.size());
    const double d = estimate_.c7[2] - estimate_.s1[2];
    const double lo = estimate_.s1[2] + 0.12 * d, hi = estimate_.c7[2] - 0.12 * d;
    ASSERT_EQ(heights.size(), std::size_t(std::floor((hi - lo) / 15.0)) + 1);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        EXPECT_NEAR(heights[i], lo + 15.0 * double(i), 1e-9);
        for (const Vec3& p : bands[i])
            EXPECT_LE(std::abs(p[2] - heights[i]), 3.0);
        EXPECT_EQ(bands[i].size(), std::size_t(3 * 240)); // three rings 2 mm apart in every +-3 mm band
    }
    // A step below 2 mm is read as 15.
    std::vector<double> fine;
    scoliosis::sliceTorsoContours(mesh_, estimate_, bands, fine, 1.0);
    EXPECT_EQ(fine, heights);

    // Too short a spine, or landmarks not ready: nothing, and both lists cleared.
    TorsoLandmarks shortSpine = straightSpine(100.0, 149.0);
    scoliosis::sliceTorsoContours(mesh_, shortSpine, bands, heights, 15.0);
    EXPECT_TRUE(bands.empty());
    EXPECT_TRUE(heights.empty());
    EXPECT_TRUE(scoliosis::sectionRotationProfile(mesh_, shortSpine).empty());
    TorsoLandmarks notReady = estimate_;
    notReady.ready = false;
    scoliosis::sliceTorsoContours(mesh_, notReady, bands, heights, 15.0);
    EXPECT_TRUE(bands.empty());
}

TEST_F(TorsoProfileTest, RotationOfABandIsTheAngleBetweenItsSides)
{
    // Back points of a band: the right side 6 mm more posterior over 60 mm.
    SectionBand band;
    for (int i = 0; i < 6; ++i)
        band.push_back({0.0, 80.0, 100.0}); // front points, above the mean y
    band.push_back({-30.0, -94.0, 100.0});
    band.push_back({30.0, -100.0, 100.0});
    band.push_back({-20.0, -90.0, 101.0});
    band.push_back({20.0, -90.0, 99.0});
    auto r = scoliosis::sectionRotation(band, 100.0);
    ASSERT_TRUE(r.found);
    EXPECT_NEAR(r.angle, std::atan2(6.0, 60.0) * 180.0 / kPi, 1e-12);
    EXPECT_NEAR(r.angle, 5.71, 0.005);
    EXPECT_NEAR(r.humpHeight, 6.0, 1e-12);
    EXPECT_TRUE(r.rightProminent);
    EXPECT_EQ(r.z, 100.0);
    // Mirrored, the left side is the prominent one.
    for (Vec3& p : band)
        p[0] = -p[0];
    r = scoliosis::sectionRotation(band, 100.0);
    EXPECT_TRUE(r.found);
    EXPECT_FALSE(r.rightProminent);
    // Nine points are never measured.
    band.resize(9);
    EXPECT_FALSE(scoliosis::sectionRotation(band, 100.0).found);
    EXPECT_EQ(scoliosis::sectionRotation(band, 100.0).z, 100.0);
}

TEST_F(TorsoProfileTest, LargestRotationIsAtTheRibHump)
{
    std::vector<SectionBand> bands;
    std::vector<double> heights;
    scoliosis::sliceTorsoContours(mesh_, estimate_, bands, heights, 15.0);
    const auto r = scoliosis::maxSectionRotation(bands, heights);
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.rightProminent);
    EXPECT_NEAR(r.z, SyntheticTorso::kHumpZ, 15.0);
    // Against the analytic back at the band's rings: the most posterior point
    // of each side (x beyond 15 mm of the centre line), on a 0.1 mm grid.
    double right = 1e9, left = 1e9, xRight = 0.0, xLeft = 0.0;
    for (double z = 2.0 * std::ceil((r.z - 3.0) / 2.0); z <= r.z + 3.0; z += 2.0) {
        const double a = SyntheticTorso::halfAxes(z)[0];
        for (double x = 15.0; x <= a; x += 0.1) {
            if (torso_.surfaceY(x, z, false) < right) {
                right = torso_.surfaceY(x, z, false);
                xRight = x;
            }
            if (torso_.surfaceY(-x, z, false) < left) {
                left = torso_.surfaceY(-x, z, false);
                xLeft = -x;
            }
        }
    }
    // The ring's points lie 2.6 mm apart across the back: 0.2 mm in the extremes' depth.
    EXPECT_NEAR(r.humpHeight, left - right, 0.2);
    EXPECT_NEAR(r.angle, std::atan2(left - right, xRight - xLeft) * 180.0 / kPi, 0.5);

    // Without a measured band: not found, z 0.
    const auto none = scoliosis::maxSectionRotation({}, {});
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.z, 0.0);
    EXPECT_EQ(none.angle, 0.0);
}

TEST_F(TorsoProfileTest, RotationProfileIsSignedAndOnTheSpineLevels)
{
    const auto samples = scoliosis::sectionRotationProfile(mesh_, estimate_);
    ASSERT_FALSE(samples.empty());
    const auto line = scoliosis::spineLine(estimate_);
    double largest = 0.0;
    for (const auto& s : samples) {
        int nearest = 0;
        for (int k = 1; k < int(line.size()); ++k)
            if (std::abs(line[std::size_t(k)][2] - s.z) < std::abs(line[std::size_t(nearest)][2] - s.z))
                nearest = k;
        EXPECT_EQ(s.level, nearest) << s.z;
        largest = std::max(largest, s.angle);
    }
    EXPECT_GT(largest, 2.0);

    // The same torso mirrored: the hump is on the left and the angles turn negative.
    auto mirrored = vtkSmartPointer<vtkPolyData>::New();
    mirrored->DeepCopy(mesh_);
    for (vtkIdType i = 0; i < mirrored->GetNumberOfPoints(); ++i) {
        double p[3];
        mirrored->GetPoint(i, p);
        mirrored->GetPoints()->SetPoint(i, -p[0], p[1], p[2]);
    }
    TorsoLandmarks flipped = estimate_;
    const auto mirroredSamples = scoliosis::sectionRotationProfile(mirrored, flipped);
    ASSERT_EQ(mirroredSamples.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_NEAR(mirroredSamples[i].angle, -samples[i].angle, 1e-9) << samples[i].z;
}

TEST_F(TorsoProfileTest, ProfileFollowsTheSpineAndTheTrunkWidth)
{
    const TorsoProfile profile = scoliosis::buildTorsoProfile(mesh_, estimate_, 10.0);
    // 70 bins of 10 mm over the tube's 700 mm, every one full.
    ASSERT_EQ(profile.size(), std::size_t(70));
    const auto line = scoliosis::spineLine(estimate_);
    for (std::size_t i = 0; i < profile.size(); ++i) {
        const auto& s = profile[i];
        EXPECT_NEAR(s.z, SyntheticTorso::kBottomZ + 10.0 * (double(i) + 0.5), 1e-9);
        if (s.z < line.back()[2] - 10.0)
            EXPECT_NEAR(s.centerX, line.back()[0], 1e-9) << s.z; // held below S1 (smoothing spans one bin)
        else if (s.z > line.front()[2] + 10.0)
            EXPECT_NEAR(s.centerX, line.front()[0], 1e-9) << s.z;
        else
            EXPECT_NEAR(s.centerX, torso_.spineX(s.z), 2.5) << s.z; // the spine line's, fitted to the groove
        // The centre lies between back and front at the spine; the median radius between the half axes.
        const auto [a, b] = SyntheticTorso::halfAxes(s.z);
        EXPECT_NEAR(s.centerY, 0.0, 5.0) << s.z;
        EXPECT_GE(s.radius, std::min(a, b) - 12.0) << s.z;
        EXPECT_LE(s.radius, std::max(a, b) + 12.0) << s.z;
    }
}

TEST_F(TorsoProfileTest, ProfileBinsByTheirOwnRules)
{
    const TorsoLandmarks spine = straightSpine(0.0, 100.0);
    // A step of 1 is raised to 2: 50 bins over 100 mm, each a full cylinder of radius 60.
    TorsoProfile profile = scoliosis::buildTorsoProfile(
        pointSet(cylinder(0.0, 100.0, 36, [](double) { return 60.0; })), spine, 1.0);
    ASSERT_EQ(profile.size(), std::size_t(50));
    EXPECT_NEAR(profile[0].z, 1.0, 1e-9);
    EXPECT_NEAR(profile[0].radius, 60.0, 1e-9);
    EXPECT_NEAR(profile[10].centerY, 0.0, 1e-9);
    // A thin cylinder keeps the radius at 20 at least.
    profile = scoliosis::buildTorsoProfile(
        pointSet(cylinder(0.0, 100.0, 36, [](double) { return 12.0; })), spine, 10.0);
    ASSERT_FALSE(profile.empty());
    EXPECT_EQ(profile[3].radius, 20.0);
    // Points all more than 40 mm from the spine's x: no y range, centre y 0.
    std::vector<Vec3> sides = cylinder(
        0.0, 100.0, 36, [](double) { return 60.0; }, 30.0);
    std::erase_if(sides, [](const Vec3& p) { return std::abs(p[0]) <= 40.0; });
    profile = scoliosis::buildTorsoProfile(pointSet(sides), straightSpine(0.0, 100.0, 0.0), 10.0);
    ASSERT_FALSE(profile.empty());
    for (const auto& s : profile)
        EXPECT_EQ(s.centerY, 0.0);
    // Bins of fewer than 8 points leave gaps; one smoothing pass mixes neighbours 1:2:1.
    std::vector<Vec3> sparse = cylinder(0.0, 9.0, 8, [](double) { return 30.0; });
    const auto upper = cylinder(20.0, 29.0, 8, [](double) { return 50.0; });
    const auto top = cylinder(40.0, 49.0, 8, [](double) { return 70.0; });
    sparse.insert(sparse.end(), upper.begin(), upper.end());
    sparse.insert(sparse.end(), top.begin(), top.end());
    sparse.push_back({0.0, 30.0, 15.0}); // alone in the bin 10..20
    profile = scoliosis::buildTorsoProfile(pointSet(sparse), TorsoLandmarks {}, 10.0);
    ASSERT_EQ(profile.size(), std::size_t(3));
    EXPECT_EQ(profile[1].z, 25.0);
    EXPECT_NEAR(profile[0].radius, 30.0, 1e-9);
    EXPECT_NEAR(profile[1].radius, 0.25 * 30.0 + 0.5 * 50.0 + 0.25 * 70.0, 1e-9);
    EXPECT_NEAR(profile[2].radius, 70.0, 1e-9);
}

TEST_F(TorsoProfileTest, LookupsInterpolateAndHoldTheEnds)
{
    TorsoProfile empty;
    double x = 5.0, y = 5.0;
    scoliosis::profileCenterAt(empty, x, y, 10.0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(scoliosis::profileRadiusAt(empty, 10.0), 120.0);

    const TorsoProfile profile = {{0.0, 0.0, 0.0, 100.0}, {10.0, 10.0, -4.0, 120.0}, {10.0, 50.0, 50.0, 10.0},
        {30.0, 20.0, 0.0, 140.0}};
    const struct {
        double z, x, y, radius;
    } cases[] = {
        {-5.0, 0.0, 0.0, 100.0}, // below the first sample
        {5.0, 5.0, -2.0, 110.0}, // halfway
        {10.0, 10.0, -4.0, 120.0}, // the first of equal heights
        {20.0, 35.0, 25.0, 75.0}, // from the second of them
        {40.0, 20.0, 0.0, 140.0}, // above the last
        {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 100.0}, // not a height: the first
    };
    for (const auto& c : cases) {
        scoliosis::profileCenterAt(profile, x, y, c.z);
        EXPECT_NEAR(x, c.x, 1e-12) << c.z;
        EXPECT_NEAR(y, c.y, 1e-12) << c.z;
        EXPECT_NEAR(scoliosis::profileRadiusAt(profile, c.z), c.radius, 1e-12) << c.z;
    }
    EXPECT_NEAR(scoliosis::profileAngleAt(profile, {5.0, 8.0, 5.0}), 90.0, 1e-12);
    EXPECT_NEAR(scoliosis::profileAngleAt(profile, {0.0, -2.0, 5.0}), 180.0, 1e-12);
    EXPECT_NEAR(scoliosis::profileAngleAt(profile, {5.0, -12.0, 5.0}), -90.0, 1e-12);
    EXPECT_NEAR(scoliosis::profileDistance(profile, {8.0, 2.0, 5.0}), 5.0, 1e-12);
}

TEST_F(TorsoProfileTest, UnusableScanIsRefusedWithAKey)
{
    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(mesh_);
    broken->GetPoints()->SetPoint(3, 0.0, 0.0, std::numeric_limits<double>::quiet_NaN());
    std::string error;
    EXPECT_TRUE(scoliosis::buildTorsoProfile(broken, estimate_, 10.0, &error).empty());
    EXPECT_EQ(error, scoliosis::kScanNotUsable);
    error.clear();
    EXPECT_TRUE(scoliosis::sectionRotationProfile(broken, estimate_, &error).empty());
    EXPECT_EQ(error, scoliosis::kScanNotUsable);
    std::vector<SectionBand> bands {SectionBand {}};
    std::vector<double> heights {1.0};
    scoliosis::sliceTorsoContours(broken, estimate_, bands, heights, 15.0);
    EXPECT_TRUE(bands.empty());
    EXPECT_TRUE(heights.empty());
    EXPECT_TRUE(scoliosis::buildTorsoProfile(nullptr, estimate_, 10.0).empty());
}

TEST_F(TorsoProfileTest, ScanLikeTorsoKeepsItsRotationAndProfile)
{
    // Scanner noise of 0.2 mm and a stray vertex 1.2 m below the scan, which
    // would shift every bin of the profile by half a bin.
    const auto scan = scanLike(mesh_, 0.2, unmoved(), {0.0, 0.0, SyntheticTorso::kBottomZ - 1234.5});

    std::vector<SectionBand> bands;
    std::vector<double> heights;
    scoliosis::sliceTorsoContours(mesh_, estimate_, bands, heights, 15.0);
    const auto ideal = scoliosis::maxSectionRotation(bands, heights);
    scoliosis::sliceTorsoContours(scan, estimate_, bands, heights, 15.0);
    const auto noisy = scoliosis::maxSectionRotation(bands, heights);
    ASSERT_TRUE(noisy.found);
    EXPECT_NEAR(noisy.z, ideal.z, 15.0 + 1e-9); // at most the neighbouring band
    EXPECT_NEAR(noisy.angle, ideal.angle, 0.5);

    const TorsoProfile profile = scoliosis::buildTorsoProfile(scan, estimate_, 10.0);
    // The noise moves the lowest and highest ring by a fraction of a millimetre: 70 or 71 bins.
    EXPECT_GE(profile.size(), std::size_t(70));
    EXPECT_LE(profile.size(), std::size_t(71));
    EXPECT_NEAR(profile.front().z, SyntheticTorso::kBottomZ + 5.0, 1.0);
}

} // namespace torso_profile_test
