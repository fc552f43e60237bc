#include "support/ScoliosisE2ETorso.h"

#include "TorsoModelFixtures.h"

#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

// A torso scanned off vertical, with scanner noise and a stray vertex: the
// alignment stands it upright on its own axis and says by how much it
// leaned; the curve analysis finds the built curve and its class holds
// whatever the noise, and a straight spine is classified as no curve.
namespace {

using testsupport::ScoliosisE2ETorso;
using testsupport::realscan::ScannerPose;
using namespace scoliosis;

constexpr double kDeg = 180.0 / std::numbers::pi;

struct Aligned {
    TorsoFrame frame;
    PrincipalFrame upright; ///< principal axes of the aligned scan
    CurveSummary curves;
    double c7z = 0.0;
};

Aligned alignAndAnalyse(vtkPolyData* scan, const LandmarkSet& clicks)
{
    const scoliosis_test::AlignedEstimate model = scoliosis_test::alignAndEstimate(scan, clicks);
    Aligned run;
    run.frame = model.frame;
    run.upright = principalFrame(model.aligned);
    run.curves = classifyCurves(model.estimate);
    run.c7z = model.estimate.c7[2];
    return run;
}

/// The torso's scan: every coordinate moved by up to +-`reachMm` (uniform,
/// seeded), the torso's pose and a stray vertex 600 mm behind its top.
vtkSmartPointer<vtkPolyData> noisyScan(const ScoliosisE2ETorso& torso, double reachMm, unsigned seed)
{
    vtkSmartPointer<vtkPolyData> aligned = torso.aligned();
    std::vector<double> xyz = scoliosis_test::coordinates(aligned);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> deviate(-reachMm, reachMm);
    for (double& v : xyz)
        v += deviate(generator);
    testsupport::realscan::applyPose(xyz, torso.pose);
    const Vec3 stray = torso.toScan({0.0, -600.0, 900.0});
    xyz.insert(xyz.end(), stray.begin(), stray.end());
    return scoliosis_test::withCoordinates(aligned, xyz);
}

TEST(TiltedTorsoScanTest, TiltedScanStandsUprightAndTheTiltSaysByHowMuch)
{
    // 35 degrees about an oblique horizontal axis, then moved: what a
    // handheld scanner hands over.
    const struct {
        const char* name;
        ScannerPose pose;
        double tiltDeg;
    } cases[] = {
        {"upright, turned about the vertical", {{0.0, 0.0, 1.0}, 30.0, {400.0, -250.0, 900.0}}, 0.0},
        {"leaning 35 degrees", {{1.0, 0.4, 0.0}, 35.0, {120.0, -40.0, 300.0}}, 35.0},
    };
    for (const auto& c : cases) {
        ScoliosisE2ETorso torso;
        torso.pose = c.pose;
        const Aligned run = alignAndAnalyse(torso.scan(), torso.clickedLandmarks(true));
        ASSERT_TRUE(run.upright.valid) << c.name;
        // 1 degree: the principal axis of the built torso itself stands
        // within a fraction of a degree of its build frame's z.
        EXPECT_LT(std::acos(std::abs(run.upright.mainAxis[2])) * kDeg, 1.0) << c.name;
        EXPECT_NEAR(run.frame.trunkTilt, c.tiltDeg, 1.0) << c.name;
        EXPECT_NEAR(run.frame.pelvicObliquity, 0.0, 1.0) << c.name << ": a level pelvis";
        ASSERT_TRUE(run.curves.valid) << c.name;
        const CurveSummary expected = torso.expectedCurves(run.c7z);
        EXPECT_NEAR(run.curves.mainThoracic.cobb, expected.mainThoracic.cobb,
            ScoliosisE2ETorso::cobbBoundDeg(run.c7z) + 0.5)
            << c.name << ": the C7 estimate moves by up to a column step on the tilted scan";
    }
}

struct CurveCase {
    std::string name;
    double shiftMm;
    int upperTiltLevel;
    int lowerTiltLevel;
};

class TorsoClassUnderNoiseTest : public ::testing::TestWithParam<CurveCase> { };

TEST_P(TorsoClassUnderNoiseTest, ClassHoldsUnderScannerNoise)
{
    const CurveCase& c = GetParam();
    ScoliosisE2ETorso torso;
    torso.shiftMm = c.shiftMm;
    torso.upperTiltLevel = c.upperTiltLevel;
    torso.lowerTiltLevel = c.lowerTiltLevel;
    torso.rotationDeg0 = c.shiftMm == 0.0 ? 0.0 : 8.0;
    torso.pose = {{1.0, 0.4, 0.0}, 35.0, {120.0, -40.0, 300.0}};
    // The class of the scan without noise is what each noisy scan must give.
    const Aligned clean = alignAndAnalyse(noisyScan(torso, 0.0, 1), torso.clickedLandmarks(true));
    ASSERT_TRUE(clean.curves.valid);
    const CurveSummary& expected = clean.curves;
    const std::uint8_t lenke = lenkeCurveType(expected);
    const std::uint8_t rigo = rigoClassification(expected);
    if (c.shiftMm == 0.0) {
        EXPECT_EQ(lenke, kLenkeNoCurve);
        EXPECT_EQ(rigo, kRigoNoCurve);
    } else {
        EXPECT_NE(lenke, kLenkeNoCurve);
    }
    // Three scans of the same torso, each with its own noise of up to 1.5 mm.
    for (unsigned seed : {7u, 11u, 23u}) {
        const Aligned run = alignAndAnalyse(noisyScan(torso, 1.5, seed), torso.clickedLandmarks(true));
        ASSERT_TRUE(run.curves.valid) << "seed " << seed;
        EXPECT_EQ(lenkeCurveType(run.curves), lenke)
            << "seed " << seed << ": MT " << run.curves.mainThoracic.cobb << ", TL "
            << run.curves.thoracolumbar.cobb << ", PT " << run.curves.proximalThoracic.cobb;
        EXPECT_EQ(rigoClassification(run.curves), rigo)
            << "seed " << seed << ": MT " << run.curves.mainThoracic.cobb << ", TL "
            << run.curves.thoracolumbar.cobb << " apex " << run.curves.thoracolumbar.apexLevel << ", offset "
            << run.curves.coronalOffset << " / exact MT " << expected.mainThoracic.cobb << ", TL "
            << expected.thoracolumbar.cobb << " apex " << expected.thoracolumbar.apexLevel << ", offset "
            << expected.coronalOffset;
    }
}

INSTANTIATE_TEST_SUITE_P(Curves, TorsoClassUnderNoiseTest,
    ::testing::Values(CurveCase {"MainThoracic", 20.0, 5, 11}, CurveCase {"Thoracolumbar", -18.0, 12, 16},
        CurveCase {"Straight", 0.0, 5, 11}),
    [](const auto& info) { return info.param.name; });

} // namespace
