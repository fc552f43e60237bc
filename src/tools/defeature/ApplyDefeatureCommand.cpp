#include "tools/defeature/ApplyDefeatureCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "tools/sculpt/CopyPolyDataIntoMesh.h"
#include "viewport/ISceneView.h"

#include <vtkPolyData.h>

#include <utility>

ApplyDefeatureCommand::ApplyDefeatureCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, EventBus* bus, vtkSmartPointer<vtkPolyData> newData)
    : meshModule_(meshModule)
    , view_(view)
    , bus_(bus)
    , newData_(std::move(newData))
{
}

bool ApplyDefeatureCommand::execute()
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData || !newData_)
        return false;
    previousData_ = deepCopyPolyData(mesh->polyData);
    apply(newData_);
    return true;
}

void ApplyDefeatureCommand::undo()
{
    if (previousData_)
        apply(previousData_);
}

void ApplyDefeatureCommand::redo()
{
    apply(newData_);
}

void ApplyDefeatureCommand::apply(vtkPolyData* data)
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData || !data)
        return;
    copyPolyDataIntoMesh(mesh, data);
    if (bus_) {
        bus_->publish(DefaultMeshSurfaceReplacedEvent {});
        bus_->publish(HsdLayersChangedEvent {});
    }
    if (view_)
        view_->requestRender();
}
