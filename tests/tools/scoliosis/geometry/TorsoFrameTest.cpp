#include "tools/scoliosis/geometry/TorsoFrame.h"

#include "tools/scoliosis/geometry/TorsoModelFixtures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace torso_frame_test {

using namespace scoliosis_test;
using scoliosis::FrameSource;
using testsupport::realscan::ScannerPose;

constexpr double kPi = 3.14159265358979323846;

Vec3 normalised(const Vec3& v)
{
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / n, v[1] / n, v[2] / n};
}

class TorsoFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mesh_ = SyntheticTorso().build();
        principal_ = scoliosis::principalFrame(mesh_);
    }
    static void TearDownTestSuite() { mesh_ = nullptr; }

    static vtkSmartPointer<vtkPolyData> mesh_;
    static scoliosis::PrincipalFrame principal_;
    SyntheticTorso torso_;
};

vtkSmartPointer<vtkPolyData> TorsoFrameTest::mesh_;
scoliosis::PrincipalFrame TorsoFrameTest::principal_;

TEST_F(TorsoFrameTest, LandmarkNamesKeysAndPartners)
{
    EXPECT_STREQ(scoliosis::landmarkKey(0), "c7");
    EXPECT_STREQ(scoliosis::landmarkKey(9), "trochR");
    EXPECT_STREQ(scoliosis::landmarkNameKey(4), "scg_lm_axilla_l");
    EXPECT_STREQ(scoliosis::landmarkNameKey(10), "");
    const int partners[10] = {-1, 2, 1, -1, 5, 4, 7, 6, 9, 8};
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(scoliosis::landmarkPartner(i), partners[i]) << i;
    EXPECT_EQ(scoliosis::landmarkPartner(12), -1);
}

TEST_F(TorsoFrameTest, PrincipalFrameOfTheTorsoStandsAlongItsTrunk)
{
    ASSERT_TRUE(principal_.valid);
    EXPECT_TRUE(principal_.upright);
    EXPECT_GT(principal_.mainAxis[2], 0.99);
    // The trunk is deeper than it is wide nowhere, so the thinnest axis runs front to back.
    EXPECT_GT(std::abs(principal_.minorAxis[1]), 0.99);
    EXPECT_GT(std::abs(principal_.secondAxis[0]), 0.99);
    EXPECT_LT(principal_.minAlong, 0.0);
    EXPECT_GT(principal_.maxAlong, 0.0);
    // The sampled extent along the trunk is the tube's height.
    EXPECT_NEAR(principal_.maxAlong - principal_.minAlong, 700.0, 1.0);
    EXPECT_NEAR(principal_.halfWidth, 185.0, 1.0);
}

TEST_F(TorsoFrameTest, TooFewPointsGiveNoFrameAtAnyMode)
{
    std::vector<Vec3> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({double(i), 0.5 * i, 10.0 * i});
    auto cloud = pointSet(nine);
    const auto principal = scoliosis::principalFrame(cloud);
    EXPECT_FALSE(principal.valid);
    EXPECT_TRUE(principal.error.empty());
    EXPECT_EQ(scoliosis::principalFrame(nullptr).valid, false);
    for (int mode = 0; mode <= 4; ++mode)
        EXPECT_EQ(scoliosis::torsoFrame(cloud, principal, clickedLandmarks(torso_), mode).source,
            FrameSource::None);
}

TEST_F(TorsoFrameTest, LyingCloudIsNotUprightAndAcceptsC7AtEitherEnd)
{
    std::vector<Vec3> points;
    for (int i = 0; i <= 100; ++i)
        for (int k = 0; k < 4; ++k)
            points.push_back({-500.0 + 10.0 * i, 20.0 * std::cos(k * kPi / 2), 10.0 * std::sin(k * kPi / 2)});
    const auto principal = scoliosis::principalFrame(pointSet(points));
    ASSERT_TRUE(principal.valid);
    EXPECT_FALSE(principal.upright);
    EXPECT_NEAR(std::abs(principal.mainAxis[0]), 1.0, 1e-9);
    EXPECT_EQ(principal.mainAxis[2], 0.0);
    const double sign = principal.mainAxis[0];
    // Relative heights along the main axis: top and bottom 40 % pass, the middle fifth does not.
    for (const double t : {0.05, 0.35, 0.65, 0.95})
        EXPECT_TRUE(scoliosis::isPlausibleC7(principal, {sign * (-500.0 + 1000.0 * t), 0.0, 0.0})) << t;
    for (const double t : {0.45, 0.5, 0.55})
        EXPECT_FALSE(scoliosis::isPlausibleC7(principal, {sign * (-500.0 + 1000.0 * t), 0.0, 0.0})) << t;
}

TEST_F(TorsoFrameTest, C7CheckOnAnUprightTorsoWantsTheUpperPart)
{
    EXPECT_TRUE(scoliosis::isPlausibleC7(principal_, torso_.landmark(0)));
    EXPECT_FALSE(scoliosis::isPlausibleC7(principal_, torso_.landmark(1)));
    EXPECT_FALSE(
        scoliosis::isPlausibleC7(principal_, {0.0, -90.0, -190.0})); // bottom: upside down is not upright
    EXPECT_TRUE(scoliosis::isPlausibleC7(scoliosis::PrincipalFrame {}, {0.0, 0.0, 0.0}));
}

TEST_F(TorsoFrameTest, ModesBuildTheFrameInStages)
{
    const struct {
        int mode;
        bool pubis;
        FrameSource expected;
    } cases[] = {
        {0, true, FrameSource::None},
        {1, true, FrameSource::PrincipalAxes},
        {2, true, FrameSource::PrincipalAxesC7},
        {3, true, FrameSource::Landmarks},
        {4, true, FrameSource::LandmarksPelvicPlane},
        {4, false, FrameSource::Landmarks},
        {7, true, FrameSource::LandmarksPelvicPlane},
    };
    for (const auto& c : cases) {
        const auto frame
            = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_, c.pubis), c.mode);
        EXPECT_EQ(frame.source, c.expected) << "mode " << c.mode;
        EXPECT_EQ(frame.valid, c.expected != FrameSource::None) << "mode " << c.mode;
        if (c.expected >= FrameSource::PrincipalAxesC7) {
            // C7 is on the back, so every frame from stage 2 on looks anterior
            // (the pelvic plane leans back with the pubis in front of the ASIS).
            EXPECT_GT(frame.yAxis[1], c.expected == FrameSource::LandmarksPelvicPlane ? 0.9 : 0.99)
                << "mode " << c.mode;
            EXPECT_GT(frame.xAxis[0], 0.99) << "mode " << c.mode;
        }
    }
}

TEST_F(TorsoFrameTest, LandmarkFrameMatchesTheClosedForm)
{
    // A raised right ASIS and a C7 leaning to the right: obliquity and tilt are the angles of those lines.
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::AsisRight, {95.0, 69.0, 12.0});
    set.place(LandmarkIndex::C7, {40.0, -60.0, 450.0});
    const auto frame = scoliosis::landmarkFrame(set, nullptr, nullptr);
    ASSERT_TRUE(frame.valid);
    const Vec3 left = set.at(LandmarkIndex::AsisLeft), right = set.at(LandmarkIndex::AsisRight);
    const Vec3 x = normalised({right[0] - left[0], right[1] - left[1], right[2] - left[2]});
    expectNear(frame.xAxis, x, 1e-12, "x");
    // z is the vertical made perpendicular to x; y completes the right-handed frame.
    const Vec3 z = normalised({-x[2] * x[0], -x[2] * x[1], 1.0 - x[2] * x[2]});
    expectNear(frame.zAxis, z, 1e-12, "z");
    expectNear(frame.yAxis, {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]},
        1e-12, "y");
    const Vec3 mid = {0.5 * (left[0] + right[0]), 0.5 * (left[1] + right[1]), 0.5 * (left[2] + right[2])};
    expectNear(frame.origin, mid, 1e-12, "origin without scan");
    EXPECT_NEAR(frame.pelvicObliquity, std::asin(x[2]) * 180.0 / kPi, 1e-9);
    // The tilt is the lean the alignment takes away: the frame's up against the scan's z.
    EXPECT_NEAR(frame.trunkTilt, std::acos(z[2]) * 180.0 / kPi, 1e-9);
    EXPECT_EQ(frame.source, FrameSource::None);

    // With the pubis, y is the normal of the anterior pelvic plane.
    set = clickedLandmarks(torso_, true);
    const Vec3 pubis = set.at(LandmarkIndex::Pubis);
    const Vec3 asisMid = {0.0, set.at(LandmarkIndex::AsisLeft)[1], 0.0};
    const auto plane = scoliosis::landmarkFrame(set, nullptr, nullptr);
    ASSERT_TRUE(plane.valid);
    expectNear(
        plane.yAxis, normalised({0.0, -(pubis[2] - asisMid[2]), pubis[1] - asisMid[1]}), 1e-12, "pelvic y");
    expectNear(plane.zAxis, normalised({0.0, -(pubis[1] - asisMid[1]), -(pubis[2] - asisMid[2])}), 1e-12,
        "pelvic z");
}

TEST_F(TorsoFrameTest, OriginSitsOnTheTrunkAxisAtTheAsisHeight)
{
    const auto frame = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_), 4);
    ASSERT_EQ(frame.source, FrameSource::Landmarks);
    // The trunk is symmetric left to right; front to back only the spine groove moves the centre.
    EXPECT_NEAR(frame.origin[0], 0.0, 0.05);
    EXPECT_NEAR(frame.origin[1], 0.0, 1.0);
    EXPECT_NEAR(frame.origin[2], 0.0, 1e-9);
    // The torso stands upright on its own axis, which the curve and the hump
    // on its right back lean by a fraction of a degree: neither a tilt nor
    // an obliquity to correct. (C7 lies behind the ASIS: the line between
    // them leans some 10 degrees, which is no tilt.)
    EXPECT_LT(frame.pelvicObliquity, 0.5);
    EXPECT_LT(frame.trunkTilt, 0.5);
}

TEST_F(TorsoFrameTest, FrameFollowsATurnedAndMovedScan)
{
    // With the pubis the frame is the landmarks' own: turning and moving scan
    // and landmarks together changes nothing in the aligned result, whether
    // the scan stands tilted, turned on the spot or lies.
    const auto plain = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_, true), 4);
    ASSERT_EQ(plain.source, FrameSource::LandmarksPelvicPlane);
    const auto expected
        = scoliosis::transformLandmarks(scoliosis::frameToMatrix(plain), clickedLandmarks(torso_, true));
    const ScannerPose poses[] = {
        ScannerPose {},
        ScannerPose {{0.0, 0.0, 1.0}, 200.0, {-50.0, 20.0, 900.0}},
        ScannerPose {{1.0, 0.0, 0.0}, 90.0, {0.0, 0.0, 0.0}},
        ScannerPose {{0.0, 1.0, 0.0}, -90.0, {10.0, 0.0, 40.0}},
        ScannerPose {{0.0, 0.3, 1.0}, -140.0, {300.0, 300.0, -100.0}},
    };
    for (const ScannerPose& pose : poses) {
        auto scan = posed(mesh_, pose);
        const LandmarkSet clicked = posed(clickedLandmarks(torso_, true), pose);
        const auto principal = scoliosis::principalFrame(scan);
        const auto frame = scoliosis::torsoFrame(scan, principal, clicked, 4);
        ASSERT_EQ(frame.source, FrameSource::LandmarksPelvicPlane) << pose.angleDeg;
        const auto aligned = scoliosis::transformLandmarks(scoliosis::frameToMatrix(frame), clicked);
        for (std::size_t i = 0; i < 4; ++i)
            expectNear(aligned.point[i], expected.point[i], 1e-6, "aligned landmark");
    }
    // A scan standing upside down: its C7 lies low and is not plausible,
    // which keeps it from alignment.
    const ScannerPose upsideDown {{1.0, 0.0, 0.0}, 180.0, {0.0, 0.0, 0.0}};
    const auto principal = scoliosis::principalFrame(posed(mesh_, upsideDown));
    EXPECT_TRUE(principal.upright);
    EXPECT_FALSE(scoliosis::isPlausibleC7(principal, upsideDown.apply(torso_.landmark(0))));
}

TEST_F(TorsoFrameTest, C7NearTheSlabCentreLeavesFrontAndBackUnknown)
{
    // The centre of the scan's points within 15 mm of C7's height (every second
    // point is sampled on this scan; all of them give the same centre to 0.1 mm).
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (vtkIdType i = 0; i < mesh_->GetNumberOfPoints(); ++i) {
        const double* p = mesh_->GetPoint(i);
        if (std::abs(p[2] - SyntheticTorso::kC7Z) <= 15.0) {
            sumX += p[0];
            sumY += p[1];
            ++count;
        }
    }
    const double cx = sumX / count, cy = sumY / count;
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::C7, {cx + 2.0, cy, SyntheticTorso::kC7Z});
    EXPECT_EQ(scoliosis::torsoFrame(mesh_, principal_, set, 4).source, FrameSource::PrincipalAxes);
    set.place(LandmarkIndex::C7, {cx, cy - 4.0, SyntheticTorso::kC7Z});
    EXPECT_EQ(scoliosis::torsoFrame(mesh_, principal_, set, 4).source, FrameSource::Landmarks);
}

TEST_F(TorsoFrameTest, CoincidentAsisStopAtTheC7Frame)
{
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::AsisRight, {-95.0 + 0.0005, set.at(LandmarkIndex::AsisLeft)[1], 0.0});
    EXPECT_EQ(scoliosis::torsoFrame(mesh_, principal_, set, 4).source, FrameSource::PrincipalAxesC7);
    EXPECT_FALSE(scoliosis::landmarkFrame(set, nullptr, nullptr).valid);
}

TEST_F(TorsoFrameTest, UpHintAlongTheAsisLineTakesC7AsUp)
{
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::C7, {60.0, -60.0, 440.0});
    const Vec3 hint {0.8, 0.0, 0.6}; // |cos| to the ASIS line 0.8 > 0.7
    const auto frame = scoliosis::landmarkFrame(set, nullptr, &hint);
    ASSERT_TRUE(frame.valid);
    // Up is ASIS midpoint -> C7 made perpendicular to the ASIS line; the tilt
    // is its lean from the scan's z.
    const Vec3 left = set.at(LandmarkIndex::AsisLeft), right = set.at(LandmarkIndex::AsisRight);
    const Vec3 x = normalised({right[0] - left[0], right[1] - left[1], right[2] - left[2]});
    const Vec3 mid = {0.5 * (left[0] + right[0]), 0.5 * (left[1] + right[1]), 0.5 * (left[2] + right[2])};
    const Vec3 c = {60.0 - mid[0], -60.0 - mid[1], 440.0 - mid[2]};
    const double along = c[0] * x[0] + c[1] * x[1] + c[2] * x[2];
    const Vec3 z = normalised({c[0] - along * x[0], c[1] - along * x[1], c[2] - along * x[2]});
    expectNear(frame.zAxis, z, 1e-12, "z from C7");
    EXPECT_NEAR(frame.trunkTilt, std::acos(z[2]) * 180.0 / kPi, 1e-9);
    const Vec3 hintOff {0.6, 0.0, 0.8};
    EXPECT_GT(scoliosis::landmarkFrame(set, nullptr, &hintOff).pelvicObliquity, 30.0);
}

TEST_F(TorsoFrameTest, LeftAndRightClickedOnTheWrongSideAreRepaired)
{
    const auto frame = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_), 2);
    ASSERT_EQ(frame.source, FrameSource::PrincipalAxesC7);
    const Vec3 o = frame.origin;
    struct Case {
        const char* what;
        std::vector<std::pair<LandmarkIndex, Vec3>> placed;
        std::vector<int> changed;
    };
    const Case cases[] = {
        {"ASIS-R 5 mm left of ASIS-L",
            {{LandmarkIndex::AsisLeft, {0, 60, 0}}, {LandmarkIndex::AsisRight, {-5, 60, 0}}}, {}},
        {"ASIS-R 11 mm left of ASIS-L",
            {{LandmarkIndex::AsisLeft, {0, 60, 0}}, {LandmarkIndex::AsisRight, {-11, 60, 0}}}, {1, 2}},
        {"lone axilla-L 8 mm right", {{LandmarkIndex::AxillaLeft, {o[0] + 8, 0, 360}}}, {}},
        {"lone axilla-L 12 mm right", {{LandmarkIndex::AxillaLeft, {o[0] + 12, 0, 360}}}, {4}},
        {"lone trochanter-R 30 mm left", {{LandmarkIndex::TrochanterRight, {o[0] - 30, 0, -90}}}, {9}},
        {"both crests swapped, lone axilla-R at the left",
            {{LandmarkIndex::CrestLeft, {130, 0, 55}}, {LandmarkIndex::CrestRight, {-130, 0, 55}},
                {LandmarkIndex::AxillaRight, {-150, 0, 360}}},
            {5, 6, 7}},
    };
    for (const Case& c : cases) {
        LandmarkSet set;
        for (const auto& [landmark, p] : c.placed)
            set.place(landmark, p);
        const LandmarkSet before = set;
        EXPECT_EQ(scoliosis::fixLandmarkSides(frame, set), c.changed) << c.what;
        if (c.changed.empty()) {
            EXPECT_EQ(set.placed, before.placed) << c.what;
            EXPECT_EQ(set.point, before.point) << c.what;
        }
    }
    // A moved landmark leaves its slot for its partner's; a swapped pair keeps both.
    LandmarkSet set;
    set.place(LandmarkIndex::AxillaLeft, {o[0] + 12, 0, 360});
    scoliosis::fixLandmarkSides(frame, set);
    EXPECT_FALSE(set.isPlaced(LandmarkIndex::AxillaLeft));
    ASSERT_TRUE(set.isPlaced(LandmarkIndex::AxillaRight));
    EXPECT_EQ(set.at(LandmarkIndex::AxillaRight)[0], o[0] + 12);
    // Without a C7 frame, left and right are not known.
    scoliosis::TorsoFrame principalOnly = frame;
    principalOnly.source = FrameSource::PrincipalAxes;
    set = LandmarkSet {};
    set.place(LandmarkIndex::AxillaLeft, {o[0] + 50, 0, 360});
    EXPECT_TRUE(scoliosis::fixLandmarkSides(principalOnly, set).empty());
}

TEST_F(TorsoFrameTest, CameraLooksWhereTheLandmarkIsClicked)
{
    const auto frame = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_), 4);
    const Vec3 offset {0.0, 0.0, 1.0};
    const auto direction = [&](unsigned index, const scoliosis::TorsoFrame& f, const Vec3& current) {
        const auto pose = scoliosis::landmarkCameraPose(f, principal_, index, current, 500.0);
        EXPECT_EQ(pose.focalPoint, principal_.centroid);
        EXPECT_EQ(pose.viewUp, f.zAxis);
        return Vec3 {(pose.position[0] - pose.focalPoint[0]) / 500.0,
            (pose.position[1] - pose.focalPoint[1]) / 500.0, (pose.position[2] - pose.focalPoint[2]) / 500.0};
    };
    const Vec3 back = {-frame.yAxis[0], -frame.yAxis[1], -frame.yAxis[2]};
    expectNear(direction(0, frame, offset), back, 1e-12, "C7 from behind");
    expectNear(direction(3, frame, offset), frame.yAxis, 1e-12, "pubis from the front");
    expectNear(direction(12, frame, offset), frame.yAxis, 1e-12, "unknown index from the front");
    expectNear(direction(5, frame, offset), frame.xAxis, 1e-12, "right axilla from the right");
    expectNear(
        direction(8, frame, offset), {-frame.xAxis[0], -frame.xAxis[1], -frame.xAxis[2]}, 1e-12, "left");
    // With front and back unknown the camera stays on the user's side.
    auto principalOnly = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_), 1);
    const Vec3 fromBehind {-principalOnly.yAxis[0], -principalOnly.yAxis[1], -principalOnly.yAxis[2]};
    expectNear(direction(1, principalOnly, fromBehind), fromBehind, 1e-12, "stays behind");
    const auto none = scoliosis::landmarkCameraPose(scoliosis::TorsoFrame {}, principal_, 0, offset, 500.0);
    EXPECT_EQ(none.position, (Vec3 {0.0, 0.0, 1.0}));
}

TEST_F(TorsoFrameTest, MatrixMapsTheFrameOntoTheAxes)
{
    scoliosis::TorsoFrame frame;
    frame.origin = {10.0, -20.0, 30.0};
    frame.xAxis = {0.0, 1.0, 0.0};
    frame.yAxis = {-1.0, 0.0, 0.0};
    frame.zAxis = {0.0, 0.0, 1.0};
    const auto m = scoliosis::frameToMatrix(frame);
    EXPECT_EQ(m[12], 0.0);
    EXPECT_EQ(m[15], 1.0);
    LandmarkSet set;
    set.place(LandmarkIndex::C7, {10.0, -20.0, 30.0});
    set.place(LandmarkIndex::Pubis, {13.0, -18.0, 31.0});
    set.point[5] = {7.0, 8.0, 9.0}; // unplaced: copied as it is
    const auto moved = scoliosis::transformLandmarks(m, set);
    expectNear(moved.point[0], {0.0, 0.0, 0.0}, 1e-12, "origin");
    expectNear(moved.point[3], {2.0, -3.0, 1.0}, 1e-12, "pubis");
    EXPECT_EQ(moved.point[5], (Vec3 {7.0, 8.0, 9.0}));
    EXPECT_EQ(moved.placed, set.placed);
}

TEST_F(TorsoFrameTest, UnusableScanOrLandmarkIsRefusedWithAKey)
{
    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(mesh_);
    broken->GetPoints()->SetPoint(17, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    const auto principal = scoliosis::principalFrame(broken);
    EXPECT_FALSE(principal.valid);
    EXPECT_EQ(principal.error, scoliosis::kScanNotUsable);
    auto frame = scoliosis::torsoFrame(broken, principal_, clickedLandmarks(torso_), 4);
    EXPECT_EQ(frame.source, FrameSource::None);
    EXPECT_EQ(frame.error, scoliosis::kScanNotUsable);

    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::AsisLeft, {std::numeric_limits<double>::infinity(), 0.0, 0.0});
    frame = scoliosis::torsoFrame(mesh_, principal_, set, 4);
    EXPECT_FALSE(frame.valid);
    EXPECT_EQ(frame.error, scoliosis::kLandmarkNotUsable);
    EXPECT_EQ(scoliosis::landmarkFrame(set, mesh_, nullptr).error, scoliosis::kLandmarkNotUsable);
}

TEST_F(TorsoFrameTest, ScanLikeTorsoAlignsLikeTheIdealOne)
{
    // Scanner noise, the scanner's turntable pose and a stray vertex far beside the scan.
    const ScannerPose pose {{0.0, 0.0, 1.0}, 70.0, {120.0, -40.0, 300.0}};
    const auto scan = scanLike(mesh_, 0.2, pose, {5000.0, 0.0, 300.0});
    const LandmarkSet clicked = posed(clickedLandmarks(torso_), pose);
    const auto principal = scoliosis::principalFrame(scan);
    ASSERT_TRUE(principal.valid);
    // The stray vertex 5 m away stretches neither the extent along the trunk nor the frame.
    EXPECT_NEAR(principal.maxAlong - principal.minAlong, 700.0, 5.0);
    EXPECT_TRUE(scoliosis::isPlausibleC7(principal, clicked.at(LandmarkIndex::C7)));
    const auto frame = scoliosis::torsoFrame(scan, principal, clicked, 4);
    ASSERT_EQ(frame.source, FrameSource::Landmarks);
    const auto ideal = scoliosis::torsoFrame(mesh_, principal_, clickedLandmarks(torso_), 4);
    const auto aligned = scoliosis::transformLandmarks(scoliosis::frameToMatrix(frame), clicked);
    const auto expected
        = scoliosis::transformLandmarks(scoliosis::frameToMatrix(ideal), clickedLandmarks(torso_));
    for (std::size_t i = 0; i < 3; ++i)
        // Noise moves the rings on the edges of the 30 mm origin slab in and out at random: 0.3 mm.
        expectNear(aligned.point[i], expected.point[i], 0.3, "aligned landmark");
}

} // namespace torso_frame_test
