#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include "tools/scoliosis/geometry/TorsoProfile.h"

#include "tools/scoliosis/geometry/TorsoModelFixtures.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <limits>

namespace landmark_estimation_test {

using namespace scoliosis_test;

/// The points of `mesh` that `keep` accepts, as a point set without faces.
vtkSmartPointer<vtkPolyData> keptPoints(vtkPolyData* mesh, const std::function<bool(const double*)>& keep)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        if (keep(mesh->GetPoint(i)))
            points->InsertNextPoint(mesh->GetPoint(i));
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    return out;
}

class LandmarkEstimationTest : public EstimatedTorsoTest { };

TEST_F(LandmarkEstimationTest, SpineLineFollowsTheGrooveOfTheBack)
{
    ASSERT_TRUE(estimate_.ready);
    const std::vector<Vec3> line = scoliosis::spineLine(estimate_);
    ASSERT_EQ(line.size(), std::size_t(scoliosis::kSpineLevelCount));
    EXPECT_EQ(line.front(), torso_.landmark(0));
    EXPECT_EQ(line.back(), estimate_.s1);
    // S1 is the fitted line 10 mm above the ASIS, on the back surface.
    EXPECT_NEAR(estimate_.s1[0], torso_.spineX(10.0), 2.5);
    // Its y is the fitted back surface there: the low back is nearly plumb.
    EXPECT_NEAR(estimate_.s1[1], torso_.surfaceY(estimate_.s1[0], estimate_.s1[2], false), 0.5);
    EXPECT_EQ(estimate_.s1[2], 10.0);
    const double d = SyntheticTorso::kC7Z - estimate_.s1[2];
    for (int level = 1; level < 18; ++level) {
        const Vec3& p = line[std::size_t(level)];
        const double z = level <= 12 ? SyntheticTorso::kC7Z - 0.62 * d * (level - 0.5) / 12.0
                                     : estimate_.s1[2] + 0.38 * d * (5.5 - (level - 12)) / 5.0;
        EXPECT_NEAR(p[2], z, 1e-9) << "level " << level;
        // Within a column (2.5 mm) of the known curve, on the back surface: the
        // row's section spans +-4 mm, where the upper back slopes by up to 0.4 mm per mm.
        EXPECT_NEAR(p[0], torso_.spineX(z), 2.5) << "level " << level;
        EXPECT_NEAR(p[1], torso_.surfaceY(p[0], z, false), 1.6) << "level " << level;
        EXPECT_LT(p[2], line[std::size_t(level - 1)][2]) << "level " << level;
    }
}

TEST_F(LandmarkEstimationTest, LandmarksNotClickedAreFoundOnTheirSections)
{
    ASSERT_TRUE(estimate_.ready);
    const double h = SyntheticTorso::kC7Z; // trunk height above the ASIS
    // Each landmark is the extreme point of the +-5 mm section at its height,
    // taken as it lies in the scan: on the surface, at its own ring.
    struct Case {
        const char* what;
        Vec3 actual;
        double sectionZ;
        int side; ///< -1 leftmost, +1 rightmost, 0 most anterior midline point
    };
    const double crestZ = std::min(0.14 * h, 55.0), trochanterZ = -std::min(0.28 * h, 110.0);
    const double axillaZ = SyntheticTorso::kC7Z - 0.2 * h;
    const Case cases[] = {
        {"crest left", estimate_.crestLeft, crestZ, -1},
        {"crest right", estimate_.crestRight, crestZ, 1},
        {"trochanter left", estimate_.trochanterLeft, trochanterZ, -1},
        {"trochanter right", estimate_.trochanterRight, trochanterZ, 1},
        {"axilla left", estimate_.axillaLeft, axillaZ, -1},
        {"axilla right", estimate_.axillaRight, axillaZ, 1},
        {"pubis", estimate_.pubis, -0.16 * h, 0},
        {"xiphoid", estimate_.xiphoid, 0.55 * h, 0},
        {"upper front", estimate_.upperFront, h - 20.0, 0},
    };
    for (const Case& c : cases) {
        const Vec3& p = c.actual;
        EXPECT_LE(std::abs(p[2] - c.sectionZ), 5.0) << c.what;
        if (c.side != 0) {
            EXPECT_NEAR(p[0], c.side * SyntheticTorso::halfAxes(p[2])[0], 1e-9) << c.what;
            for (double z = 2.0 * std::ceil((c.sectionZ - 5.0) / 2.0); z <= c.sectionZ + 5.0;
                 z += 2.0) // rings
                EXPECT_GE(std::abs(p[0]), SyntheticTorso::halfAxes(z)[0] - 1e-9) << c.what << " at " << z;
        } else {
            EXPECT_LE(std::abs(p[0]), 25.0) << c.what;
            EXPECT_NEAR(p[1], torso_.surfaceY(p[0], p[2], true), 1e-9) << c.what;
            EXPECT_GE(p[1], torso_.surfaceY(0.0, c.sectionZ, true) - 0.1) << c.what;
        }
    }
    // PSIS and scapulae: the most posterior back points in their lateral windows.
    EXPECT_LE(estimate_.psisLeft[0], -20.0);
    EXPECT_GE(estimate_.psisLeft[0], -50.0);
    EXPECT_NEAR(estimate_.psisLeft[2], 25.0, 5.0);
    EXPECT_GE(estimate_.scapulaRight[0], 45.0);
    EXPECT_LE(estimate_.scapulaRight[0], 95.0);
    EXPECT_NEAR(estimate_.scapulaRight[1],
        torso_.surfaceY(estimate_.scapulaRight[0], estimate_.scapulaRight[2], false), 1e-9);
    EXPECT_EQ(estimate_.asisLeft, torso_.landmark(1));
}

TEST_F(LandmarkEstimationTest, RibHumpLiesOnTheProminentRightBack)
{
    ASSERT_TRUE(estimate_.ready);
    const Vec3& hump = estimate_.ribHumpPoint;
    // The band of largest rotation is within one 15 mm step of the hump's height.
    EXPECT_NEAR(hump[2], SyntheticTorso::kHumpZ, 20.0);
    EXPECT_GE(hump[0], 15.0);
    EXPECT_LE(hump[0], 90.0);
    EXPECT_NEAR(hump[1], torso_.surfaceY(hump[0], hump[2], false), 1e-9);
    EXPECT_GT(torso_.hump(hump[0], hump[2]), 0.5 * torso_.humpHeight);
}

TEST_F(LandmarkEstimationTest, ClickedLandmarksAreCopiedNeverEstimated)
{
    LandmarkSet set = clickedLandmarks(torso_);
    const Vec3 crest {-60.0, 10.0, 70.0};
    const Vec3 axilla {155.0, 5.0, 340.0};
    const Vec3 pubis {3.0, 80.0, -65.0};
    set.place(LandmarkIndex::CrestLeft, crest);
    set.place(LandmarkIndex::AxillaRight, axilla);
    set.place(LandmarkIndex::Pubis, pubis);
    const TorsoLandmarks result = scoliosis::estimateLandmarks(mesh_, set);
    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.crestLeft, crest);
    EXPECT_EQ(result.axillaRight, axilla);
    EXPECT_EQ(result.pubis, pubis);
    EXPECT_EQ(result.crestRight, estimate_.crestRight);
}

TEST_F(LandmarkEstimationTest, ShortOrIncompleteTrunkIsNotEstimated)
{
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::C7, {0.0, -80.0, 49.0});
    TorsoLandmarks result = scoliosis::estimateLandmarks(mesh_, set);
    EXPECT_FALSE(result.ready);
    EXPECT_FALSE(scoliosis::isSet(result.c7));
    EXPECT_TRUE(result.error.empty());
    set.place(LandmarkIndex::C7, {0.0, -80.0, 50.0});
    EXPECT_TRUE(scoliosis::estimateLandmarks(mesh_, set).ready);

    set = clickedLandmarks(torso_);
    set.placed[scoliosis::toIndex(LandmarkIndex::AsisRight)] = false;
    EXPECT_FALSE(scoliosis::estimateLandmarks(mesh_, set).ready);
    EXPECT_FALSE(scoliosis::estimateLandmarks(nullptr, clickedLandmarks(torso_)).ready);
    EXPECT_FALSE(
        scoliosis::estimateLandmarks(vtkSmartPointer<vtkPolyData>::New(), clickedLandmarks(torso_)).ready);
}

TEST_F(LandmarkEstimationTest, WithoutRotationTheHumpFallsBackBesideT8)
{
    // C7 55 mm above the ASIS leaves a spine too short for section bands.
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::C7, {0.0, torso_.surfaceY(0.0, 55.0, false), 55.0});
    const TorsoLandmarks result = scoliosis::estimateLandmarks(mesh_, set);
    ASSERT_TRUE(result.ready);
    const Vec3& t8 = result.thoracicLevels[7];
    EXPECT_EQ(result.ribHumpPoint, (Vec3 {t8[0] + 60.0, t8[1] - 20.0, t8[2]}));
}

TEST_F(LandmarkEstimationTest, EmptySectionsTakeTheirFallbacks)
{
    const double h = SyntheticTorso::kC7Z;
    const double xiphoidZ = 0.55 * h, pubisZ = -0.16 * h;
    // No point at the xiphoid height; none near the front midline at the pubis height.
    auto holed = keptPoints(mesh_, [&](const double* p) {
        return std::abs(p[2] - xiphoidZ) > 5.0 && !(std::abs(p[2] - pubisZ) <= 5.0 && std::abs(p[0]) <= 25.0);
    });
    const TorsoLandmarks result = scoliosis::estimateLandmarks(holed, clickedLandmarks(torso_));
    ASSERT_TRUE(result.ready);
    EXPECT_EQ(result.xiphoid, (Vec3 {0.0, 80.0, xiphoidZ}));
    const double asisY = 0.5 * (torso_.landmark(1)[1] + torso_.landmark(2)[1]);
    EXPECT_EQ(result.pubis, (Vec3 {0.0, asisY, pubisZ}));
    // The spine path bridges the missing rows by repeating the row below.
    EXPECT_EQ(scoliosis::spineLine(result).size(), std::size_t(19));
}

TEST_F(LandmarkEstimationTest, GrooveCountsOnlyInRowsOfSixteenColumns)
{
    // A flat back at y = -100 on the columns of the spine path (2.5 mm apart
    // about x = 0, S1 and C7 on the midline), the front at y = 100, and from
    // z = 150 to 300 a groove 5 mm deep in the column at x = 10. With 16 back
    // columns the path follows the groove; with 15 only the lateral prior
    // counts and it stays on the midline.
    const auto backOf = [](int lastColumn) {
        std::vector<Vec3> points;
        for (double z = -30.0; z <= 470.0; z += 1.0) {
            for (double x = -20.0; x <= 20.0; x += 2.5)
                points.push_back({x, 100.0, z});
            for (int j = 25; j <= lastColumn; ++j) {
                const double x = 2.5 * j - 80.0;
                const bool groove = j == 36 && z >= 150.0 && z <= 300.0;
                points.push_back({x, groove ? -95.0 : -100.0, z});
            }
        }
        return pointSet(points);
    };
    LandmarkSet set;
    set.place(LandmarkIndex::C7, {0.0, -100.0, 450.0});
    set.place(LandmarkIndex::AsisLeft, {-15.0, 100.0, 0.0});
    set.place(LandmarkIndex::AsisRight, {15.0, 100.0, 0.0});
    const TorsoLandmarks sixteen = scoliosis::estimateLandmarks(backOf(40), set);
    const TorsoLandmarks fifteen = scoliosis::estimateLandmarks(backOf(39), set);
    ASSERT_TRUE(sixteen.ready);
    ASSERT_TRUE(fifteen.ready);
    // S1 is where the fitted line meets its height: on the flat sacrum the
    // line keeps the column it took into the groove, one column beside it.
    EXPECT_NEAR(sixteen.s1[0], 0.0, 7.5 + 1e-9);
    EXPECT_EQ(sixteen.s1[1], -100.0);
    EXPECT_EQ(sixteen.s1[2], 10.0);
    for (const int k : {9, 10, 11}) { // T9 .. T11 lie between z = 200 and 260
        const Vec3& deep = sixteen.thoracicLevels[std::size_t(k - 1)];
        ASSERT_GT(deep[2], 160.0);
        ASSERT_LT(deep[2], 290.0);
        EXPECT_NEAR(deep[0], 10.0, 2.5) << "T" << k;
        EXPECT_EQ(fifteen.thoracicLevels[std::size_t(k - 1)][0], 0.0) << "T" << k;
    }
}

TEST_F(LandmarkEstimationTest, SpineLineNeedsAllLevels)
{
    TorsoLandmarks record = estimate_;
    record.thoracicLevels.resize(11);
    EXPECT_TRUE(scoliosis::spineLine(record).empty());
    record = estimate_;
    record.lumbarLevels.resize(4);
    EXPECT_TRUE(scoliosis::spineLine(record).empty());
    EXPECT_TRUE(scoliosis::spineLine(TorsoLandmarks {}).empty());
}

TEST_F(LandmarkEstimationTest, GroovePointIsTheValleyNearestTheMidline)
{
    // A back with the paraspinal muscles most posterior at x = -20 and 30 and
    // the spinous processes' valley between them: of the smoothed profile's
    // extremes, the one nearest x0 is taken.
    std::vector<Vec3> section;
    for (double x = -90.0; x <= 90.0; x += 1.0) {
        const double l = (x + 20.0) / 12.0, r = (x - 30.0) / 12.0;
        section.push_back({x, -90.0 - 8.0 * std::exp(-0.5 * l * l) - 8.0 * std::exp(-0.5 * r * r), 0.0});
        section.push_back({x, 60.0, 0.0}); // the front half, ignored
    }
    Vec3 out {};
    ASSERT_TRUE(scoliosis::spinalGroovePoint(section, out, 0.0, 123.0));
    EXPECT_NEAR(out[0], 5.0, 5.0); // the valley, to one 5 mm bin
    EXPECT_EQ(out[2], 123.0);
    ASSERT_TRUE(scoliosis::spinalGroovePoint(section, out, 33.0, 0.0));
    EXPECT_NEAR(out[0], 30.0, 5.0); // the right muscle
    // A back sloping evenly has no extreme: the bin nearest x0 wins at any
    // distance, with its most posterior point.
    for (Vec3& p : section)
        if (p[1] < 0.0)
            p[1] = -100.0 + 0.1 * p[0];
    ASSERT_TRUE(scoliosis::spinalGroovePoint(section, out, 200.0, 0.0));
    EXPECT_EQ(out, (Vec3 {75.0, -92.5, 0.0}));
    // Fewer than 20 points: no answer, `out` untouched.
    const std::vector<Vec3> few(section.begin(), section.begin() + 19);
    Vec3 untouched {1.0, 2.0, 3.0};
    EXPECT_FALSE(scoliosis::spinalGroovePoint(few, untouched, 0.0, 0.0));
    EXPECT_EQ(untouched, (Vec3 {1.0, 2.0, 3.0}));
    // No back point between x = -80 and 80.
    std::vector<Vec3> outside;
    for (int i = 0; i < 30; ++i)
        outside.push_back({100.0 + i, i % 2 ? -50.0 : 50.0, 0.0});
    EXPECT_FALSE(scoliosis::spinalGroovePoint(outside, untouched, 0.0, 0.0));
}

TEST_F(LandmarkEstimationTest, HeightBucketsGatherExactlyTheBand)
{
    const scoliosis::HeightBuckets buckets(mesh_);
    ASSERT_FALSE(buckets.empty());
    EXPECT_EQ(buckets.zMin(), SyntheticTorso::kBottomZ);
    EXPECT_EQ(buckets.zMax(), SyntheticTorso::kTopZ);
    std::vector<Vec3> band;
    for (const double h : {SyntheticTorso::kBottomZ, 101.0, 250.0, SyntheticTorso::kTopZ}) {
        buckets.pointsNear(h, 3.0, band);
        std::size_t expected = 0;
        for (vtkIdType i = 0; i < mesh_->GetNumberOfPoints(); ++i)
            expected += std::abs(mesh_->GetPoint(i)[2] - h) <= 3.0 ? 1 : 0;
        EXPECT_EQ(band.size(), expected) << h;
        for (std::size_t i = 1; i < band.size(); ++i)
            EXPECT_LE(std::floor((band[i - 1][2] - buckets.zMin()) / 4.0),
                std::floor((band[i][2] - buckets.zMin()) / 4.0));
    }
    buckets.pointsNear(900.0, 3.0, band);
    EXPECT_TRUE(band.empty());
    buckets.pointsNear(0.0, 1e300, band); // the whole scan, without an integer overflow
    EXPECT_EQ(band.size(), std::size_t(mesh_->GetNumberOfPoints()));
    buckets.pointsNear(-1e300, 1.0, band);
    EXPECT_TRUE(band.empty());
    EXPECT_TRUE(scoliosis::HeightBuckets(nullptr).empty());
}

TEST_F(LandmarkEstimationTest, UnusableInputIsRefusedWithAKey)
{
    auto broken = vtkSmartPointer<vtkPolyData>::New();
    broken->DeepCopy(mesh_);
    broken->GetPoints()->SetPoint(5, 0.0, std::numeric_limits<double>::infinity(), 0.0);
    TorsoLandmarks result = scoliosis::estimateLandmarks(broken, clickedLandmarks(torso_));
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(result.error, scoliosis::kScanNotUsable);
    LandmarkSet set = clickedLandmarks(torso_);
    set.place(LandmarkIndex::C7, {0.0, std::numeric_limits<double>::quiet_NaN(), 450.0});
    result = scoliosis::estimateLandmarks(mesh_, set);
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(result.error, scoliosis::kLandmarkNotUsable);
    // A C7 20 km above the pelvis is within the coordinate bound but no trunk:
    // refused before the spine path asks for millions of rows.
    set.place(LandmarkIndex::C7, {0.0, -80.0, 9e6});
    set.place(LandmarkIndex::AsisLeft, {-95.0, 70.0, -9e6});
    result = scoliosis::estimateLandmarks(mesh_, set);
    EXPECT_FALSE(result.ready);
    EXPECT_EQ(result.error, scoliosis::kLandmarkNotUsable);
}

TEST_F(LandmarkEstimationTest, ScanLikeTorsoGivesTheSameAnatomy)
{
    // Scanner noise of 0.2 mm and a stray vertex 2 m to the right at the
    // trochanter section's height, which would otherwise be the right trochanter.
    const auto scan = scanLike(mesh_, 0.2, unmoved(), {2000.0, 0.0, -110.0});

    const TorsoLandmarks result = scoliosis::estimateLandmarks(scan, clickedLandmarks(torso_));
    ASSERT_TRUE(result.ready);
    expectNear(result.trochanterRight, estimate_.trochanterRight, 2.5, "trochanter right");
    const auto line = scoliosis::spineLine(result);
    ASSERT_EQ(line.size(), std::size_t(19));
    // The noise tilts the flat floor of the groove: within two columns of the known curve.
    for (std::size_t i = 1; i + 1 < line.size(); ++i)
        EXPECT_NEAR(line[i][0], torso_.spineX(line[i][2]), 5.0) << "spine level " << i;
    EXPECT_NEAR(result.ribHumpPoint[2], estimate_.ribHumpPoint[2], 15.0);
}

} // namespace landmark_estimation_test
