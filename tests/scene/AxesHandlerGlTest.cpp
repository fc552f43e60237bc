// The axes handler's translate drag on a hidden viewport: the mesh and the
// head markers follow through user transforms, the stop records one
// TranslateMeshCommand, and the arrows are rebuilt around the moved mesh.

#include "scene/AxesHandler.h"
#include "tools/alignment/AxesDragHost.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "scene/GizmoDragEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include "core/ToolEvents.h"

namespace {

/// A box of 100 x 40 x 20 mm centred on the origin.
vtkSmartPointer<vtkPolyData> box(double x, double y, double z)
{
    auto cube = testsupport::MeshFactory::cube(1.0);
    auto scaled = vtkSmartPointer<vtkPolyData>::New();
    scaled->DeepCopy(cube);
    for (vtkIdType i = 0; i < scaled->GetNumberOfPoints(); ++i) {
        double p[3];
        scaled->GetPoint(i, p);
        scaled->GetPoints()->SetPoint(i, p[0] * x, p[1] * y, p[2] * z);
    }
    return scaled;
}

double translationOf(vtkProp3D* actor, int axis)
{
    vtkMatrix4x4* m = actor->GetUserMatrix();
    return m ? m->GetElement(axis, 3) : 0.0;
}

class AxesHandlerTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        viewport.renderWindow()->SetSize(400, 400);
        mesh = std::make_shared<Mesh>(box(100, 40, 20));
        module.getMeshHandler()->meshes["default"] = mesh;
        renderer()->AddActor(mesh->actor);
        module.getHeadMarkerHandler()->placeMarker(3, 50, 0, 0);
        module.getHeadMarkerHandler()->placeMarker(4, -50, 0, 0);
        handler()->registerEvents(*bus, &commands, &module, std::make_shared<AxesDragHost>(&viewport));
        handler()->showTranslateGizmo(renderer(), mesh->actor);
        recorder.watch<AlignmentOperationCompletedEvent>("aligned");
    }
    void TearDown() override { bus->clearSubscriptions(); }

    AxesHandler* handler() { return module.getAxesHandler(); }
    vtkRenderer* renderer() { return viewport.sceneLayer()->renderer(); }
    AxesTranslateGizmo& gizmo() { return *handler()->gizmo; }
    double arrowStart(int index) { return gizmo().arrows[static_cast<std::size_t>(index)]->GetPosition()[index / 2]; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget viewport{nullptr, bus.get(), false};
    MeshModule module;
    CommandManager commands;
    std::shared_ptr<Mesh> mesh;
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// Two steps of 2 and 3 mm along y move the mesh and every landmark by a user
// transform of 5; the stop bakes (0, 5, 0) as one recorded command.
TEST_F(AxesHandlerTest, ADragBecomesOneTranslateCommand)
{
    bus->publish(AxesTranslateStartedEvent{1});
    bus->publish(AxesTranslateEvent{1, 2.0});
    bus->publish(AxesTranslateEvent{3, 7.0}); // not an axis: ignored
    bus->publish(AxesTranslateEvent{1, 3.0});
    EXPECT_DOUBLE_EQ(translationOf(mesh->actor, 1), 5.0);
    for (const auto& marker : module.getHeadMarkerHandler()->markers)
        EXPECT_DOUBLE_EQ(translationOf(marker->mesh->actor, 1), 5.0);
    EXPECT_EQ(handler()->offset, (std::array<double, 3>{0.0, 5.0, 0.0}));
    EXPECT_TRUE(commands.undoStack().empty()); // nothing baked yet

    bus->publish(AxesTranslateStoppedEvent{});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.historyJson({"TRANSLATE_MESH"})[0].toObject(),
              (QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 5.0}, {"tz", 0.0}}));
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    EXPECT_NEAR(mesh->polyData->GetBounds()[2], -15.0, 1e-4);
    EXPECT_EQ(recorder.count<AlignmentOperationCompletedEvent>(), 1u);
    EXPECT_FALSE(handler()->dragging);
    EXPECT_EQ(handler()->axis, -1);
    EXPECT_NEAR(gizmo().centre[1], 5.0, 1e-4); // the arrows moved with the mesh
}

// A drag that never moved, a stop without a start and a step outside a drag
// change nothing.
TEST_F(AxesHandlerTest, DragsWithoutMovementRecordNothing)
{
    bus->publish(AxesTranslateEvent{0, 4.0});
    bus->publish(AxesTranslateStoppedEvent{});
    bus->publish(AxesTranslateStartedEvent{0});
    bus->publish(AxesTranslateStoppedEvent{});
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(recorder.count<AlignmentOperationCompletedEvent>(), 0u);
    EXPECT_EQ(mesh->actor->GetUserTransform(), nullptr);
    EXPECT_FALSE(handler()->dragging);
}

// Arrows are max(15, 0.35 x extent) long and start 0.06 x extent outside each face.
TEST_F(AxesHandlerTest, ArrowSizesFollowTheMesh)
{
    EXPECT_DOUBLE_EQ(gizmo().arrowLength, 35.0);
    const double half[3] = {50, 20, 10};
    for (int i = 0; i < 6; ++i) {
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        EXPECT_NEAR(arrowStart(i), sign * (half[i / 2] + 6.0), 1e-4) << "arrow " << i;
        EXPECT_TRUE(renderer()->HasViewProp(gizmo().arrows[static_cast<std::size_t>(i)]));
    }
    // The +y arrow points along +y: its far end lies 35 mm beyond its start.
    const double* b = gizmo().arrows[2]->GetBounds();
    EXPECT_NEAR(b[3], 26.0 + 35.0, 0.1);

    auto small = std::make_shared<Mesh>(box(10, 10, 10));
    handler()->showTranslateGizmo(renderer(), small->actor);
    EXPECT_DOUBLE_EQ(gizmo().arrowLength, 15.0);
    EXPECT_NEAR(arrowStart(0), 5.6, 1e-4);
    int arrowsShown = 0;
    vtkPropCollection* props = renderer()->GetViewProps();
    props->InitTraversal();
    while (vtkProp* prop = props->GetNextProp()) {
        for (const auto& arrow : gizmo().arrows)
            arrowsShown += prop == arrow.Get() ? 1 : 0;
    }
    EXPECT_EQ(arrowsShown, 6); // the arrows of the first build are gone
    gizmo().clear();
    EXPECT_FALSE(gizmo().isComplete());
}

// Undo moves the mesh back and the arrows follow on UndoRedoPerformedEvent.
TEST_F(AxesHandlerTest, ArrowsFollowUndo)
{
    bus->publish(AxesTranslateStartedEvent{0});
    bus->publish(AxesTranslateEvent{0, 10.0});
    bus->publish(AxesTranslateStoppedEvent{});
    EXPECT_NEAR(gizmo().centre[0], 10.0, 1e-4);
    ASSERT_TRUE(commands.undo());
    bus->publish(UndoRedoPerformedEvent{});
    EXPECT_NEAR(gizmo().centre[0], 0.0, 1e-4);
    EXPECT_NEAR(arrowStart(0), 56.0, 1e-4);
}

// The body preview layer moves with the mesh when the drag is recorded.
TEST_F(AxesHandlerTest, BodyPreviewFollowsTheRecordedMove)
{
    BodyPreviewLayer& layer = viewport.bodyPreview();
    layer.polyData = box(10, 10, 10);
    layer.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    layer.active = true;
    bus->publish(AxesTranslateStartedEvent{2});
    bus->publish(AxesTranslateEvent{2, -5.0});
    bus->publish(AxesTranslateStoppedEvent{});
    EXPECT_NEAR(layer.polyData->GetBounds()[4], -10.0, 1e-4);
    commands.undo();
    EXPECT_NEAR(layer.polyData->GetBounds()[4], -5.0, 1e-4);
    layer = BodyPreviewLayer{};
}
