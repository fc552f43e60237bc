/*
 * Runs ApplySculptedPolyDataCommand against a real MeshModule, a spy view and a
 * MeshEditingController, and checks the geometry, the published events, the render count and the
 * controller's sculpt fields. The scene starts with an 8-point cube under "default", and the
 * sculpt results have 26 and 56 points, so a point count alone tells which geometry is installed.
 * The two subscriptions append one letter each to a shared string, which records the order of the
 * events as well as their number. Some tests play the controller's part themselves by setting its
 * fields around execute, undo and redo.
 */
#include "app/MeshEditingController.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"
#include "tools/sculpt/SculptEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

class ApplySculptedPolyDataCommandTest : public ::testing::Test {
protected:
    // The command is given no bus, so the instance has to be set before it runs for its events to
    // reach the log. Each geometry change is expected to add "SI", the target event before the
    // insole refresh.
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        bus->subscribe<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) { events.push_back('S'); });
        bus->subscribe<InsolesShellRefreshRequestedEvent>(
            [this](InsolesShellRefreshRequestedEvent&) { events.push_back('I'); });
        scene.getMeshHandler()->setMesh("default", Mesh(original));
        view.addActor(mesh()->actor);
    }
    // The subscriptions capture this fixture, so its bus must not stay installed for the next
    // test.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Throws when "default" is absent, so points() may only be called while that mesh exists.
    std::shared_ptr<Mesh> mesh() { return scene.getMeshHandler()->meshes.at("default"); }
    std::unique_ptr<ApplySculptedPolyDataCommand> command(vtkSmartPointer<vtkPolyData> result)
    {
        return std::make_unique<ApplySculptedPolyDataCommand>(&scene, &view, result, &controller);
    }
    vtkIdType points() { return mesh()->polyData->GetNumberOfPoints(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    application::MeshEditingController controller;
    std::string events;
    vtkSmartPointer<vtkPolyData> original = testsupport::MeshFactory::cube(40.0, 1);   // 8 points
    vtkSmartPointer<vtkPolyData> sculptA = testsupport::MeshFactory::cube(40.0, 2);    // 26 points
    vtkSmartPointer<vtkPolyData> sculptB = testsupport::MeshFactory::cube(40.0, 3);    // 56 points
};

TEST_F(ApplySculptedPolyDataCommandTest, ReplacesGeometryInPlaceAndKeepsTheSceneObjects)
{
    // Raw addresses taken before the first change. The command must refill these objects rather
    // than replace them, because the view and the mapper keep pointing at them.
    vtkPolyData* polyData = mesh()->polyData;
    vtkPolyDataMapper* mapper = mesh()->mapper;
    vtkActor* actor = mesh()->actor;
    const vtkIdType originalPoints = points();
    auto cmd = command(sculptA);

    cmd->execute();
    EXPECT_EQ(points(), sculptA->GetNumberOfPoints());
    EXPECT_NE(mesh()->polyData.Get(), sculptA.Get()) << "the scene receives a copy";
    EXPECT_EQ(events, "SI");
    cmd->undo();
    EXPECT_EQ(points(), originalPoints);
    cmd->redo();
    EXPECT_EQ(points(), sculptA->GetNumberOfPoints());

    EXPECT_EQ(mesh()->polyData.Get(), polyData);
    EXPECT_EQ(mesh()->mapper.Get(), mapper);
    EXPECT_EQ(mesh()->actor.Get(), actor);
    EXPECT_EQ(mapper->GetInput(), polyData);
    EXPECT_TRUE(view.hasProp(actor));
    // Execute, undo and redo each add one "SI" and one render, giving three of both.
    EXPECT_EQ(events, "SISISI");
    EXPECT_EQ(view.renders, 3);
}

TEST_F(ApplySculptedPolyDataCommandTest, UndoForReapplyIsSilentAndOrdinaryUndoRedoClearTheController)
{
    auto cmd = command(sculptA);
    cmd->execute();
    // Stands in for the controller, which marks the last sculpt as replaceable. The values differ
    // from the cleared state (false, -1), so a reset shows up.
    controller.lastSculptReplaceable = true;
    controller.lastSculptBrushIndex = 2;
    const int rendersBefore = view.renders;

    // With this flag set, undo restores the 8 points and publishes its events, but neither renders
    // nor clears the controller's fields. The reapply that follows still needs those fields, and a
    // render here would show the unsculpted mesh in between.
    controller.undoingForReapply = true;
    cmd->undo();
    EXPECT_EQ(points(), original->GetNumberOfPoints());
    EXPECT_EQ(events, "SISI") << "the geometry change is still announced";
    EXPECT_EQ(view.renders, rendersBefore);
    EXPECT_TRUE(controller.lastSculptReplaceable);
    EXPECT_EQ(controller.lastSculptBrushIndex, 2);

    controller.undoingForReapply = false;
    cmd->redo();
    EXPECT_FALSE(controller.lastSculptReplaceable);
    EXPECT_EQ(controller.lastSculptBrushIndex, -1);
    // Set again because the redo above has just cleared them; otherwise the undo check would pass
    // without the undo doing anything.
    controller.lastSculptReplaceable = true;
    controller.lastSculptBrushIndex = 2;
    cmd->undo();
    EXPECT_FALSE(controller.lastSculptReplaceable);
    EXPECT_EQ(controller.lastSculptBrushIndex, -1);
    // The ordinary redo and undo render once each and the silent undo not at all, hence two more
    // than before.
    EXPECT_EQ(view.renders, rendersBefore + 2);
}

// The controller's replacement protocol: a second apply with the same brush
// first undoes the first one silently, so the history holds one sculpt.
TEST_F(ApplySculptedPolyDataCommandTest, RepeatedApplyOfOneBrushReplacesTheLastSculpt)
{
    CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(command(sculptA)));
    controller.lastSculptReplaceable = true;
    controller.lastSculptBrushIndex = 0;

    // The flag must enclose exactly this one undo. Left on, it would make the later ordinary undo
    // silent too.
    controller.undoingForReapply = true;
    ASSERT_TRUE(manager.undo());
    controller.undoingForReapply = false;
    controller.lastSculptReplaceable = false;
    controller.lastSculptBrushIndex = -1;
    ASSERT_TRUE(manager.executeCommand(command(sculptB)));

    EXPECT_EQ(points(), sculptB->GetNumberOfPoints());
    // The undone sculptA command no longer counts, so only sculptB is on the stack.
    EXPECT_EQ(manager.undoStack().size(), 1u);
    // The point count goes 8, 26, 8, 56 and back to 8. sculptB took its "before" state after the
    // silent undo; without that undo this step would land on the 26 points of sculptA.
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(points(), original->GetNumberOfPoints()) << "one undo goes back to before both applies";
}

TEST_F(ApplySculptedPolyDataCommandTest, MissingInputsOrMeshChangeNothing)
{
    const vtkIdType originalPoints = points();
    // A null view or a null result turns every step into a no-op. Undo and redo are also called
    // here after an execute that did nothing, so they must cope with having no stored state.
    ApplySculptedPolyDataCommand noView(&scene, nullptr, sculptA, &controller);
    ApplySculptedPolyDataCommand noInput(&scene, &view, nullptr, &controller);
    noView.execute();
    noInput.execute();
    noView.undo();
    noInput.redo();
    EXPECT_EQ(points(), originalPoints);
    EXPECT_TRUE(events.empty());

    // Undo after the default mesh went away stores no "after": redo does nothing.
    auto cmd = command(sculptA);
    // Execute brings the mesh to 26 points, and the undo then finds no mesh to restore. The
    // 8-point mesh is put back before the redo, so a redo that still applied the sculpt would show
    // as 26.
    cmd->execute();
    scene.getMeshHandler()->meshes.erase("default");
    cmd->undo();
    scene.getMeshHandler()->setMesh("default", Mesh(original));
    cmd->redo();
    EXPECT_EQ(points(), originalPoints);

    MeshModule empty;
    ApplySculptedPolyDataCommand noMesh(&empty, &view, sculptA, &controller);
    // Taken here because the execute above has already rendered; only the commands on the empty
    // module are measured.
    const int renders = view.renders;
    noMesh.execute();
    noMesh.undo();
    EXPECT_EQ(view.renders, renders);
}

} // namespace
