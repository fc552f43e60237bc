/*
 * Drives the splint pattern tool through bus events and checks the answers it publishes, its
 * preview actors, the mesh points and the undo history. A layout or cut request starts a
 * background job whose result takes effect when the test runs the queued dispatcher. Between
 * request and result a test can therefore change the mesh, lock the history, close the tool or
 * destroy it. A cut needs the points of a finished layout, so tests run a layout to its end before
 * they expect a cut to work.
 */
#include "tools/splint/SplintPatternHandler.h"
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/SplintPatternEvents.h"
#include "tools/splint/SplintToolContext.h"

#include "core/ToolType.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/splint/SplintJobTestSupport.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <vtkPolyData.h>

#include <gtest/gtest.h>


namespace {

using testsupport::pointsOf;

/// An open plate of 2 x 40 x 40 triangles, 80 x 80 mm, in z = 0.
vtkSmartPointer<vtkPolyData> patternPlate()
{
    auto grid = testsupport::MeshFactory::flatGrid(40, 40, 2.0);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(grid);
    return copy;
}

// The handler is declared last and so destroyed first, while the scene, queue and context it was
// built on still exist. Keep that order when adding members.
class SplintPatternHandlerTest : public testing::Test {
protected:
    SplintPatternHandlerTest()
    {
        // Fills just the base part of the context. The queue pointer is set afterwards, so this
        // assignment cannot overwrite it, and before the handler is built on the context.
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.dispatcher = &dispatcher;
        s.recorder.watch<WholeObjectPatternFinishedEvent>("pattern finished");
        s.recorder.watch<ApplyPatternFinishedEvent>("apply finished");
        s.recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced");
        handler = std::make_unique<SplintPatternHandler>(&context);
        handler->subscribeEvents();
        s.setScan(patternPlate());
    }

    // Returns with the job still running, or with a failure already published when there is no
    // mesh. Zero width and height leave the shape size to the spacing.
    void generate(double spacing = 10.0, double width = 0.0, double height = 0.0, bool inside = false)
    {
        s.bus->publish(GeneratePatternForWholeObjectRequestedEvent {spacing, 0.0, 6, width, height, inside});
    }
    void runWorkers()
    {
        // The queue is run on each poll because a finished job still needs its post handled. A
        // timeout is a fatal failure, but it leaves this helper only, and the calling test
        // continues.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                dispatcher.runAll();
                return !handler->isGenerating() && !handler->isApplying();
            },
            60000));
    }
    // Needs at least one recorded event, since back() on an empty list is undefined. The same
    // holds for lastApply().
    std::string lastPattern() { return s.recorder.all<WholeObjectPatternFinishedEvent>().back().message; }
    std::string lastApply() { return s.recorder.all<ApplyPatternFinishedEvent>().back().message; }

    testsupport::MeshToolTestScene s;
    testsupport::QueuedDispatcher dispatcher;
    SplintToolContext context;
    std::unique_ptr<SplintPatternHandler> handler;
};

} // namespace

// Without a given size the half sizes are 0.3 of the spacing: 10.0 gives 3.0. A given 4.0 x 6.0 is
// halved to 2.0 and 3.0, and the spacing no longer matters.
TEST_F(SplintPatternHandlerTest, HalfSizesComeFromTheShapeOrTheSpacing)
{
    struct Case {
        double spacing, width, height, halfWidth, halfHeight;
    };
    for (const Case& c : {Case {10.0, 0.0, 0.0, 3.0, 3.0}, Case {10.0, 4.0, 6.0, 2.0, 3.0}}) {
        generate(c.spacing, c.width, c.height);
        runWorkers();
        EXPECT_EQ(lastPattern(), "Pattern: 100%");
        EXPECT_EQ(handler->halfWidth(), c.halfWidth);
        EXPECT_EQ(handler->halfHeight(), c.halfHeight);
    }
}

TEST_F(SplintPatternHandlerTest, PatternIsPreviewedThenCutUndoably)
{
    // A copy of the coordinates, taken before the cut, so that undo can be compared with it point
    // by point.
    const auto original = pointsOf(s.scan()->polyData);
    generate();
    generate(); // while the first runs: dropped without an event
    runWorkers();
    ASSERT_EQ(s.recorder.all<WholeObjectPatternFinishedEvent>().size(), 1u);
    const auto done = s.recorder.all<WholeObjectPatternFinishedEvent>()[0];
    EXPECT_TRUE(done.success);
    EXPECT_GT(done.pointCount, 10);
    // One actor per pattern point, so the count in the event must match the preview.
    EXPECT_EQ(handler->previewActors().size(), static_cast<std::size_t>(done.pointCount));

    s.bus->publish(ApplyPatternRequestedEvent {});
    runWorkers();
    EXPECT_EQ(lastApply(), "Apply: 100%");
    EXPECT_TRUE(handler->previewActors().empty());
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "ApplyPatternCommand");
    EXPECT_GT(s.scan()->polyData->GetNumberOfCells(), 0);
    EXPECT_NE(pointsOf(s.scan()->polyData), original);

    // Undo and redo must each announce the swapped surface once, hence the two extra events
    // expected below.
    const std::size_t replaced = s.recorder.all<DefaultMeshSurfaceReplacedEvent>().size();
    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_NE(pointsOf(s.scan()->polyData), original);
    EXPECT_EQ(s.recorder.all<DefaultMeshSurfaceReplacedEvent>().size(), replaced + 2);

    // Answered during publish, because without points no job is started. That is why no worker run
    // follows.
    s.bus->publish(ApplyPatternRequestedEvent {}); // the pattern was used up
    EXPECT_EQ(lastApply(), "Apply: failed (no points)");
}

TEST_F(SplintPatternHandlerTest, FailuresKeepTheMeshAndReportPlainTexts)
{
    // The mesh changes while the layout runs: stale, no preview.
    generate();
    // Modified() raises the VTK modification time without moving a point, and that alone makes the
    // running result stale.
    s.scan()->polyData->Modified();
    runWorkers();
    EXPECT_EQ(lastPattern(), "Pattern: stale");
    EXPECT_TRUE(handler->previewActors().empty());

    s.bus->publish(ApplyPatternRequestedEvent {});
    EXPECT_EQ(lastApply(), "Apply: failed (no points)");

    // A locked history refuses the cut: a failure, and the pattern stays.
    generate();
    runWorkers();
    const auto original = pointsOf(s.scan()->polyData);
    {
        // The lease has to outlive runWorkers(), as the refusal comes when the finished result is
        // to be committed. The block then frees the history for the stale case below.
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        s.bus->publish(ApplyPatternRequestedEvent {});
        runWorkers();
    }
    EXPECT_EQ(lastApply(), "Apply: failed");
    EXPECT_FALSE(handler->patternPoints().empty());
    EXPECT_FALSE(handler->previewActors().empty());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());

    // Stale cut.
    s.bus->publish(ApplyPatternRequestedEvent {});
    s.scan()->polyData->Modified();
    runWorkers();
    EXPECT_EQ(lastApply(), "Apply: stale");

    // With the default mesh gone both requests are answered at once, and the reason in brackets
    // names the mesh.
    s.scene.getMeshHandler()->meshes.erase("default");
    s.bus->publish(ApplyPatternRequestedEvent {});
    EXPECT_EQ(lastApply(), "Apply: failed (no mesh)");
    generate();
    EXPECT_EQ(lastPattern(), "Pattern: failed (no mesh)");
}

TEST_F(SplintPatternHandlerTest, RegionRequestsBeforeActivationCoverTheWholeSurface)
{
    generate(10.0, 0.0, 0.0, true);
    runWorkers();
    // The count for the full plate, against which the region layout is compared.
    const int whole = s.recorder.all<WholeObjectPatternFinishedEvent>().back().pointCount;
    EXPECT_GT(whole, 10);

    // With a region outline only its inside carries shapes.
    handler->activate();
    ASSERT_NE(handler->regionEditor(), nullptr);
    std::vector<RegionControlPoint> ring;
    // Twelve points 30 degrees apart on a circle of radius 20 around the plate centre (40, 40): j
    // = 0 gives (60, 40), j = 3 gives (40, 60).
    for (int j = 0; j < 12; ++j)
        ring.push_back(
            {40.0 + 20.0 * std::cos(M_PI * j / 6), 40.0 + 20.0 * std::sin(M_PI * j / 6), 0.0, -1, 0});
    handler->regionEditor()->setSplines({regionspline::buildRegionSpline(ring, 0, s.scan()->polyData)});
    generate(10.0, 0.0, 0.0, true);
    runWorkers();
    ASSERT_TRUE(s.recorder.all<WholeObjectPatternFinishedEvent>().back().success);
    EXPECT_LT(s.recorder.all<WholeObjectPatternFinishedEvent>().back().pointCount, whole);
    // The lower count alone could come from shapes in the wrong place, so each centre is also
    // checked to lie inside the circle.
    for (const PatternPoint& p : handler->patternPoints())
        EXPECT_LT(std::hypot(p.position[0] - 40.0, p.position[1] - 40.0), 20.0);
}

TEST_F(SplintPatternHandlerTest, DeactivationCancelsBothJobsAtOnceAndDropsTheirLateResults)
{
    generate();
    runWorkers();
    const auto layout = handler->patternPoints();
    ASSERT_FALSE(layout.empty());
    const auto original = pointsOf(s.scan()->polyData);
    handler->activate();

    // The cut, then a new layout: each ends as cancelled when the tool closes.
    s.bus->publish(ApplyPatternRequestedEvent {});
    ASSERT_TRUE(handler->isApplying());
    handler->deactivate();
    EXPECT_FALSE(handler->isApplying()) << "no wait for the worker";
    EXPECT_FALSE(s.commands.isHistoryLocked());
    EXPECT_EQ(lastApply(), "Apply: cancelled");

    // The tool is already closed here. A layout request still starts a job, and a second
    // deactivate() still cancels it.
    generate();
    ASSERT_TRUE(handler->isGenerating());
    handler->deactivate();
    EXPECT_FALSE(handler->isGenerating());
    EXPECT_EQ(lastPattern(), "Pattern: cancelled");

    // Both cancellations are already recorded, so any further label would come from a late post.
    const auto answers = s.recorder.labels().size();
    ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
    EXPECT_EQ(s.recorder.labels().size(), answers);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_TRUE(handler->previewActors().empty()) << "the cancelled layout shows nothing";
}

// Unlike deactivation, destroying the handler publishes no answer, not even a cancelled one.
// Running the queue afterwards must not reach the dead handler.
TEST_F(SplintPatternHandlerTest, LateResultsAfterDestructionAreDropped)
{
    generate();
    handler.reset();
    dispatcher.runAll();
    EXPECT_TRUE(s.recorder.all<WholeObjectPatternFinishedEvent>().empty());
}

// A tool the workspace does not create is looked up as null. The bus, module and context are
// declared before the container, so they outlive it.
TEST(SplintPatternInWorkspaces, CreatedForTheSplintOnly)
{
    for (const auto& [name, expected] : {std::pair {"Splint", true}, std::pair {"AFO", false}}) {
        EventBus bus;
        MeshModule module;
        GlobalContext context;
        context.eventBus = &bus;
        context.meshModule = &module;
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        EXPECT_EQ(
            container.getTool<SplintPatternHandler>(toolId(ToolType::SplintPattern)) != nullptr, expected)
            << name;
    }
}
