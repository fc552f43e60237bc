/*
 * Drives the smoothing tool through the event bus and checks the mesh, the undo history and the
 * order of published events. A request runs in the background and ends through the Qt event loop,
 * so tests pump events until the second busy event arrives or let the thread pool drain first.
 * Analyses first publish a zero report that withdraws the old one and later the real report. The
 * recorder logs watched events under short labels, which makes both their number and their order
 * testable.
 */
#include "tools/smoothing/SmoothingTool.h"

#include "scene/MeshEditingEvents.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/SceneEvents.h"
#include "support/BadInputMeshes.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/density/MeshDensityService.h"
#include "tools/smoothing/MeshNeighbourhood.h"
#include "tools/smoothing/SmoothingCommand.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/smoothing/SmoothingToolEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QThreadPool>

namespace {

using testsupport::pointsOf;

// The 0.6 mm of noise gives the filter something to remove, so a smoothed surface is sure to
// differ from the original.
vtkSmartPointer<vtkPolyData> noisyHead()
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusX = 40;
    p.radiusY = 45;
    p.radiusZ = 35;
    p.targetTriangles = 3000;
    p.noiseMm = 0.6;
    return testsupport::MeshFactory::ellipsoidHead(p);
}

/// Lets every analysis task and its queued result finish.
void settleAnalyses()
{
    // The order matters: the workers must be done before their queued results can be delivered.
    // The second pass handles what the first one posted in turn.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Matches the report that withdraws an earlier result. A real report on a scan with points has a
// point count above 0 and so cannot be mistaken for it.
bool isZero(const MeshNoiseReport& r)
{
    return !r.recommendSmoothing && r.roughness == 0.0 && r.outlierCount == 0 && r.pointCount == 0;
}

class SmoothingToolTest : public testing::Test {
protected:
    // The scan is set before the watches and before the tool listens, so loading it leaves no
    // label and starts no analysis; tests can expect an empty record.
    SmoothingToolTest()
    {
        s.setScan(noisyHead());
        s.recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced")
            .watch<MeshSmoothingAnalysisCompletedEvent>("analysis")
            .watch<MeshDensityCheckedEvent>("density");
        tool.registerEvents();
    }

    // The scene is declared before the tool because the tool keeps a pointer to its deps; members
    // are destroyed in reverse order, so the tool goes first.
    testsupport::MeshToolTestScene s;
    SmoothingTool tool {&s.deps};
};

} // namespace

// Level, iteration and factor overrides of a request, on the leg presets
// (whose rows differ in every field used here).
TEST(SmoothingToolParameters, LevelAndOverrideTable)
{
    testsupport::MeshToolTestScene s;
    SmoothingTool tool(&s.deps, createSmoothingStrategy(2));
    LegSmoothingStrategy leg;
    struct Case {
        int iterations;
        double factor;
        int level;
        SmoothingParameters expected;
    };
    SmoothingParameters level2 = leg.parametersForLevel(2);
    SmoothingParameters overridden = leg.parametersForLevel(3);
    overridden.iterations = 25;
    overridden.passBand = 0.05f;
    // Zero or negative iterations and factors leave the preset alone, and a level outside 0..3
    // gives Medium. In the last case 25 and 0.05 replace 200 and 0.015, while the displacement 7.0
    // and the 120 Laplacian iterations of level 3 stay.
    const Case cases[] = {
        {0, 0.0, -1, leg.defaultParameters()},
        {0, 0.0, 7, leg.parametersForLevel(1)},
        {0, 0.0, 2, level2},
        {-3, -0.5, 2, level2},
        {25, 0.05, 3, overridden},
    };
    for (const Case& c : cases) {
        const SmoothingParameters got = tool.requestParameters(c.iterations, c.factor, c.level);
        SCOPED_TRACE(testing::Message() << "level " << c.level << " iterations " << c.iterations);
        EXPECT_EQ(got.iterations, c.expected.iterations);
        EXPECT_FLOAT_EQ(got.passBand, c.expected.passBand);
        EXPECT_FLOAT_EQ(got.maxNormalDisplacement, c.expected.maxNormalDisplacement);
        EXPECT_EQ(got.laplacianIterations, c.expected.laplacianIterations);
    }
}

TEST(SmoothingToolParameters, StrategyStartsStandardAndCanBeReplaced)
{
    testsupport::MeshToolTestScene s;
    SmoothingTool tool(&s.deps);
    EXPECT_EQ(tool.strategy()->name(), "Standard");
    tool.setStrategy(createSmoothingStrategyForWorkspace("Lower Extremity"));
    EXPECT_EQ(tool.strategy()->name(), "Leg");
    // A null strategy restores Standard, so the tool is never left without one.
    tool.setStrategy(nullptr);
    EXPECT_EQ(tool.strategy()->name(), "Standard");
    EXPECT_FALSE(tool.isActive());
}

TEST_F(SmoothingToolTest, RequestSmoothsUndoablyWithTheOverrides)
{
    const auto original = pointsOf(s.scan()->polyData);
    s.recorder.watch<SmoothingBusyEvent>("busy");
    s.bus->publish(SmoothingRequestedEvent {25, 0.05, 2});
    // The first busy event marks the start and the second the end; waiting for both is what makes
    // the checks below valid.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return s.recorder.count<SmoothingBusyEvent>() == 2; }));
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    // The panel hears "done" only after the smoothed surface is in place.
    const auto labels = s.recorder.labels();
    const auto replaced = std::find(labels.begin(), labels.end(), "replaced");
    // Dereferencing a reverse iterator gives the element before its base, so base() - 1 is the
    // forward position of the last "busy". If "replaced" were missing, find would return the end
    // and the comparison below would fail as it should.
    const auto lastBusy = std::find(labels.rbegin(), labels.rend(), "busy").base() - 1;
    EXPECT_EQ(labels.front(), "busy");
    EXPECT_LT(replaced, lastBusy);
    EXPECT_TRUE(s.recorder.all<SmoothingBusyEvent>().at(0).busy);
    EXPECT_FALSE(s.recorder.all<SmoothingBusyEvent>().at(1).busy);
    EXPECT_TRUE(s.recorder.all<SmoothingBusyEvent>().at(1).applied);

    auto* command = dynamic_cast<SmoothingCommand*>(s.commands.undoStack().back().get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->typeId(), "SMOOTHING");
    EXPECT_EQ(command->smoothingParameters().iterations, 25);
    EXPECT_FLOAT_EQ(command->smoothingParameters().passBand, 0.05f);
    const auto smoothed = pointsOf(s.scan()->polyData);
    EXPECT_NE(smoothed, original);
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 1u);
    EXPECT_GE(s.view.renders, 1);

    // The smoothing itself triggers analyses. They must finish before the record is cleared, or
    // their late events would mix with those of undo and redo.
    settleAnalyses();
    s.recorder.clear();
    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), smoothed);
    // Smoothing's undo and redo report the surface change only (no density report).
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 2u);
    EXPECT_EQ(s.recorder.count<MeshDensityCheckedEvent>(), 0u);
}

TEST_F(SmoothingToolTest, RequestWithoutScanIsRefused)
{
    s.scene.getMeshHandler()->meshes.clear();
    s.bus->publish(SmoothingRequestedEvent {0, 0.0, 1});
    // The condition is never met, so this waits out the whole limit and gives a wrongly started
    // job time to show itself.
    testsupport::processEventsUntil([] { return false; }, 200);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_TRUE(s.recorder.labels().empty());
}

TEST_F(SmoothingToolTest, ScanWithANaNPointIsNotSmoothedNorRecorded)
{
    s.scan()->polyData->GetPoints()->SetPoint(7, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    using testsupport::badinput::MeshSnapshot;
    // A NaN is not equal to itself, so comparing plain coordinates would report a change on an
    // untouched mesh; the snapshots are compared instead.
    const MeshSnapshot original = MeshSnapshot::of(s.scan()->polyData);
    s.recorder.watch<SmoothingBusyEvent>("busy");
    s.bus->publish(SmoothingRequestedEvent {0, 0.0, 1});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return s.recorder.count<SmoothingBusyEvent>() == 2; }));
    EXPECT_FALSE(s.recorder.all<SmoothingBusyEvent>().at(1).applied);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_EQ(s.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
    EXPECT_TRUE(MeshSnapshot::of(s.scan()->polyData) == original);
}

TEST_F(SmoothingToolTest, CommandlessSmoothingChangesTheSurfaceOutsideTheHistory)
{
    const auto original = pointsOf(s.scan()->polyData);
    // The changed points are read straight after publishing, with no event loop in between, so
    // this path has to smooth within the call.
    s.bus->publish(SmoothingRequestedWithoutCommandEvent {40, 0.3});
    EXPECT_NE(pointsOf(s.scan()->polyData), original);
    settleAnalyses();
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_TRUE(s.recorder.labels().empty()) << "no surface event, hence no new analysis";
}

// Two replacements in a row: two withdrawals at once, then only the newer
// analysis reports, with the report of the current surface.
TEST_F(SmoothingToolTest, NewestAnalysisWins)
{
    s.bus->publish(DefaultMeshSurfaceReplacedEvent {});
    s.bus->publish(DefaultMeshLoadedEvent {});
    settleAnalyses();

    const auto reports = s.recorder.all<MeshSmoothingAnalysisCompletedEvent>();
    // Two zero reports, one for each event, and one real report; the result of the overtaken
    // analysis is dropped.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(isZero(reports[0].report));
    EXPECT_TRUE(isZero(reports[1].report));
    const MeshNoiseReport expected = estimateSurfaceNoise(s.scan()->polyData);
    EXPECT_EQ(reports[2].report.pointCount, expected.pointCount);
    EXPECT_GT(reports[2].report.pointCount, 0);
    EXPECT_DOUBLE_EQ(reports[2].report.roughness, expected.roughness);
    EXPECT_EQ(reports[2].report.recommendSmoothing, expected.recommendSmoothing);
}

TEST_F(SmoothingToolTest, AnalysisNeedsAScanWithPoints)
{
    s.setScan(vtkSmartPointer<vtkPolyData>::New());
    // Neither an empty mesh nor a missing one gets even the withdrawing zero report.
    tool.analyzeDefaultMesh();
    s.scene.getMeshHandler()->meshes.clear();
    tool.analyzeDefaultMesh();
    settleAnalyses();
    EXPECT_TRUE(s.recorder.labels().empty());
}

TEST(SmoothingToolLifetime, ClosingDuringAnAnalysisPublishesNoReport)
{
    testsupport::MeshToolTestScene s;
    s.setScan(noisyHead());
    s.recorder.watch<MeshSmoothingAnalysisCompletedEvent>("analysis");
    {
        // The inner scope destroys the tool while its task may still be running. The scene and the
        // recorder outlive it, so a late result would be recorded; the one report left is the
        // withdrawal sent when the analysis started.
        SmoothingTool tool(&s.deps);
        tool.analyzeDefaultMesh();
    }
    settleAnalyses();
    const auto reports = s.recorder.all<MeshSmoothingAnalysisCompletedEvent>();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(isZero(reports[0].report));
}
