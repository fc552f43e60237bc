// The mesh editing controller's sculpt apply pipeline and apply-align on a
// hidden viewport.

#include "app/MeshEditingController.h"

#include "core/AppSessionEvents.h"
#include "app/CommandFactory.h"
#include "scene/MeshEditingEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"
#include "tools/sculpt/SculptHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Fixture with an ellipsoid whose three radii are 50 and one brush stroke of 2 mm on its topmost
// point, so the effect of an apply can be read from a single height. The apply finishes later than
// the request that starts it, so tests let events run before they look at the result.
class SculptApplyTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        // Filled here and not at its declaration because the viewport exists only now, and before
        // the handler is given its address.
        sculptContext = SculptToolContext {&module, &commands, viewport.get()};
        auto sculpt = std::make_unique<SculptHandler>(&sculptContext);
        handler = sculpt.get();
        // The container takes ownership and `handler` stays as a plain pointer to the same object.
        // The keys 15 and 3 are the tool ids the tests use with the tool manager.
        container.tools[15] = std::move(sculpt);
        container.tools[3] = std::make_unique<AlignmentHandler>();
        module.getMeshHandler()->setMesh("default",
            Mesh(testsupport::MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50})));
        application::ControllerDeps deps;
        deps.eventBus = bus.get();
        deps.meshModule = &module;
        deps.viewport = viewport.get();
        deps.sceneView = viewport->sceneView();
        deps.toolContainer = &container;
        deps.commandManager = &commands;
        deps.commandFactory = &factory;
        deps.toolManager = &manager;
        controller.bind(deps);
        // Keeps the retry short, so a request held back by a locked history is tried again several
        // times within one test.
        controller.retryIntervalMs = 5;
        events.watch<SculptApplyFinishedEvent>("sculpted")
            .watch<SmoothingRequestedWithoutCommandEvent>("smooth");

        controller.onAddBrushRequested();
        handler->activeBrushIndex = 0;
        // Comes last because it needs both the mesh in the scene and a brush at index 0.
        paintTop(2.0);
    }

    // Pending work is cancelled and the controller is bound to empty dependencies while the
    // viewport still exists, since it was given raw pointers to the viewport and its scene view.
    // Only then are the subscriptions dropped and the viewport destroyed.
    void TearDown() override
    {
        controller.cancelPendingSculpt();
        controller.bind({});
        bus->clearSubscriptions();
        viewport.reset();
        EventBus::SetInstance(nullptr);
    }

    /// Paints the topmost point of the head with brush 0 at `strength` mm.
    void paintTop(double strength)
    {
        vtkPolyData* mesh = scene::defaultMesh(&module)->polyData;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            if (mesh->GetPoint(i)[2] > mesh->GetPoint(top)[2])
                top = i;
        }
        Brush& brush = *handler->brushes[0];
        brush.strength = strength;
        PaintedRegion region;
        region.ids = {top};
        mesh->GetPoint(top, region.centre.data());
        brush.regions = {region};
        // One painted point on a closed surface is all rim: it moves fully;
        // no relaxation so the height is exact.
        brush.smoothingPasses = 0;
    }

    // Reads the same point id before and after an apply or undo, so it relies on these moving
    // points without renumbering them.
    double topHeight() { return scene::defaultMesh(&module)->polyData->GetPoint(top)[2]; }
    // `n` counts from the start of the test, so a second apply is awaited with 2. The event alone
    // is not enough: the busy flag and the history lock must be cleared too before a test may
    // check the stack or start the next step.
    bool waitForApplies(std::size_t n)
    {
        return testsupport::processEventsUntil([this, n] {
            return events.count<SculptApplyFinishedEvent>() >= n && !controller.sculptBusy
                && !commands.isHistoryLocked();
        });
    }
    bool sculptOnTop() const
    {
        return !commands.undoStack().empty()
            && dynamic_cast<ApplySculptedPolyDataCommand*>(commands.undoStack().back().get());
    }

    // Declared first and so destroyed last, because `manager` and `events` are built from it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    MeshModule module;
    CommandManager commands;
    SculptToolContext sculptContext;
    CommandFactory factory;
    ToolContainer container;
    ToolManager manager {&container, bus.get()};
    SculptHandler* handler = nullptr;
    vtkIdType top = 0;
    application::MeshEditingController controller;
    testsupport::EventRecorder events {*bus};
};

TEST_F(SculptApplyTest, ApplyBakesTheStrokeUnderAHistoryLease)
{
    const double before = topHeight();
    controller.onApplySculptRequested();
    // No events have been processed yet, so these checks see the state during the run: the history
    // is locked and the handler suspended until the result is in.
    EXPECT_TRUE(controller.sculptBusy);
    EXPECT_TRUE(commands.isHistoryLocked());
    EXPECT_TRUE(handler->isSuspended());

    ASSERT_TRUE(waitForApplies(1));
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_TRUE(sculptOnTop());
    EXPECT_NEAR(topHeight(), before + 2.0, 0.05);
    EXPECT_FALSE(handler->isSuspended());
    // These two fields let a later strength change of the same brush replace this sculpt.
    EXPECT_TRUE(controller.lastSculptReplaceable);
    EXPECT_EQ(controller.lastSculptBrushIndex, 0);
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"smooth", "sculpted"}));
    EXPECT_EQ(manager.activeToolId, 15);
}

TEST_F(SculptApplyTest, ASecondApplyDuringTheRunReplacesTheFirst)
{
    controller.onApplySculptRequested();
    controller.onApplySculptRequested();
    // The second request does not start a parallel run; it only sets this flag. Both runs report
    // that they finished, yet one command remains on the stack.
    EXPECT_TRUE(controller.reapplyPending);
    ASSERT_TRUE(waitForApplies(2));
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(SculptApplyTest, AStrengthChangeReplacesTheLastSculpt)
{
    const double before = topHeight();
    controller.onApplySculptRequested();
    ASSERT_TRUE(waitForApplies(1));
    controller.onSculptStrengthChanged(0, 4.0);
    ASSERT_TRUE(waitForApplies(2));
    EXPECT_EQ(commands.undoStack().size(), 1u);
    // Stacking would give before + 2 + 4 = before + 6; replacing gives before + 4.
    EXPECT_NEAR(topHeight(), before + 4.0, 0.05); // the first sculpt was undone, not stacked

    commands.undo(); // the user's undo ends the replace chain
    EXPECT_FALSE(controller.lastSculptReplaceable);
    EXPECT_NEAR(topHeight(), before, 1e-9);
}

TEST_F(SculptApplyTest, RequestsWaitWhileTheHistoryIsLocked)
{
    auto lease = commands.acquireHistoryLease();
    controller.onApplySculptRequested();
    EXPECT_FALSE(controller.sculptBusy);
    EXPECT_TRUE(controller.retryScheduled);
    // The condition never holds, so this only lets events run for a while. The retry, set to 5 ms
    // in SetUp, can fire repeatedly and must still apply nothing.
    testsupport::processEventsUntil([] { return false; }, 30);
    EXPECT_TRUE(commands.undoStack().empty());
    lease.release();
    ASSERT_TRUE(waitForApplies(1));
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(SculptApplyTest, EmptyOrCancelledJobsEndTheBusyStateAndGiveTheLeaseBack)
{
    // A brush the kernel refuses (no falloff function) fails on the worker:
    // a hint, no command, and the state ends cleanly.
    events.watch<OverlayHintRequestedEvent>("hint");
    Brush& brush = *handler->brushes[0];
    const auto savedRegions = brush.regions;
    vtkPolyData* mesh = scene::defaultMesh(&module)->polyData;
    // The single point from SetUp is all rim and moves fully, so it is swapped for a whole cap of
    // points above z = 35.
    brush.regions[0].ids.clear();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (mesh->GetPoint(i)[2] > 35.0)
            brush.regions[0].ids.push_back(i);
    }
    brush.parametricFalloff = nullptr;
    controller.onApplySculptRequested();
    // Waits for the busy flag and not with waitForApplies, because a failed apply sends no
    // finished event.
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return !controller.sculptBusy; }));
    EXPECT_FALSE(commands.isHistoryLocked());
    EXPECT_FALSE(handler->isSuspended());
    EXPECT_TRUE(commands.undoStack().empty());
    ASSERT_EQ(events.count<OverlayHintRequestedEvent>(), 1u);
    EXPECT_EQ(events.all<OverlayHintRequestedEvent>()[0].text, Lang::tr("sculpt_apply_failed").toStdString());

    brush.parametricFalloff = &Brush::getParametricFalloff;
    brush.regions = savedRegions;
    controller.onApplySculptRequested();
    // Called before any event is processed, so the result of this job can only arrive after the
    // cancel.
    controller.cancelPendingSculpt(); // finished but cancelled: counts as empty
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return !commands.isHistoryLocked(); }));
    // Gives a late result time to show up before the stack is checked.
    testsupport::processEventsUntil([] { return false; }, 30);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(controller.sculptBusy);
    EXPECT_EQ(events.count<SculptApplyFinishedEvent>(), 0u);
}

TEST_F(SculptApplyTest, NothingPaintedNothingApplied)
{
    handler->brushes[0]->regions.clear();
    // With no painted region the request ends before it takes a lease or schedules a run.
    controller.onApplySculptRequested();
    EXPECT_FALSE(controller.sculptBusy);
    EXPECT_FALSE(commands.isHistoryLocked());
}

TEST_F(SculptApplyTest, ApplyAlignWithoutTheGizmoHintsAndStillEndsTheTool)
{
    events.watch<OverlayHintRequestedEvent>("hint").watch<AlignApplyFinishedEvent>("aligned");
    manager.setActiveTool(3);
    // The tool was made active through the manager alone, so the handler has no rings of its own.
    // The apply then shows a hint for 4000 ms and ends the tool without an aligned event.
    controller.onApplyAlignRequested();
    ASSERT_EQ(events.count<OverlayHintRequestedEvent>(), 1u);
    EXPECT_EQ(events.all<OverlayHintRequestedEvent>()[0].durationMs, 4000);
    EXPECT_EQ(manager.activeToolId, 0);
    EXPECT_EQ(events.count<AlignApplyFinishedEvent>(), 0u);

    // Activating through the controller sets up the rings, so the same apply now succeeds and
    // takes them down again.
    controller.onAlignToolActivateRequested();
    EXPECT_TRUE(container.getTool<AlignmentHandler>(3)->ownRings);
    controller.onApplyAlignRequested();
    EXPECT_EQ(events.count<AlignApplyFinishedEvent>(), 1u);
    EXPECT_FALSE(container.getTool<AlignmentHandler>(3)->ownRings);
}

} // namespace
