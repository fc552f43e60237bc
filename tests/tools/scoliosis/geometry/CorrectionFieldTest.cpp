#include "tools/scoliosis/geometry/CorrectionField.h"

#include "TorsoModelFixtures.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"

#include <gtest/gtest.h>

#include <limits>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

namespace correction_field_test {

using scoliosis::BraceCorrection;
using scoliosis::CorrectionField;
using scoliosis::CurveSummary;
using scoliosis::TorsoLandmarks;
using scoliosis::TorsoProfile;
using scoliosis::Vec3;

/// C7 at 450, ASIS at 0, T1..T12 every 20 mm from 430 down, L1..L5 every 25
/// mm from 185 down, S1 at 60: v = 0.04 x 450 = 18 mm.
TorsoLandmarks spacedLandmarks()
{
    TorsoLandmarks l;
    l.c7 = {0.0, -70.0, 450.0};
    l.asisLeft = {-95.0, 60.0, 0.0};
    l.asisRight = {95.0, 60.0, 0.0};
    for (int k = 0; k < 12; ++k)
        l.thoracicLevels.push_back({0.0, -90.0, 430.0 - 20.0 * k});
    for (int k = 0; k < 5; ++k)
        l.lumbarLevels.push_back({0.0, -90.0, 185.0 - 25.0 * k});
    l.s1 = {0.0, -90.0, 60.0};
    l.axillaLeft = {-150.0, 0.0, 360.0};
    l.ready = true;
    return l;
}

/// Main thoracic apex T8 (290) ending at T11 (230), lumbar apex L3 (135).
CurveSummary spacedCurves(bool thoracicRight = true, bool lumbarRight = false)
{
    CurveSummary c;
    c.mainThoracic.apexLevel = 8;
    c.mainThoracic.lowerLevel = 11;
    c.mainThoracic.convexRight = thoracicRight;
    c.mainThoracic.source = scoliosis::kCurveFromSurface;
    c.thoracolumbar.apexLevel = 15;
    c.thoracolumbar.convexRight = lumbarRight;
    c.valid = true;
    return c;
}

BraceCorrection only(double BraceCorrection::*field, double value)
{
    BraceCorrection c {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true};
    c.*field = value;
    return c;
}

TorsoProfile straightAxis(double cx, double cy)
{
    TorsoProfile p;
    for (double z = -200.0; z <= 500.0; z += 10.0)
        p.push_back({z, cx, cy, 120.0});
    return p;
}

struct Moved {
    double dx, dy, angle;
};
Moved displacement(const CorrectionField& f, double z)
{
    Moved m {};
    double cx = 0.0, cy = 0.0;
    f.displacementAt(z, m.dx, m.dy, m.angle, cx, cy);
    return m;
}

TEST(CorrectionFieldTest, ReferenceHeightsAndFallbacks)
{
    const TorsoLandmarks l = spacedLandmarks();
    const CorrectionField f(straightAxis(0, 0), l, spacedCurves(), BraceCorrection {});
    EXPECT_DOUBLE_EQ(f.topHeight(), 450.0);
    EXPECT_DOUBLE_EQ(f.pelvisHeight(), 0.0);
    EXPECT_DOUBLE_EQ(f.thoracicApex(), 290.0);
    EXPECT_DOUBLE_EQ(f.lumbarApex(), 135.0);
    EXPECT_DOUBLE_EQ(f.transitionHeight(), 230.0); // the main curve's lower end T11

    struct Case {
        const char* what;
        int thoracicApex, lowerLevel, lumbarApex;
        bool shortLists, noLumbar;
        double t, m, l;
    };
    const Case cases[] = {
        // Lower end T8 lies within v of T: the transition stays at the midpoint.
        {"lower end near T", 8, 8, 15, false, false, 290.0, 212.5, 135.0},
        // Apex levels past the lists take their last entries (T3, L1).
        {"short lists", 8, 11, 17, true, false, 390.0, 287.5, 185.0},
        // A lumbar apex at or above T12 is T12 (210), capped at T - 2v.
        {"lumbar apex T10", 5, 11, 10, false, false, 350.0, 230.0, 210.0},
        // No lumbar levels: S1 (60) is the lumbar apex.
        {"no lumbar levels", 8, 11, 15, false, true, 290.0, 230.0, 60.0},
    };
    for (const Case& c : cases) {
        TorsoLandmarks lc = l;
        if (c.shortLists) {
            lc.thoracicLevels.resize(3);
            lc.lumbarLevels.resize(1);
        }
        if (c.noLumbar)
            lc.lumbarLevels.clear();
        CurveSummary curves = spacedCurves();
        curves.mainThoracic.apexLevel = c.thoracicApex;
        curves.mainThoracic.lowerLevel = c.lowerLevel;
        curves.thoracolumbar.apexLevel = c.lumbarApex;
        const CorrectionField fc(straightAxis(0, 0), lc, curves, BraceCorrection {});
        EXPECT_DOUBLE_EQ(fc.thoracicApex(), c.t) << c.what;
        EXPECT_DOUBLE_EQ(fc.transitionHeight(), c.m) << c.what;
        EXPECT_DOUBLE_EQ(fc.lumbarApex(), c.l) << c.what;
    }

    // C7 only 80 mm above the ASIS: the margin is 4 mm, so T >= P + 12 and L >= P + 4.
    TorsoLandmarks low = l;
    low.c7[2] = 80.0;
    low.thoracicLevels.assign(12, {0.0, -90.0, 5.0});
    low.lumbarLevels.assign(5, {0.0, -90.0, 1.0});
    const CorrectionField fl(straightAxis(0, 0), low, spacedCurves(), BraceCorrection {});
    EXPECT_DOUBLE_EQ(fl.thoracicApex(), 12.0);
    EXPECT_DOUBLE_EQ(fl.lumbarApex(), 4.0);
}

TEST(CorrectionFieldTest, WeightsAndDisplacementAtTheReferenceHeights)
{
    const TorsoLandmarks l = spacedLandmarks();
    BraceCorrection c {10.0, 6.0, 5.0, 3.0, 4.0, 7.0, true};
    const CorrectionField f(straightAxis(0, 0), l, spacedCurves(true, false), c);
    const auto s = f.signedCorrection();
    EXPECT_EQ(s.thoracicShift, -10.0); // convex right: towards -x
    EXPECT_EQ(s.sagittalShift, -4.0);
    EXPECT_EQ(s.thoracicDerotation, 6.0);
    EXPECT_EQ(s.lumbarShift, 5.0); // convex left: towards +x
    EXPECT_EQ(s.lumbarDerotation, -3.0);
    EXPECT_EQ(s.pelvisShift, 7.0);

    struct Case {
        double z, wT, wL, wP;
    };
    const Case cases[] = {{-50.0, 0, 0, 1}, {0.0, 0, 0, 1}, {135.0, 0, 1, 0}, {230.0, 0, 0, 0},
        {290.0, 1, 0, 0}, {450.0, 0, 0, 0}, {600.0, 0, 0, 0}};
    for (const Case& k : cases) {
        double wT = -1, wL = -1, wP = -1;
        f.weightsAt(k.z, wT, wL, wP);
        EXPECT_DOUBLE_EQ(wT, k.wT) << k.z;
        EXPECT_DOUBLE_EQ(wL, k.wL) << k.z;
        EXPECT_DOUBLE_EQ(wP, k.wP) << k.z;
    }
    const Moved atP = displacement(f, 0.0);
    EXPECT_DOUBLE_EQ(atP.dx, 7.0);
    EXPECT_DOUBLE_EQ(atP.dy, 0.0);
    EXPECT_DOUBLE_EQ(atP.angle, 0.0);
    const Moved atT = displacement(f, 290.0);
    EXPECT_DOUBLE_EQ(atT.dx, -10.0);
    EXPECT_DOUBLE_EQ(atT.dy, -4.0);
    EXPECT_DOUBLE_EQ(atT.angle, 6.0 * std::numbers::pi / 180.0);
    // Between the apices both ramps are partial and continuous.
    const Moved between = displacement(f, 200.0);
    EXPECT_GT(between.dx, 0.0);
    EXPECT_LT(between.dx, 5.0);

    // The curve sides set the signs: convex left moves the apex region to +x.
    const CorrectionField left(
        straightAxis(0, 0), l, spacedCurves(false, false), only(&BraceCorrection::thoracicShift, 10.0));
    EXPECT_DOUBLE_EQ(displacement(left, 290.0).dx, 10.0);
    const CorrectionField right(
        straightAxis(0, 0), l, spacedCurves(true, false), only(&BraceCorrection::thoracicShift, 10.0));
    EXPECT_DOUBLE_EQ(displacement(right, 290.0).dx, -10.0);
}

TEST(CorrectionFieldTest, ApplyMovesPointsByHeightOnly)
{
    const TorsoLandmarks l = spacedLandmarks();
    // A column of points at x = 100, y = 0 on a straight axis through (10, 20).
    std::vector<Vec3> column;
    for (double z : {-100.0, 0.0, 135.0, 290.0, 450.0, 480.0})
        column.push_back({100.0, 0.0, z});
    const auto mesh = scoliosis_test::pointSet(column);
    const std::vector<double> before = scoliosis_test::coordinates(mesh);

    const CorrectionField pelvis(
        straightAxis(10, 20), l, spacedCurves(), only(&BraceCorrection::pelvisShift, 8.0));
    const auto moved = pelvis.apply(mesh);
    ASSERT_TRUE(moved);
    EXPECT_NE(moved.Get(), mesh.Get());
    EXPECT_EQ(scoliosis_test::coordinates(mesh), before); // input untouched
    const std::vector<double> after = scoliosis_test::coordinates(moved);
    const double expectedDx[] = {8.0, 8.0, 0.0, 0.0, 0.0, 0.0}; // full at and below P, none from L up
    for (std::size_t i = 0; i < column.size(); ++i) {
        EXPECT_DOUBLE_EQ(after[3 * i] - before[3 * i], expectedDx[i]) << column[i][2];
        EXPECT_DOUBLE_EQ(after[3 * i + 1], before[3 * i + 1]);
        EXPECT_DOUBLE_EQ(after[3 * i + 2], before[3 * i + 2]);
    }

    // The derotation turns about the axis centre; at C7 and above nothing moves.
    const CorrectionField turn(
        straightAxis(10, 20), l, spacedCurves(), only(&BraceCorrection::thoracicDerotation, 90.0));
    const std::vector<double> turned = scoliosis_test::coordinates(turn.apply(mesh));
    EXPECT_NEAR(turned[9], 10.0 + 20.0, 1e-9); // (100, 0) - (10, 20) = (90, -20) turned by 90 degrees
    EXPECT_NEAR(turned[10], 20.0 + 90.0, 1e-9);
    for (std::size_t i : {4u, 5u})
        EXPECT_EQ(turned[3 * i], before[3 * i]);

    // An empty axis turns about the origin of the x-y plane.
    const CorrectionField origin(
        TorsoProfile {}, l, spacedCurves(), only(&BraceCorrection::thoracicDerotation, 90.0));
    const std::vector<double> aboutOrigin = scoliosis_test::coordinates(origin.apply(mesh));
    EXPECT_NEAR(aboutOrigin[9], 0.0, 1e-9);
    EXPECT_NEAR(aboutOrigin[10], 100.0, 1e-9);

    EXPECT_FALSE(pelvis.apply(nullptr));
    EXPECT_FALSE(pelvis.apply(vtkSmartPointer<vtkPolyData>::New()));
}

TEST(CorrectionFieldTest, CorrectionOfNoNumberGivesNoSurface)
{
    // A design built in memory can hold them (a file cannot): the moved
    // surface would be all NaN and still be taken for the rectified torso.
    const TorsoLandmarks l = spacedLandmarks();
    const auto mesh = scoliosis_test::pointSet({{100.0, 0.0, 135.0}, {100.0, 0.0, 290.0}});
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        for (auto field : {&BraceCorrection::thoracicShift, &BraceCorrection::thoracicDerotation,
                 &BraceCorrection::lumbarShift, &BraceCorrection::pelvisShift})
            EXPECT_FALSE(
                CorrectionField(straightAxis(10, 20), l, spacedCurves(), only(field, value)).apply(mesh))
                << value;
}

TEST(CorrectionFieldTest, IdentityGivesIdenticalCopies)
{
    const TorsoLandmarks l = spacedLandmarks();
    const TorsoProfile axis = straightAxis(3, -4);
    const CorrectionField f(axis, l, spacedCurves(), BraceCorrection {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true});
    EXPECT_TRUE(f.isIdentity());
    const auto mesh = testsupport::SyntheticTorso().build(40, 20.0);
    const auto copy = f.apply(mesh);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), mesh.Get());
    EXPECT_EQ(scoliosis_test::coordinates(copy), scoliosis_test::coordinates(mesh));
    EXPECT_EQ(copy->GetNumberOfCells(), mesh->GetNumberOfCells());
    const TorsoProfile corrected = f.correctedAxis();
    ASSERT_EQ(corrected.size(), axis.size());
    for (std::size_t i = 0; i < axis.size(); ++i) {
        EXPECT_EQ(corrected[i].centerX, axis[i].centerX);
        EXPECT_EQ(corrected[i].centerY, axis[i].centerY);
    }
    const TorsoLandmarks same = f.applyToAnalysis(l);
    EXPECT_EQ(same.thoracicLevels, l.thoracicLevels);
    EXPECT_EQ(same.c7, l.c7);
    EXPECT_TRUE(same.ready);
}

TEST(CorrectionFieldTest, AnalysisPointsMoveAndUnsetOnesStayUnset)
{
    const TorsoLandmarks l = spacedLandmarks(); // xiphoid, scapulae, pubis ... never estimated
    const CorrectionField f(
        straightAxis(0, 0), l, spacedCurves(), BraceCorrection {10.0, 6.0, 5.0, 3.0, 0.0, 9.0, true});
    const TorsoLandmarks moved = f.applyToAnalysis(l);
    EXPECT_FALSE(scoliosis::isSet(moved.xiphoid));
    EXPECT_FALSE(scoliosis::isSet(moved.pubis));
    EXPECT_NEAR(moved.asisRight[0], 95.0 + 9.0, 1e-9);
    // T8 at the apex: turned by 6 degrees about the axis at the origin, then shifted.
    const double a = 6.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(moved.thoracicLevels[7][0], 90.0 * std::sin(a) - 10.0, 1e-9);
    EXPECT_NEAR(moved.thoracicLevels[7][1], -90.0 * std::cos(a), 1e-9);
    EXPECT_EQ(moved.c7, l.c7); // at C7 nothing moves
    // The corrected axis follows the shifts at each height.
    const TorsoProfile axis = f.correctedAxis();
    for (const auto& sample : axis) {
        if (sample.z == 290.0) {
            EXPECT_DOUBLE_EQ(sample.centerX, -10.0);
        }
        if (sample.z == 0.0) {
            EXPECT_DOUBLE_EQ(sample.centerX, 9.0);
        }
    }
}

class CorrectionFieldOnTorsoTest : public scoliosis_test::EstimatedTorsoTest { };

TEST_F(CorrectionFieldOnTorsoTest, ReferenceHeightsFollowTheEstimatedSpine)
{
    ASSERT_TRUE(estimate_.ready);
    const CurveSummary curves = scoliosis::classifyCurves(estimate_);
    const auto profile = scoliosis::buildTorsoProfile(mesh_, estimate_, 10.0);
    const CorrectionField f(profile, estimate_, curves, BraceCorrection {});
    // The torso's C7 at 450 and the ASIS at 0 (the fixture's frame).
    EXPECT_NEAR(f.topHeight(), testsupport::SyntheticTorso::kC7Z, 2.0);
    EXPECT_NEAR(f.pelvisHeight(), 0.0, 1e-9);
    EXPECT_LT(f.pelvisHeight(), f.lumbarApex());
    EXPECT_LT(f.lumbarApex(), f.transitionHeight());
    EXPECT_LT(f.transitionHeight(), f.thoracicApex());
    EXPECT_LT(f.thoracicApex(), f.topHeight());
    for (double z :
        {f.pelvisHeight(), f.lumbarApex(), f.transitionHeight(), f.thoracicApex(), f.topHeight()}) {
        double wT = 0, wL = 0, wP = 0;
        f.weightsAt(z, wT, wL, wP);
        EXPECT_LE(wT + wL + wP, 1.0 + 1e-12) << z; // the parts never pile up
    }
    double wT = 0, wL = 0, wP = 0;
    f.weightsAt(f.thoracicApex(), wT, wL, wP);
    EXPECT_EQ(wT, 1.0);
    f.weightsAt(f.lumbarApex(), wT, wL, wP);
    EXPECT_EQ(wL, 1.0);
    // The main curve of the C-shaped spine bends right: the shift goes left.
    EXPECT_TRUE(curves.mainThoracic.convexRight);
    double dx = 0, dy = 0, angle = 0, cx = 0, cy = 0;
    f.displacementAt(f.thoracicApex(), dx, dy, angle, cx, cy);
    EXPECT_DOUBLE_EQ(dx, -BraceCorrection {}.thoracicShift);
}

} // namespace correction_field_test
