// The brace wall on the workflow's scoliotic torso, built as the workflow
// builds it: aligned from the three clicked landmarks, the curves classified
// as the analysis does, the template's design, its trimmed mould and strap
// slots. The back's paraspinal ridges are sharper than a right angle, and
// where the upper back trim crosses a ridge's tip the rim strip used to run
// through the flank beside it: the first wall had crossing faces and was
// built a second time.

#include "tools/scoliosis/ScoliosisJobBodies.h"

#include "tools/scoliosis/BraceShellPipeline.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include "geometry/TorsoModelFixtures.h"

#include "scene/ProductMeshCheck.h"

#include "support/ScoliosisE2ETorso.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace torso_brace_shell_test {

using namespace scoliosis;

struct TrimCase {
    std::string name;
    bool mirrored; ///< convex to the left: the left ridge is the turned one
    double upperBackRaisedMm; ///< the upper back trim this much above the design's
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TorsoBraceShellTest : public ::testing::TestWithParam<TrimCase> { };

TEST_P(TorsoBraceShellTest, TheWallIsBuiltOnceWithoutCrossingFacesAndKeepsItsStatedMinimum)
{
    const TrimCase& c = GetParam();
    testsupport::ScoliosisE2ETorso torso;
    if (c.mirrored) {
        torso.shiftMm = -torso.shiftMm;
        torso.rotationDeg0 = -torso.rotationDeg0;
    }
    const scoliosis_test::AlignedEstimate model
        = scoliosis_test::alignAndEstimate(torso.scan(), torso.clickedLandmarks(true));
    CurveSummary curves = mergeRadiographCurves(classifyCurves(model.estimate), ClinicalData {});
    ASSERT_TRUE(curves.valid);
    curves.proximalStructural = curves.proximalThoracic.cobb >= 25.0;
    curves.lenkeType = lenkeCurveType(curves);
    curves.rigoType = rigoClassification(curves);
    const TorsoProfile profile = buildTorsoProfile(model.aligned, model.estimate, 10.0);
    const std::vector<Vec3> normals = outwardVertexNormals(model.aligned, profile);
    BraceDesign design = generateTemplateDesign("rigo_cheneau", curves, ClinicalData {});
    design.trim.scapula -= c.upperBackRaisedMm;

    RectifyInput in;
    in.scan = model.aligned;
    in.landmarks = model.estimate;
    in.curves = curves;
    in.design = design;
    in.profile = profile;
    in.referenceNormals = &normals;
    in.trim = true;
    const MouldJobResult mould = runMouldJob(in, 1);
    ASSERT_TRUE(mould.rectified.torso) << mould.rectified.error;
    ASSERT_GT(mould.layout.strapSlotCount, 0);

    const ShellJobOutcome out = runShellJob(makeShellJobInput(mould.rectified, mould.layout, design, {}), {}, nullptr);
    const ShellResult& shell = out.result;
    ASSERT_TRUE(shell.shell) << shell.error;
    EXPECT_FALSE(shell.rebuiltWithSmoothedRims) << "the first wall's faces crossed";
    EXPECT_EQ(shell.faultPairsLeft, 0) << "the first at " << shell.faultPlace[0] << ", " << shell.faultPlace[1]
                                       << ", " << shell.faultPlace[2];
    // The brace's own check: no crossing faces, the wall nowhere under the
    // design's less the measure's tolerance, beside the rims nowhere under
    // the edge's it eases to.
    const mesh::ProductMeshCheckParams braceCheck = braceProductCheck(design.shell.wall, shell.shell);
    ASSERT_FALSE(braceCheck.thinnerTowardsRims.rimPoints.empty());
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell.shell, braceCheck);
    std::printf("[%s] %lld triangles, %.3f ml, %lld crossing pairs, %lld thin faces\n", c.name.c_str(),
        static_cast<long long>(check.triangles), check.volumeMm3 / 1000.0,
        static_cast<long long>(check.crossingPairs), static_cast<long long>(check.thinFaces));
    EXPECT_EQ(check.crossingPairs, 0);
    EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
}

// The design's trim, and the mirrored torso's upper back trim raised to
// where it crosses the left ridge's tip at one of its points (15 crossing
// pairs in the first wall at about (-72, -103, 275) before the creases
// beside the rims were rounded).
INSTANTIATE_TEST_SUITE_P(Torsos, TorsoBraceShellTest,
    ::testing::Values(TrimCase {"ConvexRight", false, 0.0}, TrimCase {"Mirrored", true, 0.0},
        TrimCase {"MirroredRaised06", true, 0.6}, TrimCase {"MirroredRaised07", true, 0.7}),
    [](const auto& info) { return info.param.name; });

} // namespace torso_brace_shell_test
