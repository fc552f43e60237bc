// The limb lengthening tool: activation, snapping arrow drags, Apply through
// the history (also refused), undo, suspension and leaving the step; the
// lengthened preview built off the step change, superseded by newer values.

#include "tools/lowerextremity/LimbLengtheningHandler.h"
#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LimbLengtheningEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkRenderer.h>
#include <vtkPolyData.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Sets up the tool with a cylinder 100 mm high. Builds run through the launcher and come back
// through the queued dispatcher, so a result reaches the handler only after settle(), even when
// the work has run at once.
class LimbLengtheningHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(20.0, 100.0, 24, 20)));
        handler.subscribeToEvents();
        recorder.watch<LimbLengtheningRangeEvent>("range")
            .watch<LimbLengtheningApplyFinishedEvent>("finished")
            .watch<BackgroundTaskStartedEvent>("busy")
            .watch<BackgroundTaskFinishedEvent>("idle");
    }
    /// Brings finished preview builds back, as the event loop would.
    void settle() { dispatcher.runAll(); }
    // Extent along z, taken from the mesh in the scene and not from what the handler reports.
    double meshHeight()
    {
        double b[6];
        mesh().polyData->GetBounds(b);
        return b[5] - b[4];
    }
    Mesh& mesh() { return *scene.getMeshHandler()->meshes.at("default"); }
    void enterStep() { bus.publish(WorkflowStepEnteredEvent {"LE", "limb_lengthening"}); }
    std::vector<LimbLengtheningRangeEvent> ranges() { return recorder.all<LimbLengtheningRangeEvent>(); }
    // The latest finish event; at least one must have been sent, because back() on an empty list
    // is undefined.
    LimbLengtheningApplyFinishedEvent finished()
    {
        return recorder.all<LimbLengtheningApplyFinishedEvent>().back();
    }

    EventBus bus;
    MeshModule scene;
    CommandManager commands;
    testsupport::SceneViewSpy view;
    testsupport::QueuedDispatcher dispatcher;
    bool holdWork = false; ///< keep the builds' work in `held` instead of running it at once
    std::vector<std::function<void()>> held;
    // The two actors last handed out as draggable arrows. Null means that no arrow can be dragged.
    std::array<vtkActor*, 2> handles {nullptr, nullptr};
    LimbLengtheningHandler handler {LimbLengtheningToolContext {&bus, &scene, &commands, &view, {},
        [this](vtkActor* up, vtkActor* down) {
            handles = {up, down};
        },
        {}, &dispatcher,
        [this](std::function<void()> work) {
            // Held work must be run by the test itself. Work that is not held runs inside the call
            // that launched it, but its result still waits in the dispatcher.
            if (holdWork)
                held.push_back(std::move(work));
            else
                work();
        }}};
    // Declared last, so it is destroyed before the bus it listens on.
    testsupport::EventRecorder recorder {bus};
};

TEST_F(LimbLengtheningHandlerTest, StepEntryPreviewsAtMidHeightAndLeavingRestores)
{
    enterStep();
    settle();
    ASSERT_TRUE(handler.isActive());
    ASSERT_EQ(ranges().size(), 1u);
    EXPECT_DOUBLE_EQ(ranges()[0].totalHeightMm, 100.0);
    // The cut starts at half of the 100 mm height, and the first gap is 5 mm.
    EXPECT_DOUBLE_EQ(ranges()[0].cutHeightFromBaseMm, 50.0);
    EXPECT_DOUBLE_EQ(ranges()[0].gapMm, 5.0);
    // The original is hidden while the preview stands in for it; otherwise both surfaces would be
    // drawn over each other.
    EXPECT_FALSE(mesh().actor->GetVisibility());
    ASSERT_TRUE(handler.preview().result);
    EXPECT_TRUE(handler.preview().cutPlaneActor);
    EXPECT_TRUE(handler.arrows().shown);
    EXPECT_EQ(handles[0], handler.arrows().up.Get());

    // Another tool suspends this one but does not end it. The arrows go and the handles are
    // cleared, while the cut height is kept for the return.
    bus.publish(ActiveToolChangedEvent {15});
    EXPECT_FALSE(handler.arrows().shown) << "another tool hides the arrows";
    EXPECT_EQ(handles[0], nullptr);
    bus.publish(LimbLengtheningArrowDragStartedEvent {});
    bus.publish(LimbLengtheningArrowDragEvent {10.0});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 50.0) << "a drag while suspended is ignored";
    // With no other tool active the arrows come back without a new step entry.
    bus.publish(ToolsDeactivatedEvent {});
    EXPECT_TRUE(handler.arrows().shown);

    // Another step in the same workflow ends the tool: the original is visible again, and the
    // preview and arrows are gone.
    bus.publish(WorkflowStepEnteredEvent {"LE", "export"});
    EXPECT_FALSE(handler.isActive());
    EXPECT_TRUE(mesh().actor->GetVisibility());
    EXPECT_FALSE(handler.preview().result);
    EXPECT_FALSE(handler.arrows().shown);
}

TEST_F(LimbLengtheningHandlerTest, DragSnapsToFiveMillimetresAndClampsAtTheEnds)
{
    enterStep();
    bus.publish(LimbLengtheningArrowDragStartedEvent {});
    // Pointer movements and the cut offset from mid-height each one leaves
    // (nullopt: the handle did not move, nothing was published).
    const struct {
        double move;
        std::optional<double> offset;
    } steps[] = {
        {1.0, 1.0}, {1.0, 2.0}, {1.0, 3.0}, {1.5, 5.0}, // within 0.6 of +5: locks
        {0.5, std::nullopt}, {1.3, std::nullopt}, // held up to 1.2 past, released at 1.3
        {0.2, 5.3}, // follows, the lag shrinking by half the movement
        {-0.2, 5.2}, // 5 was just left: within 0.6 it does not lock again
    };
    // Traced from the lock: the pointer stands at +4.5 and the cut at +5. The moves 0.5 and 1.3
    // bring the pointer to +6.3, past the 1.2 limit, so the cut is free but lags by 1.3. The next
    // 0.2 puts the pointer at +6.5 and cuts the lag to 1.2, giving 5.3. Going back 0.2 gives 6.3 -
    // 1.1 = 5.2.
    for (const auto& step : steps) {
        // Compared after each move to tell a held handle, which publishes nothing, from one that
        // moved.
        const std::size_t before = ranges().size();
        bus.publish(LimbLengtheningArrowDragEvent {step.move});
        if (!step.offset) {
            EXPECT_EQ(ranges().size(), before) << step.move;
        } else {
            ASSERT_EQ(ranges().size(), before + 1) << step.move;
            EXPECT_NEAR(ranges().back().cutHeightFromBaseMm - 50.0, *step.offset, 1e-9) << step.move;
        }
    }
    // Far beyond the end, so the cut stops at the full height of 100 mm.
    bus.publish(LimbLengtheningArrowDragEvent {1000.0});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 100.0);
    const std::size_t atTop = ranges().size();
    bus.publish(LimbLengtheningArrowDragEvent {10.0});
    EXPECT_EQ(ranges().size(), atTop) << "pushing past the top publishes nothing";
    bus.publish(LimbLengtheningArrowDragStoppedEvent {});
    // A new drag begins, so the distance the pointer overshot the top does not have to be dragged
    // back first.
    bus.publish(LimbLengtheningArrowDragStartedEvent {});
    bus.publish(LimbLengtheningArrowDragEvent {-5000.0});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 0.0);
    bus.publish(LimbLengtheningArrowDragStoppedEvent {});
    bus.publish(LimbLengtheningArrowDragEvent {20.0});
    EXPECT_DOUBLE_EQ(handler.cutHeight(), 0.0) << "no drag runs after the stop";
}

TEST_F(LimbLengtheningHandlerTest, ApplyLengthensUndoesAndReportsEveryRequest)
{
    // The step has not been entered yet. The request is still answered, so whoever asked is not
    // left waiting.
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    EXPECT_EQ(finished().statusKey, "ll_status_no_scan");

    enterStep();
    // Negative amounts become a gap of 0, not a shortening.
    bus.publish(LimbLengtheningAmountChangedEvent {-3.0});
    EXPECT_EQ(handler.gap(), 0.0);
    EXPECT_TRUE(handler.preview().cutPlaneActor) << "a zero gap still shows the cut";
    // A zero gap is refused at once with its own status key.
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    EXPECT_EQ(finished().statusKey, "ll_status_zero_gap");
    EXPECT_FALSE(finished().success);

    bus.publish(LimbLengtheningAmountChangedEvent {20.0});
    bus.publish(LimbLengtheningCutHeightChangedEvent {30.0});
    // Brings in the preview for the 20 mm gap, so the Apply below has a finished result to work
    // with.
    settle();
    {
        // The lease makes the history refuse the command. The mesh must then keep its 100 mm, and
        // the preview has to survive for the second request after the scope.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        bus.publish(ApplyLimbLengtheningRequestedEvent {});
        EXPECT_FALSE(finished().success) << "a refused command is no lengthening";
        EXPECT_EQ(finished().statusKey, "history_locked_hint");
        EXPECT_TRUE(handler.preview().result) << "the preview stays for another try";
        double b[6];
        mesh().polyData->GetBounds(b);
        EXPECT_DOUBLE_EQ(b[5] - b[4], 100.0);
    }

    // Remembers the length of the event log, so the order check below looks at events of this
    // Apply.
    const auto labelsBefore = recorder.labels().size();
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    ASSERT_TRUE(finished().success);
    EXPECT_DOUBLE_EQ(finished().gapMm, 20.0);
    const auto labels = recorder.labels();
    ASSERT_GE(labels.size(), labelsBefore + 2);
    // A listener to the finish event can thus rely on having the new height already.
    EXPECT_EQ(labels[labels.size() - 2], "range") << "the new range comes before the finish";
    // 100 mm plus the gap of 20 mm.
    EXPECT_DOUBLE_EQ(ranges().back().totalHeightMm, 120.0);
    // The cut was 30 mm above the base. The base ends up 20 mm lower, so the same place is now 50
    // mm above it.
    EXPECT_DOUBLE_EQ(ranges().back().cutHeightFromBaseMm, 50.0) << "the cut stays where it was";

    // The first Apply used up the preview. A second press must not lengthen the limb again.
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    EXPECT_EQ(finished().statusKey, "ll_status_nothing_to_apply");

    // Undo and redo change the surface outside the tool's own Apply, so the handler has to publish
    // the matching range each time.
    ASSERT_TRUE(commands.undo());
    EXPECT_DOUBLE_EQ(ranges().back().totalHeightMm, 100.0);
    ASSERT_TRUE(commands.redo());
    EXPECT_DOUBLE_EQ(ranges().back().totalHeightMm, 120.0);
}

TEST_F(LimbLengtheningHandlerTest, StepEntryReturnsAtOnceAndApplyTakesTheValuesSetWhileABuildRuns)
{
    holdWork = true;
    enterStep();
    ASSERT_TRUE(handler.isActive());
    // Entering hands the lengthening to the launcher and returns. As the work is held, everything
    // checked up to its release happens while the build is still open.
    EXPECT_EQ(held.size(), 1u) << "the step change leaves the lengthening to a worker";
    EXPECT_TRUE(handler.isBuildingPreview());
    EXPECT_FALSE(handler.preview().result);
    EXPECT_TRUE(handler.preview().cutPlaneActor) << "the cut shows at once";
    ASSERT_EQ(recorder.all<BackgroundTaskStartedEvent>().size(), 1u) << "the busy sign is on";

    bus.publish(LimbLengtheningAmountChangedEvent {20.0}); // supersedes the build of 5 mm
    // The old build is not recalled; both pieces of work exist, and the handler has to tell their
    // results apart.
    ASSERT_EQ(held.size(), 2u);
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    bus.publish(ApplyLimbLengtheningRequestedEvent {}); // a second press joins the waiting one
    EXPECT_TRUE(recorder.all<LimbLengtheningApplyFinishedEvent>().empty()) << "Apply waits for the build";

    // Finished in reverse order on purpose. A handler that simply took the last result would end
    // up with the 5 mm surface.
    held[1]();
    held[0](); // the superseded build ends last: its result must not count
    settle();
    const auto finishedEvents = recorder.all<LimbLengtheningApplyFinishedEvent>();
    // Two presses, one finish: the waiting request is carried out once, with the newest values.
    ASSERT_EQ(finishedEvents.size(), 1u);
    EXPECT_TRUE(finishedEvents[0].success) << finishedEvents[0].statusKey;
    EXPECT_DOUBLE_EQ(finishedEvents[0].gapMm, 20.0);
    EXPECT_NEAR(meshHeight(), 120.0, 1e-6) << "the surface of the current gap, not of the former 5 mm";
    EXPECT_EQ(recorder.all<BackgroundTaskStartedEvent>().size(), 1u) << "one busy sign over both builds";
    EXPECT_EQ(recorder.all<BackgroundTaskFinishedEvent>().size(), 1u);
    EXPECT_FALSE(handler.isBuildingPreview());
}

TEST_F(LimbLengtheningHandlerTest, LeavingTheStepOrAnUndoDropsTheBuildAndAnswersAWaitingApply)
{
    holdWork = true;
    enterStep();
    bus.publish(LimbLengtheningAmountChangedEvent {15.0});
    bus.publish(ApplyLimbLengtheningRequestedEvent {});
    // Leaving drops the build the Apply was waiting for, so the request is answered now with a
    // failure.
    bus.publish(WorkflowStepEnteredEvent {"LE", "export"});
    ASSERT_EQ(recorder.all<LimbLengtheningApplyFinishedEvent>().size(), 1u);
    EXPECT_FALSE(finished().success);
    EXPECT_EQ(finished().statusKey, "ll_status_nothing_to_apply");
    EXPECT_EQ(recorder.all<BackgroundTaskFinishedEvent>().size(), 1u) << "the busy sign ends with the step";
    // The workers end after the step was left. Their results must change neither the preview nor
    // the mesh, and they must not cause a second finish event.
    for (auto& work : held)
        work();
    // Emptied so that held.front() below is the build of the new entry and not an old one.
    held.clear();
    settle();
    EXPECT_EQ(recorder.all<LimbLengtheningApplyFinishedEvent>().size(), 1u);
    EXPECT_FALSE(handler.preview().result) << "a late result is dropped";
    EXPECT_FALSE(handler.preview().resultActor);
    EXPECT_NEAR(meshHeight(), 100.0, 1e-6);

    // A build of a surface that changed (here: changed in place) is dropped too.
    enterStep();
    ASSERT_EQ(held.size(), 1u);
    // Raises the modification time without changing the object or its points. The handler must
    // therefore notice more than an exchanged mesh.
    mesh().polyData->Modified();
    held.front()();
    settle();
    EXPECT_FALSE(handler.preview().result) << "a preview of the former surface";
    EXPECT_FALSE(handler.isBuildingPreview());
    // Dropped builds have to end their busy sign as well, or it would stay on.
    EXPECT_EQ(recorder.all<BackgroundTaskStartedEvent>().size(), recorder.all<BackgroundTaskFinishedEvent>().size());
}

TEST_F(LimbLengtheningHandlerTest, LeavingTheStepRedrawsTheViewOnce)
{
    // With the scene renderer at hand, the actors leave it directly: every
    // removal request would redraw the whole scene.
    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    // A second handler on the same bus, with a renderer getter. It is not subscribed to events but
    // driven by direct calls, and the fixture's own handler stays inactive.
    LimbLengtheningHandler withRenderer {LimbLengtheningToolContext {&bus, &scene, &commands, &view,
        [&renderer] { return renderer.Get(); }, {}, {}, &dispatcher,
        [](std::function<void()>) {}}}; // the build never runs: only the actors matter here
    // The cut plane and arrows exist right after this call, although the build is never run.
    withRenderer.activate();
    for (vtkActor* actor : {withRenderer.preview().cutPlaneActor.Get(), withRenderer.arrows().up.Get(),
             withRenderer.arrows().down.Get()})
        renderer->AddActor(actor); // as the viewport's ActorAddRequestedEvent subscriber does
    std::size_t removals = 0;
    // Counting begins after activation, so only the requests made by leaving are seen. The lambdas
    // refer to local variables and are unsubscribed before those go out of scope.
    const auto removal = bus.subscribe<ActorRemoveRequestedEvent>([&removals](auto&) { ++removals; });
    std::size_t renders = 0;
    const auto render = bus.subscribe<RenderRequestedEvent>([&renders](auto&) { ++renders; });
    std::size_t frames = 0;
    const auto frame = bus.subscribe<FrameRequestedEvent>([&frames](auto&) { ++frames; });
    withRenderer.deactivate();
    bus.unsubscribe(removal);
    bus.unsubscribe(render);
    bus.unsubscribe(frame);
    // The handler took its actors out of the renderer itself. Three removal requests would have
    // meant three redraws.
    EXPECT_EQ(removals, 0u);
    // Left with a step change: the step's one frame, asked for, not drawn here.
    EXPECT_EQ(renders, 0u);
    // A frame request can be merged with the rest of the step change, unlike a render request.
    EXPECT_EQ(frames, 1u);
    // All three actors added above have to be gone, as no subscriber removes them in this test.
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0) << "no preview actor or arrow stays in the scene";
    EXPECT_TRUE(mesh().actor->GetVisibility());
}

} // namespace
