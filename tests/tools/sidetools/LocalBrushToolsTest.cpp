// The three local brush tools on a flat 40 x 40 mm grid seen from +z in a
// fixed 400 x 400 view (no rendering). A queued dispatcher runs completions on
// demand, so coalescing, stale completions and generation checks are
// deterministic.

#include "tools/sidetools/SideToolLocalInflateTool.h"
#include "tools/sidetools/SideToolLocalRemeshTool.h"
#include "tools/sidetools/SideToolLocalSmoothTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "tools/common/ToolJob.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/BrushStrokeEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderer.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace {

// Drives the smooth, inflate and remesh brushes with bus events and checks the mesh, the heat map
// arrays and the undo history. A press event opens a stroke, moves start jobs, waitForJob lets a
// job finish, and the dispatcher's runAll then applies its completion, so each test decides when a
// result lands. Mouse positions come from projecting world points through the fixture's camera.
// The mesh is looked up afresh through scan(), because undo, redo and the end of a density stroke
// can replace it.
class LocalBrushToolsTest : public testing::Test {
protected:
    LocalBrushToolsTest()
    {
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        setScan(testsupport::MeshFactory::flatGrid(40, 40, 1.0));
        // With VTK's default view angle of 30 degrees the view spans 2 * 200 * tan(15°), about 107
        // mm, over 400 px. That is roughly 3.7 px per mm, with the grid's centre near pixel (200,
        // 200).
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(20, 20, 0);
        camera->SetPosition(20, 20, 200);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();
        // There is no viewport widget, so the renderer and the recording view are handed over
        // directly. The pointers refer to fixture members, which outlive the tools that live in
        // the test bodies.
        context = LocalBrushToolContext {
            nullptr, &module, bus.get(), &commands, &dispatcher, renderer, nullptr, &view};
    }
    // Runs after the test body's tools are gone, and leaves no subscription or global bus behind
    // for the next test.
    ~LocalBrushToolsTest() override
    {
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    void setScan(vtkSmartPointer<vtkPolyData> polyData)
    {
        // The old actor has to leave the view while its mesh can still be looked up. On the first
        // call, from the constructor, there is no mesh yet and the step is skipped.
        if (Mesh* old = scan())
            view.removeActor(old->actor);
        module.getMeshHandler()->setMesh("default", Mesh(polyData));
        view.addActor(scan()->actor);
    }
    // Looked up on each call rather than kept, since an undo puts a new Mesh object in the scene.
    // Null when the scene has no default mesh.
    Mesh* scan() { return scene::defaultMesh(&module); }
    // Projects a point of the z = 0 plane, whatever the height of the mesh there. Truncating to
    // whole pixels can shift the aim by up to 1 px, about 0.3 mm.
    std::array<int, 2> displayOf(double x, double y)
    {
        renderer->SetWorldPoint(x, y, 0.0, 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {static_cast<int>(d[0]), static_cast<int>(d[1])};
    }
    /// Runs completions (and the jobs they chain) until nothing is left.
    void settle(LocalBrushToolFrame& tool)
    {
        for (;;) {
            tool.waitForJob();
            // A completion may start the next job, so one pass is not enough. The loop ends when a
            // pass ran no completion and no job is outstanding either.
            if (dispatcher.runAll() == 0 && !tool.jobOutstanding())
                return;
        }
    }
    /// Starts a 0.3 mm density stroke with a stamp at the grid's centre; the live polydata.
    vtkPolyData* startDensityStroke(SideToolLocalRemeshTool& tool)
    {
        tool.registerEvents();
        tool.activate();
        bus->publish(LocalRemeshTargetDensityChangedEvent {0.3});
        bus->publish(LocalRemeshPaintStartEvent {});
        // Taken before the stamp, so that callers can tell refinement in place from a replaced
        // polydata.
        vtkPolyData* live = scan()->polyData;
        // The stamp's job is still outstanding on return; the caller has to settle it or wait for
        // it.
        drag<LocalRemeshMouseMoveEvent>({{20, 20}});
        return live;
    }
    // Publishes the moves back to back without waiting. Moves sent while a job is outstanding are
    // coalesced, so a test that needs every stamp settles between single-point drags.
    template <typename Move> void drag(const std::vector<std::array<double, 2>>& world)
    {
        for (const auto& w : world) {
            const auto d = displayOf(w[0], w[1]);
            bus->publish(Move {d[0], d[1]});
        }
    }
    // Returns the height of the point nearest in x and y, leaving z out of the distance so that a
    // raised point is still found. The first of equally near points wins, and a mesh without
    // points gives 0.
    double zAt(double x, double y)
    {
        vtkPolyData* pd = scan()->polyData;
        double best = 1e300, z = 0;
        for (vtkIdType i = 0; i < pd->GetNumberOfPoints(); ++i) {
            double p[3];
            pd->GetPoint(i, p);
            const double d = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y);
            if (d < best)
                best = d, z = p[2];
        }
        return z;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::QueuedDispatcher dispatcher;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window
        = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    LocalBrushToolContext context;
};

vtkSmartPointer<vtkPolyData> gridWithSpike()
{
    auto grid = testsupport::MeshFactory::flatGrid(40, 40, 1.0);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        // The 1 mm grid has one point at (20, 20). Only that point is lifted, so the spike is 4 mm
        // high with all its neighbours at 0.
        if (std::abs(p[0] - 20) < 1e-9 && std::abs(p[1] - 20) < 1e-9)
            grid->GetPoints()->SetPoint(i, 20, 20, 4.0);
    }
    return grid;
}

} // namespace

TEST_F(LocalBrushToolsTest, StrokeWithoutMovesRecordsOneUnchangedStepWithAZeroHeatMap)
{
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    // Registering a second time must not handle events twice, or the one press and release could
    // leave more than the single step expected below.
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    bus->publish(LocalSmoothPaintEndEvent {});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "LOCAL_SMOOTH_STROKE");
    // The array is on the mesh even though no stamp ran; its highest value of 0 shows that nothing
    // was displaced.
    auto* heat
        = vtkFloatArray::SafeDownCast(scan()->polyData->GetPointData()->GetArray("localSmoothDisplacement"));
    ASSERT_NE(heat, nullptr);
    EXPECT_EQ(heat->GetRange()[1], 0.0);
    EXPECT_FALSE(tool.heatmap().visible());

    Mesh* before = scan();
    ASSERT_TRUE(commands.undo());
    EXPECT_NE(scan(), before); // a new mesh object, which the tool follows
    EXPECT_EQ(tool.target(), scan());
    // The view has to show the actor of the restored mesh, not just the scene hold its data.
    EXPECT_TRUE(view.hasProp(scan()->actor));
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), 41 * 41);

    // Deactivating must leave no heat map array on the mesh that is now in the scene, which is the
    // one the undo put there.
    tool.deactivate();
    EXPECT_EQ(scan()->polyData->GetPointData()->GetArray("localSmoothDisplacement"), nullptr);
}

TEST_F(LocalBrushToolsTest, NoMeshOrInactiveToolStartsNoStroke)
{
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    bus->publish(LocalSmoothPaintStartEvent {}); // inactive
    EXPECT_FALSE(tool.strokeInProgress());
    // Now the tool is active but has nothing to work on, the second reason to refuse a stroke.
    module.getMeshHandler()->meshes.clear();
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    // Pixel (200, 200) would hit the centre of the grid if there were one. After a refused press,
    // the move and the release must start no job and record no step.
    bus->publish(LocalSmoothMouseMoveEvent {200, 200});
    bus->publish(LocalSmoothPaintEndEvent {});
    EXPECT_FALSE(tool.strokeInProgress());
    EXPECT_FALSE(tool.jobOutstanding());
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(LocalBrushToolsTest, MovesCoalesceToTheNewestAndSmallMovesAreDropped)
{
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    bus->publish(LocalSmoothMouseMoveEvent {200, 200});
    EXPECT_TRUE(tool.jobOutstanding());
    // These 39 moves all arrive while the first job is outstanding. Only the newest, (239, 200),
    // is kept for the next job.
    for (int x = 201; x < 240; ++x)
        bus->publish(LocalSmoothMouseMoveEvent {x, 200}); // while the job runs
    tool.waitForJob();
    EXPECT_EQ(dispatcher.runAll(), 1); // its completion starts exactly one more job
    EXPECT_TRUE(tool.jobOutstanding());
    tool.waitForJob();
    EXPECT_EQ(dispatcher.runAll(), 1);
    EXPECT_FALSE(tool.jobOutstanding());
    // Within 2 px of the last dispatched position: no job.
    bus->publish(LocalSmoothMouseMoveEvent {240, 201});
    // (240, 201) is sqrt(1 + 1), about 1.4 px, from (239, 200). The distance is measured from the
    // coalesced move that was dispatched last, not from the stroke's first position.
    EXPECT_FALSE(tool.jobOutstanding());
    // (242, 201) is sqrt(9 + 1), about 3.2 px, from (239, 200), which is far enough for a new job.
    bus->publish(LocalSmoothMouseMoveEvent {242, 201});
    EXPECT_TRUE(tool.jobOutstanding());
    settle(tool);
    bus->publish(LocalSmoothPaintEndEvent {});
}

TEST_F(LocalBrushToolsTest, SmoothingStrokeFlattensASpikeAndUndoBringsItBack)
{
    setScan(gridWithSpike());
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    drag<LocalSmoothMouseMoveEvent>({{19, 20}});
    // Settling between the moves gives two separate stamps, one on each side of the spike. They
    // lie 2 mm or about 7 px apart, so the second is not dropped as a small move.
    settle(tool);
    drag<LocalSmoothMouseMoveEvent>({{21, 20}});
    settle(tool);
    EXPECT_FALSE(tool.touched().empty());
    EXPECT_TRUE(tool.heatmap().visible());
    bus->publish(LocalSmoothPaintEndEvent {});
    EXPECT_LT(zAt(20, 20), 2.0);
    EXPECT_NEAR(zAt(2, 2), 0.0, 1e-12); // outside the brush
    ASSERT_TRUE(commands.undo());
    // Undo has to bring back the stored position, so the height is compared with 4.0 itself and
    // not with a tolerance.
    EXPECT_DOUBLE_EQ(zAt(20, 20), 4.0);
    ASSERT_TRUE(commands.redo());
    EXPECT_LT(zAt(20, 20), 2.0);
}

TEST_F(LocalBrushToolsTest, MeshReplacedDuringAStampIsNotWrittenAndLateCompletionsDoNothing)
{
    setScan(gridWithSpike());
    // Held by pointer so that the test can destroy the tool while a job is still outstanding.
    auto tool = std::make_unique<SideToolLocalSmoothTool>(context);
    tool->registerEvents();
    tool->activate();
    // The press already puts a step on the history, which is why the undo below succeeds in the
    // middle of the stroke.
    bus->publish(LocalSmoothPaintStartEvent {});
    drag<LocalSmoothMouseMoveEvent>({{20, 20}});
    // An undo during the stroke replaces the scene mesh while the job may run.
    ASSERT_TRUE(commands.undo());
    Mesh* restored = scan();
    tool->waitForJob();
    // Runs the completion of the stamp that was computed for the replaced mesh.
    dispatcher.runAll();
    EXPECT_DOUBLE_EQ(zAt(20, 20), 4.0); // the stamp of the old mesh does not reach the new one
    EXPECT_EQ(tool->target(), restored);

    // The tool's end neither waits for a running stamp nor lets its late result in.
    drag<LocalSmoothMouseMoveEvent>({{25, 25}});
    // The stroke goes on after the undo: this move started a job on the restored mesh without
    // another press.
    ASSERT_TRUE(tool->jobOutstanding());
    tool.reset();
    // With the tool gone there is nothing to call waitForJob on, so the wait covers the workers
    // themselves, for up to a minute.
    ToolJobRunner::waitForWorkers(std::chrono::minutes(1));
    // The late completion may or may not have been queued, so both 0 and 1 are accepted. If it
    // does run, it must cope with the destroyed tool and change nothing.
    EXPECT_LE(dispatcher.runAll(), 1);
    EXPECT_DOUBLE_EQ(zAt(20, 20), 4.0); // the spike lies within the dropped stamp's reach
}

TEST_F(LocalBrushToolsTest, DeactivatingDuringAStampDropsItAndAPressWaitsForItsEnd)
{
    setScan(gridWithSpike());
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    drag<LocalSmoothMouseMoveEvent>({{20, 20}});
    ASSERT_TRUE(tool.jobOutstanding());
    // Ends the stroke at once, although its job is still outstanding.
    tool.deactivate();
    EXPECT_FALSE(tool.strokeInProgress());

    // Pressed again before the dropped stamp has returned: the stroke starts after it.
    tool.activate();
    bus->publish(LocalSmoothPaintStartEvent {});
    // The press is held back while the old job is outstanding, so that two stamps never overlap.
    EXPECT_FALSE(tool.strokeInProgress());
    tool.waitForJob();
    // This one completion belongs to the dropped stamp. Its result is discarded, as the unchanged
    // spike shows below, and the waiting stroke starts.
    EXPECT_EQ(dispatcher.runAll(), 1);
    EXPECT_TRUE(tool.strokeInProgress());
    EXPECT_DOUBLE_EQ(zAt(20, 20), 4.0);
    bus->publish(LocalSmoothPaintEndEvent {});
    // One step comes from the stroke cut short by the deactivation and one from the press that had
    // to wait.
    ASSERT_EQ(commands.undoStack().size(), 2u);
    tool.deactivate();
    EXPECT_EQ(scan()->polyData->GetPointData()->GetArray("localSmoothDisplacement"), nullptr);
}

TEST_F(LocalBrushToolsTest, LockedHistoryRunsTheStrokeUnrecorded)
{
    setScan(gridWithSpike());
    SideToolLocalSmoothTool tool(context);
    tool.registerEvents();
    tool.activate();
    {
        // The lease lasts to the end of the block, so press, stamp and release all happen while
        // the history is locked.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        ASSERT_TRUE(commands.isHistoryLocked());
        bus->publish(LocalSmoothPaintStartEvent {});
        drag<LocalSmoothMouseMoveEvent>({{20, 20}});
        settle(tool);
        bus->publish(LocalSmoothPaintEndEvent {});
    }
    EXPECT_TRUE(commands.undoStack().empty());
    // Locking stops the recording, not the brush: the spike is still lowered.
    EXPECT_LT(zAt(20, 20), 4.0);
}

TEST_F(LocalBrushToolsTest, BadSettingsAreIgnored)
{
    SideToolLocalSmoothTool smooth(context);
    SideToolLocalInflateTool inflate(context);
    SideToolLocalRemeshTool remesh(context);
    smooth.registerEvents();
    inflate.registerEvents();
    remesh.registerEvents();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative, NaN and infinite values are refused for the brush sizes and the target
    // density alike.
    for (double bad : {0.0, -2.0, nan, std::numeric_limits<double>::infinity()}) {
        bus->publish(LocalSmoothBrushSizeChangedEvent {bad});
        bus->publish(LocalInflateBrushSizeChangedEvent {bad});
        bus->publish(LocalRemeshBrushSizeChangedEvent {bad});
        bus->publish(LocalRemeshTargetDensityChangedEvent {bad});
    }
    bus->publish(LocalSmoothBrushStrengthChangedEvent {nan});
    bus->publish(LocalInflateAmountChangedEvent {nan});
    // The tools must still hold the values they started with. A NaN that slipped through would
    // fail here too, since it compares unequal to everything.
    EXPECT_EQ(smooth.brushSettings().size, 10.0f);
    EXPECT_EQ(smooth.brushSettings().strength, 4.0);
    EXPECT_EQ(inflate.radiusMm(), 10.0f);
    EXPECT_EQ(inflate.amountMm(), 1.5);
    EXPECT_EQ(remesh.radiusMm(), 10.0f);
    EXPECT_EQ(remesh.targetEdgeLengthMm(), 0.7);
    // A negative amount is valid, unlike a negative size, so only the sizes and the density are
    // held to positive values.
    bus->publish(LocalInflateAmountChangedEvent {-2.0});
    bus->publish(LocalRemeshTargetDensityChangedEvent {1.2});
    bus->publish(LocalSmoothBrushStrengthChangedEvent {-1.0}); // accepted; the kernel bounds it
    EXPECT_EQ(inflate.amountMm(), -2.0);
    EXPECT_EQ(remesh.targetEdgeLengthMm(), 1.2);
    EXPECT_EQ(smooth.brushSettings().strength, -1.0);
}

TEST_F(LocalBrushToolsTest, InflationRaisesABumpFadesTheHeatMapAndStartsOverAfterUndo)
{
    // The plain grid from the fixture is replaced by one that went through the normals filter, so
    // this scan carries point normals.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(testsupport::MeshFactory::flatGrid(40, 40, 1.0));
    normals->Update();
    setScan(normals->GetOutput());
    SideToolLocalInflateTool tool(context);
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalInflatePaintStartEvent {});
    for (double x : {18.0, 20.0, 22.0}) {
        drag<LocalInflateMouseMoveEvent>({{x, 20}});
        settle(tool);
    }
    bus->publish(LocalInflatePaintEndEvent {});
    const double raised = zAt(20, 20);
    // The absolute value leaves open which side of the plane the normals point to.
    EXPECT_GT(std::abs(raised), 0.2);
    EXPECT_NEAR(zAt(2, 2), 0.0, 1e-12);
    EXPECT_TRUE(tool.heatmap().fading());
    // The kernel keeps its state after the release. The undo below has to empty it, so that the
    // next stroke does not build on heights that are no longer in the mesh.
    EXPECT_FALSE(tool.kernel().empty());
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "LOCAL_INFLATE_STROKE");
    auto* heights
        = vtkFloatArray::SafeDownCast(scan()->polyData->GetPointData()->GetArray("localInflateHeight"));
    ASSERT_NE(heights, nullptr);
    // The array must hold the stroke's real heights, in line with the bump measured above.
    EXPECT_GT(heights->GetRange()[1], 0.2);

    ASSERT_TRUE(commands.undo());
    EXPECT_TRUE(tool.kernel().empty());
    EXPECT_NEAR(zAt(20, 20), 0.0, 1e-12);

    // An amount of 0 starts no job; the stroke is still one unchanged step.
    bus->publish(LocalInflateAmountChangedEvent {0.0});
    bus->publish(LocalInflatePaintStartEvent {});
    drag<LocalInflateMouseMoveEvent>({{20, 20}});
    // The cursor is over the mesh and the stroke is open, so the amount of 0 is what keeps the job
    // from starting.
    EXPECT_FALSE(tool.jobOutstanding());
    bus->publish(LocalInflatePaintEndEvent {});
    EXPECT_NEAR(zAt(20, 20), 0.0, 1e-12);
}

TEST_F(LocalBrushToolsTest, DensityStrokeRefinesLiveThenInstallsACompactedMesh)
{
    SideToolLocalRemeshTool tool(context);
    tool.registerEvents();
    tool.activate();
    bus->publish(LocalRemeshTargetDensityChangedEvent {0.3});
    bus->publish(LocalRemeshPaintStartEvent {});
    // Pointer and counts are taken before the first stamp, to compare with the live mesh during
    // the stroke and with the restored one after undo.
    vtkPolyData* live = scan()->polyData;
    const vtkIdType points = live->GetNumberOfPoints();
    const vtkIdType cells = live->GetNumberOfCells();
    drag<LocalRemeshMouseMoveEvent>({{20, 20}});
    settle(tool);
    // During the stroke the same polydata grows in place; it is replaced only on release.
    EXPECT_EQ(scan()->polyData.Get(), live);
    EXPECT_GT(live->GetNumberOfPoints(), points);
    EXPECT_GT(live->GetNumberOfCells(), cells);
    EXPECT_TRUE(tool.heatmap().visible());
    bus->publish(LocalRemeshPaintEndEvent {});

    vtkPolyData* rebuilt = scan()->polyData;
    EXPECT_NE(rebuilt, live);
    EXPECT_NE(rebuilt->GetPointData()->GetNormals(), nullptr);
    EXPECT_NE(rebuilt->GetPointData()->GetArray("localRemeshCoverage"), nullptr);
    for (vtkIdType c = 0; c < rebuilt->GetNumberOfCells(); ++c) {
        vtkNew<vtkIdList> ids;
        rebuilt->GetCellPoints(c, ids);
        // Three different ids mean that no collapsed triangle is left in the installed mesh. A
        // cell (5, 5, 9) would give a set of 2 and fail.
        EXPECT_EQ(std::set<vtkIdType>({ids->GetId(0), ids->GetId(1), ids->GetId(2)}).size(), 3u);
    }
    EXPECT_TRUE(tool.heatmap().fading());
    const vtkIdType refined = rebuilt->GetNumberOfPoints();
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "LOCAL_REMESH_STROKE");
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), points);
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cells);
    // Redo has to bring back the refined mesh with the same point count, not the coarse one.
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), refined);
}

namespace {

// True when each cell is a triangle with three different corners; a mesh without cells passes as
// well.
bool allTriangles(vtkPolyData* polyData)
{
    for (vtkIdType c = 0; c < polyData->GetNumberOfCells(); ++c) {
        vtkNew<vtkIdList> ids;
        polyData->GetCellPoints(c, ids);
        // The count is tested first, so the ids are not read from a cell with fewer than three
        // points.
        if (ids->GetNumberOfIds() != 3
            || std::set<vtkIdType>({ids->GetId(0), ids->GetId(1), ids->GetId(2)}).size() != 3u)
            return false;
    }
    return true;
}

} // namespace

TEST_F(LocalBrushToolsTest, ReleaseDuringAStampAppliesItThenEndsTheStrokeAndChainsNoJob)
{
    SideToolLocalRemeshTool tool(context);
    vtkPolyData* live = startDensityStroke(tool);
    drag<LocalRemeshMouseMoveEvent>({{25, 20}}); // pending behind the job
    bus->publish(LocalRemeshPaintEndEvent {}); // returns at once; the stroke ends after the stamp
    // The release is only noted while the stamp's job is outstanding, so the stroke is still open
    // and the live mesh still in place.
    EXPECT_TRUE(tool.strokeInProgress());
    EXPECT_EQ(scan()->polyData.Get(), live);
    tool.waitForJob();
    // This single completion applies the stamp and then ends the stroke. The move waiting at (25,
    // 20) is dropped, so no further job follows.
    EXPECT_EQ(dispatcher.runAll(), 1);
    EXPECT_FALSE(tool.jobOutstanding());
    EXPECT_FALSE(tool.strokeInProgress());
    vtkPolyData* rebuilt = scan()->polyData;
    EXPECT_NE(rebuilt, live);
    // More than the grid's 41 * 41 = 1681 points shows that the stamp under way at the release was
    // kept.
    EXPECT_GT(rebuilt->GetNumberOfPoints(), 41 * 41);
    EXPECT_TRUE(allTriangles(rebuilt));
    EXPECT_EQ(dispatcher.runAll(), 0);
}

TEST_F(LocalBrushToolsTest, DeactivatingDuringADensityStampKeepsTheAppliedStampsCompacted)
{
    SideToolLocalRemeshTool tool(context);
    vtkPolyData* live = startDensityStroke(tool);
    settle(tool);
    // The count after the first stamp, which is the most the compacted mesh may hold once the
    // second stamp is dropped.
    const vtkIdType applied = live->GetNumberOfPoints();
    ASSERT_GT(applied, 41 * 41);
    drag<LocalRemeshMouseMoveEvent>({{26, 20}});
    ASSERT_TRUE(tool.jobOutstanding());
    tool.deactivate();
    // Read straight after the deactivation, before any completion runs: the compacted mesh is
    // installed without waiting for the job.
    vtkPolyData* rebuilt = scan()->polyData;
    EXPECT_NE(rebuilt, live);
    EXPECT_TRUE(allTriangles(rebuilt));
    EXPECT_NE(rebuilt->GetPointData()->GetNormals(), nullptr);
    EXPECT_LE(rebuilt->GetNumberOfPoints(), applied); // the running stamp's splits are not in it
    EXPECT_GT(rebuilt->GetNumberOfPoints(), 41 * 41);
    // Lets the dropped stamp's completion run, which must neither replace the new mesh nor write
    // to it.
    settle(tool);
    EXPECT_EQ(scan()->polyData.Get(), rebuilt);
    EXPECT_EQ(rebuilt->GetPointData()->GetArray("localRemeshCoverage"), nullptr);
    ASSERT_EQ(commands.undoStack().size(), 1u);
    ASSERT_TRUE(commands.undo());
    // One undo takes back the whole stroke, to the 1681 points from before the first stamp.
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), 41 * 41);
}

TEST_F(LocalBrushToolsTest, DensityBrushOnAQuadMeshRecordsAnUnchangedStroke)
{
    // The density stays at its starting value of 0.7, below the 1.0 spacing asked for here, so it
    // is the quads and not the target that leave the brush without work.
    setScan(testsupport::MeshFactory::quadMesh(40, 40, 1.0));
    SideToolLocalRemeshTool tool(context);
    tool.registerEvents();
    tool.activate();
    vtkPolyData* live = scan()->polyData;
    const vtkIdType points = live->GetNumberOfPoints();
    bus->publish(LocalRemeshPaintStartEvent {});
    drag<LocalRemeshMouseMoveEvent>({{20, 20}});
    settle(tool);
    bus->publish(LocalRemeshPaintEndEvent {});
    // With nothing refined, the release installs no rebuilt mesh and the polydata stays the same
    // object.
    EXPECT_EQ(scan()->polyData.Get(), live);
    EXPECT_EQ(live->GetNumberOfPoints(), points);
    EXPECT_EQ(commands.undoStack().size(), 1u);
    auto* coverage = vtkFloatArray::SafeDownCast(live->GetPointData()->GetArray("localRemeshCoverage"));
    ASSERT_NE(coverage, nullptr);
    // The coverage array exists but is 0 throughout, so the heat map claims no refined area.
    EXPECT_EQ(coverage->GetRange()[1], 0.0);
    // As the mesh was not replaced, the array has to be taken off the very polydata the stroke
    // started on.
    tool.deactivate();
    EXPECT_EQ(live->GetPointData()->GetArray("localRemeshCoverage"), nullptr);
}
