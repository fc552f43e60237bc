/*
 * Runs DefaultMeshSurfaceHistory on a MeshModule with a spy view, checking that install, undo and
 * redo swap the surface of the "default" mesh and announce the change. The fixture stores one scan
 * whose points and thickness values differ from those of the surface to install, so reading them
 * back tells which one is in place. captureBefore has to come before the change that undo is to
 * take back. Render and event counts add up within a test, so checks compare them with an earlier
 * count or start from a fresh fixture.
 */
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <string>
#include <vector>

namespace {

using Reshow = SurfaceSwapStyle::Reshow;

/// A surface with a per-point array whose values differ from surface to surface.
vtkSmartPointer<vtkPolyData> surfaceWithThickness(int subdivisions, double offset)
{
    auto surface = testsupport::MeshFactory::cube(40.0, subdivisions);
    auto thickness = vtkSmartPointer<vtkDoubleArray>::New();
    thickness->SetName("Thickness");
    // The values run upward from the offset: the scan made with 100.0 holds 100, 101, 102 and so
    // on, the result made with 500.0 holds 500, 501, 502.
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
        thickness->InsertNextValue(offset + static_cast<double>(i));
    surface->GetPointData()->AddArray(thickness);
    return surface;
}

/// Point coordinates followed by the "Thickness" values (empty array: none).
std::vector<double> contents(vtkPolyData* surface)
{
    std::vector<double> out;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        // VTK may reuse the buffer behind this pointer on the next GetPoint call, so the three
        // coordinates are copied out at once.
        const double* p = surface->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    // A missing array gives null here and the vector ends after the coordinates, so a lost array
    // makes two results differ in length.
    if (auto* thickness = vtkDoubleArray::SafeDownCast(surface->GetPointData()->GetArray("Thickness"))) {
        for (vtkIdType i = 0; i < thickness->GetNumberOfTuples(); ++i)
            out.push_back(thickness->GetValue(i));
    }
    return out;
}

class DefaultMeshSurfaceSwapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced");
        resetScene();
    }

    /// A half-transparent scan with a "Thickness" array, shown.
    void resetScene()
    {
        scene.getMeshHandler()->meshes.clear();
        view.shown.clear();
        Mesh scan(surfaceWithThickness(1, 100.0));
        scan.actor->GetProperty()->SetOpacity(0.5);
        scene.getMeshHandler()->setMesh("default", scan);
        view.addActor(mesh()->actor);
    }

    // Looks the entry up on every call, because a whole-mesh undo leaves a different actor in the
    // scene and clearing the handler removes the entry; null when there is no "default" mesh.
    Mesh* mesh()
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find("default");
        return it == meshes.end() ? nullptr : it->second.get();
    }

    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    MeshModule scene;
    testsupport::SceneViewSpy view;
    vtkSmartPointer<vtkPolyData> result = surfaceWithThickness(2, 500.0);
};

struct RestoreCase {
    std::string name;
    bool intoSameObject;
    bool restoreWholeMesh;
};

// Every way of putting a surface in must bring back exactly the same points and
// arrays on each undo and redo, however often they alternate.
TEST_F(DefaultMeshSurfaceSwapTest, UndoAndRedoAlternateBetweenTheSameSurfacesAndArrays)
{
    for (const RestoreCase& c : std::vector<RestoreCase> {
             {"new object", false, false}, {"same object", true, false}, {"whole mesh", false, true}}) {
        SCOPED_TRACE(c.name);
        resetScene();
        const std::vector<double> original = contents(mesh()->polyData);
        const std::vector<double> applied = contents(result);
        const int rendersBefore = view.renders;
        const std::size_t eventsBefore = recorder.labels().size();
        DefaultMeshSurfaceHistory history(
            SurfaceSwapStyle {.intoSameObject = c.intoSameObject, .restoreWholeMesh = c.restoreWholeMesh, .bus = &bus});
        // Holding references keeps the old objects alive, so a new object cannot get the same
        // address and upset the identity checks below.
        vtkSmartPointer<vtkActor> actor = mesh()->actor;
        vtkSmartPointer<vtkPolyData> surfaceObject = mesh()->polyData;

        history.captureBefore(*mesh());
        ASSERT_TRUE(history.install(&scene, &view, result));
        EXPECT_EQ(contents(mesh()->polyData), applied);
        EXPECT_EQ(mesh()->polyData == result, !c.intoSameObject) << "the object itself, or a copy into the mesh's";
        EXPECT_EQ(mesh()->mapper->GetInput(), mesh()->polyData.Get());

        // The second round matters: its undo must bring back the thickness values although the
        // surface put in by the first undo had them removed, so a history that handed out its own
        // snapshot would fail.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(history.undo(&scene, &view));
            EXPECT_EQ(contents(mesh()->polyData), original);
            // A later edit of the scene must not reach the snapshot redo installs.
            mesh()->polyData->GetPointData()->RemoveArray("Thickness");
            ASSERT_TRUE(history.redo(&scene, &view));
            EXPECT_EQ(contents(mesh()->polyData), applied);
        }
        ASSERT_TRUE(history.undo(&scene, &view));
        EXPECT_EQ(contents(mesh()->polyData), original);
        EXPECT_EQ(contents(result), applied) << "the command's surface stays as given";

        // Only the whole-mesh style replaces the actor. The old one must then leave the view,
        // hence exactly one shown prop, and the new one must carry the scan's opacity.
        EXPECT_EQ(mesh()->actor == actor, !c.restoreWholeMesh);
        EXPECT_TRUE(view.hasProp(mesh()->actor));
        EXPECT_EQ(view.shown.size(), 1u);
        EXPECT_DOUBLE_EQ(mesh()->actor->GetProperty()->GetOpacity(), 0.5);
        if (c.intoSameObject) {
            EXPECT_EQ(mesh()->polyData, surfaceObject) << "holders of the surface object see every change";
        }
        // One install, two rounds of undo and redo and the last undo make 1 + 2 * 2 + 1 = 6
        // changes, each with one render and one event.
        EXPECT_EQ(view.renders - rendersBefore, 6);
        EXPECT_EQ(recorder.labels().size() - eventsBefore, 6u);
    }
}

TEST_F(DefaultMeshSurfaceSwapTest, ReshowFollowsTheStyleAndAHookRunsBeforeTheEvent)
{
    view.removeActor(mesh()->actor);
    DefaultMeshSurfaceHistory ifShown(SurfaceSwapStyle {.reshow = Reshow::IfShown, .bus = &bus});
    ASSERT_TRUE(ifShown.install(&scene, &view, result));
    EXPECT_FALSE(view.hasProp(mesh()->actor)) << "a hidden scan stays hidden";

    std::vector<std::string> order;
    DefaultMeshSurfaceHistory always(SurfaceSwapStyle {.reshow = Reshow::Always,
        .bus = &bus,
        .afterChange = [&](Mesh& changed) {
            // The hook notes the state at its call: the actor is already shown, and the recorder
            // holds just the event of the ifShown install, since the event of this install follows
            // the hook.
            order.push_back(view.hasProp(changed.actor) ? "hook after show" : "hook before show");
            order.push_back(std::to_string(recorder.labels().size()) + " events");
        }});
    ASSERT_TRUE(always.install(&scene, &view, surfaceWithThickness(1, 0.0)));
    EXPECT_TRUE(view.hasProp(mesh()->actor));
    EXPECT_EQ(order, (std::vector<std::string> {"hook after show", "1 events"}));
    EXPECT_EQ(recorder.labels().size(), 2u);
}

TEST_F(DefaultMeshSurfaceSwapTest, MissingPiecesChangeNothingExceptWhereAWholeMeshComesBack)
{
    DefaultMeshSurfaceHistory surface(SurfaceSwapStyle {.bus = &bus});
    EXPECT_FALSE(surface.install(&scene, &view, nullptr));
    EXPECT_FALSE(surface.undo(&scene, &view)) << "nothing captured";
    EXPECT_FALSE(DefaultMeshSurfaceHistory(SurfaceSwapStyle {.meshName = "shell"}).install(&scene, &view, result));

    // Without a view the surface still changes, silently for the viewport.
    surface.captureBefore(*mesh());
    ASSERT_TRUE(surface.install(&scene, nullptr, result));
    EXPECT_EQ(mesh()->polyData, result);
    EXPECT_EQ(view.renders, 0);

    // A surface needs the mesh to put it into; a whole mesh brings the entry back.
    DefaultMeshSurfaceHistory whole(SurfaceSwapStyle {.restoreWholeMesh = true, .bus = &bus});
    // Captured while the result is in place, so this undo brings back the result's points and not
    // the scan's.
    whole.captureBefore(*mesh());
    scene.getMeshHandler()->meshes.clear();
    EXPECT_FALSE(surface.undo(&scene, &view));
    EXPECT_EQ(mesh(), nullptr);
    ASSERT_TRUE(whole.undo(&scene, &view));
    ASSERT_NE(mesh(), nullptr);
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), result->GetNumberOfPoints());
    EXPECT_TRUE(view.hasProp(mesh()->actor));
    // The entry was already gone when undo ran, so no state could be kept for a redo.
    EXPECT_FALSE(whole.hasAfter()) << "there was nothing to take away";
}

} // namespace
