// The two background jobs of the scoliosis workflow run as plain functions
// of their snapshots: what a mould run and a shell build hand back on the
// synthetic torso, on a scan-like copy of it, and when they fail or stop.

#include "tools/scoliosis/ScoliosisJobBodies.h"

#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/TorsoModelFixtures.h"

#include "support/ScoliosisJobScene.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace scoliosis_job_bodies_test {

using scoliosis::BraceDesign;
using scoliosis::MouldJobResult;
using scoliosis::ShellJobInput;
using scoliosis::ShellJobOutcome;
using testsupport::ScoliosisJobScene;

/// One mould run on the synthetic torso, shared by the suite (a run takes about a second).
class MouldJobTest : public ::testing::Test {
protected:
    // The result is computed from the scene, so the scene comes first. ShellJobTest inherits this
    // function, and gtest calls it again for that suite, which gets its own scene and result.
    // Tests treat both as read-only, since the next test sees the same objects.
    static void SetUpTestSuite()
    {
        scene_ = new ScoliosisJobScene();
        result_ = new MouldJobResult(scoliosis::runMouldJob(scene_->mouldInput(), 7));
    }
    static void TearDownTestSuite()
    {
        delete result_;
        delete scene_;
    }
    inline static ScoliosisJobScene* scene_ = nullptr;
    inline static MouldJobResult* result_ = nullptr;
};

TEST_F(MouldJobTest, UsableRectificationFillsEveryResult)
{
    const MouldJobResult& r = *result_;
    // The remaining results are derived from the rectified torso, so the test stops here with the
    // job's own error text when it is missing.
    ASSERT_TRUE(r.rectified.torso) << r.rectified.error;
    EXPECT_TRUE(r.rectified.error.empty());
    // The id goes through the job unchanged; the handler uses it to recognise a result that
    // belongs to a replaced scan.
    EXPECT_EQ(r.requestId, 7);
    EXPECT_GT(r.layout.strapSlotCount, 0);
    EXPECT_EQ(int(r.layout.features.size()), r.layout.holeCount + r.layout.strapSlotCount);
    // The trimmed brace surface: well below the whole tube (2 pi 140 mm x 700 mm) and well above nothing.
    EXPECT_GT(r.rectifiedArea, 50000.0);
    // The upper limit is about 703,700 mm², a tube of 160 mm radius, somewhat looser than the
    // roughly 615,750 mm² of the 140 mm tube.
    EXPECT_LT(r.rectifiedArea, 2.0 * 3.1416 * 160.0 * 700.0);
    EXPECT_EQ(r.padHeights.size(), scene_->design.pads.size());
    EXPECT_EQ(int(r.strapLevels.size()), scene_->design.straps.count);
    // Levels may be equal but must not fall; the 1e-9 absorbs rounding. With fewer than two straps
    // the loop has nothing to compare.
    for (std::size_t i = 1; i < r.strapLevels.size(); ++i)
        EXPECT_GT(r.strapLevels[i], r.strapLevels[i - 1] - 1e-9);
    // `ok` speaks for the plan and its sizes. It can be true while the mesh pointer `mould` is
    // null, so code that wants the solid has to test the pointer.
    EXPECT_TRUE(r.mould.ok) << r.mould.error;
    EXPECT_FALSE(r.mould.mould) << "the plan run builds no solid";
    ASSERT_TRUE(r.mapData);
    EXPECT_TRUE(r.mapData->valid);
    // Both maps lie on one grid and rowRadius has one entry per row, so a single row index serves
    // them together.
    EXPECT_EQ(r.mapData->anatomy.rows, r.mapData->deviation.rows);
    EXPECT_EQ(r.mapData->anatomy.columns, r.mapData->deviation.columns);
    EXPECT_EQ(int(r.mapData->rowRadius.size()), r.mapData->deviation.rows);
}

TEST_F(MouldJobTest, RunLeavesItsSnapshotAlone)
{
    const vtkIdType points = scene_->scan->GetNumberOfPoints();
    // VTK raises the modification time with each Modified() call, so an unchanged value shows that
    // the job did not touch the scan even where the point count would stay the same.
    const auto mtime = scene_->scan->GetMTime();
    const MouldJobResult again = scoliosis::runMouldJob(scene_->mouldInput(), 8);
    EXPECT_EQ(scene_->scan->GetNumberOfPoints(), points);
    EXPECT_EQ(scene_->scan->GetMTime(), mtime);
    // The same snapshot gives the same plan: nothing carried over between runs.
    EXPECT_EQ(again.layout.features.size(), result_->layout.features.size());
    EXPECT_DOUBLE_EQ(again.rectifiedArea, result_->rectifiedArea);
}

TEST(MouldJobFailureTest, UnusableRectificationFillsOnlyTheRectification)
{
    // No scan, or a cancel already set: each ends with the rectification's
    // error and nothing else.
    ScoliosisJobScene scene;
    // Declared before the cases because one input keeps its address; the flag has to outlive the
    // runs in the loop.
    std::atomic<bool> stop {true};
    struct Case {
        const char* what;
        scoliosis::RectifyInput input;
    };
    std::vector<Case> cases;
    cases.push_back({"no scan", scene.mouldInput()});
    cases.back().input.scan = nullptr;
    cases.push_back({"cancelled", scene.mouldInput()});
    cases.back().input.cancel = &stop;
    for (const Case& c : cases) {
        const MouldJobResult r = scoliosis::runMouldJob(c.input, 3);
        EXPECT_FALSE(r.rectified.torso) << c.what;
        EXPECT_FALSE(r.rectified.error.empty()) << c.what;
        EXPECT_TRUE(r.layout.features.empty()) << c.what;
        EXPECT_EQ(r.rectifiedArea, 0.0) << c.what;
        EXPECT_TRUE(r.padHeights.empty() && r.strapLevels.empty()) << c.what;
        EXPECT_FALSE(r.mapData) << c.what;
        EXPECT_FALSE(r.mould.ok) << c.what;
        // A failed run still returns its id, so the receiver can match it to the request.
        EXPECT_EQ(r.requestId, 3) << c.what;
    }
}

TEST(MouldJobScanTest, NoisyScanWithAStrayVertexStillPlansTheBrace)
{
    // What a scanner hands over once aligned: half a millimetre of noise and
    // a loose vertex far outside, which no face uses.
    const auto clean = testsupport::SyntheticTorso().build();
    const auto scan = scoliosis_test::scanLike(clean, 0.5, scoliosis_test::unmoved(), {900.0, -700.0, 250.0});
    const ScoliosisJobScene scene(scan);
    const MouldJobResult r = scoliosis::runMouldJob(scene.mouldInput(), 1);
    ASSERT_TRUE(r.rectified.torso) << r.rectified.error;
    EXPECT_GT(r.layout.strapSlotCount, 0);
    EXPECT_TRUE(r.mould.ok) << r.mould.error;
    // The stray point does not stretch the mould beyond the torso's footprint.
    EXPECT_LT(r.mould.sizeX, 400.0);
    // The torso is about 280 mm across, so 400 mm leaves room for a margin but none for a box
    // drawn out to the stray vertex at x = 900 or y = -700.
    EXPECT_LT(r.mould.sizeY, 400.0);
    ASSERT_TRUE(r.mapData);
    EXPECT_TRUE(r.mapData->valid);
}

/// A shell build input on the mould result of the synthetic torso, with a
/// coarse triangle budget so that a build stays quick.
class ShellJobTest : public MouldJobTest {
protected:
    // Without features the layout is empty, which makes the build skip its cutting stage. The
    // layout is a copy, so the suite's shared result stays as it is.
    static ShellJobInput input(std::vector<scoliosis::Polygon2D> outlines = {}, bool features = true)
    {
        scoliosis::BraceFeatureLayout layout = features ? result_->layout : scoliosis::BraceFeatureLayout {};
        ShellJobInput in
            = scoliosis::makeShellJobInput(result_->rectified, layout, scene_->design, std::move(outlines));
        // Set after makeShellJobInput, which fills in its own budget of 900,000 triangles.
        in.params.targetTriangles = 20000;
        return in;
    }
    // Two parallel lists: entry i of both belongs to the same progress call.
    struct Heard {
        std::vector<int> percents;
        std::vector<std::string> keys;
    };
    static scoliosis::ShellProgress listen(Heard& heard)
    {
        // The callback writes through a reference, so `heard` has to live until the run has
        // returned.
        return [&heard](int percent, const std::string& key) {
            heard.percents.push_back(percent);
            heard.keys.push_back(key);
        };
    }
    /// A square letter outline of `halfMm` half width.
    static std::vector<scoliosis::Polygon2D> square(double halfMm)
    {
        // One polygon with four corners, counter-clockwise from the lower left, the first corner
        // not repeated at the end. A halfMm of 6 gives a letter 12 mm wide.
        return {{{-halfMm, -halfMm}, {halfMm, -halfMm}, {halfMm, halfMm}, {-halfMm, halfMm}}};
    }
};

TEST_F(ShellJobTest, SnapshotTakesTheDesignsWallAndPlacesTheText)
{
    const ShellJobInput plain = input();
    ASSERT_TRUE(plain.surface);
    // The build runs in the background, so it must not share its surface with a mesh the handler
    // may replace or change meanwhile.
    EXPECT_NE(plain.surface.GetPointer(), result_->rectified.torso.GetPointer()) << "a deep copy";
    EXPECT_EQ(plain.surface->GetNumberOfCells(), result_->rectified.torso->GetNumberOfCells());
    const auto& l = result_->rectified.landmarks;
    // The text sits halfway between the heights of the two ASIS landmarks, moved by the design's
    // own offset.
    EXPECT_DOUBLE_EQ(plain.embossZ, 0.5 * (l.asisLeft[2] + l.asisRight[2]) + scene_->design.emboss.offsetZ);
    EXPECT_DOUBLE_EQ(plain.embossAngle, scene_->design.emboss.angle) << "no text: the angle stays";
    const ShellJobInput sized
        = scoliosis::makeShellJobInput(result_->rectified, result_->layout, scene_->design, {});
    EXPECT_EQ(sized.params.targetTriangles, 900000);
    EXPECT_DOUBLE_EQ(sized.params.wall, scene_->design.shell.wall);
    EXPECT_DOUBLE_EQ(sized.params.edgeWall, scene_->design.shell.edgeWall);
    EXPECT_DOUBLE_EQ(sized.params.edgeFalloff, scene_->design.shell.edgeFalloff);

    // Text asked for right over the opening is turned out of it.
    BraceDesign overOpening = scene_->design;
    overOpening.emboss.angle = scoliosis::openingCenterAngle(overOpening.opening);
    // An outline has to be passed here: without text the angle is left alone, as checked above,
    // and nothing would be moved.
    const ShellJobInput moved
        = scoliosis::makeShellJobInput(result_->rectified, result_->layout, overOpening, square(20.0));
    const double radius = scoliosis::profileRadiusAt(result_->rectified.profile, moved.embossZ);
    // A distance above zero lies outside the opening. It is taken with the brace's radius at the
    // height of the text.
    EXPECT_GT(scoliosis::openingDistance(overOpening.opening, moved.embossAngle, radius), 0.0);
}

TEST_F(ShellJobTest, BuildWithoutFeaturesReportsThePipelineStagesOnly)
{
    Heard heard;
    // The null last argument means a build that nobody can cancel.
    const ShellJobOutcome out = scoliosis::runShellJob(input({}, false), listen(heard), nullptr);
    ASSERT_TRUE(out.result.shell) << out.result.error;
    EXPECT_TRUE(out.result.error.empty());
    EXPECT_FALSE(out.embossFailed);
    // The outcome carries the design it was built from, which lets the handler notice that the
    // design changed in the meantime.
    EXPECT_EQ(out.design, scene_->design);
    // Stages 5 (features) and 95 (text) are absent, since the input has neither.
    EXPECT_EQ(heard.percents, (std::vector<int> {22, 41, 63, 82, 90}));
    EXPECT_EQ(heard.keys.front(), "scs_shell_stage_cleanup");
}

TEST_F(ShellJobTest, FeaturesAreCutFirstAndTextIsAppended)
{
    Heard heard;
    // The same shell without text, as the yardstick for the triangle counts below.
    const ShellJobOutcome plain = scoliosis::runShellJob(input(), {}, nullptr);
    const ShellJobOutcome out = scoliosis::runShellJob(input(square(6.0)), listen(heard), nullptr);
    ASSERT_TRUE(out.result.shell) << out.result.error;
    ASSERT_TRUE(plain.result.shell) << plain.result.error;
    EXPECT_EQ(heard.percents, (std::vector<int> {5, 22, 41, 63, 82, 90, 95}));
    EXPECT_EQ(heard.keys.front(), "scs_shell_stage_features");
    EXPECT_EQ(heard.keys.back(), "scs_shell_stage_emboss");
    // Both endings are accepted. If the text could not be placed, the shell must equal the plain
    // one; otherwise its body adds triangles. Stage 95 is reported in either case.
    if (out.embossFailed) {
        EXPECT_EQ(out.result.shellTriangles, plain.result.shellTriangles);
    } else {
        EXPECT_GT(out.result.shellTriangles, plain.result.shellTriangles);
        EXPECT_EQ(out.result.shellTriangles, out.result.shell->GetNumberOfCells());
    }
}

TEST_F(ShellJobTest, TextThatMissesTheShellLeavesItWithoutText)
{
    ShellJobInput in = input(square(6.0));
    in.embossZ = 5000.0; // far above the brace: every ray misses
    const ShellJobOutcome out = scoliosis::runShellJob(in, {}, nullptr);
    ASSERT_TRUE(out.result.shell) << out.result.error;
    // Failed text does not fail the build: the shell is kept and the flag alone reports the loss.
    EXPECT_TRUE(out.embossFailed);
    EXPECT_EQ(out.result.shellTriangles, out.result.shell->GetNumberOfCells());
}

TEST_F(ShellJobTest, CancelledBuildCarriesTheCancelMarker)
{
    std::atomic<bool> stop {true};
    // With features the first stage is the cutting, without them the cleanup; the cancel has to be
    // noticed on both ways in.
    for (const bool features : {true, false}) {
        Heard heard;
        const ShellJobOutcome out
            = scoliosis::runShellJob(input(square(6.0), features), listen(heard), &stop);
        EXPECT_FALSE(out.result.shell) << features;
        // The fixed marker lets the caller tell a cancel from a real build error.
        EXPECT_EQ(out.result.error, scoliosis::kShellCancelled) << features;
        EXPECT_FALSE(out.embossFailed) << features;
        for (const auto& key : heard.keys)
            EXPECT_NE(key, "scs_shell_stage_emboss");
    }
}

TEST(ShellProgressPackingTest, PercentAndStageSurviveTheRunnersInteger)
{
    // The job runner carries progress as one integer, so percent and stage key are packed
    // together. Each pair must come back unchanged, including the two percentages that have no
    // stage.
    const std::vector<std::pair<int, std::string>> cases {{5, "scs_shell_stage_features"},
        {22, "scs_shell_stage_cleanup"}, {41, "scs_shell_stage_densify"}, {63, "scs_shell_stage_offset"},
        {82, "scs_shell_stage_rim"}, {90, "scs_shell_stage_validate"}, {95, "scs_shell_stage_emboss"},
        {0, ""}, {100, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(scoliosis::unpackShellProgress(scoliosis::packShellProgress(c.first, c.second)), c)
            << c.second;
    // Out-of-range input is tamed: 150 is capped at 100, and a key outside the known stages comes
    // back empty.
    EXPECT_EQ(scoliosis::unpackShellProgress(scoliosis::packShellProgress(150, "unknown")),
        (std::pair<int, std::string> {100, ""}));
}

TEST(ShellMaterialDensityTest, EachMaterialAndAnUnknownOne)
{
    using scoliosis::ShellMaterial;
    // The value 9 names no enumerator and falls back to 0.95, the same density as PE.
    const std::vector<std::pair<ShellMaterial, double>> cases {{ShellMaterial::PP, 0.90},
        {ShellMaterial::PE, 0.95}, {ShellMaterial::PA12, 1.01}, {ShellMaterial::PA11, 1.03},
        {ShellMaterial::PETG, 1.27}, {static_cast<ShellMaterial>(9), 0.95}};
    for (const auto& [material, density] : cases)
        EXPECT_DOUBLE_EQ(scoliosis::shellMaterialDensity(material), density) << int(material);
}

} // namespace scoliosis_job_bodies_test
