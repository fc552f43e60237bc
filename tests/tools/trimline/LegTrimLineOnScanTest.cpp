#include "tools/crop/CropEvents.h"
#include "tools/crop/CropHandler.h"
#include "tools/crop/CropTestScene.h"
#include "tools/trimline/LegTrimLineService.h"

#include "support/OpenScanFixtures.h"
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
        testsupport::openscan::LimbScanCase scan;
        int regions;
    };
    std::vector<Case> cases;
    for (const testsupport::openscan::LimbScanCase& scan : testsupport::openscan::limbScanCases())
        cases.push_back({scan, 2});
    cases.push_back({{"turned 35 degrees, not aligned", 0.2, 35.0, {120, -40, 300}, true}, 0});
    for (const Case& c : cases) {
        ScannerPose pose;
        auto limb = testsupport::openscan::scanLikeLimb(c.scan, pose);
        setScan(limb);
        const LegTrimLineResult line = LegTrimLineService::generate(limb, pose.apply({50, 0, 200}), {});
        ASSERT_TRUE(line.ok) << c.scan.what;
        if (c.regions > 0)
            EXPECT_LT(farthestFromSurface(limb, line.points), 1.0)
                << c.scan.what << ": every point on the surface";
        const CropApplyFinishedEvent finished = cropAlong(line.points);
        EXPECT_EQ(finished.regionCount, c.regions) << c.scan.what << ": " << finished.message;
        EXPECT_EQ(finished.success, c.regions > 0) << c.scan.what;
        bus->publish(CropCancelRequestedEvent {});
        settle();
    }
}
