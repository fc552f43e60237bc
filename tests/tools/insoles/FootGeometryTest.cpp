#include "tools/insoles/FootGeometry.h"
#include "support/RealScanTraits.h"
#include "support/SyntheticFoot.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <vector>

namespace {

using insoles::FootLandmarkSnapshot;
using insoles::FootPoint;
using testsupport::SyntheticFoot;

// The synthetic right foot's frame: heel landmark on the sole at x = 20,
// metatarsal heads across the forefoot at x = 180.
constexpr FootPoint kHeel {20, 0, 0};
constexpr FootPoint kFirstMet {180, 35, 0};
constexpr FootPoint kFifthMet {180, -35, 0};

insoles::FootFrame footFrame()
{
    return *insoles::footFrameFromLandmarks(kHeel, kFirstMet, kFifthMet, FootPoint {0, 0, 1});
}

FootLandmarkSnapshot requiredOnly()
{
    FootLandmarkSnapshot s;
    s.points[insoles::Heel] = kHeel;
    s.points[insoles::FirstMetatarsalHead] = kFirstMet;
    s.points[insoles::FifthMetatarsalHead] = kFifthMet;
    return s;
}

// Perimeter of a regular polygon of `segments` sides on a circle of radius r:
// what the convex hull of the leg's section measures.
double polygonGirth(double r, int segments = 96)
{
    return 2.0 * segments * r * std::sin(M_PI / segments);
}

TEST(FootGeometryTest, RequiredLandmarksAloneGiveEstimatedLengthAndWidths)
{
    const auto scan = SyntheticFoot::build();
    const auto m = insoles::computeFootMeasurements(requiredOnly(), footFrame(), scan).measurements;

    ASSERT_TRUE(m.footLengthPresent);
    EXPECT_TRUE(m.footLengthEstimated);
    EXPECT_NEAR(m.footLength, 250.0, 1e-9); // the foot tube's extent along x
    ASSERT_TRUE(m.metatarsalWidthPresent);
    EXPECT_NEAR(m.metatarsalWidth, 70.0, 1e-9);
    // The heel slab reaches 20 mm up the elliptic tube: analytic width 84.85,
    // less up to 2 mm for the 3.75 degree ring sampling.
    ASSERT_TRUE(m.heelWidthPresent);
    EXPECT_NEAR(m.heelWidth, 83.5, 1.5);
    EXPECT_FALSE(m.archHeightPresent || m.medialMalleolusHeightPresent || m.lateralMalleolusHeightPresent
        || m.medialMalleolusGirthPresent || m.lateralMalleolusGirthPresent || m.ankleGirthPresent);

    const auto v = insoles::suggestInsoleValues(requiredOnly(), footFrame(), m);
    ASSERT_TRUE(v.metatarsalPadPositionPresent);
    EXPECT_NEAR(v.metatarsalPadPosition, 250.0 * 0.72 - 8.0, 1e-9);
    EXPECT_NEAR(v.heelCupWidth, m.heelWidth + 2.0, 1e-9);
    EXPECT_NEAR(v.insoleLength, 255.0, 1e-9);
}

TEST(FootGeometryTest, LandmarkLengthIsAlongTheFootAndArchHeightIsSigned)
{
    FootLandmarkSnapshot s = requiredOnly();
    s.points[insoles::HeelPosterior] = FootPoint {0, 0, 20};
    s.points[insoles::LongestToe] = FootPoint {240, 20, 30}; // straight distance 241.0
    s.points[insoles::Navicular] = FootPoint {100, 30, -3};
    const auto m = insoles::computeFootMeasurements(s, footFrame(), nullptr).measurements;

    EXPECT_NEAR(m.footLength, 240.0, 1e-9);
    EXPECT_FALSE(m.footLengthEstimated);
    EXPECT_NEAR(m.archHeight, -3.0, 1e-9);
    EXPECT_FALSE(m.heelWidthPresent) << "no scan, no heel width";

    const auto v = insoles::suggestInsoleValues(s, footFrame(), m);
    EXPECT_NEAR(v.metatarsalPadPosition, 180.0 - 8.0, 1e-9); // from the posterior heel point
    EXPECT_FALSE(v.heelCupWidthPresent);
}

// Picks on the synthetic foot's surface: plantar and dorsal heights of the
// elliptic tube at the metatarsal heads' |y| = 35.
constexpr double kMetPlantarZ = 30.0 - 30.0 * 0.62853936105470855; // sqrt(1 - (35/45)^2)
constexpr double kMetDorsalZ = 30.0 + 30.0 * 0.62853936105470855;

struct PickedFoot {
    const char* what;
    FootPoint heel, first, fifth;
    std::vector<int> offSole; ///< what must be refused
};

// A pick on the top of the foot tilts the plantar plane: the 250 mm foot read
// 239 mm with both metatarsal heads picked on the dorsum. Such picks are now
// refused by name, on the clean fixture and on a noisy, posed scan with a
// stray vertex, and plantar picks measure the foot within 1 mm.
TEST(FootGeometryTest, LandmarksOffTheSoleAreRefusedAndPlantarOnesMeasureTheFoot)
{
    const PickedFoot cases[] = {
        {"plantar", {20, 0, 0}, {180, 35, kMetPlantarZ}, {180, -35, kMetPlantarZ}, {}},
        {"metatarsal heads on the dorsum", {20, 0, 0}, {180, 35, kMetDorsalZ}, {180, -35, kMetDorsalZ},
            {insoles::FirstMetatarsalHead, insoles::FifthMetatarsalHead}},
        {"heel on the dorsum", {20, 0, 60}, {180, 35, kMetPlantarZ}, {180, -35, kMetPlantarZ},
            {insoles::Heel}},
    };
    const testsupport::realscan::ScannerPose pose;
    for (bool scanLike : {false, true}) {
        auto scan = SyntheticFoot::build();
        if (scanLike)
            testsupport::realscan::makeScanLike(scan, 0.2, pose, true);
        const auto place = [&](const FootPoint& p) { return scanLike ? pose.apply(p) : p; };
        for (const PickedFoot& c : cases) {
            FootLandmarkSnapshot s;
            s.points[insoles::Heel] = place(c.heel);
            s.points[insoles::FirstMetatarsalHead] = place(c.first);
            s.points[insoles::FifthMetatarsalHead] = place(c.fifth);
            s.points[insoles::HeelPosterior] = place({0, 0, 30});
            s.points[insoles::LongestToe] = place({250, 0, 30});
            // The store's hint: from the heel towards the bulk of the scan.
            FootPoint centre {0, 0, 0};
            for (vtkIdType i = 0; i + 1 < scan->GetNumberOfPoints(); ++i)
                for (int k = 0; k < 3; ++k)
                    centre[std::size_t(k)] += scan->GetPoint(i)[k] / double(scan->GetNumberOfPoints() - 1);
            const FootPoint hint {centre[0] - (*s[insoles::Heel])[0], centre[1] - (*s[insoles::Heel])[1],
                centre[2] - (*s[insoles::Heel])[2]};
            const auto frame = insoles::footFrameFromLandmarks(
                *s[insoles::Heel], *s[insoles::FirstMetatarsalHead], *s[insoles::FifthMetatarsalHead], hint);
            ASSERT_TRUE(frame) << c.what;
            const auto r = insoles::computeFootMeasurements(s, *frame, scan);
            EXPECT_EQ(r.offSoleLandmarks, c.offSole) << c.what << (scanLike ? ", scan-like" : "");
            EXPECT_EQ(r.ok, c.offSole.empty()) << c.what;
            if (r.ok) {
                EXPECT_NEAR(r.measurements.footLength, 250.0, 1.0)
                    << c.what << (scanLike ? ", scan-like" : "");
            } else {
                EXPECT_FALSE(r.measurements.footLengthPresent) << "nothing is measured on a refusal";
            }
        }
    }
}

TEST(FootGeometryTest, OneMalleolusGivesItsGirthAndTheNarrowestAnkleGirthAboveIt)
{
    const auto scan = SyntheticFoot::build();
    FootLandmarkSnapshot s = requiredOnly();
    s.points[insoles::MedialMalleolus] = FootPoint {SyntheticFoot::kLegX, 30, 70};
    const auto m = insoles::computeFootMeasurements(s, footFrame(), scan).measurements;

    EXPECT_NEAR(m.medialMalleolusHeight, 70.0, 1e-9);
    ASSERT_TRUE(m.medialMalleolusGirthPresent);
    EXPECT_NEAR(
        m.medialMalleolusGirth, polygonGirth(SyntheticFoot::legRadius(70.0)), 0.5); // rings 2.4 mm apart
    EXPECT_FALSE(m.lateralMalleolusGirthPresent);
    ASSERT_TRUE(m.ankleGirthPresent);
    // The girth changes by less than 0.2 mm within 4 mm of the narrowest height.
    EXPECT_NEAR(m.ankleGirthHeight, SyntheticFoot::kNarrowestLegZ, 4.0);
    EXPECT_NEAR(m.ankleGirth, polygonGirth(35.0), 0.5);
}

TEST(FootGeometryTest, NoAnkleGirthWhenTheScanEndsJustAboveTheMalleolus)
{
    const auto scan = SyntheticFoot::build(); // leg top at z = 300
    FootLandmarkSnapshot s = requiredOnly();
    s.points[insoles::LateralMalleolus] = FootPoint {SyntheticFoot::kLegX, -30, 288};
    const auto m = insoles::computeFootMeasurements(s, footFrame(), scan).measurements;
    EXPECT_TRUE(m.lateralMalleolusGirthPresent);
    EXPECT_FALSE(m.ankleGirthPresent);
}

TEST(FootGeometryTest, SectionMeasuresTheLoopAroundTheReferenceNotTheOtherLeg)
{
    // A second, wider leg 200 mm to the side in the same scan.
    vtkNew<vtkTransform> apart;
    apart->Translate(0, 200, 0);
    apart->Scale(1.5, 1.5, 1.0);
    vtkNew<vtkTransformPolyDataFilter> other;
    other->SetInputData(SyntheticFoot::build());
    other->SetTransform(apart);
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(SyntheticFoot::build());
    both->AddInputConnection(other->GetOutputPort());
    both->Update();

    const auto section = insoles::prepareFootSection(both->GetOutput(), footFrame());
    const FootPoint insideFirstLeg {SyntheticFoot::kLegX, 0, 160};
    const FootPoint besideSecondLeg {200, 200, 160};
    EXPECT_NEAR(
        insoles::hullGirth(insoles::sectionHullAt(section, insideFirstLeg, 160.0)), polygonGirth(35.0), 0.5);
    EXPECT_NEAR(
        insoles::hullGirth(insoles::sectionHullAt(section, besideSecondLeg, 160.0)), polygonGirth(52.5), 0.5);

    const auto world = insoles::sectionHullPoints(both->GetOutput(), footFrame(), insideFirstLeg, 160.0);
    ASSERT_FALSE(world.empty());
    for (const FootPoint& p : world) {
        EXPECT_NEAR(p[2], 160.0, 1e-9);
        EXPECT_NEAR(std::hypot(p[0] - SyntheticFoot::kLegX, p[1]), 35.0, 0.1);
    }
}

TEST(FootGeometryTest, SectionsTooSmallOrMissingAreEmpty)
{
    // One quad fan: a cut through it crosses 4 edges, fewer than a loop needs.
    vtkNew<vtkPoints> points;
    for (const FootPoint& p :
        {FootPoint {0, 0, 0}, FootPoint {10, 0, 10}, FootPoint {10, 10, 10}, FootPoint {0, 10, 0}})
        points->InsertNextPoint(p.data());
    vtkNew<vtkCellArray> polys;
    const vtkIdType quad[4] = {0, 1, 2, 3};
    polys->InsertNextCell(4, quad);
    vtkNew<vtkPolyData> patch;
    patch->SetPoints(points);
    patch->SetPolys(polys);

    const auto section = insoles::prepareFootSection(patch, footFrame());
    EXPECT_EQ(section.triangles.size(), 2u);
    EXPECT_TRUE(insoles::sectionHullAt(section, {5, 5, 5}, 5.0).empty());
    EXPECT_TRUE(insoles::prepareFootSection(nullptr, footFrame()).triangles.empty());
    EXPECT_TRUE(insoles::sectionHullPoints(nullptr, footFrame(), {5, 5, 5}, 5.0).empty());
}

TEST(FootGeometryTest, HandednessFlipsTheSideAndTheRearfootAngle)
{
    // Toes along +y, sole down; the first metatarsal head at -x is a right foot.
    const struct {
        const char* name;
        FootPoint first, fifth;
        bool left;
    } cases[] = {
        {"right foot", {-35, 180, 0}, {35, 180, 0}, false},
        {"left foot", {35, 180, 0}, {-35, 180, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frame = insoles::footFrameFromLandmarks({0, 0, 0}, c.first, c.fifth, FootPoint {0, 0, 1});
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(insoles::frameIndicatesLeftFoot(*frame), c.left);
        EXPECT_EQ(insoles::signedRearfootAngle(*frame, 5.0), c.left ? -5.0 : 5.0);
    }
}

TEST(FootGeometryTest, HalfTurnIsItsOwnInverseAndDefaultsToTheYAxis)
{
    const auto apply = [](const std::array<double, 16>& m, const FootPoint& p) {
        FootPoint out {};
        for (int r = 0; r < 3; ++r)
            out[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
        return out;
    };
    const auto turn = insoles::halfTurnMatrix({10, 20, 30}, {1, 2, 2});
    const FootPoint p {3, -7, 11};
    const FootPoint back = apply(turn, apply(turn, p));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], p[i], 1e-9);

    const auto aboutY = insoles::halfTurnMatrix({0, 0, 0}, {0, 0, 0});
    const FootPoint turned = apply(aboutY, {1, 2, 3});
    EXPECT_NEAR(turned[0], -1, 1e-12);
    EXPECT_NEAR(turned[1], 2, 1e-12);
    EXPECT_NEAR(turned[2], -3, 1e-12);
}

TEST(FootGeometryTest, DistanceToTheLandmarkPlane)
{
    EXPECT_NEAR(insoles::distanceToLandmarkPlane({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {3, 3, -5}), 5.0, 1e-12);
    EXPECT_EQ(insoles::distanceToLandmarkPlane({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, -5}), 0.0);
}

} // namespace
