// The perimeter ring side tool on an upright tube of radius 20 (z 0..200):
// rings from picks, the worker's results and their guards, the commands, the
// card's edits, drags and the tilt snapping.

#include "tools/sidetools/SideToolPerimeterRingTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeasureToolEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "tools/common/ToolJob.h"
#include "viewport/InteractorStyleEvents.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// Drives the tool as the application would, mostly through bus events, and reads the outcome from
// its ring list, the last published update and the undo stack. The fixture supplies the bus, mesh,
// command stack and camera that the tool works on. A pick adds its ring at once, but the cut that
// measures it finishes later, so tests wait before they read a perimeter. Tests of late results
// call the tool's result entry directly with a chosen generation. Two plain tests at the end check
// the tilt arithmetic without any fixture.
const double kTubePerimeter = 64 * 2 * 20 * std::sin(M_PI / 64); // the tube's 64-gon

class PerimeterRingToolTest : public testing::Test {
protected:
    // The camera sits at x = 400, looks along -x at the tube's mid height and has z up, so a
    // vertical pointer move on the 400 by 400 window becomes a change of ring height. The
    // recording subscription is made before the tool is activated, so an update sent during
    // activation is recorded too.
    PerimeterRingToolTest()
    {
        EventBus::SetInstance(bus);
        module.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(20.0, 200.0, 64, 20)));
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 100);
        camera->SetPosition(400, 0, 100);
        camera->SetViewUp(0, 0, 1);
        renderer->ResetCameraClippingRange();
        MeasureToolContext context;
        context.meshModule = &module;
        context.eventBus = bus.get();
        context.commandManager = &commands;
        context.renderer = renderer;
        tool = std::make_unique<SideToolPerimeterRingTool>(context);
        tool->registerEvents();
        bus->subscribe<PerimeterRingsUpdatedEvent>([this](PerimeterRingsUpdatedEvent& e) { last = e; });
        tool->activate();
    }
    // The order matters: the tool goes while the bus, mesh and commands still live, then the event
    // loop is drained, and the subscription that captures this fixture is cleared before its
    // members are destroyed.
    ~PerimeterRingToolTest() override
    {
        tool.reset();
        QCoreApplication::processEvents(); // drops results still queued for the destroyed tool
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    void pick(double x, double y, double z)
    {
        bus->publish(DistanceMeasurePointPickedEvent {{x, y, z}, true});
    }
    /// Waits until every ring has its first result.
    bool settled()
    {
        // qWaitFor keeps the event loop running, which delivers the results, and gives false on
        // timeout, hence the ASSERT_TRUE around the calls. Generation 0 marks a ring without a
        // result. A ring measured once therefore counts as settled even while a newer cut is due,
        // and an empty list settles at once.
        return QTest::qWaitFor([this] {
            for (const auto& ring : tool->ringList()) {
                if (ring.appliedGeneration == 0)
                    return false;
            }
            return true;
        });
    }
    // Look the ring up again after an add, delete, undo or redo, since the reference points into
    // the tool's own list. A missing index throws through at().
    const SideToolPerimeterRingTool::Ring& ring(int index)
    {
        return tool->ringList().at(static_cast<std::size_t>(index));
    }

    // The tool's context holds plain pointers to these members. They are declared ahead of the
    // tool and so outlive it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::unique_ptr<SideToolPerimeterRingTool> tool;
    PerimeterRingsUpdatedEvent last;
};

TEST_F(PerimeterRingToolTest, APickPlacesARingThatIsMeasuredAndCentred)
{
    pick(20, 0, 105);
    ASSERT_EQ(tool->ringList().size(), 1u);
    ASSERT_TRUE(settled());
    const auto& r = ring(0);
    EXPECT_TRUE(r.hasPerimeter);
    // The expected figure is the polygon's, about 125.613, not the circle's 125.664; the tolerance
    // of 1e-6 tells them apart.
    EXPECT_NEAR(r.perimeter, kTubePerimeter, 1e-6);
    EXPECT_TRUE(r.centred);
    EXPECT_NEAR(r.centre[0], 0, 1e-6) << "the centre moves to the loop's centroid";
    EXPECT_NEAR(r.centre[2], 105, 1e-9);
    // A 64-gon with a corner on +x also has one on +y, 16 steps of 5.625° further, so both handles
    // can lie at the full radius. The middle of a facet would give about 19.976.
    EXPECT_NEAR(r.sagittalHandlePoint[1], 20, 1e-9);
    EXPECT_NEAR(r.coronalHandlePoint[0], 20, 1e-9);
    ASSERT_EQ(last.rings.size(), 1u);
    EXPECT_EQ(last.rings[0].number, 1);
    EXPECT_NEAR(last.rings[0].height, 105, 1e-9);
    EXPECT_EQ(last.selectedRingId, r.id);
    EXPECT_TRUE(last.toolActive);
    // Moving the centre to the centroid when the result arrives adds no history of its own.
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(PerimeterRingToolTest, EightRingsAtMost)
{
    // The heights run from 15 to 175, all on the tube, so the ninth pick is refused for the count
    // and not for its place. It leaves no undo entry either.
    for (int i = 0; i < 9; ++i)
        pick(20, 0, 15 + 20 * i);
    EXPECT_EQ(tool->ringList().size(), 8u);
    EXPECT_EQ(commands.undoStack().size(), 8u);
    ASSERT_TRUE(settled());
}

TEST_F(PerimeterRingToolTest, UndoRedoOfAnAddKeepsTheIdAndDropsLateResults)
{
    pick(20, 0, 105);
    ASSERT_TRUE(settled());
    const int id = ring(0).id;
    const std::int64_t oldGeneration = ring(0).appliedGeneration;
    ASSERT_TRUE(commands.undo());
    EXPECT_TRUE(tool->ringList().empty());
    EXPECT_EQ(last.selectedRingId, -1);
    ASSERT_TRUE(commands.redo());
    ASSERT_EQ(tool->ringList().size(), 1u);
    EXPECT_EQ(ring(0).id, id);
    // No event loop has run since the redo, so the new cut's result cannot have been applied yet.
    EXPECT_FALSE(ring(0).centred) << "a re-inserted ring is cut again";

    auto stale = std::make_shared<SideToolPerimeterRingTool::CutOutput>();
    stale->valid = true;
    stale->perimeter = 1.0;
    // The id matches the re-inserted ring, so the old generation is what must keep this result
    // out. Its perimeter of 1.0 would show at once if it got through.
    tool->applyCutResult(id, oldGeneration, stale);
    EXPECT_FALSE(ring(0).hasPerimeter) << "a result computed for the removed ring is not applied";
    ASSERT_TRUE(settled());
    EXPECT_NEAR(ring(0).perimeter, kTubePerimeter, 1e-6);
    tool->applyCutResult(id, ring(0).appliedGeneration, stale);
    EXPECT_NEAR(ring(0).perimeter, kTubePerimeter, 1e-6) << "the same generation applies once";
}

TEST_F(PerimeterRingToolTest, ASurfaceChangeMeasuresEveryRingAgain)
{
    pick(20, 0, 65);
    pick(20, 0, 145);
    ASSERT_TRUE(settled());
    const std::size_t undoEntries = commands.undoStack().size();

    // What a grow leaves: the same surface 3 mm further out, announced as a surface change.
    vtkPolyData* surface = module.getMeshHandler()->meshes.at("default")->polyData;
    surface->DeepCopy(testsupport::MeshFactory::openCylinder(23.0, 200.0, 64, 20));
    bus->publish(DefaultMeshSurfaceReplacedEvent {});
    const double grown = kTubePerimeter * 23.0 / 20.0;
    // Waiting with settled() would return immediately here, because both rings already carry a
    // result. The perimeter grows in proportion to the radius: 125.613 * 23 / 20 is about 144.455.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::abs(ring(0).perimeter - grown) < 1e-6 && std::abs(ring(1).perimeter - grown) < 1e-6;
    })) << ring(0).perimeter
        << " " << ring(1).perimeter;
    ASSERT_EQ(last.rings.size(), 2u);
    EXPECT_NEAR(last.rings[1].perimeter, grown, 1e-6) << "the card shows the new figure";
    EXPECT_EQ(commands.undoStack().size(), undoEntries) << "measuring again is no edit";
}

TEST_F(PerimeterRingToolTest, AnInvalidResultLeavesARingWithoutPerimeter)
{
    pick(20, 0, 105);
    ASSERT_TRUE(settled());
    // One above the applied generation, so the result is taken, unlike a replay of an equal one.
    // Being empty, it clears the perimeter and contour the ring had.
    tool->applyCutResult(
        ring(0).id, ring(0).appliedGeneration + 1, std::make_shared<SideToolPerimeterRingTool::CutOutput>());
    EXPECT_FALSE(ring(0).hasPerimeter);
    EXPECT_FALSE(ring(0).hasContour);
    ASSERT_EQ(last.rings.size(), 1u);
    EXPECT_FALSE(last.rings[0].hasPerimeter);
}

TEST_F(PerimeterRingToolTest, DeletingSelectsTheLastRemainingRing)
{
    pick(20, 0, 50);
    pick(20, 0, 100);
    pick(20, 0, 150);
    ASSERT_TRUE(settled());
    const int first = ring(0).id;
    const int third = ring(2).id;
    bus->publish(PerimeterRingSelectRequestedEvent {first});
    EXPECT_EQ(tool->selectedRing(), first);
    // With the first ring gone the list is second, third, and the selection passes to its end.
    bus->publish(PerimeterRingDeleteRequestedEvent {-1}); // the selected ring
    ASSERT_EQ(tool->ringList().size(), 2u);
    EXPECT_EQ(tool->selectedRing(), third);
    bus->publish(PerimeterRingDeleteRequestedEvent {12345});
    EXPECT_EQ(tool->ringList().size(), 2u) << "unknown rings are ignored";
    ASSERT_TRUE(commands.undo());
    ASSERT_EQ(tool->ringList().size(), 3u);
    // Undo appends the ring instead of returning it to its old index: the order is now second,
    // third, first.
    EXPECT_EQ(tool->ringList().back().id, first);
    ASSERT_TRUE(settled());
}

TEST_F(PerimeterRingToolTest, CardScrubIsOneHistoryEntryFromThePlaneBeforeIt)
{
    pick(20, 0, 100);
    ASSERT_TRUE(settled());
    const int id = ring(0).id;
    const std::size_t entries = commands.undoStack().size();
    // Each live edit moves the ring at once. The has flags say which fields of the event count, so
    // a height edit leaves the tilts alone.
    for (double height : {110.0, 120.0, 130.0}) {
        PerimeterRingEditRequestedEvent live;
        live.ringId = id;
        live.live = true;
        live.height = height;
        live.hasHeight = true;
        bus->publish(live);
    }
    EXPECT_NEAR(ring(0).centre[2], 130, 1e-9);
    EXPECT_EQ(commands.undoStack().size(), entries) << "live edits add no history";
    // The height equals that of the last live edit, so compared with the current plane nothing
    // changes. The entry still has to be made, from the plane at 100 where the scrub began.
    PerimeterRingEditRequestedEvent final;
    final.ringId = id;
    final.height = 130;
    final.hasHeight = true;
    bus->publish(final);
    EXPECT_EQ(commands.undoStack().size(), entries + 1);

    PerimeterRingEditRequestedEvent level;
    level.ringId = id;
    level.sagittalTilt = 75; // clamped
    level.hasSagittalTilt = true;
    bus->publish(level);
    EXPECT_DOUBLE_EQ(ring(0).sagittalTilt, 60.0);
    EXPECT_EQ(commands.undoStack().size(), entries + 2);

    // The first undo takes back the tilt, the second the whole scrub from 130 to 100.
    ASSERT_TRUE(commands.undo());
    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(ring(0).centre[2], 100, 1e-9) << "undo restores the plane from before the scrub";
    EXPECT_DOUBLE_EQ(ring(0).sagittalTilt, 0.0);
    ASSERT_TRUE(settled());
}

TEST_F(PerimeterRingToolTest, DraggingTheBodyMovesTheRingAsOneStep)
{
    pick(20, 0, 100);
    ASSERT_TRUE(settled());
    const int id = ring(0).id;
    const std::size_t entries = commands.undoStack().size();
    // In these events 2 starts a drag, 3 moves it and 4 ends it; the last two numbers are the
    // pointer position, with y growing upwards.
    bus->publish(PerimeterRingPointerEvent {2, id, 0, 200, 200});
    ASSERT_TRUE(tool->isDragging());
    bus->publish(PerimeterRingPointerEvent {4, id, 0, 200, 200});
    EXPECT_EQ(commands.undoStack().size(), entries) << "a drag that ends where it started adds nothing";

    bus->publish(PerimeterRingPointerEvent {2, id, 0, 200, 200});
    bus->publish(PerimeterRingPointerEvent {3, id, 0, 200, 260}); // up the screen: higher
    const double moved = ring(0).centre[2];
    EXPECT_GT(moved, 100);
    bus->publish(PerimeterRingPointerEvent {3, id, 0, 200, 5000}); // far above the tube
    EXPECT_DOUBLE_EQ(ring(0).centre[2], 200.0) << "the centre stays within the scan's height";
    bus->publish(PerimeterRingPointerEvent {4, id, 0, 200, 5000});
    EXPECT_FALSE(tool->isDragging());
    // Two moves, one of them clamped, still make a single entry, which undo takes back to the
    // height at the press.
    ASSERT_EQ(commands.undoStack().size(), entries + 1);
    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(ring(0).centre[2], 100, 1e-9);
    ASSERT_TRUE(settled());
}

TEST_F(PerimeterRingToolTest, DeactivationDropsRingsAndPendingResults)
{
    pick(20, 0, 100);
    // Follows the pick directly, with no event loop in between, so the ring's cut has not been
    // applied yet.
    tool->deactivate();
    EXPECT_FALSE(last.toolActive);
    EXPECT_TRUE(last.rings.empty());
    // Runs the event loop so that a late result has the chance to arrive while the tool is
    // inactive.
    QTest::qWait(50);
    tool->activate();
    EXPECT_TRUE(tool->ringList().empty());
    pick(20, 0, 100);
    EXPECT_EQ(tool->ringList().size(), 1u);
    ASSERT_TRUE(settled());
}

TEST_F(PerimeterRingToolTest, CutsRunOneAtATimeAndDeactivatingCancelsTheRunningOne)
{
    testsupport::QueuedDispatcher dispatcher;
    // Delivering one result can start the next waiting cut, so a single round is not enough: the
    // loop waits for the workers and delivers again until a round finds nothing queued.
    const auto runCuts = [&dispatcher] {
        do
            ToolJobRunner::waitForWorkers(std::chrono::minutes(1));
        while (dispatcher.runAll() > 0);
    };
    MeasureToolContext context;
    context.meshModule = &module;
    context.eventBus = bus.get();
    context.commandManager = &commands;
    context.renderer = renderer;
    context.dispatcher = &dispatcher;
    // The new tool is built before the assignment destroys the fixture's one; it registers for
    // events after that, so a pick reaches one tool.
    tool = std::make_unique<SideToolPerimeterRingTool>(context);
    tool->registerEvents();
    tool->activate();

    pick(20, 0, 60);
    pick(20, 0, 140); // waits for the first ring's cut
    ASSERT_EQ(tool->ringList().size(), 2u);
    // Holds however fast the worker is, since the result waits in the dispatcher until runCuts
    // delivers it.
    EXPECT_TRUE(tool->cutRunning());
    runCuts();
    EXPECT_FALSE(tool->cutRunning());
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(ring(i).perimeter, kTubePerimeter, 1e-6);

    pick(20, 0, 100);
    ASSERT_TRUE(tool->cutRunning());
    tool->deactivate();
    EXPECT_FALSE(tool->cutRunning()); // at once, before the worker has returned
    tool->activate();
    pick(20, 0, 120);
    runCuts();
    ASSERT_EQ(tool->ringList().size(), 1u);
    EXPECT_NEAR(ring(0).centre[2], 120, 1e-9); // the cancelled cut reached no ring
    EXPECT_NEAR(ring(0).perimeter, kTubePerimeter, 1e-6);
    // The dispatcher is a local of this test and would be gone before the fixture's destructor
    // resets the tool.
    tool.reset(); // before the dispatcher goes
}

TEST(TiltSnap, SticksReleasesAndDoesNotSnapBackAtOnce)
{
    TiltSnap snap;
    snap.start(0.0);
    // The steps form one continuous drag, so each expected tilt depends on the rows before it. At
    // 7.0 the movement of 0.4 cuts the lag from 1.6 to 1.4, giving 5.6; at 8.0 it falls to 0.9,
    // giving 7.1; the 2.0 up to 10.0 uses up the rest.
    struct Step {
        double raw;
        double tilt;
    } steps[] = {
        {0.5, 0.5}, // near the starting multiple: no snap back to 0
        {3.0, 3.0}, // leaves the start's capture
        {4.3, 5.0}, // within 0.75° of 5: sticks
        {6.0, 5.0}, // still within 1.5° of the snap
        {6.6, 5.0}, // released; the lag of 1.6° starts here
        {7.0, 5.6}, // lag decays by half the movement; no snap back to 5
        {8.0, 7.1}, {10.0, 10.0} // lag gone: sticks to 10
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.raw);
        EXPECT_NEAR(snap.apply(step.raw), step.tilt, 1e-9);
    }
}

TEST(PerimeterRingPlane, NormalFromTilts)
{
    // A sagittal tilt leans the normal from +z towards -y, so 45° gives (0, -0.707, 0.707).
    const auto n = SideToolPerimeterRingTool::planeNormal(45.0, 0.0);
    EXPECT_NEAR(n[0], 0, 1e-12);
    EXPECT_NEAR(n[1], -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(n[2], std::sqrt(0.5), 1e-12);
    const auto clamped = SideToolPerimeterRingTool::planeNormal(0.0, 89.0);
    // A coronal tilt leans the normal towards -x, so the angle is read back from -x and z; 89°
    // comes out as the limit of 60°.
    EXPECT_NEAR(std::atan2(-clamped[0], clamped[2]) * 180 / M_PI, 60.0, 1e-9);
}

} // namespace
