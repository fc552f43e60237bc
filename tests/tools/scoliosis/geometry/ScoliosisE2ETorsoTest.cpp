#include "support/ScoliosisE2ETorso.h"

#include "TorsoModelFixtures.h"

#include "scene/MeshLoadService.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

// The workflow's torso and its closed forms, checked against the model run
// on the scan as the workflow runs it (no interface): alignment from the
// three clicks, the estimate with its spine path, the curve analysis and the
// largest section rotation.
namespace {

using testsupport::ScoliosisE2ETorso;
using namespace scoliosis;

struct ModelRun {
    CurveSummary curves;
    SectionRotation rotation;
    double c7z = 0.0;
};

ModelRun runModel(vtkPolyData* scan, const LandmarkSet& clicks)
{
    const scoliosis_test::AlignedEstimate model = scoliosis_test::alignAndEstimate(scan, clicks);
    const vtkSmartPointer<vtkPolyData>& aligned = model.aligned;
    const TorsoLandmarks& estimate = model.estimate;
    ModelRun run;
    run.curves = classifyCurves(estimate);
    std::vector<SectionBand> bands;
    std::vector<double> heights;
    sliceTorsoContours(aligned, estimate, bands, heights, 15.0);
    run.rotation = maxSectionRotation(bands, heights);
    run.c7z = estimate.c7[2];
    return run;
}

/// How near the noisy scan reads the built turn: degrees, and mm of hump.
constexpr double kNoisyAtrToleranceDeg = 1.0;
constexpr double kNoisyHumpToleranceMm = 2.0;

struct TorsoCase {
    std::string name;
    double shiftMm;
    double rotationDeg;
    double noiseMm; // scanner noise, with a stray vertex, when above 0
    double atrToleranceDeg;
};

class ScoliosisE2ETorsoTest : public ::testing::TestWithParam<TorsoCase> { };

TEST_P(ScoliosisE2ETorsoTest, ModelFindsTheBuiltCurveAndRotation)
{
    const TorsoCase& c = GetParam();
    ScoliosisE2ETorso torso;
    torso.shiftMm = c.shiftMm;
    torso.rotationDeg0 = c.rotationDeg;
    vtkSmartPointer<vtkPolyData> scan = torso.scan();
    if (c.noiseMm > 0.0)
        scan = scoliosis_test::scanLike(
            torso.aligned(), c.noiseMm, torso.pose, torso.toScan({0.0, -600.0, 900.0}));
    EXPECT_NEAR(double(scan->GetNumberOfPolys()), 300000.0, 1000.0);

    const ModelRun run = runModel(scan, torso.clickedLandmarks(true));
    ASSERT_TRUE(run.curves.valid);
    EXPECT_NEAR(run.c7z, ScoliosisE2ETorso::kC7Z, 1e-6) << "the alignment keeps C7 at its height";

    const CurveSummary expected = torso.expectedCurves(run.c7z);
    ASSERT_EQ(expected.mainThoracic.source, kCurveFromSurface);
    EXPECT_EQ(expected.mainThoracic.apexLevel, 8) << "the bump's centre lies on T8";
    EXPECT_LT(expected.mainThoracic.cobb, torso.continuousCobbDeg())
        << "the level points cut the steepest tilt";

    const Curve& mt = run.curves.mainThoracic;
    EXPECT_EQ(mt.source, kCurveFromSurface);
    EXPECT_EQ(mt.apexLevel, expected.mainThoracic.apexLevel);
    EXPECT_EQ(mt.convexRight, c.shiftMm > 0.0);
    if (c.noiseMm == 0.0) { // with noise an end may move to a neighbour level, where the tilt is as flat
        EXPECT_EQ(mt.upperLevel, expected.mainThoracic.upperLevel);
        EXPECT_EQ(mt.lowerLevel, expected.mainThoracic.lowerLevel);
    }
    EXPECT_NEAR(mt.cobb, expected.mainThoracic.cobb, ScoliosisE2ETorso::cobbBoundDeg(run.c7z))
        << "continuous " << torso.continuousCobbDeg();

    const ScoliosisE2ETorso::Atr atr = torso.expectedAtr(run.c7z);
    ASSERT_TRUE(run.rotation.found);
    EXPECT_NEAR(run.rotation.angle, atr.angleDeg, c.atrToleranceDeg);
    // The hump follows the angle: 2 d cos(theta) per radian of angle error.
    const double humpTolerance = 2.0 * torso.ridgeOffsetMm * c.atrToleranceDeg * std::numbers::pi / 180.0;
    EXPECT_NEAR(run.rotation.humpHeight, atr.humpMm, humpTolerance);
    EXPECT_EQ(run.rotation.rightProminent, atr.rightProminent);
    // The two sections either side of the apex are turned almost alike: the
    // one found is turned as much as the most turned one.
    EXPECT_NEAR(std::abs(torso.rotationDeg(run.rotation.z)), atr.angleDeg, c.atrToleranceDeg);
}

struct RotationCase {
    std::string name;
    double shiftMm;
    double rotationDeg;
};

class ScoliosisE2ETorsoNoiseTest : public ::testing::TestWithParam<RotationCase> { };

TEST_P(ScoliosisE2ETorsoNoiseTest, TrunkRotationAndHumpReadBackUnderScannerNoise)
{
    // A body scanner's 1.5 mm of noise and a stray vertex behind the scan,
    // in its tilted pose: a straight back reads no rotation and no hump, a
    // turned one its turn and hump.
    const RotationCase& c = GetParam();
    ScoliosisE2ETorso torso;
    torso.shiftMm = c.shiftMm;
    torso.rotationDeg0 = c.rotationDeg;
    const vtkSmartPointer<vtkPolyData> scan
        = scoliosis_test::scanLike(torso.aligned(), 1.5, torso.pose, torso.toScan({0.0, -600.0, 900.0}));
    const ModelRun run = runModel(scan, torso.clickedLandmarks(true));
    const ScoliosisE2ETorso::Atr atr = torso.expectedAtr(run.c7z);
    ASSERT_TRUE(run.rotation.found);
    std::printf("[%s] ATR %.2f (built %.2f), hump %.2f mm (built %.2f) at z %.1f\n", c.name.c_str(),
        run.rotation.angle, atr.angleDeg, run.rotation.humpHeight, atr.humpMm, run.rotation.z);
    EXPECT_NEAR(run.rotation.angle, atr.angleDeg, kNoisyAtrToleranceDeg);
    EXPECT_NEAR(run.rotation.humpHeight, atr.humpMm, kNoisyHumpToleranceMm);
    if (c.rotationDeg != 0.0)
        EXPECT_EQ(run.rotation.rightProminent, atr.rightProminent);
}

INSTANTIATE_TEST_SUITE_P(Torsos, ScoliosisE2ETorsoNoiseTest,
    ::testing::Values(RotationCase {"Straight", 0.0, 0.0}, RotationCase {"Turned4", 20.0, 4.0},
        RotationCase {"Turned8", 20.0, 8.0}, RotationCase {"TurnedLeft8", -20.0, -8.0},
        RotationCase {"Turned12", 20.0, 12.0}),
    [](const auto& info) { return info.param.name; });

// 0.3 degrees on the exact scan: the +-3 mm band holds rings turned a little
// less than its centre height. Scanner noise of 0.2 mm moves each ridge tip's
// height by about that over the 100 mm between them: 0.2 degrees more.
INSTANTIATE_TEST_SUITE_P(Torsos, ScoliosisE2ETorsoTest,
    ::testing::Values(TorsoCase {"ConvexRight", 20.0, 8.0, 0.0, 0.3},
        TorsoCase {"Mirrored", -20.0, -8.0, 0.0, 0.3}, TorsoCase {"ScanLike", 20.0, 8.0, 0.2, 0.5}),
    [](const auto& info) { return info.param.name; });

} // namespace

// The first design's pads press the scoliotic torso in along its outward
// normals averaged over as wide a radius as they press deep. Along each
// vertex's own normal the surface folded where those turn faster than the
// press is deep, over the sharp paraspinal ridges beside the apex: 326
// crossing pairs on the rectified torso, 171 after its trim, which the brace
// shell kept on its inner face. The rectified surface crosses nowhere, and
// the pads still press (15.1 mm deepest along the scan's normals, 15.5 mm
// along the vertices' own).
TEST(ScoliosisE2ETorsoRectification, PadsPressTheTorsoInWithoutFoldingIt)
{
    const ScoliosisE2ETorso torso;
    const scoliosis_test::AlignedEstimate model
        = scoliosis_test::alignAndEstimate(torso.scan(), torso.clickedLandmarks(true));
    const CurveSummary curves = classifyCurves(model.estimate);
    ASSERT_TRUE(curves.valid);
    scoliosis::RectifyInput in;
    in.scan = model.aligned;
    in.landmarks = model.estimate;
    in.curves = curves;
    in.design = scoliosis::generateTemplateDesign("rigo_cheneau", curves, {});
    ASSERT_FALSE(in.design.pads.empty());
    in.profile = buildTorsoProfile(model.aligned, model.estimate, 10.0);
    in.trim = true;
    const scoliosis::RectifiedTorso r = scoliosis::rectifyTorso(in);
    ASSERT_TRUE(r.error.empty()) << r.error;
    const mesh::MeshLoadService check;
    EXPECT_EQ(check.detectSelfIntersections(model.aligned, {}).intersectingPairs, 0) << "the scan crosses itself";
    for (const auto& [name, surface] : {std::pair {"rectified torso", r.fullTorso}, std::pair {"trimmed", r.torso}}) {
        ASSERT_NE(surface, nullptr) << name;
        const auto pairs = check.detectSelfIntersections(surface, {}).intersectingPairs;
        std::printf("%s: %lld crossing pairs, deepest press %.2f mm\n", name, static_cast<long long>(pairs),
            r.maxPressureMm);
        EXPECT_EQ(pairs, 0) << "the pads fold the " << name;
    }
    EXPECT_GT(r.maxPressureMm, 1.0) << "the pads press nothing in";
}
