// The rotation gizmos on a hidden viewport: the alignment tool's corner
// gizmo (typed-angle anchor, flip, the camera's side in angular drags) and
// the head rings (sizes, following the axes gizmo, typed commits, a refused
// commit).

#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/AlignRing.h"
#include "scene/GizmoDragEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/MeshFactory.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLinearTransform.h>
#include <vtkParametricTorus.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

namespace {

/// A 400 x 400 hidden viewport looking down -z at a box "default" scan.
class RingsGlTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->renderWindow()->SetSize(400, 400);
        auto box = testsupport::MeshFactory::cube(1.0, 1);
        double p[3];
        for (vtkIdType i = 0; i < box->GetNumberOfPoints(); ++i) { // 180 x 150 x 160 mm
            box->GetPoint(i, p);
            box->GetPoints()->SetPoint(i, 180 * p[0], 150 * p[1], 160 * p[2] + 20);
        }
        mesh = std::make_shared<Mesh>(box);
        module.getMeshHandler()->meshes["default"] = mesh;
        renderer()->AddActor(mesh->actor);
        look(300);
    }
    void TearDown() override
    {
        bus->clearSubscriptions();
        viewport.reset();
    }
    vtkRenderer* renderer() { return viewport->sceneLayer()->renderer(); }
    void look(double z)
    {
        vtkCamera* camera = renderer()->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 20);
        camera->SetPosition(0, 0, z);
        camera->SetViewUp(0, 1, 0);
        renderer()->ResetCameraClippingRange();
        viewport->renderWindow()->Render();
    }
    std::array<double, 3> shown(std::array<double, 3> p)
    {
        if (vtkLinearTransform* t = mesh->actor->GetUserTransform())
            t->TransformPoint(p.data(), p.data());
        return p;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    std::shared_ptr<Mesh> mesh;
    MeshModule module;
    CommandManager commands;
};

} // namespace

TEST_F(RingsGlTest, CornerGizmoOffersTypedAnglesAndFlipsAboutTheCentroid)
{
    AlignmentHandler handler;
    handler.attachEventBus(bus.get());
    handler.setTargetActor(mesh->actor);
    handler.showRotationRings(viewport->interactor(), renderer());
    ASSERT_TRUE(handler.ownRings);
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), &handler);
    ASSERT_EQ(handler.gizmoAxes().size(), 3u);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(handler.angleInputAnchor(x, y)); // middle of the corner's top edge
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 140);

    int asked = 0;
    bus->subscribe<AlignRingRotationStoppedEvent>([&](AlignRingRotationStoppedEvent&) { ++asked; });
    handler.flipAlignment();
    EXPECT_EQ(asked, 1);
    EXPECT_DOUBLE_EQ(handler.axisAngles()[0], 180.0);
    const auto p = shown({0, 10, 20}); // 10 mm above the centroid (0, 0, 20) in y
    EXPECT_NEAR(p[1], -10, 1e-9);
    EXPECT_NEAR(p[2], 20, 1e-9);

    handler.hideRotationRings();
    EXPECT_TRUE(handler.gizmoAxes().empty());
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), nullptr);
}

// The same clockwise pointer circle around the gizmo turns the scan the
// opposite world way when the camera looks up from below.
TEST_F(RingsGlTest, AngularDragFollowsTheCameraSide)
{
    double turned[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        look(side == 0 ? 300 : -260);
        AlignmentHandler handler;
        handler.setTargetActor(mesh->actor);
        handler.showRotationRings(viewport->interactor(), renderer());
        viewport->renderWindow()->Render();
        handler.beginRingRotation(2, 120, 70); // right of the gizmo centre (70, 70)
        ASSERT_TRUE(handler.angularMode());
        handler.updateRingRotation(70, 20);  // a quarter turn clockwise on screen
        turned[side] = handler.axisAngles()[2];
        handler.resetRingDrag();
        handler.hideRotationRings();
        mesh->actor->SetUserTransform(nullptr);
    }
    EXPECT_NEAR(turned[0], -90.0, 1e-9);
    EXPECT_NEAR(turned[1], 90.0, 1e-9);
}

TEST_F(RingsGlTest, HeadRingsAreSizedFromTheHeadAndFollowTheAxesGizmo)
{
    HeadAlignmentHandler head;
    head.setEventBus(bus.get());
    head.showRotationRings(viewport->interactor(), renderer());
    EXPECT_DOUBLE_EQ(head.ringRadius(), 110.0); // no head actor yet
    head.targetActor = mesh->actor;
    head.showRotationRings(viewport->interactor(), renderer());
    const double expected[3] = {99.0, 102.96, 106.92};
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(head.ring(axis), nullptr);
        EXPECT_NEAR(head.ring(axis)->torus->GetRingRadius(), expected[axis], 1e-9);
        EXPECT_NEAR(head.ring(axis)->torus->GetCrossSectionRadius(), 1.98, 1e-9);
    }
    EXPECT_EQ(head.ringCentre()[2], 20.0);

    bus->publish(AxesTranslateEvent{1, 12.0});
    EXPECT_EQ(head.ringCentre()[1], 12.0);
    EXPECT_EQ(head.ring(0)->mesh->actor->GetPosition()[1], 12.0);
    bus->publish(AxesTranslateStoppedEvent{}); // refit on the scan, which did not move
    EXPECT_EQ(head.ringCentre()[1], 0.0);
}

// Typing 45 then 90 for X commits two turns of 45°; a commit refused by a
// locked history takes the shown turn off again and reports nothing.
TEST_F(RingsGlTest, HeadTypedAnglesCommitOneRotationEachAndARefusalIsUndoneOnScreen)
{
    HeadAlignmentHandler head;
    head.setEventBus(bus.get());
    head.commandManager = &commands;
    head.meshModule = &module;
    head.targetActor = mesh->actor;
    head.showRotationRings(viewport->interactor(), renderer());
    int completed = 0;
    bus->subscribe<AlignmentOperationCompletedEvent>([&](AlignmentOperationCompletedEvent&) { ++completed; });
    for (double angle : {45.0, 90.0}) {
        head.beginAngleInput(0);
        head.setAngle(0, angle);
        head.endAngleInput(0, true);
    }
    const QJsonArray history = commands.historyJson({"ROTATE_MESH"});
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1].toObject()["axisId"].toInt(), 0);
    EXPECT_DOUBLE_EQ(history[1].toObject()["angleDegrees"].toDouble(), 45.0);
    EXPECT_EQ(completed, 2);

    auto lease = commands.acquireHistoryLease();
    head.beginAngleInput(2);
    head.setAngle(2, 30.0);
    EXPECT_NE(mesh->actor->GetUserTransform(), nullptr);
    head.endAngleInput(2, true);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(commands.historyJson({"ROTATE_MESH"}).size(), 2);
    EXPECT_EQ(head.gizmoAxes()[2].value, 0.0) << "the refused turn is not shown as typed";
}

// The typed-angle rows show the turns the scan has after an undo or redo.
TEST_F(RingsGlTest, HeadTypedAnglesFollowUndoAndRedo)
{
    HeadAlignmentHandler head;
    head.setEventBus(bus.get());
    head.commandManager = &commands;
    head.meshModule = &module;
    head.targetActor = mesh->actor;
    head.showRotationRings(viewport->interactor(), renderer());
    for (const auto& [axis, angle] : {std::pair {0, 45.0}, std::pair {0, 90.0}, std::pair {1, -30.0}}) {
        head.beginAngleInput(axis);
        head.setAngle(axis, angle);
        head.endAngleInput(axis, true);
    }
    const auto rows = [&] {
        const auto axes = head.gizmoAxes();
        return std::array<double, 3> {axes[0].value, axes[1].value, axes[2].value};
    };
    ASSERT_EQ(rows(), (std::array<double, 3> {90.0, -30.0, 0.0}));
    const auto step = [&](bool undo) {
        ASSERT_TRUE(undo ? commands.undo() : commands.redo());
        bus->publish(UndoRedoPerformedEvent {});
    };
    step(true);
    EXPECT_EQ(rows(), (std::array<double, 3> {90.0, 0.0, 0.0}));
    step(true);
    EXPECT_EQ(rows(), (std::array<double, 3> {45.0, 0.0, 0.0}));
    step(false);
    EXPECT_EQ(rows(), (std::array<double, 3> {90.0, 0.0, 0.0}));
    step(true);
    step(true);
    EXPECT_EQ(rows(), (std::array<double, 3> {0.0, 0.0, 0.0}));
    // Rings shown anew start at zero, whatever the history holds.
    step(false);
    head.showRotationRings(viewport->interactor(), renderer());
    EXPECT_EQ(rows(), (std::array<double, 3> {0.0, 0.0, 0.0}));
}

// The head markers show only in the alignment step. Entering a step renders
// the view only when a marker appears or disappears: the step change renders
// once itself, and every extra frame of a million-triangle scan is a pause.
TEST_F(RingsGlTest, EnteringAStepRendersOnlyWhenTheHeadMarkersChange)
{
    HeadAlignmentHandler head;
    head.setEventBus(bus.get());
    head.meshModule = &module;
    head.viewport = viewport.get();
    // Shown, so that direct renders draw (a hidden viewport skips them).
    viewport->resize(400, 400);
    viewport->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewport.get()));
    QTest::qWait(50);
    int frames = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&frames);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
    viewport->renderWindow()->AddObserver(vtkCommand::StartEvent, counter);
    // Frames are asked for, not drawn at once: the count is taken once the
    // paint that follows a request had its turn (none comes without one).
    const auto enter = [&](const char* step) {
        frames = 0;
        bus->publish(WorkflowStepEnteredEvent {"HSD", step});
        EXPECT_EQ(frames, 0) << "nothing is drawn inside the step change";
        // A frame asked for comes within the event loop's next turns even
        // on a loaded machine; none asked for, none comes in a long while.
        QTest::qWaitFor([&] { return frames > 0; }, 2000);
        QTest::qWait(30);
        return frames;
    };

    EXPECT_EQ(enter("head_slicer"), 0) << "no markers";
    HeadMarkerHandler* markers = module.getHeadMarkerHandler();
    markers->placeMarker(0, 10, 0, 0);
    markers->placeMarker(1, -10, 0, 0);
    const auto shown = [&] {
        int visible = 0;
        for (const auto& marker : markers->markers)
            visible += marker->mesh->actor->GetVisibility();
        return visible;
    };

    EXPECT_EQ(enter("head_align"), 0) << "placed markers are visible already";
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(enter("head_slicer"), 1);
    EXPECT_EQ(shown(), 0);
    EXPECT_EQ(enter("cranial_capture"), 0) << "still hidden";
    EXPECT_EQ(enter("head_align"), 1);
    EXPECT_EQ(shown(), 2);
    viewport->renderWindow()->RemoveObserver(counter);
}
