#include "support/ScoliosisE2ETorso.h"

#include "TorsoModelFixtures.h"

#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
    if (c.noiseMm == 0.0) // the two sections either side of the apex are turned almost alike
        EXPECT_NEAR(run.rotation.z, atr.z, 1e-6);
}

// 0.3 degrees on the exact scan: the +-3 mm band holds rings turned a little
// less than its centre height. Scanner noise of 0.2 mm moves each ridge tip's
// height by about that over the 100 mm between them: 0.2 degrees more.
INSTANTIATE_TEST_SUITE_P(Torsos, ScoliosisE2ETorsoTest,
    ::testing::Values(TorsoCase {"ConvexRight", 20.0, 8.0, 0.0, 0.3},
        TorsoCase {"Mirrored", -20.0, -8.0, 0.0, 0.3}, TorsoCase {"ScanLike", 20.0, 8.0, 0.2, 0.5}),
    [](const auto& info) { return info.param.name; });

} // namespace
