// The tool system's ring routes on a hidden viewport: presses, moves and the
// stop of the alignment tools' rotation rings, with a real scene model,
// command manager and tool container.

#include "app/ToolSystem.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "scene/AlignRingHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/RingAlignmentCommand.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/RotationAxisRings.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

/// A 40 mm cube as "default" seen from +z in a hidden 400 x 400 viewport, with
/// the scene's alignment rings around it and both alignment tools filed.
class RingRoutesTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->renderWindow()->SetSize(400, 400);
        mesh = std::make_shared<Mesh>(testsupport::MeshFactory::cube(40.0, 2));
        module.getMeshHandler()->meshes["default"] = mesh;
        renderer()->AddActor(mesh->actor);
        vtkCamera* camera = renderer()->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 300);
        camera->SetViewUp(0, 1, 0);
        renderer()->ResetCameraClippingRange();
        rings()->buildRingsAround(mesh);
        for (const auto& ring : rings()->rings)
            renderer()->AddActor(ring->mesh->actor);

        auto alignmentTool = std::make_unique<AlignmentHandler>();
        alignment = alignmentTool.get();
        container.tools[3] = std::move(alignmentTool);
        auto headTool = std::make_unique<HeadAlignmentHandler>();
        head = headTool.get();
        container.tools[13] = std::move(headTool);

        system.toolContainer = &container;
        system.toolManager = &manager;
        system.viewport = viewport.get();
        system.meshModule = &module;
        system.commandFactory = &commands;
        system.commandManager = &commands;
        system.bus = bus.get();
        system.init(*bus);
        recorder.watch<MeshInteractionEvent>("interaction");
    }
    void TearDown() override
    {
        bus->clearSubscriptions();
        viewport.reset();
    }

    vtkRenderer* renderer() { return viewport->sceneLayer()->renderer(); }
    AlignRingHandler* rings() { return module.getAlignRingHandler(); }
    CustomInteractorStyle* style() { return viewport->interactorStyle(); }
    std::array<double, 2> display(double x, double y, double z)
    {
        renderer()->SetWorldPoint(x, y, z, 1.0);
        renderer()->WorldToDisplay();
        return {renderer()->GetDisplayPoint()[0], renderer()->GetDisplayPoint()[1]};
    }
    void pressAt(std::array<double, 2> p) { bus->publish(ClickedOnObjectEvent{p[0], p[1], 0.0}); }
    double cornerX() { return mesh->polyData->GetBounds()[1]; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    std::shared_ptr<Mesh> mesh;
    MeshModule module;
    CommandManager commands;
    ToolContainer container;
    AlignmentHandler* alignment = nullptr;
    HeadAlignmentHandler* head = nullptr;
    ToolManager manager{&container, bus.get()};
    ToolSystem system{nullptr};
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// A drag on the scene's z ring turns the cube; the stop records one
// RingAlignmentCommand and puts new rings around the turned cube.
TEST_F(RingRoutesTest, SceneRingDragIsOneCommandAndTheRingsFollowTheScan)
{
    manager.setActiveTool(3);
    ASSERT_EQ(style()->interactionMode(), 3);
    const auto onRing = display(22.55, 8.21, 0); // the z ring (radius 0.6 x 40) beside the cube, off the others
    pressAt(onRing);
    ASSERT_EQ(recorder.count<MeshInteractionEvent>(), 1u);
    EXPECT_EQ(recorder.all<MeshInteractionEvent>()[0].target, "alignment_ring");
    EXPECT_EQ(style()->activeAlignmentRing, 2);
    ASSERT_TRUE(alignment->dragging);

    bus->publish(RingMouseMoveEvent{2, onRing[0], onRing[1] + 60}); // 30° by the linear rule
    ASSERT_NE(mesh->actor->GetUserTransform(), nullptr);
    const AlignRing* oldRing = rings()->rings[2].get();

    bus->publish(AlignRingRotationStoppedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_NE(dynamic_cast<RingAlignmentCommand*>(commands.undoStack().back().get()), nullptr);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    EXPECT_FALSE(alignment->dragging);
    EXPECT_EQ(alignment->draggedAxis, -1);
    // 20 (cos 30° + sin 30°): half the width of the turned cube.
    const double half = 20.0 * (std::cos(M_PI / 6) + std::sin(M_PI / 6));
    EXPECT_NEAR(cornerX(), half, 1e-3);

    ASSERT_NE(rings()->rings[2].get(), oldRing);
    for (int axis = 0; axis < 3; ++axis) {
        const AlignRing& ring = *rings()->rings[static_cast<std::size_t>(axis)];
        EXPECT_NEAR(ring.torus->GetRingRadius(), 0.6 * 2 * half, 1e-3);
        EXPECT_NEAR(ring.torus->GetCrossSectionRadius(), 0.03 * 2 * half, 1e-3);
        EXPECT_DOUBLE_EQ(ring.mesh->actor->GetProperty()->GetOpacity(), 0.7);
        EXPECT_TRUE(renderer()->HasViewProp(ring.mesh->actor));
    }
    EXPECT_EQ(rings()->surroundedMesh.lock(), mesh);

    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(cornerX(), 20.0, 1e-4);
}

// The tool's own corner gizmo: a press on one of its rings starts the drag on
// that axis and reports the HUD ring; a press that misses every ring does nothing.
TEST_F(RingRoutesTest, OwnRingPressStartsTheDragAndAMissDoesNothing)
{
    manager.setActiveTool(3);
    alignment->setTargetActor(mesh->actor);
    alignment->showRotationRings(viewport->interactor(), renderer());
    ASSERT_TRUE(alignment->ownRings);
    viewport->renderWindow()->Render();
    vtkRenderer* gizmo = alignment->gizmoRenderer();
    ASSERT_NE(gizmo, nullptr);
    gizmo->SetWorldPoint(7.071, 7.071, 0.0, 1.0); // on the Z ring (radius 10), off the X and Y rings
    gizmo->WorldToDisplay();
    const std::array<double, 2> onZ{gizmo->GetDisplayPoint()[0], gizmo->GetDisplayPoint()[1]};

    pressAt({300, 300}); // far outside the corner
    EXPECT_EQ(recorder.count<MeshInteractionEvent>(), 0u);
    EXPECT_EQ(style()->activeAlignmentRing, -1);
    EXPECT_FALSE(alignment->dragging);

    pressAt(onZ);
    ASSERT_EQ(recorder.count<MeshInteractionEvent>(), 1u);
    EXPECT_EQ(recorder.all<MeshInteractionEvent>()[0].target, "alignment_ring_hud");
    EXPECT_EQ(recorder.all<MeshInteractionEvent>()[0].action, "drag_start");
    EXPECT_EQ(style()->activeAlignmentRing, 2);
    EXPECT_TRUE(alignment->dragging);
    EXPECT_EQ(alignment->draggedAxis, 2);
    EXPECT_EQ(alignment->meshActor, mesh->actor);

    bus->publish(AlignRingRotationStoppedEvent{});
    EXPECT_EQ(rings()->rings[2]->torus->GetRingRadius(), 24.0); // own rings: the scene rings stay
    alignment->hideRotationRings();
}

// Outside tools 3 and 13 a move for another axis than the dragged one does nothing.
TEST_F(RingRoutesTest, MoveForAnotherAxisOutsideTheRingToolsDoesNothing)
{
    alignment->meshActor = mesh->actor;
    alignment->beginRingRotation(0, 100, 100);
    bus->publish(RingMouseMoveEvent{1, 100, 200});
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    bus->publish(RingMouseMoveEvent{0, 100, 200});
    EXPECT_NE(mesh->actor->GetUserTransform(), nullptr);
}

// Head alignment: a scene ring is taken only while a landmark type is
// pending; the drag's stop records one ROTATE_MESH.
TEST_F(RingRoutesTest, HeadAlignmentRingsNeedAPendingLandmarkAndRecordARotation)
{
    manager.setActiveTool(13);
    head->commandManager = &commands;
    head->meshModule = &module;
    const auto onRing = display(22.55, 8.21, 0);
    pressAt(onRing);
    EXPECT_FALSE(head->dragging);
    EXPECT_EQ(style()->ringDrag.draggedHeadRing, -1);

    head->pendingMarkerType = HeadMarker::LeftEar;
    pressAt(onRing);
    ASSERT_TRUE(head->dragging);
    EXPECT_EQ(head->dragAxis, 2);
    EXPECT_EQ(style()->ringDrag.draggedHeadRing, 2);
    bus->publish(RingMouseMoveEvent{2, onRing[0] + 20, onRing[1]});
    bus->publish(AlignRingRotationStoppedEvent{});
    EXPECT_FALSE(head->dragging);
    const QJsonArray history = commands.historyJson({"ROTATE_MESH"});
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].toObject()["axisId"].toInt(), 2);
    EXPECT_DOUBLE_EQ(history[0].toObject()["angleDegrees"].toDouble(), 10.0);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
}
