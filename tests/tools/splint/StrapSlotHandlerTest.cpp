/*
 * Drives the strap slot tool through bus events, from picking and editing slots to cutting them
 * into the mesh, and tests its undo command on its own. Applying starts a background job, and its
 * result changes the scene when the test runs the queued dispatcher. Cut slots are applied
 * directly, while add slots wait in a queue until a volume has been applied and its finished event
 * arrives. The tests check which of the slot list, the queue, the mesh and the history survive a
 * refusal, a stale result, a cancellation or an undo.
 */
#include "tools/splint/StrapSlotHandler.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/StrapSlotApplyCommand.h"
#include "tools/splint/StrapSlotEvents.h"

#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolType.h"
#include "scene/GizmoDragEvents.h"
#include "scene/Lang.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "tools/MeshToolTestScene.h"
#include "tools/splint/SplintJobTestSupport.h"
#include "tools/volume/VolumeEvents.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <vtkPolyData.h>

#include <gtest/gtest.h>


namespace {

using testsupport::pointsOf;

/// A plate of 2 x 30 x 30 triangles in z = 0 centred on the origin (an open shell).
vtkSmartPointer<vtkPolyData> openPlate()
{
    auto grid = testsupport::MeshFactory::flatGrid(30, 30, 2.0);
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->DeepCopy(grid);
    // The grid spans 0 to 60 on both axes (30 cells of 2.0), so subtracting 30 gives -30 to 30.
    // The points are moved in the deep copy, which leaves the factory's grid as it was.
    for (vtkIdType i = 0; i < moved->GetNumberOfPoints(); ++i) {
        double p[3];
        moved->GetPoint(i, p);
        moved->GetPoints()->SetPoint(i, p[0] - 30.0, p[1] - 30.0, 0.0);
    }
    return moved;
}

// The handler comes last among the members and is destroyed first, before the scene, queue and
// context it works on. It starts out active with a scan in place, so a test can place slots at
// once.
class StrapSlotHandlerTest : public testing::Test {
protected:
    StrapSlotHandlerTest()
    {
        // Assigns the base part of the context only, and the queue pointer is set after it so that
        // it stays in force.
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.dispatcher = &dispatcher;
        s.recorder.watch<StrapSlotApplyStartedEvent>("started");
        s.recorder.watch<StrapSlotApplyFinishedEvent>("finished");
        s.recorder.watch<StrapSlotAddRequiresVolumeEvent>("requires volume");
        s.recorder.watch<StrapSlotAddedEvent>("added");
        s.recorder.watch<StrapSlotUpdatedEvent>("updated");
        s.recorder.watch<StrapSlotListResetEvent>("reset");
        s.recorder.watch<OverlayHintRequestedEvent>("hint");
        handler = std::make_unique<StrapSlotHandler>(&context);
        handler->subscribeEvents();
        s.setScan(openPlate());
        handler->activate();
    }

    /// Places a slot of the given mode on the plate by a pick (cell 0 faces +Z).
    void place(double x, bool addMode)
    {
        // The mode is taken over when the slot is placed. A later switch leaves earlier slots as
        // they are, so cut and add slots can be mixed in one list.
        s.bus->publish(StrapSlotCutAddModeChangedEvent {addMode});
        // A pick ends pick mode, so it has to be started again for each slot.
        s.bus->publish(StrapSlotPickModeStartRequestedEvent {});
        s.bus->publish(MeshPickedForSlotEvent {{x, 0.0, 0.0}, 0});
    }
    void apply() { s.bus->publish(ApplyStrapSlotsRequestedEvent {}); }
    /// Waits for the worker, then runs its posts.
    void runWorker()
    {
        // Polling runs the queue as well, since the job counts as finished once its post has been
        // handled. If the wait times out, the fatal assertion ends this helper but not the calling
        // test.
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                dispatcher.runAll();
                return !handler->isApplying();
            },
            30000));
    }
    std::vector<StrapSlotApplyFinishedEvent> finished()
    {
        return s.recorder.all<StrapSlotApplyFinishedEvent>();
    }
    // Hint texts in the order they were published, so back() is the latest. Calling back() needs
    // at least one hint.
    std::vector<std::string> hints()
    {
        std::vector<std::string> texts;
        for (const auto& e : s.recorder.all<OverlayHintRequestedEvent>())
            texts.push_back(e.text);
        return texts;
    }

    testsupport::MeshToolTestScene s;
    testsupport::QueuedDispatcher dispatcher;
    SplintToolContext context;
    std::unique_ptr<StrapSlotHandler> handler;
};

} // namespace

TEST_F(StrapSlotHandlerTest, PlacedSlotsRunAlongZOrAlongYWhereTheSurfaceFacesZ)
{
    s.bus->publish(MeshPickedForSlotEvent {{1.0, 2.0, 0.0}, 0}); // no pick mode: ignored
    EXPECT_TRUE(handler->slotList().empty());
    place(1.0, false);
    ASSERT_EQ(handler->slotList().size(), 1u);
    const StrapSlot& flat = handler->slotList()[0];
    // Either sign is accepted, as only the axis of the normal matters here.
    EXPECT_NEAR(std::abs(flat.normal[2]), 1.0, 1e-12);
    // A slot runs along Z, but on a surface that faces Z that direction would point out of the
    // surface, so Y takes its place.
    EXPECT_NEAR(flat.direction[1], 1.0, 1e-12);
    EXPECT_EQ(flat.lengthMm, 25.0);
    EXPECT_EQ(flat.widthMm, 4.0);
    EXPECT_EQ(flat.extrusionMm, 15.0);
    EXPECT_FALSE(handler->pickMode());

    // A side wall facing +x: the slot follows Z.
    s.setScan(testsupport::MeshFactory::cube(20.0, 1));
    vtkPolyData* cube = s.scan()->polyData;
    vtkIdType side = -1;
    // Finds the first cell whose smallest x is above 9.9. On a cube of side 20 around the origin
    // that is a triangle lying wholly in the face x = 10.
    for (vtkIdType c = 0; c < cube->GetNumberOfCells() && side < 0; ++c) {
        double b[6];
        cube->GetCell(c)->GetBounds(b);
        if (b[0] > 9.9)
            side = c;
    }
    // The index is still -1 if the search found nothing, and the pick below needs a real cell.
    ASSERT_GE(side, 0);
    s.bus->publish(StrapSlotPickModeStartRequestedEvent {});
    s.bus->publish(MeshPickedForSlotEvent {{10.0, 0.0, 0.0}, side});
    // Replacing the scan did not clear the list: the slot placed on the plate is still there as
    // index 0.
    ASSERT_EQ(handler->slotList().size(), 2u);
    EXPECT_NEAR(std::abs(handler->slotList()[1].normal[0]), 1.0, 1e-12);
    EXPECT_NEAR(handler->slotList()[1].direction[2], 1.0, 1e-12);
    const auto added = s.recorder.all<StrapSlotAddedEvent>();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].slotIndex, 1);
    EXPECT_EQ(added[1].position[0], 10.0);
}

TEST_F(StrapSlotHandlerTest, EditsRemovalsAndRotationIgnoreBadIndices)
{
    place(-10.0, false);
    place(10.0, false);
    // The values are the slot index, length, width, extrusion and rotation. The 400.0 degrees are
    // stored unwrapped, unlike an angle typed in for the gizmo.
    s.bus->publish(StrapSlotEditRequestedEvent {1, 30.0, 5.0, 12.0, 400.0}); // taken as given
    s.bus->publish(StrapSlotEditRequestedEvent {7, 1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(handler->slotList()[1].lengthMm, 30.0);
    EXPECT_EQ(handler->slotList()[1].rotationDeg, 400.0);
    s.bus->publish(StrapSlotRemoveRequestedEvent {5});
    EXPECT_EQ(handler->slotList().size(), 2u);

    // Gizmo rotation near 30 locks at exactly 30 until it moves more than 2 past it.
    s.bus->publish(StrapSlotEditRequestedEvent {0, 25.0, 4.0, 15.0, 0.0});
    s.bus->publish(StrapSlotGizmoDragStartEvent {0, 1, {}});
    // The steps add up to 10, 20 and 29.5. The last is close enough to 30 for the slot to show
    // exactly 30.
    for (double step : {10.0, 10.0, 9.5})
        s.bus->publish(StrapSlotGizmoRotateMoveEvent {step});
    EXPECT_EQ(handler->slotList()[0].rotationDeg, 30.0);
    s.bus->publish(StrapSlotGizmoRotateMoveEvent {1.5}); // raw 31: still locked
    EXPECT_EQ(handler->slotList()[0].rotationDeg, 30.0);
    s.bus->publish(StrapSlotGizmoRotateMoveEvent {1.5}); // raw 32.5: released without a jump
    // The tolerance rules out 32.5. After release the slot goes on from near the locked angle
    // instead of catching up with the raw sum.
    EXPECT_NEAR(handler->slotList()[0].rotationDeg, 30.0, 1.0);
    s.bus->publish(StrapSlotGizmoDragEndEvent {});

    // Typed angles wrap into -180..180 for the active slot.
    s.bus->publish(StrapSlotEditModeChangedEvent {true});
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), handler.get());
    s.bus->publish(StrapSlotActiveSlotChangedEvent {1});
    ASSERT_EQ(handler->gizmoAxes().size(), 1u);
    handler->beginAngleInput(2);
    // The typed value is absolute: the slot stood at 400, and 190 - 360 gives -170 regardless of
    // that.
    handler->setAngle(2, 190.0);
    handler->endAngleInput(2, true);
    EXPECT_EQ(handler->slotList()[1].rotationDeg, -170.0);
    EXPECT_EQ(s.recorder.all<StrapSlotUpdatedEvent>().back().rotationDeg, -170.0);

    // Removing the active slot leaves the index on the next one.
    s.bus->publish(StrapSlotActiveSlotChangedEvent {0});
    // Slot 1 moves down to index 0, so the active index stays valid without changing.
    s.bus->publish(StrapSlotRemoveRequestedEvent {0});
    EXPECT_EQ(handler->slotList().size(), 1u);
    EXPECT_EQ(handler->activeSlot(), 0);
    EXPECT_EQ(handler->gizmos().entries().size(), 1u);
    handler->deactivate();
    // The registry is shared beyond this handler, so closing the tool must take its pointer out
    // before the handler is destroyed.
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), nullptr);
}

TEST_F(StrapSlotHandlerTest, CutAppliesUndoablyAndUndoRestoresTheSlotList)
{
    const auto original = pointsOf(s.scan()->polyData);
    place(0.0, false);
    apply();
    runWorker();
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].success);
    EXPECT_EQ(finished()[0].count, 1);
    EXPECT_EQ(finished()[0].message, "Strap Slot: 100%");
    // A successful apply uses up its slots, which is why undo has to bring them back along with
    // the mesh.
    EXPECT_TRUE(handler->slotList().empty());
    ASSERT_EQ(s.commands.undoStack().size(), 1u);
    EXPECT_EQ(s.commands.undoStack().back()->typeId(), "StrapSlotApplyCommand");
    EXPECT_NE(pointsOf(s.scan()->polyData), original);

    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    ASSERT_EQ(handler->slotList().size(), 1u); // the slot that was applied
    ASSERT_TRUE(s.commands.redo());
    EXPECT_NE(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(handler->slotList().empty()); // nothing was left waiting

    // While inactive a restore is ignored.
    handler->deactivate();
    // The undo itself still succeeds and only the list stays empty, because the closed tool does
    // not take the slots back.
    ASSERT_TRUE(s.commands.undo());
    EXPECT_TRUE(handler->slotList().empty());
}

TEST_F(StrapSlotHandlerTest, AddSlotsWaitForTheVolumeAndAreAppliedAfterIt)
{
    // Only add slots and no wall yet: nothing changes, they wait.
    place(-15.0, true);
    apply();
    // The answer comes during publish. No job was started, so there is no worker to run and no
    // finished event.
    EXPECT_EQ(s.recorder.labels().back(), "requires volume");
    EXPECT_FALSE(s.recorder.all<StrapSlotAddRequiresVolumeEvent>().back().cutApplied);
    EXPECT_TRUE(finished().empty());
    EXPECT_EQ(handler->slotList().size(), 1u);
    EXPECT_TRUE(s.commands.undoStack().empty());

    // One cut and one add slot: the cut is applied, the add slot comes back as slot 0.
    place(15.0, false);
    apply();
    runWorker();
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].success);
    // Counts the applied cut alone. The add slot in the same request is not part of it.
    EXPECT_EQ(finished()[0].count, 1);
    EXPECT_TRUE(s.recorder.all<StrapSlotAddRequiresVolumeEvent>().back().cutApplied);
    ASSERT_EQ(handler->slotList().size(), 1u);
    EXPECT_TRUE(handler->slotList()[0].addMode);
    // The add slot was part of both requests, yet it is queued once. Queued twice, it would be
    // applied twice after the volume.
    EXPECT_EQ(handler->queuedAddSlots().size(), 1u);
    const vtkIdType cutCells = s.scan()->polyData->GetNumberOfCells();

    // A failed volume changes nothing; a successful one adds the loop.
    s.bus->publish(VolumeApplyFinishedEvent {false, {}});
    EXPECT_FALSE(handler->isApplying());
    // No volume tool runs in this scene, so the test sets the flag by hand before it publishes the
    // finished event.
    s.scan()->volumeApplied = true;
    s.bus->publish(VolumeApplyFinishedEvent {true, {}});
    runWorker();
    ASSERT_FALSE(hints().empty());
    EXPECT_EQ(hints().back(), "1 queued Add slot applied after Volume.");
    EXPECT_GT(s.scan()->polyData->GetNumberOfCells(), cutCells);
    EXPECT_TRUE(handler->queuedAddSlots().empty());
    // The cut and the later add are separate history entries, so one undo removes the loop and
    // keeps the cut.
    EXPECT_EQ(s.commands.undoStack().size(), 2u);
    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(s.scan()->polyData->GetNumberOfCells(), cutCells);
}

TEST_F(StrapSlotHandlerTest, FailuresLeaveSceneSlotsAndHistory)
{
    apply(); // no slots
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].message, "Strap Slot: failed (no slots)");

    // Placed while the mesh still exists. With a slot in the list the next failure can no longer
    // be the one about missing slots.
    place(0.0, false);
    s.scene.getMeshHandler()->meshes.erase("default");
    apply();
    EXPECT_EQ(finished().back().message, "Strap Slot: failed (no mesh)");

    // Stale: the mesh changes while the worker runs.
    s.setScan(openPlate());
    const auto original = pointsOf(s.scan()->polyData);
    apply();
    // Moves no point. The raised modification time is enough for the result to be discarded.
    s.scan()->polyData->Modified();
    runWorker();
    EXPECT_EQ(
        finished().back().message, "Strap Slot: the mesh changed during the operation, result discarded");
    EXPECT_EQ(handler->slotList().size(), 1u);

    // A locked history refuses the command: a failure, and the slot stays.
    {
        // Held until the worker's result has been handled, because the refusal happens when the
        // command is to be executed. Released at the end of the block, so the last apply can
        // succeed.
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        apply();
        runWorker();
    }
    EXPECT_FALSE(finished().back().success);
    EXPECT_EQ(finished().back().message, Lang::tr("history_locked_hint").toStdString());
    EXPECT_EQ(handler->slotList().size(), 1u);
    EXPECT_EQ(handler->gizmos().entries().size(), 1u);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());

    // Two requests in quick succession: the second gives no event.
    const std::size_t before = finished().size();
    apply();
    apply();
    runWorker();
    EXPECT_EQ(finished().size(), before + 1);
    EXPECT_TRUE(finished().back().success);
}

TEST_F(StrapSlotHandlerTest, RefusedQueuedAddKeepsTheQueue)
{
    place(0.0, true);
    apply(); // queued: no volume yet
    ASSERT_EQ(handler->queuedAddSlots().size(), 1u);
    s.scan()->volumeApplied = true;
    {
        CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
        s.bus->publish(VolumeApplyFinishedEvent {true, {}});
        runWorker();
    }
    EXPECT_EQ(hints().back(), Lang::tr("history_locked_hint").toStdString());
    // The lock is temporary, so the slots stay queued and the next volume event tries them again.
    EXPECT_EQ(handler->queuedAddSlots().size(), 1u);
    EXPECT_TRUE(s.commands.undoStack().empty());

    // Stale: reported, and the slots must be placed again.
    s.bus->publish(VolumeApplyFinishedEvent {true, {}});
    s.scan()->polyData->Modified();
    runWorker();
    EXPECT_EQ(hints().back(),
        "The queued Add slots could not be applied (the mesh changed). Place them again in Strap Slot.");
    // A stale result empties the queue, in contrast to the refusal above, and the hint therefore
    // asks for the slots to be placed again.
    EXPECT_TRUE(handler->queuedAddSlots().empty());
}

TEST_F(StrapSlotHandlerTest, DeactivationCancelsAtOnceAndTheQueueComesBack)
{
    const auto original = pointsOf(s.scan()->polyData);
    place(0.0, false);
    apply();
    ASSERT_TRUE(handler->isApplying());
    handler->deactivate();
    EXPECT_FALSE(handler->isApplying()) << "no wait for the worker";
    EXPECT_FALSE(s.commands.isHistoryLocked());
    // Recorded although the queue has not been run, so deactivate() publishes the cancellation
    // itself.
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].message, "Strap Slot: cancelled");

    // A queued add apply called off keeps its slots waiting for the next volume.
    handler->activate();
    place(10.0, true);
    apply();
    ASSERT_EQ(handler->queuedAddSlots().size(), 1u);
    s.scan()->volumeApplied = true;
    s.bus->publish(VolumeApplyFinishedEvent {true, {}});
    ASSERT_TRUE(handler->isApplying());
    handler->deactivate();
    EXPECT_FALSE(handler->isApplying());
    // Cancelling is treated like a refusal, not like a stale result: the slots remain for another
    // try.
    EXPECT_EQ(handler->queuedAddSlots().size(), 1u);
    EXPECT_TRUE(handler->hasQueuedAdds());

    const auto answers = s.recorder.labels().size();
    // Waits for the cancelled workers first, so that their posts really are in the queue when it
    // is run.
    ASSERT_TRUE(splinttest::runLatePosts(dispatcher));
    EXPECT_EQ(s.recorder.labels().size(), answers);
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST_F(StrapSlotHandlerTest, LateResultAfterDestructionIsDropped)
{
    place(0.0, false);
    apply();
    handler.reset(); // cancels without waiting; the worker posts into the queue
    dispatcher.runAll();
    // Destruction cancels silently, whereas deactivation reports the cancellation with a finished
    // event.
    EXPECT_TRUE(finished().empty());
    EXPECT_TRUE(s.commands.undoStack().empty());
}

TEST(StrapSlotApplyCommandTest, RefusesWithoutAMeshAndKeepsTheVolumeFlagOnUndo)
{
    testsupport::MeshToolTestScene s;
    auto result = openPlate();
    // Built before the scene has a scan, so execute() finds nothing to replace and returns false.
    StrapSlotApplyCommand missing(&s.scene, &s.view, s.bus.get(), result, {}, {});
    EXPECT_FALSE(missing.execute());

    s.setScan(testsupport::MeshFactory::cube(10.0, 1));
    s.scan()->volumeApplied = true;
    const auto original = pointsOf(s.scan()->polyData);
    s.recorder.watch<StrapSlotRestoreListEvent>("restore");
    StrapSlot before;
    // An unusual length that marks this slot, so the restored list can be recognised below.
    before.lengthMm = 11.0;
    StrapSlotApplyCommand command(&s.scene, &s.view, s.bus.get(), result, {before}, {});
    ASSERT_TRUE(command.execute());
    // Compares pointers: execute() puts the result object itself into the scene rather than a
    // copy.
    EXPECT_EQ(s.scan()->polyData.Get(), result.Get());
    command.undo();
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_TRUE(s.scan()->volumeApplied);
    command.redo();
    command.undo();
    const auto restored = s.recorder.all<StrapSlotRestoreListEvent>();
    // Undo, redo and undo each publish one list, and execute() publishes none. The order is the
    // slots from before, the empty list from after, then the slots from before again.
    ASSERT_EQ(restored.size(), 3u);
    ASSERT_EQ(restored[0].slotList.size(), 1u);
    EXPECT_EQ(restored[0].slotList[0].lengthMm, 11.0);
    EXPECT_TRUE(restored[1].slotList.empty());
}

// Both workspaces offer this tool. Each round has its own bus and container, so nothing carries
// over from the first name to the second.
TEST(StrapSlotInWorkspaces, CreatedForSplintAndAfo)
{
    for (const char* name : {"Splint", "AFO"}) {
        EventBus bus;
        MeshModule module;
        GlobalContext context;
        context.eventBus = &bus;
        context.meshModule = &module;
        ToolContainer container(&bus, &context, workspaceKindFromName(name));
        EXPECT_NE(container.getTool<StrapSlotHandler>(toolId(ToolType::StrapSlot)), nullptr) << name;
    }
}
