#include "tools/scoliosis/geometry/TorsoRectification.h"

#include "TorsoModelFixtures.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/TorsoBody.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace torso_rectification_test {

using scoliosis::BraceDesign;
using scoliosis::BraceOpening;
using scoliosis::BracePad;
using scoliosis::OpeningType;
using scoliosis::PadKind;
using scoliosis::RectifiedTorso;
using scoliosis::RectifyInput;
using scoliosis::Vec3;

BracePad pad(double angle, double depth, double plateau = 0.35)
{
    BracePad p;
    p.angle = angle;
    p.depth = depth;
    p.plateau = plateau;
    p.width = 100.0;
    p.height = 80.0;
    return p;
}

TEST(TorsoRectificationRulesTest, OpeningAngleAndDistance)
{
    struct Case {
        OpeningType type;
        double offset, centre;
    };
    const Case cases[] = {{OpeningType::Anterior, 0.0, 90.0}, {OpeningType::Posterior, 0.0, -90.0},
        {OpeningType::Anterior, 300.0, 30.0}, {OpeningType::Posterior, 20.0, -110.0},
        {OpeningType::Anterior, 90.0, 180.0}, {OpeningType::None, 0.0, 90.0}};
    for (const Case& c : cases) {
        BraceOpening o;
        o.type = c.type;
        o.angleOffset = c.offset;
        EXPECT_DOUBLE_EQ(scoliosis::openingCenterAngle(o), c.centre) << c.offset;
    }
    BraceOpening o; // anterior, gap 8
    const double quarter = std::numbers::pi / 2.0;
    EXPECT_DOUBLE_EQ(scoliosis::openingDistance(o, 90.0, 100.0), -4.0); // inside the gap
    EXPECT_NEAR(scoliosis::openingDistance(o, 0.0, 100.0), quarter * 100.0 - 4.0, 1e-9);
    EXPECT_NEAR(
        scoliosis::openingDistance(o, -170.0, 100.0), (100.0 / 180.0) * std::numbers::pi * 100.0 - 4.0, 1e-9);
    EXPECT_NEAR(scoliosis::openingDistance(o, 0.0, 0.2), quarter - 4.0, 1e-9); // radius at least 1
    o.gap = -5.0;
    EXPECT_NEAR(scoliosis::openingDistance(o, 0.0, 100.0), quarter * 100.0, 1e-9);
    o.type = OpeningType::None;
    EXPECT_EQ(scoliosis::openingDistance(o, 90.0, 100.0), 1000000.0);
}

TEST(TorsoRectificationRulesTest, StrapLevels)
{
    scoliosis::TorsoLandmarks l;
    l.asisLeft[2] = l.asisRight[2] = 0.0;
    l.axillaLeft[2] = l.axillaRight[2] = 360.0;
    l.thoracicLevels.assign(12, {0.0, 0.0, 280.0});
    l.lumbarLevels.assign(5, {0.0, 0.0, 120.0});
    scoliosis::CurveSummary curves;
    curves.mainThoracic.apexLevel = 8;
    curves.thoracolumbar.apexLevel = 14;
    scoliosis::BraceStraps straps;
    straps.count = 0;
    EXPECT_TRUE(scoliosis::strapLevels(l, curves, straps).empty());
    straps.count = 7; // counts as five: 10, 280, 120, min(310, 350), 320, then spread
    std::vector<double> levels = scoliosis::strapLevels(l, curves, straps);
    EXPECT_EQ(levels, (std::vector<double> {10.0, 120.0, 280.0, 325.0, 370.0}));
    // Two candidates 10 mm apart end 45 mm apart; offsets go by sorted position.
    l.thoracicLevels.assign(12, {0.0, 0.0, 20.0});
    straps.count = 2;
    straps.offsets = {1.0, -2.0, 0.0, 0.0, 0.0};
    levels = scoliosis::strapLevels(l, curves, straps);
    EXPECT_EQ(levels, (std::vector<double> {11.0, 53.0}));
}

TEST(TorsoRectificationRulesTest, PadInfluence)
{
    const std::vector<double> at100 = {100.0, 100.0};
    const auto influence
        = [](const std::vector<BracePad>& pads, const std::vector<double>& heights, double angle, double z) {
              return scoliosis::padInfluenceAt(pads, heights, angle, z, 100.0);
          };
    // At the centre with plateau 0.35: the full depth.
    EXPECT_EQ(influence({pad(0.0, -10.0)}, {100.0}, 0.0, 100.0), std::make_pair(0, -10.0));
    // On the rim (rho = 1, 40 mm above the centre of an 80 mm high pad): none.
    EXPECT_EQ(influence({pad(0.0, -10.0)}, {100.0}, 0.0, 140.0), std::make_pair(-1, 0.0));
    // Halfway between plateau and rim: half the depth.
    EXPECT_NEAR(influence({pad(0.0, -10.0, 0.0)}, {100.0}, 0.0, 120.0).second, -5.0, 1e-12);
    // Overlapping pressure pads give the deeper one, not their sum.
    EXPECT_EQ(influence({pad(0.0, -6.0), pad(0.0, -9.0)}, at100, 0.0, 100.0), std::make_pair(1, -9.0));
    // Pressure and expansion overlapping add; the index is the stronger one.
    EXPECT_EQ(influence({pad(0.0, -6.0), pad(0.0, 9.0)}, at100, 0.0, 100.0), std::make_pair(1, 3.0));
    // The clearance stays in [-20, 35].
    EXPECT_EQ(influence({pad(0.0, -30.0)}, {100.0}, 0.0, 100.0).second, -20.0);
    EXPECT_EQ(influence({pad(0.0, 40.0)}, {100.0}, 0.0, 100.0).second, 35.0);
    // A disabled pad, one without depth, and pads without a height act nowhere.
    BracePad off = pad(0.0, -10.0);
    off.enabled = false;
    EXPECT_EQ(influence({off, pad(0.0, 1e-7)}, at100, 0.0, 100.0), std::make_pair(-1, 0.0));
    EXPECT_EQ(influence({pad(0.0, -10.0)}, {}, 0.0, 100.0), std::make_pair(-1, 0.0));
    // The plateau is clamped to 0.9; the tilt turns the ellipse.
    EXPECT_EQ(influence({pad(0.0, -10.0, 5.0)}, {100.0}, 0.0, 135.0).second, -10.0); // rho 0.875
    BracePad tilted = pad(0.0, -10.0);
    tilted.width = 200.0;
    tilted.height = 20.0;
    tilted.tilt = 90.0;
    EXPECT_NEAR(scoliosis::padEllipseDistance(tilted, 0.0, 0.0, 100.0, 100.0), 1.0, 1e-12);
}

TEST(TorsoRectificationRulesTest, OutwardNormalsOfATubeAndOfLoosePoints)
{
    const auto tube = testsupport::SyntheticTorso().build(60, 10.0);
    // A vertex no polygon uses, off the axis and on it.
    tube->GetPoints()->InsertNextPoint(0.0, -50.0, 100.0);
    tube->GetPoints()->InsertNextPoint(0.0, 0.0, 100.0);
    scoliosis::TorsoProfile axis = {{-200.0, 0.0, 0.0, 120.0}, {500.0, 0.0, 0.0, 120.0}};
    const std::vector<Vec3> n = scoliosis::outwardVertexNormals(tube, axis);
    ASSERT_EQ(n.size(), std::size_t(tube->GetNumberOfPoints()));
    const auto count = tube->GetNumberOfPoints();
    for (vtkIdType i = 0; i + 2 < count; ++i) {
        double p[3];
        tube->GetPoint(i, p);
        const Vec3& v = n[std::size_t(i)];
        EXPECT_NEAR(std::hypot(std::hypot(v[0], v[1]), v[2]), 1.0, 1e-9);
        EXPECT_GT(v[0] * p[0] + v[1] * p[1], 0.0) << i; // away from the axis
    }
    EXPECT_EQ(n[std::size_t(count - 2)], (Vec3 {0.0, -1.0, 0.0}));
    EXPECT_EQ(n[std::size_t(count - 1)], (Vec3 {0.0, 0.0, 1.0}));

    // The same tube with every face reversed still gets outward normals.
    auto reversed = vtkSmartPointer<vtkPolyData>::New();
    reversed->DeepCopy(tube);
    reversed->ReverseCell(0); // leaves it consistent enough: the global sign decides
    for (vtkIdType c = 0; c < reversed->GetNumberOfCells(); ++c)
        reversed->ReverseCell(c);
    const std::vector<Vec3> r = scoliosis::outwardVertexNormals(reversed, axis);
    for (vtkIdType i = 0; i + 2 < count; i += 97) {
        double p[3];
        tube->GetPoint(i, p);
        EXPECT_GT(r[std::size_t(i)][0] * p[0] + r[std::size_t(i)][1] * p[1], 0.0) << i;
    }
    EXPECT_TRUE(scoliosis::outwardVertexNormals(nullptr, axis).empty());
}

/// The synthetic torso with its estimate, curves and profile, built once.
class RectifyTorsoTest : public scoliosis_test::EstimatedTorsoTest {
protected:
    static void SetUpTestSuite()
    {
        EstimatedTorsoTest::SetUpTestSuite();
        curves_ = scoliosis::classifyCurves(estimate_);
        profile_ = scoliosis::buildTorsoProfile(mesh_, estimate_, 10.0);
    }

    RectifyInput input(const BraceDesign& design, bool trim) const
    {
        RectifyInput in;
        in.scan = mesh_;
        in.landmarks = estimate_;
        in.curves = curves_;
        in.design = design;
        in.profile = profile_;
        in.trim = trim;
        return in;
    }

    static BraceDesign paddedDesign()
    {
        BraceDesign d;
        d.valid = true;
        BracePad thoracic = pad(-45.0, -12.0); // at the thoracic apex
        BracePad room = pad(-135.0, 15.0);
        room.kind = PadKind::Expansion;
        d.pads = {thoracic, room};
        return d;
    }

    static std::pair<double, double> rangeOf(vtkPolyData* mesh, const char* name)
    {
        vtkDataArray* a = mesh->GetPointData()->GetArray(name);
        if (!a)
            return {std::numeric_limits<double>::quiet_NaN(), 0.0};
        double r[2];
        a->GetRange(r, 0);
        return {r[0], r[1]};
    }

    inline static scoliosis::CurveSummary curves_;
    inline static scoliosis::TorsoProfile profile_;
};

TEST_F(RectifyTorsoTest, ArraysAndTheirRanges)
{
    ASSERT_TRUE(estimate_.ready);
    ASSERT_TRUE(curves_.valid);
    const std::vector<double> before = scoliosis_test::coordinates(mesh_);
    const RectifiedTorso r = scoliosis::rectifyTorso(input(paddedDesign(), false));
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.torso);
    EXPECT_EQ(r.torso.Get(), r.fullTorso.Get());
    EXPECT_EQ(scoliosis_test::coordinates(mesh_), before); // the scan is untouched
    EXPECT_EQ(r.torso->GetNumberOfPoints(), mesh_->GetNumberOfPoints());
    EXPECT_EQ(r.torso->GetPointData()->GetNumberOfArrays(), 3);
    EXPECT_STREQ(r.torso->GetPointData()->GetScalars()->GetName(), scoliosis::kDeviationArray);

    const auto clearance = rangeOf(r.torso, scoliosis::kClearanceArray);
    EXPECT_NEAR(clearance.first, -12.0, 1e-6);
    EXPECT_NEAR(clearance.second, 15.0, 1e-6);
    const auto index = rangeOf(r.torso, scoliosis::kPadIndexArray);
    EXPECT_EQ(index.first, -1.0);
    EXPECT_EQ(index.second, 1.0);
    const auto deviation = rangeOf(r.torso, scoliosis::kDeviationArray);
    EXPECT_DOUBLE_EQ(r.maxPressureMm, -deviation.first);
    EXPECT_DOUBLE_EQ(r.maxReliefMm, deviation.second);
    // The correction shifts the thorax by up to 10 mm and the pads add theirs.
    EXPECT_GT(r.maxPressureMm, 12.0 - 1.0);
    EXPECT_LT(r.maxPressureMm, 12.0 + 10.0 + 8.0);
    EXPECT_GT(r.maxReliefMm, 15.0 - 1.0);
    EXPECT_LT(r.maxReliefMm, 15.0 + 10.0 + 8.0);
    // The corrected landmarks and profile moved by the field.
    EXPECT_NE(r.landmarks.thoracicLevels[7][0], estimate_.thoracicLevels[7][0]);
    EXPECT_EQ(r.profile.size(), profile_.size());
}

TEST_F(RectifyTorsoTest, IdentityDesignWithoutPadsDeviatesNowhere)
{
    BraceDesign d;
    d.valid = true;
    d.correction = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true};
    // Normals the caller passes with a wrong count are ignored.
    const std::vector<Vec3> wrong(3, Vec3 {1.0, 0.0, 0.0});
    RectifyInput in = input(d, false);
    in.referenceNormals = &wrong;
    const RectifiedTorso r = scoliosis::rectifyTorso(in);
    ASSERT_TRUE(r.error.empty());
    EXPECT_EQ(scoliosis_test::coordinates(r.torso), scoliosis_test::coordinates(mesh_));
    EXPECT_EQ(rangeOf(r.torso, scoliosis::kClearanceArray), std::make_pair(0.0, 0.0));
    EXPECT_EQ(rangeOf(r.torso, scoliosis::kPadIndexArray), std::make_pair(-1.0, -1.0));
    EXPECT_EQ(rangeOf(r.torso, scoliosis::kDeviationArray), std::make_pair(0.0, 0.0));
    EXPECT_EQ(r.maxPressureMm, 0.0);
    EXPECT_EQ(r.maxReliefMm, 0.0);
}

TEST_F(RectifyTorsoTest, TrimmedTorsoStaysWithinTheTrimLinesAndOutsideTheOpening)
{
    BraceDesign d = paddedDesign();
    d.trim.flare = 60.0; // acts as 45
    const RectifiedTorso r = scoliosis::rectifyTorso(input(d, true));
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.torso);
    EXPECT_NE(r.torso.Get(), r.fullTorso.Get());
    EXPECT_LT(r.torso->GetNumberOfPoints(), r.fullTorso->GetNumberOfPoints());
    for (vtkPolyData* m : {r.torso.Get(), r.fullTorso.Get()}) {
        EXPECT_FALSE(m->GetPointData()->GetArray(scoliosis::kKeepArray));
        EXPECT_STREQ(m->GetPointData()->GetScalars()->GetName(), scoliosis::kDeviationArray);
    }
    EXPECT_EQ(r.torso->GetNumberOfCells(), r.torso->GetPolys()->GetNumberOfCells());
    const auto heights = r.trimHeights.packed();
    const double centre = scoliosis::openingCenterAngle(d.opening);
    for (vtkIdType i = 0; i < r.torso->GetNumberOfPoints(); ++i) {
        Vec3 p;
        r.torso->GetPoint(i, p.data());
        const double angle = scoliosis::profileAngleAt(r.profile, p);
        // Cut points lie on the trim lines within a triangle's reach (2 mm rings).
        EXPECT_GT(scoliosis::trimMarginAt(heights.data(), angle, p[2]), -2.5) << i;
        EXPECT_GT(std::abs(scoliosis::wrapAngleDeg(angle - centre)), 0.5) << i;
    }
    // The flare moves the edge outwards by up to tan(45) x 20 / 2 = 10 mm.
    EXPECT_GT(r.maxReliefMm, 15.0);
}

TEST_F(RectifyTorsoTest, TrimmedTorsoOfARoughScanIsOnePiece)
{
    // Scanner noise of 1.5 mm: the keep distance crosses zero again beside
    // the trim lines, and those islands would leave as bodies of their own.
    vtkSmartPointer<vtkPolyData> rough = scoliosis_test::scanLike(mesh_, 1.5, scoliosis_test::unmoved(), {0.0, -600.0, 900.0});
    RectifyInput in = input(paddedDesign(), true);
    in.scan = rough;
    in.landmarks = scoliosis::estimateLandmarks(rough, scoliosis_test::clickedLandmarks(torso_));
    in.profile = scoliosis::buildTorsoProfile(rough, in.landmarks, 10.0);
    const RectifiedTorso r = scoliosis::rectifyTorso(in);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.torso);
    EXPECT_EQ(scoliosis::largestBody(r.torso).droppedPieces, 0);
    EXPECT_GT(r.torso->GetNumberOfCells(), r.fullTorso->GetNumberOfCells() / 4) << "the band itself is kept";
}

TEST_F(RectifyTorsoTest, FlareAngleAndBand)
{
    const auto trimmedWith = [&](double flare, double band) {
        BraceDesign d = paddedDesign();
        d.trim.flare = flare;
        d.trim.flareBand = band;
        const RectifiedTorso r = scoliosis::rectifyTorso(input(d, true));
        EXPECT_TRUE(r.error.empty()) << r.error;
        return r.torso ? scoliosis_test::coordinates(r.torso) : std::vector<double> {};
    };
    const std::vector<double> flat = trimmedWith(0.0, 20.0);
    EXPECT_EQ(trimmedWith(15.0, 0.0), flat); // no band, no flare
    EXPECT_EQ(trimmedWith(60.0, 20.0), trimmedWith(45.0, 20.0)); // 60 degrees act as 45
    // A flared edge moves points outwards only, by at most tan(45) x 20 / 2 = 10 mm.
    const std::vector<double> flared = trimmedWith(45.0, 20.0);
    ASSERT_EQ(flared.size(), flat.size());
    double widest = 0.0;
    for (std::size_t i = 0; i < flat.size(); i += 3) {
        EXPECT_EQ(flared[i + 2], flat[i + 2]);
        const double out = std::hypot(flared[i] - flat[i], flared[i + 1] - flat[i + 1]);
        widest = std::max(widest, out);
    }
    EXPECT_GT(widest, 5.0);
    EXPECT_LE(widest, 10.0 + 1e-6);
}

TEST_F(RectifyTorsoTest, RefusalsAndAnEmptyTrim)
{
    RectifyInput in = input(paddedDesign(), true);
    in.scan = nullptr;
    EXPECT_EQ(scoliosis::rectifyTorso(in).error, scoliosis::kMeshNotFound);
    in.scan = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_EQ(scoliosis::rectifyTorso(in).error, scoliosis::kMeshNotFound);
    in = input(paddedDesign(), true);
    in.landmarks.ready = false;
    RectifiedTorso r = scoliosis::rectifyTorso(in);
    EXPECT_EQ(r.error, scoliosis::kDesignNeedsAnalysis);
    EXPECT_FALSE(r.fullTorso);
    in = input(paddedDesign(), true);
    in.curves.valid = false;
    EXPECT_EQ(scoliosis::rectifyTorso(in).error, scoliosis::kDesignNeedsAnalysis);
    in = input(paddedDesign(), true);
    in.landmarks.c7[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scoliosis::rectifyTorso(in).error, scoliosis::kLandmarkNotUsable);
    in = input(paddedDesign(), true);
    auto broken = scoliosis_test::withCoordinates(mesh_, scoliosis_test::coordinates(mesh_));
    broken->GetPoints()->SetPoint(5, std::numeric_limits<double>::infinity(), 0.0, 0.0);
    in.scan = broken;
    EXPECT_EQ(scoliosis::rectifyTorso(in).error, scoliosis::kScanNotUsable);

    // A set cancel flag stops between the phases and leaves nothing.
    const std::atomic<bool> cancel {true};
    in = input(paddedDesign(), true);
    in.cancel = &cancel;
    r = scoliosis::rectifyTorso(in);
    EXPECT_EQ(r.error, scoliosis::kCancelled);
    EXPECT_FALSE(r.fullTorso);
    EXPECT_FALSE(r.torso);
    EXPECT_TRUE(r.profile.empty());

    // Margins that cut everything away.
    BraceDesign d = paddedDesign();
    d.trim.upperOffsets.fill(-2000.0);
    d.trim.lowerOffsets.fill(-2000.0);
    r = scoliosis::rectifyTorso(input(d, true));
    EXPECT_EQ(r.error, scoliosis::kTrimEmpty);
    EXPECT_FALSE(r.torso);
    ASSERT_TRUE(r.fullTorso);
    EXPECT_FALSE(r.fullTorso->GetPointData()->GetArray(scoliosis::kKeepArray));
    EXPECT_FALSE(r.profile.empty());
    EXPECT_TRUE(r.landmarks.ready);
}

TEST_F(RectifyTorsoTest, BuildsTheProfileWhenNoneIsGiven)
{
    RectifyInput in = input(paddedDesign(), false);
    in.profile.clear();
    const RectifiedTorso r = scoliosis::rectifyTorso(in);
    ASSERT_TRUE(r.error.empty());
    const RectifiedTorso given = scoliosis::rectifyTorso(input(paddedDesign(), false));
    EXPECT_EQ(scoliosis_test::coordinates(r.torso), scoliosis_test::coordinates(given.torso));
}

TEST_F(RectifyTorsoTest, ScanLikeTorsoWithNoiseAndAStrayVertex)
{
    // Scanner noise of 0.4 mm and a vertex no face uses, far out at the side.
    const auto scan = scoliosis_test::scanLike(mesh_, 0.4, scoliosis_test::unmoved(), {900.0, 0.0, 200.0});
    RectifyInput in = input(paddedDesign(), true);
    in.scan = scan;
    in.profile.clear(); // built from the scan, which leaves the stray vertex out
    const RectifiedTorso r = scoliosis::rectifyTorso(in);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.fullTorso->GetNumberOfPoints(), scan->GetNumberOfPoints());
    const auto clearance = rangeOf(r.fullTorso, scoliosis::kClearanceArray);
    EXPECT_GE(clearance.first, -20.0);
    EXPECT_LE(clearance.second, 35.0);
    // The trimmed brace keeps only points of faces: nothing of the stray vertex.
    double bounds[6];
    r.torso->GetBounds(bounds);
    EXPECT_LT(bounds[1], 300.0);
    // Noise moves the normals a little, not the deviation's scale.
    EXPECT_LT(r.maxPressureMm, 12.0 + 10.0 + 8.0);
    EXPECT_LT(r.maxReliefMm, 15.0 + 10.0 + 10.0 + 8.0);
}

} // namespace torso_rectification_test
