/*
 * Checks uniform growth of a mesh at three levels: the kernels called directly, a handler driven
 * by bus events, and the same handler reached through a tool container. A handler request starts a
 * worker whose results come back as posts to a dispatcher. The fixture's dispatcher holds those
 * posts until a test drains it, so a test can change the mesh, lock the history or destroy the
 * handler between request and result. Growth is measured as the change of the mean point radius
 * about the centroid.
 */
#include "tools/splint/geometry/SplintGrow.h"
#include "tools/splint/SplintGrowEvents.h"
#include "tools/splint/SplintGrowHandler.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/SplintUnits.h"

#include "core/QtMainThreadDispatcher.h"
#include "core/ToolType.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/splint/SplintJobTestSupport.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::pointsOf;

// Plain average of the points, not weighted by triangle area. The division sits inside the loop,
// so a mesh without points gives the origin instead of dividing by zero.
std::array<double, 3> centroidOf(vtkPolyData* mesh)
{
    std::array<double, 3> c {0, 0, 0};
    for (const auto& p : pointsOf(mesh))
        for (int k = 0; k < 3; ++k)
            c[static_cast<size_t>(k)]
                += p[static_cast<size_t>(k)] / static_cast<double>(mesh->GetNumberOfPoints());
    return c;
}

// Scaling by s about the centroid multiplies this value by s. The difference before and after is
// therefore the growth in model units, and the ratio is the percent factor. It needs at least one
// point, since the last division would otherwise be 0/0.
double meanRadiusOf(vtkPolyData* mesh)
{
    const auto c = centroidOf(mesh);
    double sum = 0.0;
    for (const auto& p : pointsOf(mesh))
        sum += std::sqrt(
            (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
    return sum / static_cast<double>(mesh->GetNumberOfPoints());
}

// Builds a mesh with points but no cells, for inputs where only the positions matter.
vtkSmartPointer<vtkPolyData> pointCloud(std::initializer_list<std::array<double, 3>> pts)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : pts)
        points->InsertNextPoint(p.data());
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    return poly;
}

} // namespace

TEST(SplintUnits, FactorFollowsLargestExtent)
{
    struct Case {
        double extent;
        double factor;
    };
    for (const Case& c : {Case {0.2, 0.001}, Case {9.99, 0.001}, Case {10.0, 0.01}, Case {50.0, 0.01},
             Case {99.9, 0.01}, Case {100.0, 1.0}, Case {200.0, 1.0}, Case {0.0, 1.0}}) {
        // Only x carries the full extent. If the factor came from y, the 10.0 case would be judged
        // as 5.0 and give 0.001, so the step cases also prove that the largest side counts.
        const double bounds[6] = {0, c.extent, 0, c.extent / 2, 0, c.extent / 4};
        EXPECT_DOUBLE_EQ(splint::unitFactorForBounds(bounds), c.factor) << c.extent;
    }
    // Without a mesh the factor is neutral, as for a zero extent.
    EXPECT_DOUBLE_EQ(splint::unitFactorForMesh(nullptr), 1.0);
}

// The amount is limited to 0 to 20 mm and the factor converts it to model units: 35 grows by 20,
// -3 by nothing, and 2 mm at factor 0.01 by 0.02. A factor of 0 counts as 1, so 4 mm still grows
// by 4.
TEST(SplintGrowKernels, MillimetresGrowTheMeanRadiusClampedTo20)
{
    vtkSmartPointer<vtkPolyData> model = testsupport::MeshFactory::ellipsoidHead();
    const double r0 = meanRadiusOf(model);
    const auto c0 = centroidOf(model);
    struct Case {
        double amount;
        double factor;
        double expectedGrowth; // model units
    };
    for (const Case& c : {Case {5.0, 1.0, 5.0}, Case {35.0, 1.0, 20.0}, Case {-3.0, 1.0, 0.0},
             Case {2.0, 0.01, 0.02}, Case {4.0, 0.0, 4.0}}) {
        vtkSmartPointer<vtkPolyData> out = splint::growByMillimetres(model, c.amount, c.factor);
        ASSERT_TRUE(out) << c.amount;
        // A new mesh is expected even when the growth is zero. All cases share one model, so a
        // kernel that scaled in place would also spoil r0 for the cases after it.
        EXPECT_NE(out.Get(), model.Get());
        EXPECT_NEAR(meanRadiusOf(out) - r0, c.expectedGrowth, 1e-3) << c.amount;
        // A fixed centroid shows that the mesh is scaled about its own centre; scaling about the
        // origin would shift any mesh that lies off it.
        const auto c1 = centroidOf(out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(c1[static_cast<size_t>(k)], c0[static_cast<size_t>(k)], 1e-3);
        EXPECT_EQ(out->GetNumberOfCells(), model->GetNumberOfCells());
    }
    EXPECT_NEAR(meanRadiusOf(model), r0, 1e-12) << "input untouched";
}

// Percent is limited to 0 to 10: 25 gives a factor of 1.10 and -4 leaves the size alone. The ratio
// of the radii is compared because a percentage does not depend on the model's size or unit.
TEST(SplintGrowKernels, PercentIsClampedToTen)
{
    vtkSmartPointer<vtkPolyData> model = testsupport::MeshFactory::ellipsoidHead();
    const double r0 = meanRadiusOf(model);
    for (const auto& [percent, factor] :
        {std::pair {5.0, 1.05}, std::pair {25.0, 1.10}, std::pair {-4.0, 1.0}}) {
        vtkSmartPointer<vtkPolyData> out = splint::growByPercent(model, percent);
        ASSERT_TRUE(out);
        EXPECT_NEAR(meanRadiusOf(out) / r0, factor, 1e-5) << percent;
    }
}

TEST(SplintGrowKernels, DegenerateInputs)
{
    // Null and a mesh without points both give a null result, which the handler later reports as a
    // failed grow.
    EXPECT_FALSE(splint::growByMillimetres(nullptr, 5, 1));
    EXPECT_FALSE(splint::growByPercent(vtkSmartPointer<vtkPolyData>::New(), 5));
    EXPECT_FALSE(splint::growByMillimetres(vtkSmartPointer<vtkPolyData>::New(), 5, 1));

    // Coincident points: no radius to grow in millimetres; percent scales
    // about that point, which stays where it is.
    auto same = pointCloud({{3, 4, 5}, {3, 4, 5}});
    for (vtkSmartPointer<vtkPolyData> out :
        {splint::growByMillimetres(same, 5, 1), splint::growByPercent(same, 5)}) {
        ASSERT_TRUE(out);
        // The comparison is exact on purpose. A division by the zero radius would end in NaN
        // coordinates, and NaN equals nothing, so it would fail here.
        EXPECT_EQ(pointsOf(out), pointsOf(same));
    }
}

// Uniform scaling does not turn any surface, so existing normals stay valid and can be taken over
// as they are.
TEST(SplintGrowKernels, PointDataIsCarriedOver)
{
    vtkSmartPointer<vtkPolyData> model = testsupport::MeshFactory::ellipsoidHead();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(model->GetNumberOfPoints());
    // The vector (0.5, 0.5, 0.5) has a length of about 0.87, so it is not a unit normal and stands
    // apart from freshly computed ones.
    normals->FillValue(0.5f);
    model->GetPointData()->SetNormals(normals);
    vtkSmartPointer<vtkPolyData> out = splint::growByPercent(model, 3);
    ASSERT_TRUE(out->GetPointData()->GetNormals());
    EXPECT_FLOAT_EQ(static_cast<float>(out->GetPointData()->GetNormals()->GetComponent(7, 1)), 0.5f);
}

namespace {

class SplintGrowHandlerTest : public testing::Test {
protected:
    SplintGrowHandlerTest()
    {
        // Copies the scene's dependencies into the base part of the context only. The dispatcher
        // is not among them and has to be set separately before the handler is built.
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.dispatcher = &dispatcher;
        s.recorder.watch<GrowStartedEvent>("started");
        s.recorder.watch<GrowProgressEvent>("progress");
        s.recorder.watch<GrowFinishedEvent>("finished");
        handler = std::make_unique<SplintGrowHandler>(&context);
        handler->subscribeEvents();
    }

    std::vector<GrowFinishedEvent> finished() { return s.recorder.all<GrowFinishedEvent>(); }

    /// Waits for the worker to post everything, then runs the posts.
    void runWorker()
    {
        // A fatal assertion in a helper leaves only the helper, so after a timeout the calling
        // test goes on to its own checks.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                // Drained on every poll, because the handler stays busy until its finishing post
                // has run on this thread.
                dispatcher.runAll();
                return !handler->isBusy();
            },
            30000));
    }

    // Members are destroyed in reverse order, so the handler goes first while the context,
    // dispatcher and scene it points to still exist. Keep it declared last.
    testsupport::MeshToolTestScene s;
    testsupport::QueuedDispatcher dispatcher;
    SplintToolContext context;
    // Held by pointer so that a test can destroy it while a grow is running.
    std::unique_ptr<SplintGrowHandler> handler;
};

} // namespace

TEST_F(SplintGrowHandlerTest, GrowsUndoablyWithProgress)
{
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    const auto original = pointsOf(s.scan()->polyData);
    const double r0 = meanRadiusOf(s.scan()->polyData);
    // The second field picks the kernel: 0 grows by millimetres, 1 by percent.
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 0});
    runWorker();
    EXPECT_EQ(
        s.recorder.labels(), (std::vector<std::string> {"started", "progress", "progress", "finished"}));
    const auto progress = s.recorder.all<GrowProgressEvent>();
    EXPECT_EQ(progress[0].percent, 10);
    EXPECT_EQ(progress[1].percent, 90);
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].success);
    EXPECT_EQ(finished()[0].message, "Grow: 100%");
    EXPECT_NEAR(meanRadiusOf(s.scan()->polyData) - r0, 3.0, 1e-3);
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "SplintGrowCommand");
    ASSERT_TRUE(s.commands.undo());
    // Compared exactly: undo has to bring back the very same coordinates, while scaling back by
    // the inverse factor could leave rounding differences.
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_NEAR(meanRadiusOf(s.scan()->polyData) - r0, 3.0, 1e-3);
}

TEST_F(SplintGrowHandlerTest, FailuresLeaveSceneAndHistory)
{
    // No mesh: finished at once, nothing started.
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 0});
    // Checked without running the worker, so the refusal must come from within the publish call
    // itself.
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].success);
    EXPECT_EQ(finished()[0].message, "Grow (uniform scale): failed (no mesh)");
    EXPECT_FALSE(handler->isBusy());

    // A mesh without points: the kernel gives nothing.
    s.setScan(vtkSmartPointer<vtkPolyData>::New());
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 1});
    runWorker();
    EXPECT_EQ(finished().back().message, "Grow (uniform scale): failed");

    // The mesh changes while the worker runs: stale, result dropped.
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    const auto original = pointsOf(s.scan()->polyData);
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 0});
    // Only raises the mesh's modification time; no coordinate changes. That alone makes the result
    // stale, and it happens before the dispatcher is drained, so the result cannot have been
    // applied yet.
    s.scan()->polyData->Modified();
    runWorker();
    EXPECT_FALSE(finished().back().success);
    EXPECT_EQ(finished().back().message,
        "Grow (uniform scale): the mesh changed during the operation, result discarded");
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);

    // A locked history refuses the command: reported as a failure, not a grow.
    CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
    // The lease lives to the end of the test, so the history is still locked when the worker's
    // result arrives.
    ASSERT_TRUE(lease);
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 0});
    runWorker();
    EXPECT_FALSE(finished().back().success);
    EXPECT_EQ(finished().back().message, "Grow (uniform scale): failed");
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST_F(SplintGrowHandlerTest, SecondRequestWhileBusyIsDroppedSilently)
{
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    s.bus->publish(ApplyGrowRequestedEvent {2.0, 0});
    // No post has run since the first request, so the handler is still busy here, however fast the
    // worker was. The dropped request publishes neither a started nor a finished event.
    s.bus->publish(ApplyGrowRequestedEvent {5.0, 1});
    runWorker();
    EXPECT_EQ(s.recorder.all<GrowStartedEvent>().size(), 1u);
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].success);
    EXPECT_EQ(s.commands.undoStack().size(), 1u);
}

TEST_F(SplintGrowHandlerTest, LateResultAfterDestructionIsDropped)
{
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    s.bus->publish(ApplyGrowRequestedEvent {2.0, 0});
    handler.reset(); // cancels without waiting; the worker posts into the queue
    dispatcher.runAll();
    // The recorder belongs to the scene and outlives the handler, so a finished event sent by the
    // destructor or by a late post would show up here.
    EXPECT_TRUE(finished().empty());
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST_F(SplintGrowHandlerTest, DeactivationCancelsAtOnceAndDropsTheLateGrow)
{
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    const auto original = pointsOf(s.scan()->polyData);
    handler->activate();
    s.bus->publish(ApplyGrowRequestedEvent {3.0, 0});
    ASSERT_TRUE(handler->isBusy());
    handler->deactivate();
    EXPECT_FALSE(handler->isBusy()) << "no wait for the worker";
    EXPECT_FALSE(s.commands.isHistoryLocked());
    // The cancelled event comes from deactivate() itself, before any post has run. The count is
    // checked again after the late posts, which must not report a second end.
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].message, "Grow (uniform scale): cancelled");
    ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
    EXPECT_EQ(finished().size(), 1u);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST(SplintGrowInWorkspaces, CreatedAndReachedThroughTheBus)
{
    for (const char* name : {"Splint", "AFO", "Lower Extremity"}) {
        // The bus, module and context are declared before the container because it keeps using
        // them until it is destroyed.
        EventBus bus;
        MeshModule module;
        GlobalContext context;
        context.eventBus = &bus;
        context.meshModule = &module;
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        EXPECT_NE(container.getTool<SplintGrowHandler>(toolId(ToolType::SplintGrow)), nullptr) << name;
    }

    testsupport::MeshToolTestScene s;
    // The real dispatcher replaces the queue here, so results arrive while processEventsUntil runs
    // the Qt event loop.
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = s.bus.get();
    context.meshModule = &s.scene;
    context.commandManager = &s.commands;
    context.mainThreadDispatcher = &dispatcher;
    s.setScan(testsupport::MeshFactory::ellipsoidHead());
    const double r0 = meanRadiusOf(s.scan()->polyData);
    ToolContainer container(s.bus.get(), &context, workspaceKindFromName("Splint"));
    // Has to come before the request is published, or no tool would be listening for it.
    container.registerAllEvents();
    s.recorder.watch<GrowFinishedEvent>("finished");
    s.bus->publish(ApplyGrowRequestedEvent {5.0, 1});
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return !s.recorder.all<GrowFinishedEvent>().empty(); }, 30000));
    EXPECT_TRUE(s.recorder.all<GrowFinishedEvent>().front().success);
    EXPECT_NEAR(meanRadiusOf(s.scan()->polyData) / r0, 1.05, 1e-5);
    ASSERT_TRUE(s.commands.undo());
    EXPECT_NEAR(meanRadiusOf(s.scan()->polyData), r0, 1e-9);
}
