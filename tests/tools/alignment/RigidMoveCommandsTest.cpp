// RotateMeshCommand and TranslateMeshCommand on a small scene: the mesh, two
// head markers and an active body preview move together, undo and redo copy
// back exactly, and the history records carry the constructor parameters.

#include "tools/alignment/RotateMeshCommand.h"
#include "tools/alignment/TranslateMeshCommand.h"

#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/MeshToolTestScene.h"
#include "viewport/BodyPreviewLayer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <vtkPoints.h>
#include <vtkTransform.h>

namespace {

using testsupport::pointsOf;
using Point = std::array<double, 3>;

/// Tolerance for float point storage after a transform.
constexpr double kTol = 1e-4;

vtkSmartPointer<vtkPolyData> pointCloud(const std::vector<Point>& points)
{
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto p = vtkSmartPointer<vtkPoints>::New();
    p->SetDataTypeToDouble();
    for (const Point& q : points)
        p->InsertNextPoint(q.data());
    polyData->SetPoints(p);
    return polyData;
}

Point firstPoint(vtkPolyData* polyData)
{
    Point p{};
    polyData->GetPoint(0, p.data());
    return p;
}

void expectPoint(const Point& actual, const Point& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTol) << "component " << i;
}

class RigidMoveCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(pointCloud({{20, 0, 0}, {10, 0, 5}}));
        markers()->placeMarker(3, 20, 0, 0);
        markers()->placeMarker(5, 10, 0, 5);
        layer.polyData = pointCloud({{20, 0, 0}});
        layer.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        layer.mapper->SetInputData(layer.polyData);
        layer.active = true;
    }
    Mesh* mesh() { return module.getMeshHandler()->meshes["default"].get(); }
    HeadMarkerHandler* markers() { return module.getHeadMarkerHandler(); }
    /// Centre of the bounds of the first marker of `type`.
    Point markerCentre(int type)
    {
        double b[6];
        markers()->firstMarkerOfType(type)->mesh->polyData->GetBounds(b);
        return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    }
    std::unique_ptr<RotateMeshCommand> rotate(int axis, double degrees, Point centre)
    {
        return std::make_unique<RotateMeshCommand>(&module, &view, &layer, axis, degrees, centre[0], centre[1],
                                                   centre[2]);
    }

    MeshModule module;
    testsupport::RecordingSceneView view;
    BodyPreviewLayer layer;
    CommandManager commands;
};

} // namespace

// 90° about z around (10, 0, 0) takes (20, 0, 0) to (10, 10, 0): the mesh,
// the markers and the body preview alike; no actor keeps a transform.
TEST_F(RigidMoveCommandsTest, RotationMovesMeshMarkersAndBodyPreviewTogether)
{
    ASSERT_TRUE(commands.executeCommand(rotate(2, 90.0, {10, 0, 0})));
    expectPoint(firstPoint(mesh()->polyData), {10, 10, 0});
    expectPoint(firstPoint(layer.polyData), {10, 10, 0});
    expectPoint(markerCentre(3), {10, 10, 0});
    expectPoint(markerCentre(5), {10, 0, 5}); // on the axis: stays
    EXPECT_EQ(mesh()->actor->GetUserTransform(), nullptr);
    for (const auto& marker : markers()->markers) {
        EXPECT_EQ(marker->mesh->actor->GetUserTransform(), nullptr);
        expectPoint({marker->mesh->actor->GetPosition()[0], marker->mesh->actor->GetPosition()[1],
                     marker->mesh->actor->GetPosition()[2]},
                    {0, 0, 0});
    }
    EXPECT_EQ(view.renders, 1);
    const QJsonArray history = commands.historyJson({"ROTATE_MESH"});
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].toObject(), (QJsonObject{{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 90.0},
                                                 {"centerX", 10.0}, {"centerY", 0.0}, {"centerZ", 0.0}}));
}

// Undo and redo copy the snapshots back exactly, whatever the actor carries meanwhile.
TEST_F(RigidMoveCommandsTest, UndoAndRedoRestoreExactly)
{
    const auto meshBefore = pointsOf(mesh()->polyData);
    const auto layerBefore = pointsOf(layer.polyData);
    const auto markerBefore = pointsOf(markers()->markers[0]->mesh->polyData);
    commands.executeCommand(std::make_unique<TranslateMeshCommand>(&module, &view, &layer, 1.5, -2.0, 7.25));
    const auto meshAfter = pointsOf(mesh()->polyData);
    const auto layerAfter = pointsOf(layer.polyData);
    vtkPolyData* meshObject = mesh()->polyData;

    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(pointsOf(mesh()->polyData), meshBefore);
    EXPECT_EQ(pointsOf(layer.polyData), layerBefore);
    EXPECT_EQ(pointsOf(markers()->markers[0]->mesh->polyData), markerBefore);

    auto stray = vtkSmartPointer<vtkTransform>::New();
    stray->Translate(0, 0, 100);
    mesh()->actor->SetUserTransform(stray);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(pointsOf(mesh()->polyData), meshAfter);
    EXPECT_EQ(pointsOf(layer.polyData), layerAfter);
    EXPECT_EQ(mesh()->actor->GetUserTransform(), nullptr);
    EXPECT_EQ(mesh()->polyData.Get(), meshObject); // contents change, the object stays
    EXPECT_EQ(view.renders, 3);
}

// A drag's live transform is what gets baked; the record still carries the
// parameters, which is what a replay rebuilds.
TEST_F(RigidMoveCommandsTest, LiveDragTransformIsBakedButTheRecordKeepsTheParameters)
{
    auto live = vtkSmartPointer<vtkTransform>::New();
    live->Translate(0, 5, 0);
    mesh()->actor->SetUserTransform(live);
    for (const auto& marker : markers()->markers)
        marker->mesh->actor->SetUserTransform(live);
    commands.executeCommand(std::make_unique<TranslateMeshCommand>(&module, &view, &layer, 0, 4.8, 0));
    expectPoint(firstPoint(mesh()->polyData), {20, 5, 0});
    expectPoint(firstPoint(layer.polyData), {20, 5, 0});
    expectPoint(markerCentre(3), {20, 5, 0});
    EXPECT_EQ(commands.historyJson({"TRANSLATE_MESH"})[0].toObject(),
              (QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 4.8}, {"tz", 0.0}}));
}

// An axis outside 0..2 turns nothing but is still recorded as it was asked;
// a zero translation is recorded as well.
TEST_F(RigidMoveCommandsTest, OddParametersAreRecordedAsGiven)
{
    const auto before = pointsOf(mesh()->polyData);
    commands.executeCommand(rotate(3, 45.0, {1, 2, 3}));
    commands.executeCommand(std::make_unique<TranslateMeshCommand>(&module, &view, &layer, 0, 0, 0));
    EXPECT_EQ(pointsOf(mesh()->polyData), before);
    const QJsonArray history = commands.historyJson({"ROTATE_MESH", "TRANSLATE_MESH"});
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].toObject()["axisId"].toInt(), 3);
    EXPECT_EQ(history[1].toObject(), (QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", 0.0}, {"ty", 0.0}, {"tz", 0.0}}));
}

// Without a default mesh nothing moves and nothing is copied, yet the command
// is recorded and renders; its undo and redo do nothing.
TEST_F(RigidMoveCommandsTest, WithoutADefaultMeshNothingChanges)
{
    module.getMeshHandler()->meshes.erase("default");
    const auto layerBefore = pointsOf(layer.polyData);
    auto command = std::make_unique<RotateMeshCommand>(&module, &view, &layer, 2, 90.0, 0, 0, 0);
    RotateMeshCommand* raw = command.get();
    commands.executeCommand(std::move(command));
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(raw->snapshots().meshBefore, nullptr);
    EXPECT_EQ(raw->snapshots().meshAfter, nullptr);
    EXPECT_EQ(pointsOf(layer.polyData), layerBefore);
    EXPECT_EQ(view.renders, 1);
    commands.undo();
    commands.redo();
    EXPECT_EQ(pointsOf(layer.polyData), layerBefore);
    EXPECT_EQ(view.renders, 1);
}

// Markers placed after the move are left alone by undo; a marker placed
// again is matched by its type.
TEST_F(RigidMoveCommandsTest, MarkersAreMatchedByTypeOnUndo)
{
    commands.executeCommand(std::make_unique<TranslateMeshCommand>(&module, &view, &layer, 10, 0, 0));
    markers()->placeMarker(3, 50, 50, 50); // replaces the type-3 marker
    markers()->placeMarker(1, 0, 0, 0);    // new since the move
    commands.undo();
    expectPoint(markerCentre(3), {20, 0, 0});
    expectPoint(markerCentre(1), {0, 0, 0});
    expectPoint(markerCentre(5), {10, 0, 5});
}
