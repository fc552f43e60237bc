// The brace wall of a standing body cropped to its trunk, with the scanner
// noise of a body scanner (1.5 mm): the trim lines and the holes beside them
// come out ragged, and the cut and the wall must still have every edge on
// two triangles (open ones on one) and be one body.

#include "tools/scoliosis/ScoliosisJobBodies.h"

#include "tools/scoliosis/BraceShellPipeline.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TrunkCrop.h"

#include "scene/ProductMeshCheck.h"

#include "support/ProgramFlow.h"
#include "support/StandingBodyScan.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace scoliosis;
using testsupport::StandingBodyScan;

/// The mould job's result on `body` cropped to its trunk, as the workflow
/// has it when the shell is built, with the design it was made for.
struct CroppedBrace {
    MouldJobResult mould;
    BraceDesign design;
};

void cropAndRectify(const StandingBodyScan& body, CroppedBrace& out)
{
    const vtkSmartPointer<vtkPolyData> scan = body.scan();
    const LandmarkSet clicked = body.torso.clickedLandmarks(false);
    const TorsoLandmarks first = estimateLandmarks(scan, clicked);
    ASSERT_TRUE(first.ready);
    const TrunkCropResult crop = cropTrunk(scan, suggestTrunkCrop(scan, first).params);
    ASSERT_TRUE(crop.torso);
    const TorsoLandmarks landmarks = estimateLandmarks(crop.torso, clicked);
    ASSERT_TRUE(landmarks.ready);
    const TorsoProfile profile = buildTorsoProfile(crop.torso, landmarks, 10.0);
    const std::vector<Vec3> normals = outwardVertexNormals(crop.torso, profile);
    const CurveSummary curves = classifyCurves(landmarks);
    out.design = generateTemplateDesign("rigo_cheneau", curves, ClinicalData {});

    RectifyInput in;
    in.scan = crop.torso;
    in.landmarks = landmarks;
    in.curves = curves;
    in.design = out.design;
    in.profile = profile;
    in.referenceNormals = &normals;
    in.trim = true;
    out.mould = runMouldJob(in, 1);
    ASSERT_TRUE(out.mould.rectified.torso) << out.mould.rectified.error;
    ASSERT_GT(out.mould.layout.strapSlotCount, 0);
}

StandingBodyScan untiltedBody()
{
    StandingBodyScan body; // arms down, 1.5 mm noise
    body.torso.shiftMm = 0.0;
    body.torso.rotationDeg0 = 0.0;
    body.torso.pose = {{0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 0.0}};
    body.strayVertex = false;
    return body;
}

TEST(StandingBodyShellTest, HolesBesideRaggedTrimLinesOfANoisyScanLeaveAManifoldWall)
{
    CroppedBrace cropped;
    ASSERT_NO_FATAL_FAILURE(cropAndRectify(untiltedBody(), cropped));
    const MouldJobResult& mould = cropped.mould;
    const BraceDesign& design = cropped.design;

    // The cut merged points by distance: 4 edges of three or four triangles
    // and 8 slivers apart from the wall beside the opening's strap slots.
    const vtkSmartPointer<vtkPolyData> cut = BraceFeatureCutter::cut(mould.rectified.torso, mould.layout, nullptr);
    const testsupport::SurfaceTopology c = testsupport::surfaceTopology(cut);
    EXPECT_EQ(c.nonManifoldEdges, 0);
    EXPECT_EQ(c.parts, 1);

    // The wall of that cut, without the densification (the job's 900,000
    // triangles are the end-to-end test's): closed, manifold, one body.
    ShellJobInput shellIn = makeShellJobInput(mould.rectified, mould.layout, design, {});
    shellIn.params.targetTriangles = 0;
    const ShellResult shell = runShellPipeline(cut, shellIn.params);
    ASSERT_TRUE(shell.shell) << shell.error;
    const testsupport::SurfaceTopology s = testsupport::surfaceTopology(shell.shell);
    EXPECT_EQ(s.openEdges, 0);
    EXPECT_EQ(s.nonManifoldEdges, 0);
    EXPECT_EQ(s.parts, 1);
}

TEST(StandingBodyShellTest, OnAScannedBodyTheBraceWallCrossesItselfNowhereAndKeepsItsThickness)
{
    // The shell job as the workflow runs it (strap slots cut, the default
    // wall thinning towards the trim lines), on a scanner's surface: noise
    // along the body's normals, which never crosses itself. The slivers and
    // the ragged rims the trim and the slots leave must not fold the wall.
    const double noise = 0.5; // as the end-to-end body has it
    StandingBodyScan body = untiltedBody();
    body.noiseSigmaMm = noise;
    body.noiseAlongNormals = true;
    CroppedBrace cropped;
    ASSERT_NO_FATAL_FAILURE(cropAndRectify(body, cropped));
    const ShellJobInput in = makeShellJobInput(cropped.mould.rectified, cropped.mould.layout, cropped.design, {});
    const ShellJobOutcome out = runShellJob(in, {}, nullptr);
    ASSERT_TRUE(out.result.shell) << out.result.error;
    // The brace's own check: the wall nowhere under the design's less the
    // measure's tolerance, beside the rims it eases to nowhere under the edge's.
    const mesh::ProductMeshCheckParams braceCheck = braceProductCheck(cropped.design.shell.wall, out.result.shell);
    EXPECT_FALSE(braceCheck.thinnerTowardsRims.rimPoints.empty());
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(out.result.shell, braceCheck);
    EXPECT_TRUE(check.passed) << noise << " mm: " << check.messageKey << ": " << check.detail;
    EXPECT_FALSE(out.result.rebuiltWithSmoothedRims) << "the first wall's faces crossed";
    EXPECT_EQ(out.result.faultPairsLeft, 0) << noise << " mm, the first at " << out.result.faultPlace[0] << ", "
                                            << out.result.faultPlace[1] << ", " << out.result.faultPlace[2];

    // Away from the rims the outer face lies the design's wall off the
    // designed surface, and the inner face on it.
    auto designed = vtkSmartPointer<vtkStaticCellLocator>::New();
    designed->SetDataSet(in.surface);
    designed->BuildLocator();
    std::vector<double> outer;
    std::size_t onSurface = 0, far = 0;
    double p[3], closest[3], d2 = 0.0;
    vtkIdType cell = 0;
    int sub = 0;
    for (vtkIdType i = 0; i < out.result.shell->GetNumberOfPoints(); ++i) {
        out.result.shell->GetPoint(i, p);
        // The middle of the back, far from the trim lines and the slots.
        if (p[2] < 60.0 || p[2] > 200.0 || p[1] > 0.0)
            continue;
        ++far;
        designed->FindClosestPoint(p, closest, cell, sub, d2);
        const double d = std::sqrt(d2);
        if (d < 0.01)
            ++onSurface;
        else
            outer.push_back(d);
    }
    ASSERT_GT(outer.size(), 1000u);
    std::nth_element(outer.begin(), outer.begin() + outer.size() / 2, outer.end());
    std::printf("[wall] %lld triangles, median wall %.4f mm on the back\n",
        static_cast<long long>(out.result.shellTriangles), outer[outer.size() / 2]);
    EXPECT_NEAR(outer[outer.size() / 2], cropped.design.shell.wall, 0.05) << noise << " mm";
    EXPECT_GT(onSurface, far / 3) << noise << " mm";
}

} // namespace
