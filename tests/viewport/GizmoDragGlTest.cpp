// Gizmo drags of the interactor style driven by real window events (the
// style reads the live button state): translate arrows with magnetic 5 mm
// steps, head rotation rings, arrow handles, slice handles, strap slots and
// perimeter rings.

#include "viewport/CustomInteractorStyle.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/AxesHandler.h"
#include "tools/alignment/AxesDragHost.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/StrapSlotGizmoSet.h"
#include "scene/GizmoDragEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorStyleEvents.h"
#include "viewport/RenderingHandler.h"
#include "core/ToolType.h"
#include "viewport/VtkWidget.h"
#include "viewport/RotationAxisRings.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <numeric>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

constexpr int kSize = 400;

/// A shown 400 x 400 viewport with a parallel camera looking down -z at a
/// 10 mm cube: 5 display pixels per millimetre, world (0, 0) at display
/// (200, 200). Positions below are VTK display pixels (origin bottom left).
class GizmoDragTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        widget = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        widget->resize(kSize, kSize);
        widget->show();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return widget->isValid(); }));
        mesh = std::make_shared<Mesh>(testsupport::MeshFactory::cube(10.0, 4));
        module.getMeshHandler()->meshes["default"] = mesh;
        renderer()->AddActor(mesh->actor);
        look({0, 0, 100}, {0, 1, 0});
    }
    void TearDown() override
    {
        bus->clearSubscriptions();
        ortivex::InteractionPresent::instance().endFast(nullptr, nullptr);
        widget.reset();
    }

    void look(std::array<double, 3> position, std::array<double, 3> up)
    {
        vtkCamera* camera = widget->camera();
        camera->ParallelProjectionOn();
        camera->SetParallelScale(kSize / 2.0 / 5.0);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(position.data());
        camera->SetViewUp(up.data());
        renderer()->ResetCameraClippingRange();
    }
    vtkRenderer* renderer() { return widget->sceneLayer()->renderer(); }
    CustomInteractorStyle* style() { return widget->interactorStyle(); }
    QWindow* window() { return widget->windowHandle(); }
    static QPoint qt(int x, int y) { return {x, kSize - 1 - y}; }
    void press(int x, int y) { QTest::mousePress(window(), Qt::LeftButton, {}, qt(x, y)); }
    void moveTo(int x, int y) { QTest::mouseMove(window(), qt(x, y)); }
    void release(int x, int y) { QTest::mouseRelease(window(), Qt::LeftButton, {}, qt(x, y)); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> widget;
    MeshModule module;
    CommandManager commands;
    std::shared_ptr<Mesh> mesh;
    testsupport::EventRecorder recorder{*bus};
};

double sumOf(const std::vector<AxesTranslateEvent>& steps)
{
    return std::accumulate(steps.begin(), steps.end(), 0.0,
                           [](double total, const AxesTranslateEvent& e) { return total + e.delta; });
}

} // namespace

// Dragging the +x arrow slowly across 5 mm: the mesh stops on 5 while the
// pointer is near it, goes on without a jump, the ruler shows the distance,
// and the release records one command.
TEST_F(GizmoDragTest, TranslateArrowSnapsToFiveMillimetresAndRecordsOneCommand)
{
    AxesHandler* axes = module.getAxesHandler();
    axes->registerEvents(*bus, &commands, &module, std::make_shared<AxesDragHost>(widget.get()));
    axes->showTranslateGizmo(renderer(), mesh->actor);
    style()->translateGizmoEnabled = true;
    style()->attachTranslateGizmo(axes->gizmo.get());
    recorder.watch<AxesTranslateStartedEvent>("started").watch<AxesTranslateEvent>("step").watch<AxesTranslateStoppedEvent>("stopped");

    // The +x arrow runs from x = 5.6 to 20.6 mm, that is display x 228 to 303.
    press(250, 200);
    ASSERT_EQ(recorder.count<AxesTranslateStartedEvent>(), 1u);
    EXPECT_EQ(recorder.all<AxesTranslateStartedEvent>()[0].axis, 0);
    moveTo(250, 200); // no movement: nothing published
    EXPECT_EQ(recorder.count<AxesTranslateEvent>(), 0u);

    int heldOnFive = 0;
    double largest = 0.0;
    for (int x = 251; x <= 300; ++x) { // 0.2 mm per pixel, 10 mm in all
        const std::size_t before = recorder.count<AxesTranslateEvent>();
        moveTo(x, 200);
        const auto steps = recorder.all<AxesTranslateEvent>();
        if (steps.size() > before)
            largest = std::max(largest, std::abs(steps.back().delta));
        if (std::abs(style()->translateDrag.accumulated[0] - 5.0) < 1e-12)
            ++heldOnFive;
        for (std::size_t i = before; i < steps.size(); ++i)
            EXPECT_EQ(steps[i].axis, 0);
    }
    // Held from about 4.4 mm to about 6.2 mm of pointer travel.
    EXPECT_GE(heldOnFive, 8);
    EXPECT_LE(heldOnFive, 10);
    EXPECT_LE(largest, 0.2 + 0.6 + 1e-6); // the largest step: one pixel plus the pull onto 5
    const double moved = sumOf(recorder.all<AxesTranslateEvent>());
    EXPECT_NEAR(moved, style()->translateDrag.accumulated[0], 1e-9);
    EXPECT_NEAR(moved, 10.0, 0.05); // caught up with the pointer again

    TranslationDistanceIndicator* ruler = style()->translationIndicator();
    ASSERT_NE(ruler, nullptr);
    EXPECT_TRUE(ruler->lastState().visible);
    EXPECT_NEAR(ruler->lastState().value, moved, 1e-9);
    EXPECT_EQ(ruler->rulerActor()->GetVisibility(), 1);
    EXPECT_NE(ruler->overlayRenderer(), nullptr);
    EXPECT_NEAR(mesh->actor->GetUserMatrix()->GetElement(0, 3), moved, 1e-9);

    release(300, 200);
    EXPECT_EQ(recorder.count<AxesTranslateStoppedEvent>(), 1u);
    EXPECT_FALSE(style()->translateDrag.dragging);
    EXPECT_FALSE(ruler->lastState().visible);
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_NEAR(commands.historyJson({"TRANSLATE_MESH"})[0].toObject()["tx"].toDouble(), moved, 1e-9);
    EXPECT_NEAR(axes->gizmo->centre[0], moved, 1e-3);

    // A second drag on the same axis starts from the accumulated distance.
    const double start = style()->translateDrag.accumulated[0];
    const int arrowX = 200 + static_cast<int>(5 * (moved + 8.0));
    press(arrowX, 200);
    EXPECT_DOUBLE_EQ(style()->translateDrag.start, start);
    EXPECT_NEAR(ruler->lastState().value, start, 1e-9);
    release(arrowX, 200);
    EXPECT_EQ(commands.undoStack().size(), 1u); // it never moved

    // Without a bus the arrows take no press: the camera gets it.
    style()->eventBus = nullptr;
    press(arrowX, 200);
    EXPECT_FALSE(style()->translateDrag.dragging);
    EXPECT_EQ(style()->GetState(), VTKIS_ROTATE);
    release(arrowX, 200);
    style()->eventBus = bus.get();
    EXPECT_EQ(recorder.count<AxesTranslateStartedEvent>(), 2u);

    style()->attachTranslateGizmo(nullptr);
    EXPECT_EQ(ruler->overlayRenderer(), nullptr);
    EXPECT_EQ(style()->translateDrag.accumulated, (std::array<double, 3>{0, 0, 0}));
}

// A head ring drag turns the head through user transforms and the release
// announces the end once, which records one ROTATE_MESH.
TEST_F(GizmoDragTest, HeadRingDragRecordsOneRotation)
{
    HeadAlignmentHandler head;
    head.setEventBus(bus.get());
    head.commandManager = &commands;
    head.meshModule = &module;
    head.targetActor = mesh->actor;
    head.showRotationRings(widget->interactor(), renderer());
    ASSERT_TRUE(head.ringsShown);
    // The 10 mm cube gets the smallest ring radius, 10 mm; Z is scaled 1.08.
    EXPECT_DOUBLE_EQ(head.ringRadius(), 10.0);
    style()->headAlignmentTarget = &head;
    style()->headMeshActor = mesh->actor;
    style()->headScene = &module;
    style()->ringPickCallback = [&](int x, int y) { return head.pickRotationRing(x, y, renderer()); };
    style()->setInteractionMode(toolId(ToolType::HeadAlignment));
    recorder.watch<HeadAlignRingInteractionStoppedEvent>("ring stopped");

    press(238, 238); // on the Z ring (10.8 mm) at 45°, away from the X and Y rings
    ASSERT_TRUE(head.dragging);
    EXPECT_EQ(head.dragAxis, 2);
    EXPECT_TRUE(head.angularMode());
    for (int x = 236; x >= 200; x -= 2)
        moveTo(x, 238);
    EXPECT_NE(mesh->actor->GetUserTransform(), nullptr);
    const double turned = head.appliedTotal;
    EXPECT_GT(turned, 5.0); // counter-clockwise on screen seen from +z: a positive turn
    release(200, 238);
    EXPECT_FALSE(head.dragging);
    EXPECT_EQ(style()->ringDrag.draggedHeadRing, -1);
    EXPECT_EQ(recorder.count<HeadAlignRingInteractionStoppedEvent>(), 1u);
    ASSERT_EQ(commands.undoStack().size(), 1u);
    const QJsonObject record = commands.historyJson({"ROTATE_MESH"})[0].toObject();
    EXPECT_EQ(record["axisId"].toInt(), 2);
    EXPECT_DOUBLE_EQ(record["angleDegrees"].toDouble(), turned);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);

    // A press while the tool's own drag still runs only ends that drag; the
    // turn waits, recorded, for the next stop event.
    head.beginRingRotation(2, 238, 238);
    head.updateRingRotation(220, 238);
    press(238, 238);
    EXPECT_FALSE(head.dragging);
    EXPECT_TRUE(head.recordedRotation().valid);
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_FALSE(style()->ringDrag.active);
    EXPECT_EQ(recorder.count<HeadAlignRingInteractionStoppedEvent>(), 1u);
    release(238, 238);
    EXPECT_FALSE(head.dragging);
    style()->headAlignmentTarget = nullptr;
    style()->ringPickCallback = nullptr;
    style()->setInteractionMode(0);
}

// Anchor arrows move in world x at the arrows' depth; limb arrows along +z,
// which gives nothing while the camera looks along z.
TEST_F(GizmoDragTest, ArrowHandlesPublishWorldMovement)
{
    recorder.watch<AnchorExtensionArrowDragEvent>("anchor").watch<AnchorExtensionArrowDragStoppedEvent>("anchor end");
    recorder.watch<LimbLengtheningArrowDragEvent>("limb").watch<LimbLengtheningArrowDragStoppedEvent>("limb end");
    style()->anchorArrowActors[0] = mesh->actor;
    style()->anchorArrowOrigin = {1, 2, 0};
    press(200, 200);
    ASSERT_TRUE(style()->anchorArrowDrag.dragging);
    moveTo(200, 200);
    EXPECT_EQ(recorder.count<AnchorExtensionArrowDragEvent>(), 0u);
    moveTo(210, 205);
    ASSERT_EQ(recorder.count<AnchorExtensionArrowDragEvent>(), 1u);
    EXPECT_NEAR(recorder.all<AnchorExtensionArrowDragEvent>()[0].dx, 2.0, 1e-6);
    EXPECT_EQ(recorder.all<AnchorExtensionArrowDragEvent>()[0].dy, 0.0);
    style()->anchorArrowOrigin = {3, 2, 0}; // the tool moved the anchor
    release(210, 205);
    const auto end = recorder.all<AnchorExtensionArrowDragStoppedEvent>();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].startX, 1.0);
    EXPECT_EQ(end[0].originX, 3.0);
    style()->anchorArrowActors[0] = nullptr;

    style()->limbArrowActors[0] = mesh->actor;
    press(200, 200);
    moveTo(200, 230); // +z is seen end-on: no movement
    EXPECT_EQ(recorder.count<LimbLengtheningArrowDragEvent>(), 0u);
    release(200, 230);
    look({0, -100, 0}, {0, 0, 1}); // side view: +z is up on screen
    press(200, 200);
    moveTo(200, 210);
    ASSERT_EQ(recorder.count<LimbLengtheningArrowDragEvent>(), 1u);
    EXPECT_NEAR(recorder.all<LimbLengtheningArrowDragEvent>()[0].delta, 2.0, 1e-6);
    release(200, 210);
    EXPECT_EQ(recorder.count<LimbLengtheningArrowDragStoppedEvent>(), 2u);
    EXPECT_FALSE(ortivex::InteractionPresent::instance().isFast());
    style()->limbArrowActors[0] = nullptr;
}

// The slice plane handle moves the slice height along +z, clamped to its range.
TEST_F(GizmoDragTest, SliceHandleMovesTheSliceWithinItsRange)
{
    recorder.watch<HsdSliceZChangedEvent>("z");
    look({0, -100, 0}, {0, 0, 1});
    bus->publish(HsdSliceStateEvent{0.0, -10.0, 3.0, 0.0, 0.0, 40.0, 30.0, 50.0, 40.0, 30.0, 50.0});
    style()->setInteractionMode(toolId(ToolType::HsdSlice));
    press(200, 200); // the cube's front face at z = 0: the slice plane
    ASSERT_TRUE(style()->sliceHandleDrag.dragging);
    EXPECT_EQ(style()->sliceHandleDrag.code, -1);
    moveTo(200, 205);
    moveTo(200, 260);
    const auto z = recorder.all<HsdSliceZChangedEvent>();
    ASSERT_EQ(z.size(), 2u);
    EXPECT_NEAR(z[0].z, 1.0, 1e-6);
    EXPECT_EQ(z[1].z, 3.0); // clamped to the maximum
    release(200, 260);
    EXPECT_FALSE(style()->sliceHandleDrag.dragging);
    EXPECT_EQ(style()->sliceHandleDrag.code, -2);
    style()->setInteractionMode(0);
}

// Turning the strap slot by its arrow across the -180/180 line publishes
// small steps; the outline starts a move drag that follows the mesh.
TEST_F(GizmoDragTest, StrapSlotGizmoRotatesAcrossTheHalfTurnAndMoves)
{
    recorder.watch<StrapSlotGizmoDragStartEvent>("start").watch<StrapSlotGizmoRotateMoveEvent>("turn");
    recorder.watch<StrapSlotGizmoDragEndEvent>("end").watch<StrapSlotGizmoDragMoveEvent>("move");
    StrapSlotGizmoSet gizmos;
    StrapSlot slot;
    slot.position = {0.0, 0.0, 5.0}; // on the cube's front face
    gizmos.addSlot(slot, renderer());
    ASSERT_NE(gizmos.overlayRenderer(), nullptr);
    gizmos.setVisible(true);
    gizmos.setActiveIndex(0);
    style()->strapSlotGizmos = &gizmos;
    style()->strapSlotDrag.gizmoMode = true;
    style()->setInteractionMode(toolId(ToolType::StrapSlot));

    // The minus arrow head lies around (-15.5, 0.8) mm: display (122, 204).
    press(122, 203);
    ASSERT_EQ(recorder.count<StrapSlotGizmoDragStartEvent>(), 1u);
    EXPECT_EQ(recorder.all<StrapSlotGizmoDragStartEvent>()[0].kind, 1);
    EXPECT_EQ(gizmos.entries()[0].arrowMinus->GetPickable(), 0);
    moveTo(150, 205);
    moveTo(150, 195);
    moveTo(201, 201); // within 2 px of the centre: ignored
    const auto turns = recorder.all<StrapSlotGizmoRotateMoveEvent>();
    ASSERT_EQ(turns.size(), 2u);
    for (const auto& t : turns)
        EXPECT_LT(std::abs(t.deltaDegrees), 15.0);
    const double expected = std::atan2(-5.0, -50.0) - std::atan2(3.0, -78.0) + 2.0 * M_PI;
    EXPECT_NEAR(turns[0].deltaDegrees + turns[1].deltaDegrees, expected * 180.0 / M_PI, 0.05);
    release(201, 201);
    EXPECT_EQ(recorder.count<StrapSlotGizmoDragEndEvent>(), 1u);
    EXPECT_EQ(gizmos.entries()[0].arrowMinus->GetPickable(), 1);

    press(210, 200); // on the outline
    ASSERT_EQ(recorder.count<StrapSlotGizmoDragStartEvent>(), 2u);
    EXPECT_EQ(recorder.all<StrapSlotGizmoDragStartEvent>()[1].kind, 0);
    moveTo(215, 210); // the mesh under the cursor, seen through the outline
    ASSERT_FALSE(recorder.all<StrapSlotGizmoDragMoveEvent>().empty());
    EXPECT_NEAR(recorder.all<StrapSlotGizmoDragMoveEvent>().back().point[0], 3.0, 0.3);
    release(215, 210);
    style()->strapSlotGizmos = nullptr;
    style()->setInteractionMode(0);
}

// A registered perimeter ring reports press, drag and release.
TEST_F(GizmoDragTest, PerimeterRingPointerPhases)
{
    recorder.watch<PerimeterRingPointerEvent>("ring");
    style()->perimeterRings.push_back({mesh->actor, 4, 1});
    style()->perimeterRingsDirty = true;
    style()->setInteractionMode(toolId(ToolType::PerimeterMeasure));
    press(200, 200);
    moveTo(210, 200);
    release(210, 200);
    std::vector<int> phases;
    for (const auto& e : recorder.all<PerimeterRingPointerEvent>()) {
        if (e.phase >= 2) {
            phases.push_back(e.phase);
            EXPECT_EQ(e.ringId, 4);
            EXPECT_EQ(e.partId, 1);
        }
    }
    EXPECT_EQ(phases, (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(style()->perimeterRingDrag.dragging);
    style()->perimeterRings.clear();
    style()->setInteractionMode(0);
}
