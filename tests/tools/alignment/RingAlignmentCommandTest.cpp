// One drag of the alignment rings: the command is made while the turn is
// still in the actor's user transform, the alignment tool bakes it, then the
// command runs; undo and redo swap the geometry in place.

#include "tools/alignment/RingAlignmentCommand.h"

#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "support/RecordingSceneView.h"
#include "tools/MeshToolTestScene.h"
#include "tools/alignment/AlignmentHandler.h"
#include "viewport/BodyPreviewLayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vtkPoints.h>
#include <vtkTransform.h>

namespace {

using testsupport::pointsOf;

/// Whether the only point of `polyData` is (x, y, z) up to rounding of the turn.
bool sitsAt(vtkPolyData* polyData, double x, double y, double z)
{
    double p[3];
    polyData->GetPoint(0, p);
    return std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9 && std::abs(p[2] - z) < 1e-9;
}

vtkSmartPointer<vtkPolyData> pointAt(double x, double y, double z)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->InsertNextPoint(x, y, z);
    polyData->SetPoints(points);
    return polyData;
}

class RingAlignmentCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        handler.meshActor = mesh.actor;
        handler.headMarkers = &markers;
        markers.placeMarker(0, 10, 0, 0); // follows the gizmo
        markers.placeMarker(5, 10, 0, 0); // the orbitale does not
        layer.polyData = pointAt(10, 0, 0);
        layer.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        layer.active = true;
        turn->RotateZ(90.0); // (10, 0, 0) -> (0, 10, 0)
    }
    /// The drag: the turn sits in the user transforms of the mesh and the markers.
    void drag()
    {
        mesh.actor->SetUserTransform(turn);
        for (const auto& marker : markers.markers)
            marker->mesh->actor->SetUserTransform(turn);
        handler.dragging = true;
    }
    /// The end of the drag as the tool system runs it.
    void endDrag()
    {
        auto command = std::make_unique<RingAlignmentCommand>(mesh.actor, &view, &layer);
        handler.bakeUserTransform();
        handler.resetRingDrag();
        commands.executeCommand(std::move(command));
    }

    Mesh mesh{pointAt(10, 0, 0)};
    HeadMarkerHandler markers;
    AlignmentHandler handler;
    BodyPreviewLayer layer;
    testsupport::RecordingSceneView view;
    CommandManager commands;
    vtkNew<vtkTransform> turn;
};

} // namespace

TEST_F(RingAlignmentCommandTest, OneDragIsOneUndoableCommand)
{
    vtkPolyData* input = mesh.polyData;
    drag();
    endDrag();
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_TRUE(sitsAt(mesh.polyData, 0, 10, 0));
    EXPECT_EQ(mesh.actor->GetUserTransform(), nullptr);
    EXPECT_TRUE(sitsAt(layer.polyData, 0, 10, 0));
    double b[6];
    markers.markers[0]->mesh->polyData->GetBounds(b);
    EXPECT_NEAR((b[2] + b[3]) / 2, 10.0, 1e-4); // the landmark turned with the mesh
    EXPECT_FALSE(handler.dragging);
    EXPECT_EQ(handler.draggedAxis, -1);

    ASSERT_TRUE(commands.undo());
    EXPECT_TRUE(sitsAt(mesh.polyData, 10, 0, 0));
    EXPECT_TRUE(sitsAt(layer.polyData, 10, 0, 0));
    EXPECT_EQ(mesh.polyData.Get(), input); // the same object, new contents
    mesh.actor->SetUserTransform(turn);
    ASSERT_TRUE(commands.redo());
    EXPECT_TRUE(sitsAt(mesh.polyData, 0, 10, 0));
    EXPECT_EQ(mesh.actor->GetUserTransform(), nullptr); // never re-applied as a transform
    EXPECT_EQ(view.renders, 3);
}

// The gizmo's bake moves the markers of types 0 to 4 only.
TEST_F(RingAlignmentCommandTest, BakeMovesTheFollowingMarkersOnly)
{
    drag();
    handler.bakeUserTransform();
    double b[6];
    markers.markers[0]->mesh->polyData->GetBounds(b);
    EXPECT_NEAR((b[2] + b[3]) / 2, 10.0, 1e-4);
    EXPECT_EQ(markers.markers[0]->mesh->actor->GetUserTransform(), nullptr);
    markers.markers[1]->mesh->polyData->GetBounds(b);
    EXPECT_NEAR((b[0] + b[1]) / 2, 10.0, 1e-4);
    EXPECT_NE(markers.markers[1]->mesh->actor->GetUserTransform(), nullptr);
}

// Without a user transform the layer is left alone; an inactive layer is
// never touched, not even when it becomes active later.
TEST_F(RingAlignmentCommandTest, LayerSnapshotsOnlyWithATurnAndAnActiveLayer)
{
    RingAlignmentCommand noTurn(mesh.actor, &view, &layer);
    EXPECT_EQ(noTurn.rotationSnapshot(), nullptr);
    noTurn.execute();
    EXPECT_EQ(noTurn.layerBeforeSnapshot(), nullptr);
    EXPECT_NEAR(pointsOf(layer.polyData)[0][0], 10.0, 1e-12);
    ASSERT_NE(noTurn.beforeSnapshot(), nullptr);
    ASSERT_NE(noTurn.afterSnapshot(), nullptr);

    layer.active = false;
    drag();
    RingAlignmentCommand inactive(mesh.actor, &view, &layer);
    handler.bakeUserTransform();
    inactive.execute();
    layer.active = true;
    inactive.undo();
    EXPECT_NEAR(pointsOf(layer.polyData)[0][0], 10.0, 1e-12);
    EXPECT_TRUE(sitsAt(mesh.polyData, 10, 0, 0));
}

// An actor without a polydata mapper input makes every operation a no-op.
TEST_F(RingAlignmentCommandTest, ActorWithoutMapperInputDoesNothing)
{
    auto bare = vtkSmartPointer<vtkActor>::New();
    RingAlignmentCommand command(bare, &view, &layer);
    EXPECT_FALSE(command.execute());
    command.undo();
    command.redo();
    EXPECT_EQ(view.renders, 0);
    RingAlignmentCommand none(nullptr, &view, &layer);
    none.undo();
    EXPECT_EQ(view.renders, 0);
}
