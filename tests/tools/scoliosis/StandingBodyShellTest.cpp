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

#include "support/ProgramFlow.h"
#include "support/StandingBodyScan.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

using namespace scoliosis;
using testsupport::StandingBodyScan;

TEST(StandingBodyShellTest, HolesBesideRaggedTrimLinesOfANoisyScanLeaveAManifoldWall)
{
    StandingBodyScan body; // arms down, 1.5 mm noise
    body.torso.shiftMm = 0.0;
    body.torso.rotationDeg0 = 0.0;
    body.torso.pose = {{0.0, 0.0, 1.0}, 0.0, {0.0, 0.0, 0.0}};
    body.strayVertex = false;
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
    const BraceDesign design = generateTemplateDesign("rigo_cheneau", curves, ClinicalData {});

    RectifyInput in;
    in.scan = crop.torso;
    in.landmarks = landmarks;
    in.curves = curves;
    in.design = design;
    in.profile = profile;
    in.referenceNormals = &normals;
    in.trim = true;
    const MouldJobResult mould = runMouldJob(in, 1);
    ASSERT_TRUE(mould.rectified.torso) << mould.rectified.error;
    ASSERT_GT(mould.layout.strapSlotCount, 0);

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

} // namespace
