#include "support/ScoliosisE2ETorso.h"
#include "support/StandingBodyScan.h"

#include "TorsoModelFixtures.h"

#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

// The surface curve from scans as a scanner hands them over: a straight
// spine reads no curve whatever the noise, the arms beside the trunk, a
// stray vertex or the pose; a known curve reads as the curve analysis reads
// the exact spinous line at the same levels.
namespace {

using testsupport::ScoliosisE2ETorso;
using testsupport::StandingBodyScan;
using testsupport::realscan::ScannerPose;
using namespace scoliosis;

struct Reading {
    CurveSummary curves;
    double c7z = 0.0;
};

Reading analyse(vtkPolyData* scan, const LandmarkSet& clicks)
{
    const scoliosis_test::AlignedEstimate model = scoliosis_test::alignAndEstimate(scan, clicks);
    return {classifyCurves(model.estimate), model.estimate.c7[2]};
}

double largestCobb(const CurveSummary& s)
{
    return std::max({s.proximalThoracic.cobb, s.mainThoracic.cobb, s.thoracolumbar.cobb});
}

const ScannerPose kUpright {{0.0, 0.0, 1.0}, 30.0, {400.0, -250.0, 900.0}};
const ScannerPose kTilted {{1.0, 0.4, 0.0}, 35.0, {120.0, -40.0, 300.0}};

struct ScanCase {
    std::string name;
    double shiftMm; ///< 0: a straight spine
    int upperTiltLevel;
    int lowerTiltLevel;
    double sigmaMm;
    unsigned seed;
    ScannerPose pose;
    bool arms;
    bool strayBehindTheBack; ///< a lone vertex 30 mm behind the spine at mid-back
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpineCurveEstimateTest : public ::testing::TestWithParam<ScanCase> { };

TEST_P(SpineCurveEstimateTest, ReadsTheBuiltCurveAndNoCurveWhereThereIsNone)
{
    const ScanCase& c = GetParam();
    StandingBodyScan body;
    body.torso.shiftMm = c.shiftMm;
    body.torso.upperTiltLevel = c.upperTiltLevel;
    body.torso.lowerTiltLevel = c.lowerTiltLevel;
    body.torso.rotationDeg0 = c.shiftMm == 0.0 ? 0.0 : (c.shiftMm > 0.0 ? 8.0 : -8.0);
    body.torso.pose = c.pose;
    body.arms = c.arms;
    body.noiseSigmaMm = c.sigmaMm;
    body.noiseSeed = c.seed;
    vtkSmartPointer<vtkPolyData> scan = body.scan();
    if (c.strayBehindTheBack) {
        Vec3 behind = body.torso.spinousPoint(250.0);
        behind[1] -= 30.0;
        behind = body.torso.toScan(behind);
        scan->GetPoints()->InsertNextPoint(behind.data());
    }
    const Reading run = analyse(scan, body.torso.clickedLandmarks(true));
    ASSERT_TRUE(run.curves.valid);
    const std::string figures = "PT " + std::to_string(run.curves.proximalThoracic.cobb) + ", MT "
        + std::to_string(run.curves.mainThoracic.cobb) + ", TL " + std::to_string(run.curves.thoracolumbar.cobb);
    if (c.shiftMm == 0.0) {
        // Under the 5 degrees below which the analysis merges a swing away,
        // half the threshold of a scoliosis.
        EXPECT_LT(largestCobb(run.curves), 5.0) << figures;
        EXPECT_EQ(lenkeCurveType(run.curves), kLenkeNoCurve) << figures;
        EXPECT_EQ(rigoClassification(run.curves), kRigoNoCurve) << figures;
        return;
    }
    const CurveSummary expected = body.torso.expectedCurves(run.c7z);
    // 2.5 degrees: the level points are fitted to a fraction of a millimetre,
    // and a tenth of a millimetre at the ends of a 45 mm level step is a
    // tenth of a degree; the rest is the fit's rounding of the curve's apex.
    EXPECT_NEAR(run.curves.mainThoracic.cobb, expected.mainThoracic.cobb, 2.5) << figures;
    EXPECT_NEAR(run.curves.thoracolumbar.cobb, expected.thoracolumbar.cobb, 2.5) << figures;
    const Curve& decisive = expected.mainThoracic.cobb >= expected.thoracolumbar.cobb ? run.curves.mainThoracic
                                                                                       : run.curves.thoracolumbar;
    EXPECT_EQ(decisive.convexRight, c.shiftMm > 0.0) << figures;
    EXPECT_EQ(lenkeCurveType(run.curves), lenkeCurveType(expected)) << figures;
}

INSTANTIATE_TEST_SUITE_P(Scans, SpineCurveEstimateTest,
    ::testing::Values(ScanCase {"StraightClean", 0.0, 5, 11, 0.0, 1, kUpright, false, false},
        ScanCase {"StraightNoise", 0.0, 5, 11, 1.5, 7, kUpright, false, false},
        ScanCase {"StraightNoiseOtherSeed", 0.0, 5, 11, 1.5, 11, kUpright, false, false},
        ScanCase {"StraightNoiseTilted", 0.0, 5, 11, 1.5, 23, kTilted, false, false},
        ScanCase {"StraightArmsDownNoiseTilted", 0.0, 5, 11, 1.5, 31, kTilted, true, false},
        ScanCase {"StraightStrayBehindTheBack", 0.0, 5, 11, 1.5, 37, kUpright, false, true},
        ScanCase {"MainThoracicClean", 20.0, 5, 11, 0.0, 1, kUpright, false, false},
        ScanCase {"MainThoracicNoiseTilted", 20.0, 5, 11, 1.5, 7, kTilted, false, false},
        ScanCase {"MainThoracicArmsDown", 20.0, 5, 11, 1.5, 41, kUpright, true, true},
        ScanCase {"LargeMainThoracicNoise", 30.0, 5, 11, 1.5, 23, kTilted, false, false},
        ScanCase {"ThoracolumbarLeftNoise", -18.0, 12, 16, 1.5, 11, kUpright, false, false},
        ScanCase {"ThoracolumbarLeftArmsDownTilted", -18.0, 12, 16, 1.5, 43, kTilted, true, false}),
    [](const auto& info) { return info.param.name; });

} // namespace
