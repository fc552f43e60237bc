// The sculpt handler without a viewport: strokes, the stroke command, brush
// resets, the workspace kind and the background surface index.

#include "tools/sculpt/SculptHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/MeshEditingEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "viewport/BrushStrokeEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

// Holds a handler on a flat grid of 20 x 20 quads, which is 21 x 21 = 441 points with 21 per row.
// Tests drive it through bus events or call it directly, and read the results from the mesh, the
// command history and the recorded events. Member order matters: the context takes the addresses
// of the members above it, and the recorder dereferences the bus.
class SculptHandlerTest : public testing::Test {
protected:
    SculptHandlerTest()
    {
        EventBus::SetInstance(bus);
        module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::flatGrid(20, 20, 1.0)));
        handler = std::make_unique<SculptHandler>(&context);
        handler->subscribeToEvents();
        events.watch<SculptStrokeAppliedEvent>("stroke")
            .watch<SculptSetTargetMeshEvent>("target")
            .watch<InsolesShellRefreshRequestedEvent>("insole")
            .watch<SculptStrokeHistoryMovedEvent>("stroke moved")
            .watch<BackgroundTaskStartedEvent>("busy")
            .watch<BackgroundTaskFinishedEvent>("idle");
    }
    // The handler goes first, while the bus is still installed, because destroying it during a
    // build publishes the event that ends the busy message. The subscriptions are cleared
    // afterwards since they outlive the handler.
    ~SculptHandlerTest() override
    {
        handler.reset();
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    Mesh* target() { return scene::defaultMesh(&module); }
    // One build serves three users: the paint locator, the smoothing topology and the pick
    // locator. The index counts as installed only when all three match the current polydata.
    bool indexInstalled()
    {
        return handler->paintService.hasLocatorFor(target()->polyData)
            && handler->smoothingService.hasTopologyFor(target()->polyData, target()->polyData->GetNumberOfPoints())
            && module.getMeshHandler()->pickLocatorMatches(target()->polyData);
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    SculptToolContext context {&module, &commands, nullptr, &view};
    std::unique_ptr<SculptHandler> handler;
    testsupport::EventRecorder events {*bus};
};

TEST_F(SculptHandlerTest, StartsWithOneDefaultBrushAndTheStandardStrategy)
{
    ASSERT_EQ(handler->brushes.size(), 1u);
    EXPECT_EQ(handler->activeBrushIndex, 0);
    EXPECT_EQ(handler->brushes[0]->size, 10.0f);
    EXPECT_EQ(handler->brushes[0]->type, BrushType::Raise);
    EXPECT_STREQ(handler->strategy->name(), "STANDARD");

    // Moves the handler well away from its initial state, with three brushes, the last one active
    // and a strength set, so that the reset on loading a mesh is visible in each value.
    handler->addBrush();
    handler->addBrush();
    handler->activeBrushIndex = 2;
    handler->brushes[2]->strength = 4.0;
    bus->publish(DefaultMeshLoadedEvent {});
    ASSERT_EQ(handler->brushes.size(), 1u);
    EXPECT_EQ(handler->activeBrushIndex, 0);
    EXPECT_EQ(handler->brushes[0]->strength, 0.0);
    EXPECT_EQ(handler->brushes[0]->index, 0);
}

TEST_F(SculptHandlerTest, WorkspaceNamesSelectTheKind)
{
    // Only whole names match, so "Splints" gets the standard kind. Kind and strategy are set
    // together and must never disagree.
    for (const auto& [name, kind, strategy] : {std::tuple {"Insoles", SculptWorkspaceKind::Insoles, "INSOLES"},
             std::tuple {"INSOLES", SculptWorkspaceKind::Insoles, "INSOLES"},
             std::tuple {"Splint", SculptWorkspaceKind::Splint, "SPLINT"},
             std::tuple {"Splints", SculptWorkspaceKind::Standard, "STANDARD"},
             std::tuple {"UE", SculptWorkspaceKind::Standard, "STANDARD"},
             std::tuple {"", SculptWorkspaceKind::Standard, "STANDARD"}}) {
        handler->setWorkspaceKind(name);
        EXPECT_EQ(handler->workspaceKind, kind) << "'" << name << "'";
        EXPECT_STREQ(handler->strategy->name(), strategy);
    }
}

TEST_F(SculptHandlerTest, MovesCloserThanThreePixelsAreIgnored)
{
    bus->publish(SculptPaintStartEvent {false});
    struct Case {
        int x, y;
        bool processed;
    };
    // The distance is |dx| + |dy| from the last processed pixel, not from the last event.
    // (102,100) and (101,101) are 2 away from (100,100) and are dropped, while (103,100) is 3 away
    // and passes. (105,101) is then 2 + 1 = 3 from there and passes too, although its
    // straight-line distance is only about 2.2.
    for (const Case c : {Case {100, 100, true}, Case {102, 100, false}, Case {101, 101, false},
             Case {103, 100, true}, Case {105, 101, true}, Case {106, 102, false}}) {
        bus->publish(SculptMouseMoveEvent {c.x, c.y});
        EXPECT_EQ(handler->lastPixel[0] == c.x && handler->lastPixel[1] == c.y, c.processed) << c.x << ", " << c.y;
    }
    // Every move missed the surface (no viewport), yet the stroke counts.
    bus->publish(SculptPaintEndEvent {});
    EXPECT_EQ(events.count<SculptStrokeAppliedEvent>(), 1u);

    // The command is created at the press, so even a stroke without a move leaves an undo entry,
    // while the applied event needs at least one move.
    bus->publish(SculptPaintStartEvent {true});
    bus->publish(SculptPaintEndEvent {});
    EXPECT_EQ(events.count<SculptStrokeAppliedEvent>(), 1u) << "a press and release without a move publishes nothing";
    EXPECT_TRUE(handler->altStroke);
    EXPECT_EQ(commands.undoStack().size(), 2u) << "one command per stroke";
}

TEST_F(SculptHandlerTest, UndoRestoresMeshMaskAndRegionsAndRedoTheStateAtUndo)
{
    // The mask needs one entry per mesh point before a stroke can be stored and restored with it.
    Brush& brush = *handler->brushes[0];
    const vtkIdType n = target()->polyData->GetNumberOfPoints();
    brush.mask.assign(static_cast<std::size_t>(n), 0.0f);
    // The press takes the snapshot and puts the command on the stack. Changes made directly after
    // it therefore belong to the stroke, even before any end event.
    bus->publish(SculptPaintStartEvent {false});
    // What the stroke's dabs would do: paint, deform, rebuild the region.
    brush.mask[5] = 1.0f;
    handler->paintService.rebuildRegions(target(), &brush);
    target()->polyData->GetPoints()->SetPoint(5, 5.0, 0.0, 3.0);
    ASSERT_EQ(commands.undoStack().size(), 1u);

    // Undo first keeps the current state (z = 3, mask 1, one region) for redo and then restores
    // the one from the press.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(target()->polyData->GetPoint(5)[2], 0.0);
    EXPECT_EQ(brush.mask[5], 0.0f);
    EXPECT_TRUE(brush.regions.empty());
    // The mesh events come before the history event. There is no "stroke" entry because the stroke
    // was never ended.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"target", "insole", "stroke moved"}));
    EXPECT_TRUE(events.all<SculptStrokeHistoryMovedEvent>().back().undone) << "the paint history follows";

    ASSERT_TRUE(commands.redo());
    EXPECT_FALSE(events.all<SculptStrokeHistoryMovedEvent>().back().undone);
    EXPECT_EQ(target()->polyData->GetPoint(5)[2], 3.0);
    EXPECT_EQ(brush.mask[5], 1.0f);
    ASSERT_EQ(brush.regions.size(), 1u);
}

TEST_F(SculptHandlerTest, AStrokeCommandOutlivingItsBrushRestoresTheMeshOnly)
{
    bus->publish(SculptPaintStartEvent {false});
    target()->polyData->GetPoints()->SetPoint(7, 7.0, 0.0, 2.0);
    bus->publish(DefaultMeshLoadedEvent {}); // destroys the brush of the stroke
    // The fresh brush must not receive the old stroke's mask. The mesh still goes back to z = 0
    // and, on redo, to z = 2.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(target()->polyData->GetPoint(7)[2], 0.0);
    EXPECT_TRUE(handler->brushes[0]->mask.empty());
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(target()->polyData->GetPoint(7)[2], 2.0);
}

TEST_F(SculptHandlerTest, ALockedHistoryStillLetsTheStrokeRunWithoutUndoEntry)
{
    // While the lease is held the history refuses new commands. The stroke has to carry on without
    // one instead of being lost.
    auto lease = commands.acquireHistoryLease();
    bus->publish(SculptPaintStartEvent {false});
    bus->publish(SculptMouseMoveEvent {10, 10});
    bus->publish(SculptPaintEndEvent {});
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(events.count<SculptStrokeAppliedEvent>(), 1u);
}

TEST_F(SculptHandlerTest, RefreshAppliesTheActiveBrushInPlace)
{
    // Paints only the grid's centre, row 10 and column 10, index 10 * 21 + 10 = 220. Multiplier 1
    // gives a sharp step, so this lone point moves by the full strength of 2, and with no
    // smoothing passes nothing pulls it back.
    Brush& brush = *handler->brushes[0];
    brush.strength = 2.0;
    brush.transitionMultiplier = 1.0f;
    brush.smoothingPasses = 0;
    brush.mask.assign(static_cast<std::size_t>(target()->polyData->GetNumberOfPoints()), 0.0f);
    brush.mask[static_cast<std::size_t>(10 * 21 + 10)] = 1.0f;
    vtkPolyData* same = target()->polyData;
    handler->refresh();
    // The polydata object must stay the same one, since other parts of the scene refer to it; only
    // its contents change.
    EXPECT_EQ(target()->polyData.Get(), same);
    EXPECT_NEAR(target()->polyData->GetPoint(10 * 21 + 10)[2], 2.0, 1e-6);
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(SculptHandlerTest, RetriesCollapseIntoOneIndexBuildUnderTheLease)
{
    handler->scheduleIndexRetry();
    handler->scheduleIndexRetry();
    handler->scheduleIndexRetry();
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return events.count<BackgroundTaskFinishedEvent>() == 1; }));
    // The condition never holds, so this simply runs the event loop for the full 700 ms, long
    // enough for a second build from the other retries to show itself.
    testsupport::processEventsUntil([] { return false; }, 700);
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
    EXPECT_EQ(events.all<BackgroundTaskStartedEvent>()[0].label, Lang::tr("sculpt_index_busy").toStdString());
    // Checks that a translation exists: a lookup that merely returned the key would satisfy the
    // line above.
    EXPECT_NE(events.all<BackgroundTaskStartedEvent>()[0].label, "sculpt_index_busy");
    EXPECT_FALSE(events.all<BackgroundTaskFinishedEvent>()[0].recorded);
    EXPECT_TRUE(indexInstalled());
    EXPECT_FALSE(handler->indexBusy);
    EXPECT_FALSE(commands.isHistoryLocked());

    handler->ensureIndex(); // current: nothing starts
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
}

TEST_F(SculptHandlerTest, ARefusedLeaseWaitsAndAChangedMeshDropsTheResult)
{
    auto lease = commands.acquireHistoryLease();
    // Set directly rather than through activate(), which would start a build of its own. An active
    // handler is expected to rebuild after a dropped result.
    handler->active = true;
    handler->ensureIndex();
    EXPECT_FALSE(handler->indexBusy) << "refused: retried later";
    // The lease must be free before the next call, because the build needs to take it itself.
    lease.release();
    handler->ensureIndex();
    ASSERT_TRUE(handler->indexBusy);
    EXPECT_TRUE(commands.isHistoryLocked()) << "the build holds the lease";
    // The mesh changes while the build runs: its result is dropped.
    target()->polyData->GetPoints()->Modified();
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return events.count<BackgroundTaskFinishedEvent>() == 1; }));
    // Touching the points changes only their modification time, not the count of 441, yet that is
    // enough to make the result stale. At least one of the two parts must be missing here.
    EXPECT_FALSE(handler->smoothingService.hasTopologyFor(target()->polyData, 441)
        && handler->paintService.hasLocatorFor(target()->polyData));
    // Active: a new build follows and installs.
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return indexInstalled(); }, 3000));
    // The number of builds is left open; what counts is that every started one has also finished,
    // so no busy message remains.
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), events.count<BackgroundTaskFinishedEvent>());
}

TEST_F(SculptHandlerTest, DestroyingTheHandlerDuringABuildEndsTheBusyMessageOnce)
{
    handler->ensureIndex();
    ASSERT_TRUE(handler->indexBusy);
    // Destruction must end the busy message and give back the history lease itself, as the
    // worker's result will find no handler.
    handler.reset();
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);
    testsupport::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u) << "the late result is ignored";
    EXPECT_FALSE(commands.isHistoryLocked());
    // Its subscriptions outlive it until the workspace clears them: harmless.
    bus->publish(SculptPaintStartEvent {false});
    bus->publish(SculptMouseMoveEvent {10, 10});
    bus->publish(SculptPaintEndEvent {});
    bus->publish(DefaultMeshLoadedEvent {});
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(SculptHandlerTest, DeactivatingEndsARunningBuildAtOnceAndDropsItsLateResult)
{
    // Holds back the worker's result until runAll(), so the test decides when it arrives. It is
    // declared before the handler that uses it and therefore outlives it.
    testsupport::QueuedDispatcher dispatcher;
    SculptToolContext queued = context;
    queued.dispatcher = &dispatcher;
    SculptHandler own(&queued);
    own.activate();
    ASSERT_TRUE(own.indexBusy);
    ASSERT_TRUE(commands.isHistoryLocked());

    own.deactivate();
    EXPECT_FALSE(own.indexBusy) << "answered at once, without waiting for the worker";
    EXPECT_FALSE(commands.isHistoryLocked());
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);

    // The worker must have finished, and so have queued its result, before runAll(); otherwise
    // there might be nothing to deliver yet.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_GE(dispatcher.runAll(), 1) << "the worker's result came back";
    EXPECT_FALSE(indexInstalled());
    EXPECT_EQ(events.count<BackgroundTaskStartedEvent>(), 1u);
    // Still one: the late result must not end the busy message a second time.
    EXPECT_EQ(events.count<BackgroundTaskFinishedEvent>(), 1u);
}

} // namespace
