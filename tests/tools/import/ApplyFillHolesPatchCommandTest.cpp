#include "tools/import/ApplyFillHolesPatchCommand.h"

#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "viewport/ISceneView.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <set>

namespace {

/// Records what the command asks of the viewport.
class RecordingView : public ortivex::ISceneView {
public:
    void requestRender() override { ++renders; }
    void addActor(vtkProp* prop) override { shown.insert(prop); }
    void removeActor(vtkProp* prop) override { shown.erase(prop); }
    bool hasProp(vtkProp* prop) override { return shown.count(prop) > 0; }
    void focusCameraOnBounds(const double*) override {}

    // Holds bare pointers without owning them. Being a set, it counts an actor added twice once.
    std::set<vtkProp*> shown;
    int renders = 0;
};

// Shares one global event bus per test: SetUp installs it and TearDown clears it, so no later test
// reaches this fixture's counter through it.
class ApplyFillHolesPatchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) { ++replaced; });
        scene.getMeshHandler()->setMesh("default", Mesh(original));
        // The actor is put on show by hand, so the tests start with exactly one prop in the view.
        view.addActor(defaultMesh()->actor);
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Looks the entry up on each call, so a mesh stored anew by undo or redo is seen. It needs a
    // "default" entry; at() throws without one.
    std::shared_ptr<Mesh> defaultMesh() { return scene.getMeshHandler()->meshes.at("default"); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    RecordingView view;
    // The two surfaces must differ in cell count, because the checks after undo and redo tell them
    // apart by it.
    vtkSmartPointer<vtkPolyData> original = testsupport::MeshFactory::openCylinder(20.0, 50.0, 16, 8);
    vtkSmartPointer<vtkPolyData> merged = testsupport::MeshFactory::cube(40.0, 2);
    int replaced = 0;
};

TEST_F(ApplyFillHolesPatchCommandTest, ExecuteUndoRedoSwapTheDefaultMesh)
{
    ApplyFillHolesPatchCommand command(&scene, &view, merged);
    EXPECT_EQ(command.typeId(), "FILL_HOLES_PATCH");
    EXPECT_TRUE(command.recordsInHistory());
    EXPECT_TRUE(command.category().empty());

    vtkSmartPointer<vtkActor> actorBefore = defaultMesh()->actor; // held, so its address stays unique
    command.execute();
    EXPECT_EQ(defaultMesh()->polyData, merged);
    EXPECT_EQ(defaultMesh()->mapper->GetInput(), merged);
    EXPECT_EQ(defaultMesh()->actor, actorBefore); // same actor, new surface
    EXPECT_EQ(replaced, 1);

    command.undo();
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfCells(), original->GetNumberOfCells());
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfPoints(), original->GetNumberOfPoints());
    // Undo is expected to bring a new actor and take the old one off the view, unlike execute,
    // which keeps the actor.
    EXPECT_TRUE(view.hasProp(defaultMesh()->actor));
    EXPECT_FALSE(view.hasProp(actorBefore.Get()));
    EXPECT_EQ(replaced, 2);

    command.redo();
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfCells(), merged->GetNumberOfCells());
    EXPECT_TRUE(view.hasProp(defaultMesh()->actor));
    // A single prop left after the round trip shows that no replaced actor stayed behind.
    EXPECT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(replaced, 3);
    // One render each for execute, undo and redo.
    EXPECT_EQ(view.renders, 3);

    command.undo(); // a second round trip still restores the scan
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfCells(), original->GetNumberOfCells());
}

TEST_F(ApplyFillHolesPatchCommandTest, MissingPiecesChangeNothing)
{
    ApplyFillHolesPatchCommand noView(&scene, nullptr, merged);
    ApplyFillHolesPatchCommand noMerged(&scene, &view, nullptr);
    for (ApplyFillHolesPatchCommand* command : {&noView, &noMerged}) {
        command->execute();
        command->undo();
        command->redo();
    }
    // Undo and redo without an earlier execute must leave the scene alone, even though the view
    // and the merged mesh are both present.
    ApplyFillHolesPatchCommand neverExecuted(&scene, &view, merged);
    neverExecuted.undo();
    neverExecuted.redo();

    // With the map emptied the test reads it directly, as defaultMesh() would throw here.
    scene.getMeshHandler()->meshes.clear();
    ApplyFillHolesPatchCommand noDefault(&scene, &view, merged);
    noDefault.execute();
    noDefault.undo();
    EXPECT_TRUE(scene.getMeshHandler()->meshes.empty());
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(view.renders, 0);
}

} // namespace
