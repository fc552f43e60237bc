/*
 * Drives HelmetSmoothTool through its bus event and checks the scan, the undo history and the busy
 * events it publishes. A request starts a job on a worker thread, and the outcome comes back to
 * the main thread through the Qt event loop, so a test has to process events before it can see the
 * end. A run that starts and ends publishes two events, busy first and then not busy with the
 * applied flag. Several tests replace the smoothing step by a function that waits for a flag,
 * which holds the job open while the test acts.
 */
#include "tools/remesh/HelmetSmoothTool.h"

#include "core/QtMainThreadDispatcher.h"
#include "scene/DensifyRemeshEvents.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/common/ToolJob.h"
#include "tools/MeshToolTestScene.h"
#include "tools/remesh/RemeshToolEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using testsupport::pointsOf;

/// A head-shaped surface small enough for a quick 2 mm remesh.
vtkSmartPointer<vtkPolyData> smallHead()
{
    testsupport::MeshFactory::EllipsoidParams p;
    p.radiusX = 20;
    p.radiusY = 24;
    p.radiusZ = 18;
    // About 1000 points on a closed surface, comfortably above the 100 that the pipeline needs.
    p.targetTriangles = 2000;
    p.noiseMm = 0.3;
    return testsupport::MeshFactory::ellipsoidHead(p);
}

// Holds a scene, the tool and what it depends on. The tool is declared last and therefore
// destroyed first, while the scene, the dispatcher and the dependencies it was built from still
// exist.
class HelmetSmoothToolTest : public testing::Test {
protected:
    HelmetSmoothToolTest()
    {
        deps.sceneModel = &s.scene;
        deps.commands = &s.commands;
        deps.bus = s.bus.get();
        deps.sceneView = &s.view;
        deps.dispatcher = &dispatcher;
        // Watched before the tool is created, so no busy event can be missed.
        s.recorder.watch<HelmetSmoothBusyEvent>("busy");
        tool = std::make_unique<HelmetSmoothTool>(&deps);
        tool->registerEvents();
    }

    std::vector<HelmetSmoothBusyEvent> busyEvents() { return s.recorder.all<HelmetSmoothBusyEvent>(); }

    /// Waits until the running job has ended.
    HelmetSmoothBusyEvent waitForEnd()
    {
        // Processes Qt events while waiting, for at most 30 seconds; merely sleeping would keep
        // the result from being delivered.
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return !tool->isBusy(); }, 30000));
        // Needs a request that really started, since back() requires at least one recorded event
        // and a request without a scan publishes none.
        return busyEvents().back();
    }

    /// Requests smoothing and waits until the tool is idle again.
    HelmetSmoothBusyEvent smoothAndWait()
    {
        s.bus->publish(HelmetSmoothRequestedEvent {});
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return !tool->isBusy(); }, 30000));
        return busyEvents().back();
    }

    testsupport::MeshToolTestScene s;
    QtMainThreadDispatcher dispatcher;
    HelmetSmoothDependencies deps;
    std::unique_ptr<HelmetSmoothTool> tool;
};

} // namespace

TEST_F(HelmetSmoothToolTest, SmoothsUndoably)
{
    s.setScan(smallHead());
    // A copy of the coordinates, so a later change to the mesh cannot alter the reference.
    const auto original = pointsOf(s.scan()->polyData);
    const HelmetSmoothBusyEvent end = smoothAndWait();
    ASSERT_EQ(busyEvents().size(), 2u);
    EXPECT_TRUE(busyEvents().front().busy);
    EXPECT_FALSE(end.busy);
    EXPECT_TRUE(end.applied);
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "HELMET_SMOOTH");
    const auto smoothed = pointsOf(s.scan()->polyData);
    EXPECT_NE(smoothed, original);

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_TRUE(s.commands.redo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), smoothed);
}

TEST_F(HelmetSmoothToolTest, LockedHistoryStillAppliesWithoutUndoEntry)
{
    s.setScan(smallHead());
    const auto original = pointsOf(s.scan()->polyData);
    // The lease stays held until the end of the test. Meanwhile the smoothing still reaches the
    // scan, but no undo entry is made.
    CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
    ASSERT_TRUE(lease);
    EXPECT_TRUE(smoothAndWait().applied);
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_NE(pointsOf(s.scan()->polyData), original);
}

TEST_F(HelmetSmoothToolTest, TooSmallOrMissingScan)
{
    // No scan: nothing happens at all.
    s.bus->publish(HelmetSmoothRequestedEvent {});
    // Checked without processing events: the request is turned down during publish itself.
    EXPECT_FALSE(tool->isBusy());
    EXPECT_TRUE(busyEvents().empty());

    // Fewer than 100 points: the pipeline gives nothing, the scan stays.
    s.setScan(testsupport::MeshFactory::flatGrid(5, 5, 2.0));
    vtkPolyData* before = s.scan()->polyData;
    const HelmetSmoothBusyEvent end = smoothAndWait();
    EXPECT_FALSE(end.busy);
    EXPECT_FALSE(end.applied);
    EXPECT_EQ(s.scan()->polyData.Get(), before);
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST_F(HelmetSmoothToolTest, SecondRequestWhileRunningIsIgnored)
{
    s.setScan(smallHead());
    std::atomic<bool> release {false};
    // The function refers to a local flag of the test, so the job has to finish before the test
    // returns.
    tool->setSurfaceSmoother([&release](vtkPolyData* surface) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return deepCopyPolyData(surface);
    });
    s.bus->publish(HelmetSmoothRequestedEvent {});
    s.bus->publish(HelmetSmoothRequestedEvent {});
    // The first job is still held, so a second event could come only from the second request.
    EXPECT_EQ(busyEvents().size(), 1u);
    // Must precede the wait, as the job cannot end before it.
    release = true;
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !tool->isBusy(); }));
    EXPECT_EQ(busyEvents().size(), 2u);
}

// A job that throws still ends the running state, so the tool takes requests again.
TEST_F(HelmetSmoothToolTest, ThrowingJobEndsWithFailureAndFreesTheTool)
{
    s.setScan(smallHead());
    const auto original = pointsOf(s.scan()->polyData);
    // The exception is thrown inside the job and must end as a normal failed run: not busy, not
    // applied.
    tool->setSurfaceSmoother(
        [](vtkPolyData*) -> vtkSmartPointer<vtkPolyData> { throw std::runtime_error("remesh failed"); });
    const HelmetSmoothBusyEvent end = smoothAndWait();
    EXPECT_FALSE(end.busy);
    EXPECT_FALSE(end.applied);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);

    tool->setSurfaceSmoother([](vtkPolyData* surface) { return deepCopyPolyData(surface); });
    // A plain copy counts as applied too; the flag tells that a result was put in place, not that
    // points moved.
    EXPECT_TRUE(smoothAndWait().applied);
    // Two events for the failed run and two for the one after it.
    EXPECT_EQ(busyEvents().size(), 4u);
}

TEST_F(HelmetSmoothToolTest, DestroyingWhileRunningAnswersAtOnceAndDropsTheLateResult)
{
    s.setScan(smallHead());
    vtkPolyData* before = s.scan()->polyData;
    std::atomic<bool> release {false};
    std::atomic<bool> finished {false};
    tool->setSurfaceSmoother([&release, &finished](vtkPolyData* surface) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
        return deepCopyPolyData(surface);
    });
    s.bus->publish(HelmetSmoothRequestedEvent {});
    // The job is still held at this point and released further down, so a destructor that waited
    // for it would hang the test here.
    tool.reset();
    EXPECT_FALSE(finished.load()) << "the destructor does not wait for the job";
    release = true;
    // Waits for the worker itself, because the tool is gone and the job still uses both local
    // flags.
    ASSERT_TRUE(ToolJobRunner::waitForWorkers(std::chrono::seconds(30)));
    EXPECT_TRUE(finished.load());
    // Gives a late result the chance to arrive; without this the checks below would pass even if
    // it were still queued.
    QCoreApplication::processEvents();
    // Just the start event: neither the destruction nor the late result adds another.
    EXPECT_EQ(busyEvents().size(), 1u);
    EXPECT_EQ(s.scan()->polyData.Get(), before);
    EXPECT_TRUE(s.commands.undoStack().empty());
}

// A result for a scan that changed while the job ran would overwrite the newer surface.
TEST_F(HelmetSmoothToolTest, ResultForAScanChangedMeanwhileIsDropped)
{
    s.setScan(smallHead());
    std::atomic<bool> release {false};
    tool->setSurfaceSmoother([&release](vtkPolyData* surface) {
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return deepCopyPolyData(surface);
    });
    s.bus->publish(HelmetSmoothRequestedEvent {});
    // Raises VTK's modification time without moving a point. The mesh object and its coordinates
    // are the same as at the start, so comparing those would not reveal the change.
    s.scan()->polyData->Modified(); // edited in place while the job runs
    const auto edited = pointsOf(s.scan()->polyData);
    vtkPolyData* current = s.scan()->polyData;
    release = true;
    const HelmetSmoothBusyEvent end = waitForEnd();
    EXPECT_FALSE(end.busy);
    EXPECT_FALSE(end.applied);
    // Both the object and its coordinates must survive, which rules out a replaced mesh as well as
    // new geometry in the old one.
    EXPECT_EQ(s.scan()->polyData.Get(), current);
    EXPECT_EQ(pointsOf(s.scan()->polyData), edited);
    EXPECT_TRUE(s.commands.undoStack().empty());
}
