// The hinge step: line editing, automatic line, preview, and the cut on its
// worker with the gate, the history lease and the checks at its finish.

#include "tools/hsd/HsdHingeHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/EventRecorder.h"
#include "support/HeldWorker.h"
#include "support/HingeFixtures.h"
#include "support/QueuedDispatcher.h"
#include "support/RecordingSceneView.h"
#include "support/TestUtils.h"
#include "tools/common/MeshOperationGate.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <system_error>

namespace {

using testsupport::EventRecorder;
using HingeTestPoint = std::array<double, 3>;

// The fields are filled by position, so their order here has to follow the event's declaration.
// The tests vary the side and the length; the 3 is the cut count that the expected slot numbers
// rest on.
HsdHingeAutoLineRequestedEvent hingeAutoRequest(bool right = true, double lengthMm = 50.0)
{
    return {right, 3, 20.0, 10.0, 2.5, lengthMm, 0.0, 0.0};
}

// A cut passes through two stages the tests can separate: the worker computes it, then a call
// posted to the queued dispatcher checks and installs it. The gate and the history lease are held
// from Apply until that second stage, or until the handler is destroyed.
class HsdHingeHandlerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        EventBus::SetInstance(bus); // the history's rejections go to the process-wide bus
        setMesh(testsupport::hingeBand());
        events.watch<HsdHingePreviewReadyEvent>("preview")
            .watch<HsdHingeApplyStartedEvent>("started")
            .watch<HsdHingeApplyProgressEvent>("progress")
            .watch<HsdHingeApplyBlockedEvent>("blocked")
            .watch<HsdHingeApplyFinishedEvent>("finished")
            .watch<HsdHingeAppliedEvent>("applied")
            .watch<HistoryMutationRejectedEvent>("rejected");
        handler = std::make_unique<HsdHingeHandler>(&context);
        // Picked points are ignored while the handler is inactive.
        handler->activate();
    }
    void TearDown() override
    {
        // The handler goes first, while the bus and the other objects its context points to still
        // exist.
        handler.reset();
        EventBus::SetInstance(nullptr);
    }

    void setMesh(vtkSmartPointer<vtkPolyData> surface)
    {
        module.getMeshHandler()->setMesh("default", Mesh(surface));
    }
    // Needs a "default" mesh: the lookup gives null without one. The raw pointer does not keep the
    // surface alive after it is replaced.
    vtkPolyData* surface() { return scene::defaultMesh(&module)->polyData; }
    void drawLine()
    {
        // The automatic line saves the tests from placing points by hand, and it builds the
        // preview too. The recorder is cleared afterwards, so a test counts events from its own
        // first request.
        bus->publish(HsdHingeAutoLineRequestedEvent(hingeAutoRequest()));
        ASSERT_EQ(handler->linePoints().size(), 2u);
        events.clear();
    }
    /// Lets the running cut end and its posted calls run.
    void finishCut()
    {
        // The order matters: the worker posts its last call before it ends, so running the queue
        // first could miss the finish.
        handler->waitForCutForTesting();
        dispatcher.runAll();
    }
    std::vector<HsdHingeApplyFinishedEvent> finished() const
    {
        return events.all<HsdHingeApplyFinishedEvent>();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    testsupport::QueuedDispatcher dispatcher;
    MeshOperationGate gate;
    // Holds plain pointers to the members above, so they have to be declared before it, and the
    // handler after it.
    HsdHingeContext context {bus.get(), &module, &commands, &view, &dispatcher, &gate};
    EventRecorder events {*bus};
    std::unique_ptr<HsdHingeHandler> handler;
};

TEST_F(HsdHingeHandlerTest, PickedPointsAreUndoableAndAThirdPickStartsANewLine)
{
    const HingeTestPoint a {60.0, -20.0, 41.0}, b {60.0, 20.0, 41.0}, c {60.0, 0.0, 30.0};
    for (const HingeTestPoint& p : {a, b, c})
        bus->publish(HsdHingePointPickedEvent {p});
    // The third point does not extend the line; it drops a and b and becomes the first point of a
    // new one.
    EXPECT_EQ(handler->linePoints(), HsdHingeHandler::LinePoints {c});
    // One point makes no line, so nothing is drawn until the second pick.
    EXPECT_EQ(handler->lineActorCount(), 0u);
    std::vector<std::string> keys;
    for (const auto& e : events.all<HsdHingePreviewReadyEvent>())
        keys.push_back(e.statusKey);
    EXPECT_EQ(keys,
        (std::vector<std::string> {
            "hsd_hinge_status_pick_second", "hsd_hinge_status_line_ready", "hsd_hinge_status_pick_second"}));

    // One command for each pick, including the one that started the new line. Undoing that one
    // brings back both points it dropped, and the drawn line with them.
    ASSERT_EQ(commands.undoStack().size(), 3u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "HsdHingeLinePointsCommand");
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(handler->linePoints(), (HsdHingeHandler::LinePoints {a, b}));
    EXPECT_EQ(handler->lineActorCount(), 1u);
    EXPECT_EQ(view.props.size(), 1u);

    // Inactive, picks are ignored; activation clears the line and its history.
    handler->deactivate();
    // The line commands leave the history with the tool, so a later undo cannot bring back a line
    // while the tool is closed.
    EXPECT_TRUE(commands.undoStack().empty());
    bus->publish(HsdHingePointPickedEvent {a});
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_TRUE(view.props.empty());
}

TEST_F(HsdHingeHandlerTest, AutomaticLineTakesTheEarMarkerOfItsSideAndPreviews)
{
    struct Case {
        const char* name;
        int markerType;
        double markerY;
        bool ok;
    };
    // Right side: the right ear (type 4) counts; the left ear (type 3) does not.
    const Case cases[] = {{"no marker", -1, 0.0, true}, {"right ear at the arch", 4, 0.0, true},
        {"left ear far away", 3, 300.0, true}, {"right ear far away", 4, 300.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ear types are removed so that a marker of the previous case does not count in this
        // one.
        eraseHeadMarkersOfType(module.getHeadMarkerHandler(), 3);
        eraseHeadMarkersOfType(module.getHeadMarkerHandler(), 4);
        if (c.markerType >= 0)
            module.getHeadMarkerHandler()->placeMarker(c.markerType, 70.0, c.markerY, 20.0);
        // Activation clears the line and preview of the previous case; without it the prop count
        // below would include them. The events are cleared after it for the same reason.
        handler->activate();
        events.clear();
        bus->publish(HsdHingeAutoLineRequestedEvent(hingeAutoRequest()));
        const auto previews = events.all<HsdHingePreviewReadyEvent>();
        // The right ear 300 mm away along y rules out a line there. One event reports it, and no
        // line is left.
        if (!c.ok) {
            ASSERT_EQ(previews.size(), 1u);
            EXPECT_EQ(previews[0].statusKey, "hsd_hinge_status_auto_failed");
            EXPECT_TRUE(handler->linePoints().empty());
            continue;
        }
        // A found line publishes twice: first the line alone, with no slots yet, then the preview
        // computed from it.
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(previews[0].statusKey, "hsd_hinge_status_line_ready");
        EXPECT_EQ(previews[0].slotCount, 0);
        EXPECT_TRUE(previews[1].ok);
        EXPECT_EQ(previews[1].statusKey, "hsd_hinge_status_preview_ready");
        EXPECT_EQ(previews[1].slotCount, 5); // cutCount 3: two side pairs and one crossing slot
        EXPECT_EQ(previews[1].holeCount, 6);
        // One actor for each slot and hole: 5 + 6 = 11. The line adds one more prop to the view.
        EXPECT_EQ(handler->previewActorCount(), 11u);
        EXPECT_EQ(view.props.size(), 12u); // the line and the preview
        // The right side of the test band lies at positive x, so the line has been placed on the
        // requested side.
        EXPECT_GT(handler->linePoints()[0][0], 40.0);
    }
}

TEST_F(HsdHingeHandlerTest, BadInputEndsWithItsKeyAndChangesNothing)
{
    HsdHingeHandler::LinePoints none, one {{60.0, 0.0, 41.0}};
    testsupport::HingeBandParams uncropped;
    uncropped.closedTop = true;
    testsupport::HingeBandParams lowTop;
    lowTop.topLatDeg = 20.0;
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh; // null: no "default" mesh
        const HsdHingeHandler::LinePoints* line; // null: an automatic line of `lengthMm`
        double lengthMm;
        const char* key;
    };
    const Case cases[] = {
        {"apply without line", testsupport::hingeBand(), &none, 0.0, "hsd_hinge_status_need_line"},
        {"apply with one point", testsupport::hingeBand(), &one, 0.0, "hsd_hinge_status_need_line"},
        {"auto without mesh", nullptr, nullptr, 50.0, "hsd_hinge_status_no_mesh"},
        {"auto on an uncropped helmet", testsupport::hingeBand(uncropped), nullptr, 50.0,
            "hsd_hinge_status_auto_need_band"},
        {"auto without room", testsupport::hingeBand(lowTop), nullptr, 50.0, "hsd_hinge_status_auto_no_room"},
        {"auto line too short", testsupport::hingeBand(), nullptr, 10.0, "hsd_hinge_status_auto_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a mesh, so a case with a null mesh really has none.
        module.getMeshHandler()->meshes.erase("default");
        if (c.mesh)
            setMesh(c.mesh);
        handler->activate();
        for (const HingeTestPoint& p : c.line ? *c.line : none)
            bus->publish(HsdHingePointPickedEvent {p});
        // Taken after the picks, because each pick adds a command of its own. The comparison below
        // then shows what the refused request alone added, which is nothing.
        const std::size_t history = commands.undoStack().size();
        vtkPolyData* before = c.mesh ? surface() : nullptr;
        // Drops the preview events of the picks, so the counts below belong to the request.
        events.clear();
        // The two requests answer through different events: Apply through the finished event, the
        // automatic line through the preview event.
        if (c.line) {
            bus->publish(HsdHingeApplyRequestedEvent {});
            ASSERT_EQ(finished().size(), 1u);
            EXPECT_FALSE(finished()[0].ok);
            EXPECT_EQ(finished()[0].statusKey, c.key);
        } else {
            bus->publish(HsdHingeAutoLineRequestedEvent(hingeAutoRequest(true, c.lengthMm)));
            ASSERT_EQ(events.count<HsdHingePreviewReadyEvent>(), 1u);
            EXPECT_FALSE(events.all<HsdHingePreviewReadyEvent>()[0].ok);
            EXPECT_EQ(events.all<HsdHingePreviewReadyEvent>()[0].statusKey, c.key);
        }
        EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 0u);
        EXPECT_EQ(commands.undoStack().size(), history);
        EXPECT_EQ(handler->linePoints(), c.line ? *c.line : none);
        if (c.mesh) {
            // The same object, not merely an equal one: a refused request does not swap the
            // surface.
            EXPECT_EQ(surface(), before);
        }
        EXPECT_FALSE(gate.isBusy());
    }
    // No mesh with a drawn line.
    module.getMeshHandler()->meshes.erase("default");
    // Points are accepted without a mesh, so Apply gets past the line check and fails on the
    // missing mesh instead.
    for (const HingeTestPoint& p : {HingeTestPoint {60.0, -20.0, 41.0}, HingeTestPoint {60.0, 20.0, 41.0}})
        bus->publish(HsdHingePointPickedEvent {p});
    events.clear();
    bus->publish(HsdHingeApplyRequestedEvent {});
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].statusKey, "hsd_hinge_status_no_mesh");
}

TEST_F(HsdHingeHandlerTest, CutReplacesTheSurfaceUndoablyAndEndsTheLine)
{
    drawLine();
    // Copied now, because a successful cut clears the line before the test compares it with the
    // applied event.
    const HingeTestPoint p0 = handler->linePoints()[0], p1 = handler->linePoints()[1];
    // Holding a reference keeps the uncut surface alive, so the new one cannot get the same
    // address and the pointer comparison below stays meaningful.
    const vtkSmartPointer<vtkPolyData> uncut = surface();
    bus->publish(HsdHingeApplyRequestedEvent {});
    EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 1u);
    // The history stays locked while the worker cuts, so undo or another command cannot change the
    // mesh under it.
    EXPECT_TRUE(commands.isHistoryLocked()); // the lease
    bus->publish(HsdHingeApplyRequestedEvent {}); // a second Apply while cutting does nothing
    finishCut();

    EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 1u);
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].ok);
    EXPECT_EQ(finished()[0].statusKey, "hsd_hinge_status_applied");
    ASSERT_EQ(events.count<HsdHingeAppliedEvent>(), 1u);
    const HsdHingeAppliedEvent applied = events.all<HsdHingeAppliedEvent>()[0];
    EXPECT_TRUE(applied.rightSide);
    EXPECT_EQ(applied.p0, p0);
    EXPECT_EQ(applied.p1, p1);
    const auto progress = events.all<HsdHingeApplyProgressEvent>();
    ASSERT_FALSE(progress.empty());
    // Earlier values depend on the cut; what listeners can rely on is that progress ends at 100.
    EXPECT_EQ(progress.back().percent, 100);

    EXPECT_NE(surface(), uncut.Get());
    EXPECT_TRUE(handler->linePoints().empty());
    EXPECT_TRUE(view.props.empty());
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
    // The cut's own command takes the place of the line commands, so one undo leads straight back
    // to the uncut surface.
    ASSERT_EQ(commands.undoStack().size(), 1u); // no line commands left
    EXPECT_EQ(commands.undoStack().back()->typeId(), "ApplyPatternCommand");
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(surface()->GetNumberOfPoints(), uncut->GetNumberOfPoints());
}

TEST_F(HsdHingeHandlerTest, GateQueuesTheHingeBehindAnotherOperationAndTheOtherBehindTheHinge)
{
    drawLine();
    // Its address serves as the owner token of the other operation; the value is not used.
    int other = 0;
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_hole", nullptr, nullptr));
    bus->publish(HsdHingeApplyRequestedEvent {});
    ASSERT_EQ(events.count<HsdHingeApplyBlockedEvent>(), 1u);
    // The blocked event names the operation that holds the gate, so the user can be told what is
    // being waited for.
    EXPECT_EQ(events.all<HsdHingeApplyBlockedEvent>()[0].runningOperation, "hsd_op_hole");
    EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 0u);

    gate.release(&other); // the hole cut ends: the hinge cut starts by itself
    // The queued Apply starts within release(), with no second request and no dispatcher run.
    EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 1u);
    EXPECT_EQ(gate.operationName(), "hsd_op_hinge");
    std::string busyWith;
    int holeStarts = 0;
    // The refused caller is queued with two callbacks: the first runs when its turn comes, the
    // second is told at once which operation is running.
    EXPECT_FALSE(gate.tryAcquire(
        &other, "hsd_op_hole", [&] { ++holeStarts; }, [&](const std::string& n) { busyWith = n; }));
    EXPECT_EQ(busyWith, "hsd_op_hinge");
    finishCut();
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].ok);
    // Finishing the hinge cut released the gate and handed it to the waiting operation. That
    // operation now owns the gate, which is why it has to be released before the next part.
    EXPECT_EQ(holeStarts, 1);

    // A cleared line withdraws a queued Apply.
    gate.release(&other);
    // A fresh band, because the first part has already cut this one.
    setMesh(testsupport::hingeBand());
    drawLine();
    ASSERT_TRUE(gate.tryAcquire(&other, "hsd_op_hole", nullptr, nullptr));
    bus->publish(HsdHingeApplyRequestedEvent {});
    bus->publish(HsdHingeClearRequestedEvent {});
    gate.release(&other);
    // Counted from drawLine(), which cleared the recorder. The release found nothing waiting, so
    // no cut began and the gate stayed free.
    EXPECT_EQ(events.count<HsdHingeApplyStartedEvent>(), 0u);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(HsdHingeHandlerTest, RefusedLeaseReleasesTheGateAndFails)
{
    drawLine();
    // Held until the test ends, so the hinge cannot get a lease of its own.
    CommandManager::HistoryLease other = commands.acquireHistoryLease();
    ASSERT_TRUE(other);
    bus->publish(HsdHingeApplyRequestedEvent {});
    ASSERT_EQ(events.count<HistoryMutationRejectedEvent>(), 1u);
    // What was refused is the lease and not a command, so the event names the operation and leaves
    // the command type empty.
    EXPECT_EQ(events.all<HistoryMutationRejectedEvent>()[0].operation, "hsd_hinge");
    EXPECT_EQ(events.all<HistoryMutationRejectedEvent>()[0].commandType, "");
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].ok);
    EXPECT_EQ(finished()[0].statusKey, "hsd_hinge_status_cut_failed");
    // No started event: the lease is requested before the run is announced. The gate, taken
    // earlier, has to be given back on this path.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"rejected", "finished"}));
    EXPECT_FALSE(gate.isBusy());
    // The line stays, so the user can apply it again once the history is free.
    EXPECT_EQ(handler->linePoints().size(), 2u);
}

TEST_F(HsdHingeHandlerTest, ResultOfAMeshChangedDuringTheCutIsDropped)
{
    struct Case {
        const char* name;
        std::function<void(HsdHingeHandlerTest&)> change;
    };
    const Case cases[] = {
        {"surface replaced", [](HsdHingeHandlerTest& t) { t.setMesh(testsupport::hingeBand()); }},
        {"surface edited", [](HsdHingeHandlerTest& t) { t.surface()->Modified(); }},
        {"mesh removed", [](HsdHingeHandlerTest& t) { t.module.getMeshHandler()->meshes.erase("default"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMesh(testsupport::hingeBand());
        drawLine();
        const std::size_t history = commands.undoStack().size();
        bus->publish(HsdHingeApplyRequestedEvent {});
        // The cut is computed but not yet installed, since its finish waits in the dispatcher. The
        // mesh is changed in exactly this gap.
        handler->waitForCutForTesting();
        c.change(*this);
        Mesh* mesh = scene::defaultMesh(&module);
        // Null when the case removed the mesh. Otherwise it is the surface that must still be in
        // place after the finish has run.
        vtkPolyData* changed = mesh ? mesh->polyData.Get() : nullptr;
        dispatcher.runAll();
        ASSERT_EQ(finished().size(), 1u);
        EXPECT_FALSE(finished()[0].ok);
        EXPECT_EQ(finished()[0].statusKey, "hsd_hinge_status_cut_failed");
        EXPECT_EQ(events.count<HsdHingeAppliedEvent>(), 0u);
        if (mesh) {
            // The changed surface stays; installing the result would overwrite the newer state
            // with a cut of the old one.
            EXPECT_EQ(surface(), changed);
        }
        EXPECT_EQ(commands.undoStack().size(), history);
        EXPECT_EQ(handler->linePoints().size(), 2u); // line and preview stay for another try
        EXPECT_GT(handler->previewActorCount(), 0u);
        // Gate and lease are given back on this failure as well, or the other tools and undo would
        // stay blocked.
        EXPECT_FALSE(gate.isBusy());
        EXPECT_FALSE(commands.isHistoryLocked());
    }
}

TEST_F(HsdHingeHandlerTest, WorkerThatCannotStartReleasesGateAndLease)
{
    drawLine();
    handler->setWorkerLauncherForTesting([](std::function<void()>) -> std::future<void> {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    bus->publish(HsdHingeApplyRequestedEvent {});
    // The failed launch is reported within publish(). By then the gate and the lease had been
    // taken, so both have to be released here.
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_EQ(finished()[0].statusKey, "hsd_hinge_status_cut_failed");
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());

    // The next Apply runs normally.
    handler->setWorkerLauncherForTesting(
        [](std::function<void()> job) { return std::async(std::launch::async, std::move(job)); });
    // Leaves the failed attempt out of the count below.
    events.clear();
    bus->publish(HsdHingeApplyRequestedEvent {});
    finishCut();
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_TRUE(finished()[0].ok);
}

TEST_F(HsdHingeHandlerTest, HandlerDestroyedDuringTheCutPublishesAndInstallsNothing)
{
    drawLine();
    vtkPolyData* before = surface();
    bus->publish(HsdHingeApplyRequestedEvent {});
    handler.reset();
    // Drops what was published up to the destruction, such as the started event, so that the
    // labels show just what comes after it.
    events.clear();
    dispatcher.runAll();
    EXPECT_TRUE(events.labels().empty());
    // The finished cut may have been posted already, but with its handler gone it must not be
    // installed.
    EXPECT_EQ(surface(), before);
    EXPECT_FALSE(gate.isBusy()); // the other tools are not kept waiting
    EXPECT_FALSE(commands.isHistoryLocked());
    // Its line commands left in the history do nothing now.
    while (commands.undo()) { }
}

TEST_F(HsdHingeHandlerTest, ClosingTheToolMidCutFreesEverythingAtOnceAndDropsTheLateCut)
{
    drawLine();
    testsupport::HeldWorker worker;
    // The held worker fixes the timing: the job is certain not to have begun when the handler is
    // destroyed, which a real thread cannot guarantee.
    handler->setWorkerLauncherForTesting(worker.launcher());
    vtkPolyData* before = surface();
    const vtkIdType cells = before->GetNumberOfCells();
    const std::size_t history = commands.undoStack().size();
    bus->publish(HsdHingeApplyRequestedEvent {});
    ASSERT_TRUE(worker.holding());
    ASSERT_TRUE(gate.isBusy());
    ASSERT_TRUE(commands.isHistoryLocked());

    handler.reset(); // the worker has not even begun
    // Freed by the destruction itself, although the job is still held. If the release waited for
    // the worker, other tools would stay blocked until it ended.
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(commands.isHistoryLocked());
    events.clear();
    // Runs after its handler is gone, so the job may use just what it owns or shares, not the
    // handler.
    worker.run(); // cancelled, the cut stops early or ends late; either way it is dropped
    dispatcher.runAll();
    EXPECT_TRUE(events.labels().empty());
    EXPECT_EQ(surface(), before);
    // The pointer check would miss a cut made in place, so the cell count is compared too.
    EXPECT_EQ(surface()->GetNumberOfCells(), cells);
    EXPECT_EQ(commands.undoStack().size(), history);
}

TEST(HsdHingeEndToEndTest, HeadDesignWorkspaceCutsTheHingeInTheBackground)
{
    EventBus bus;
    MeshModule module;
    CommandManager commands;
    // Declared before the container, so the tools are destroyed first and the dispatcher outlives
    // them.
    QtMainThreadDispatcher dispatcher;
    GlobalContext context;
    context.eventBus = &bus;
    context.meshModule = &module;
    context.commandManager = &commands;
    context.mainThreadDispatcher = &dispatcher;
    module.getMeshHandler()->setMesh("default", Mesh(testsupport::hingeBand()));
    ToolContainer container(&bus, &context, workspaceKindFromName("Head Socket Design"));
    ASSERT_NE(container.getTool<HsdHingeHandler>(toolId(ToolType::HsdHinge)), nullptr);
    container.registerAllEvents();
    EventRecorder events(bus);
    events.watch<HsdHingeApplyFinishedEvent>("finished").watch<HsdHingePreviewReadyEvent>("preview");

    // In the workspace the tool is activated through the bus, and it must be active before it
    // takes a line.
    bus.publish(HsdHingeActivateRequestedEvent {});
    // This run uses the left side; the fixture's tests cut the right one.
    bus.publish(HsdHingeAutoLineRequestedEvent(hingeAutoRequest(false)));
    // Two events mean that both the line and its preview were made, so Apply has something to cut.
    ASSERT_EQ(events.count<HsdHingePreviewReadyEvent>(), 2u);
    bus.publish(HsdHingeApplyRequestedEvent {});
    // The finish is delivered by the Qt event loop, so the test processes events until it arrives
    // or 60 seconds have passed.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return events.count<HsdHingeApplyFinishedEvent>() == 1; }, 60000));
    EXPECT_TRUE(events.all<HsdHingeApplyFinishedEvent>()[0].ok);
    // Just the cut is left in the history; the line commands went when it was applied.
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

} // namespace
