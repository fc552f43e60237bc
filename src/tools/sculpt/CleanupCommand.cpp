#include "tools/sculpt/CleanupCommand.h"

#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/ISceneView.h"

#include <vtkMath.h>

#include <utility>

CleanupCommand::CleanupCommand(MeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
                               vtkSmartPointer<vtkPolyData> cleanedIn, std::function<void()> onAppliedIn)
    : meshModule(meshModuleIn), view(viewIn), onApplied(std::move(onAppliedIn)), cleaned(std::move(cleanedIn))
{
}

bool CleanupCommand::execute()
{
    if (!meshModule || !view || !cleaned)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    before = std::make_shared<Mesh>(*mesh);
    applyPolyData(cleaned);
    return true;
}

void CleanupCommand::undo()
{
    if (!before || !meshModule || !view)
        return;
    if (Mesh* mesh = scene::defaultMesh(meshModule))
        after = std::make_shared<Mesh>(*mesh);
    restoreMesh(before);
}

void CleanupCommand::redo()
{
    if (!after || !meshModule || !view)
        return;
    restoreMesh(after);
}

void CleanupCommand::applyPolyData(vtkSmartPointer<vtkPolyData> pd)
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return;
    const bool shown = mesh->actor && view && view->hasProp(mesh->actor);
    if (shown)
        view->removeActor(mesh->actor);
    mesh->polyData = pd;
    if (mesh->mapper)
        mesh->mapper->SetInputData(mesh->polyData);
    if (shown)
        view->addActor(mesh->actor);
    recenterCameraOnDefaultMesh();
    if (view)
        view->requestRender();
    if (onApplied)
        onApplied();
}

void CleanupCommand::restoreMesh(std::shared_ptr<Mesh> m)
{
    MeshHandler* handler = meshModule ? meshModule->getMeshHandler() : nullptr;
    if (!handler || !m || !view)
        return;
    if (Mesh* current = scene::defaultMesh(meshModule); current && current->actor)
        view->removeActor(current->actor);
    handler->meshes.erase("default");
    handler->setMesh("default", *m);
    if (Mesh* restored = scene::defaultMesh(meshModule); restored && restored->actor)
        view->addActor(restored->actor);
    recenterCameraOnDefaultMesh();
    view->requestRender();
    if (onApplied)
        onApplied();
}

void CleanupCommand::recenterCameraOnDefaultMesh()
{
    if (!meshModule || !view)
        return;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh || !mesh->actor)
        return;
    double bounds[6];
    mesh->actor->GetBounds(bounds);
    // An empty mesh has no bounds to centre on.
    if (!vtkMath::AreBoundsInitialized(bounds))
        return;
    view->focusCameraOnBounds(bounds);
}
