#include "support/StandingBodyScan.h"

#include "TorsoModelFixtures.h"

#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoBody.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TrunkCrop.h"

#include <gtest/gtest.h>

#include <vtkCell.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <string>

// A standing body cut to its trunk: the default crop finds the arms beside
// it and cuts them off with the legs below the hips and the neck above C7,
// leaving one body the brace can be built on.
namespace {

using testsupport::StandingBodyScan;
using namespace scoliosis;

/// The body in the aligned frame with scanner noise, and its estimate.
struct AlignedBody {
    vtkSmartPointer<vtkPolyData> mesh;
    TorsoLandmarks estimate;
};

AlignedBody alignedBody(bool arms)
{
    StandingBodyScan body;
    body.arms = arms;
    body.torso.pose = {{0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 0.0}};
    body.strayVertex = false;
    AlignedBody out;
    out.mesh = body.scan();
    out.estimate = estimateLandmarks(out.mesh, body.torso.clickedLandmarks(false));
    EXPECT_TRUE(out.estimate.ready);
    return out;
}

TEST(TrunkCropTest, DefaultCropCutsArmsLegsAndNeckAndLeavesOneTrunk)
{
    for (const bool arms : {true, false}) {
        const std::string what = arms ? "arms down" : "no arms";
        const AlignedBody body = alignedBody(arms);
        const TrunkCropSuggestion suggestion = suggestTrunkCrop(body.mesh, body.estimate);
        ASSERT_TRUE(suggestion.ready) << what;
        const TrunkCropParams& p = suggestion.params;
        EXPECT_NEAR(p.topZ, body.estimate.c7[2] + 15.0, 1e-9) << what;
        EXPECT_LT(p.bottomZ, -60.0) << what << ": below the brace's lowest trim line";
        if (arms) {
            EXPECT_EQ(suggestion.armsFound, 2);
            // Between the trunk's widest point below the armpits (155 mm at the
            // trochanters, noise on top) and the arm's inner side at 200 mm.
            EXPECT_GT(p.rightX, 160.0);
            EXPECT_LT(p.rightX, 195.0);
            EXPECT_LT(p.leftX, -160.0);
            EXPECT_GT(p.leftX, -195.0);
        } else {
            EXPECT_EQ(suggestion.armsFound, 0);
            EXPECT_EQ(p.rightX, kNoLateralCut);
            EXPECT_EQ(p.leftX, -kNoLateralCut);
        }

        const vtkIdType before = body.mesh->GetNumberOfPoints();
        const TrunkCropResult crop = cropTrunk(body.mesh, p);
        ASSERT_EQ(crop.error, nullptr) << what;
        ASSERT_TRUE(crop.torso) << what;
        EXPECT_EQ(body.mesh->GetNumberOfPoints(), before) << "the scan is not changed";
        EXPECT_EQ(largestBody(crop.torso).droppedPieces, 0) << what << ": one body";
        double bounds[6];
        crop.torso->GetBounds(bounds);
        // 1e-6: the cut points lie on the cut planes up to rounding.
        EXPECT_GE(bounds[0], std::max(p.leftX, -kNoLateralCut) - 1e-6) << what;
        EXPECT_LE(bounds[1], std::min(p.rightX, kNoLateralCut) + 1e-6) << what;
        EXPECT_NEAR(bounds[4], p.bottomZ, 1e-6) << what;
        EXPECT_NEAR(bounds[5], p.topZ, 1e-6) << what;
        for (vtkIdType c = 0; c < crop.torso->GetNumberOfCells(); ++c)
            ASSERT_EQ(crop.torso->GetCell(c)->GetNumberOfPoints(), 3) << what << ": triangles only";
        // What the analysis reads holds the trunk alone.
        const TorsoLandmarks estimate = estimateLandmarks(crop.torso, StandingBodyScan().torso.clickedLandmarks(false));
        ASSERT_TRUE(estimate.ready) << what;
        std::vector<SectionBand> bands;
        std::vector<double> heights;
        sliceTorsoContours(crop.torso, estimate, bands, heights, 15.0);
        EXPECT_FALSE(sectionsHoldMoreThanTrunk(bands)) << what;
        if (arms) {
            std::vector<SectionBand> before;
            sliceTorsoContours(body.mesh, body.estimate, before, heights, 15.0);
            EXPECT_TRUE(sectionsHoldMoreThanTrunk(before)) << "the uncut body holds its arms";
        }
    }
}

TEST(TrunkCropTest, CropThatCannotBeMadeIsRefusedWithAKey)
{
    const AlignedBody body = alignedBody(true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        TrunkCropParams params;
        const char* error;
    } cases[] = {
        {"a cut that is not a number", {nan, 400.0, -150.0, 150.0}, kScanNotUsable},
        {"the neck cut below the hip cut", {300.0, 100.0, -150.0, 150.0}, kScanNotUsable},
        {"left and right crossed", {0.0, 400.0, 150.0, -150.0}, kScanNotUsable},
        {"a box beside the scan", {0.0, 400.0, 1000.0, 1200.0}, kTrunkCropEmpty},
    };
    for (const auto& c : cases) {
        const TrunkCropResult crop = cropTrunk(body.mesh, c.params);
        EXPECT_STREQ(crop.error, c.error) << c.name;
        EXPECT_FALSE(crop.torso) << c.name;
    }
    EXPECT_STREQ(cropTrunk(nullptr, {0.0, 400.0, -150.0, 150.0}).error, kScanNotUsable);
    EXPECT_FALSE(suggestTrunkCrop(body.mesh, TorsoLandmarks {}).ready) << "landmarks not estimated";
}

} // namespace
