#include "tools/region/ApplyRegionPushCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "viewport/ISceneView.h"

#include <utility>

ApplyRegionPushCommand::ApplyRegionPushCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    vtkSmartPointer<vtkPolyData> baseMesh, std::shared_ptr<vtkSmartPointer<vtkPolyData>> pushedMesh)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , baseMesh_(std::move(baseMesh))
    , pushedMesh_(std::move(pushedMesh))
{
}

ApplyRegionPushCommand::~ApplyRegionPushCommand() = default;

bool ApplyRegionPushCommand::execute()
{
    if (pushedMesh_)
        applyPolyData(*pushedMesh_);
    return true;
}

void ApplyRegionPushCommand::undo() { applyPolyData(baseMesh_); }

void ApplyRegionPushCommand::redo()
{
    if (pushedMesh_)
        applyPolyData(*pushedMesh_);
}

void ApplyRegionPushCommand::applyPolyData(vtkPolyData* polyData)
{
    if (!polyData || !sceneModel_ || !sceneView_)
        return;
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh || !mesh->polyData)
        return;
    if (mesh->actor)
        sceneView_->removeActor(mesh->actor);
    mesh->polyData->DeepCopy(polyData);
    mesh->polyData->Modified();
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
    if (mesh->actor)
        sceneView_->addActor(mesh->actor);
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(DefaultMeshSurfaceReplacedEvent {});
    sceneView_->requestRender();
}
