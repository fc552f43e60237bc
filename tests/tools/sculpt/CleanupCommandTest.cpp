/*
 * Takes CleanupCommand through execute, undo and redo on the "default" mesh and checks the
 * installed polydata and actor, what the view shows, the camera focus and the calls of the
 * callback. Execute keeps the actor and shares the cleaned polydata, whereas undo and redo install
 * copies under new actors. The cube is the state before and the open cylinder the state after, and
 * their point counts tell which one is in the scene. Further tests hide the actor or remove the
 * mesh between steps.
 */
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/sculpt/CleanupCommand.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkProperty.h>

namespace {

class CleanupCommandTest : public ::testing::Test {
protected:
    // The colour is set so that undo can be seen to restore appearance along with geometry. The
    // actor is added to the view because a swap only shows the new actor if the old one was
    // visible.
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh("default", Mesh(original));
        mesh()->actor->GetProperty()->SetColor(0.2, 0.6, 0.4);
        view.addActor(mesh()->actor);
    }

    // Returns null instead of throwing, so tests can ask for the mesh after erasing it.
    std::shared_ptr<Mesh> mesh()
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find("default");
        return it == meshes.end() ? nullptr : it->second;
    }
    // The callback captures the fixture and counts each step that changed the scene.
    std::unique_ptr<CleanupCommand> command()
    {
        return std::make_unique<CleanupCommand>(&scene, &view, cleaned, [this] { ++applied; });
    }

    MeshModule scene;
    testsupport::SceneViewSpy view;
    int applied = 0;
    vtkSmartPointer<vtkPolyData> original = testsupport::MeshFactory::cube(40.0, 2);
    // Cleaned result: shifted so the camera centre visibly moves.
    vtkSmartPointer<vtkPolyData> cleaned = testsupport::MeshFactory::openCylinder(10.0, 60.0, 12, 4);
};

TEST_F(CleanupCommandTest, ExecuteInstallsTheCleanedObjectAndRecentresTheCamera)
{
    vtkActor* actor = mesh()->actor;
    auto cmd = command();
    cmd->execute();

    EXPECT_EQ(mesh()->polyData.Get(), cleaned.Get()) << "execute shares the cleaned polydata";
    EXPECT_EQ(mesh()->mapper->GetInput(), cleaned.Get());
    EXPECT_EQ(mesh()->actor.Get(), actor);
    EXPECT_TRUE(view.hasProp(actor));
    ASSERT_TRUE(view.focused);
    // Entries 4 and 5 are the z range in VTK's bounds order: the cylinder reaches from 0 to its
    // height of 60, so the focus follows the cleaned mesh.
    EXPECT_NEAR((*view.focused)[4], 0.0, 1e-9);
    EXPECT_NEAR((*view.focused)[5], 60.0, 1e-9);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(view.renders, 1);
}

TEST_F(CleanupCommandTest, UndoAndRedoInstallFreshCopiesWithNewActors)
{
    vtkSmartPointer<vtkActor> firstActor = mesh()->actor; // held: a freed address could be reused
    auto cmd = command();
    cmd->execute();

    cmd->undo();
    vtkSmartPointer<vtkActor> undoActor = mesh()->actor;
    EXPECT_NE(undoActor.Get(), firstActor.Get());
    EXPECT_FALSE(view.hasProp(firstActor));
    EXPECT_TRUE(view.hasProp(undoActor));
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), original->GetNumberOfPoints());
    EXPECT_DOUBLE_EQ(undoActor->GetProperty()->GetColor()[1], 0.6) << "appearance comes back with the copy";

    // Editing the restored mesh must not leak into the "before" snapshot.
    mesh()->polyData->Initialize();
    // The restored mesh was just emptied. If undo had installed the snapshot itself, or redo had
    // taken the current mesh as the new "before", the next undo would bring back 0 points instead
    // of the cube's.
    cmd->redo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), cleaned->GetNumberOfPoints());
    EXPECT_FALSE(view.hasProp(undoActor));
    cmd->undo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), original->GetNumberOfPoints());
    cmd->redo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), cleaned->GetNumberOfPoints());
    // Three or more swaps must not leave replaced actors behind in the view.
    EXPECT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(applied, 5) << "execute, two undos and two redos";
}

TEST_F(CleanupCommandTest, HiddenActorIsNotShownBySwap)
{
    // A mesh the user has hidden must stay hidden: its data is replaced, but its actor is not
    // added to the view.
    view.removeActor(mesh()->actor);
    auto cmd = command();
    cmd->execute();
    EXPECT_EQ(mesh()->polyData.Get(), cleaned.Get());
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(CleanupCommandTest, WithoutDefaultMeshNothingHappens)
{
    scene.getMeshHandler()->meshes.erase("default");
    auto cmd = command();
    cmd->execute();
    cmd->undo();
    cmd->redo();
    // Without a mesh no step may report success, so the callback, the render count and the focus
    // all stay untouched.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(view.renders, 0);
    EXPECT_FALSE(view.focused);
}

TEST_F(CleanupCommandTest, UndoAfterTheMeshWasRemovedRestoresBeforeAndRedoHasNothing)
{
    auto cmd = command();
    cmd->execute();
    scene.getMeshHandler()->meshes.erase("default");
    cmd->undo();
    // Undo puts the entry back from its own snapshot, even though there is no current mesh to
    // replace.
    ASSERT_TRUE(mesh());
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), original->GetNumberOfPoints());
    // The undo found no mesh to keep as the "after" state, so redo leaves the cube in place. The
    // callback count stays at 2, from execute and undo.
    cmd->redo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), original->GetNumberOfPoints());
    EXPECT_EQ(applied, 2);
}

} // namespace
