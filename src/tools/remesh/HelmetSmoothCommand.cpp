#include "tools/remesh/HelmetSmoothCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

HelmetSmoothCommand::HelmetSmoothCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , before_(std::move(before))
    , after_(std::move(after))
{
}

bool HelmetSmoothCommand::execute()
{
    return applySurface(after_);
}

bool HelmetSmoothCommand::applySurface(vtkPolyData* surface)
{
    if (!surface || !sceneModel_ || !sceneView_)
        return false;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh)
        return false;
    mesh->polyData = deepCopyPolyData(surface);
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Modified();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    sceneView_->requestRender();
    return true;
}
