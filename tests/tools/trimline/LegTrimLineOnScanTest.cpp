#include "tools/crop/CropEvents.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropTestScene.h"
#include "tools/trimline/LegTrimLineService.h"

#include "support/RealScanTraits.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkNew.h>

#include <string>

namespace {

using testsupport::realscan::ScannerPose;

class LegTrimLineOnScanTest : public testing::Test, protected croptest::CropHandlerScene {
protected:
    LegTrimLineOnScanTest() { recorder.watch<CropApplyFinishedEvent>("finished"); }

    CropApplyFinishedEvent cropAlong(const std::vector<std::array<double, 3>>& loop)
    {
        bus->publish(CropInjectLoopRequestedEvent {loop});
        bus->publish(CropApplyRequestedEvent {});
        settle();
        const auto all = recorder.all<CropApplyFinishedEvent>();
        return all.empty() ? CropApplyFinishedEvent {} : all.back();
    }
};

double farthestFromSurface(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& points)
{
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    double worst = 0.0;
    for (const auto& p : points) {
        double closest[3], d2 = 0.0;
        vtkIdType cell = -1;
        int sub = 0;
        locator->FindClosestPoint(p.data(), closest, cell, sub, d2);
        worst = std::max(worst, std::sqrt(d2));
    }
    return worst;
}

} // namespace

// A residual limb with its rim cut obliquely (30 mm lower behind than in
// front): the default line's sides used to run above the rim where it falls,
// the rays missed, and the crop cut 8 to 18 regions, slivers between the line
// and the rim. The line now stays on the surface below the rim at every
// angle and the crop gives the two parts, also with noise, a shift, a stray
// vertex and a 10° tilt. A scan turned 35° from +Z (not aligned) is refused
// by the crop with its reason instead of being cut into slivers.
TEST_F(LegTrimLineOnScanTest, ObliqueRimGivesOneLineOnTheSurfaceAndTwoParts)
{
    struct Case {
        const char* what;
        double noiseMm;
        double tiltDeg;
        std::array<double, 3> shift;
        bool strayVertex;
        int regions;
    };
    const Case cases[] = {
        {"clean, aligned", 0.0, 0.0, {0, 0, 0}, false, 2},
        {"noise, shift, stray vertex", 0.2, 0.0, {120, -40, 300}, true, 2},
        {"tilted 10 degrees", 0.2, 10.0, {120, -40, 300}, true, 2},
        {"turned 35 degrees, not aligned", 0.2, 35.0, {120, -40, 300}, true, 0},
    };
    for (const Case& c : cases) {
        auto limb = testsupport::realscan::residualLimb();
        ScannerPose pose;
        pose.angleDeg = c.tiltDeg;
        pose.shift = c.shift;
        testsupport::realscan::makeScanLike(limb, c.noiseMm, pose, c.strayVertex);
        setScan(limb);
        const LegTrimLineResult line = LegTrimLineService::generate(limb, pose.apply({50, 0, 200}), {});
        ASSERT_TRUE(line.ok) << c.what;
        if (c.regions > 0)
            EXPECT_LT(farthestFromSurface(limb, line.points), 1.0)
                << c.what << ": every point on the surface";
        const CropApplyFinishedEvent finished = cropAlong(line.points);
        EXPECT_EQ(finished.regionCount, c.regions) << c.what << ": " << finished.message;
        EXPECT_EQ(finished.success, c.regions > 0) << c.what;
        bus->publish(CropCancelRequestedEvent {});
        settle();
    }
}
