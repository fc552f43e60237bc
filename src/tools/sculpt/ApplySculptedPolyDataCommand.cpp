#include "tools/sculpt/ApplySculptedPolyDataCommand.h"

#include "tools/sculpt/SculptReapplyState.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/CopyPolyDataIntoMesh.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/ISceneView.h"

#include <utility>

ApplySculptedPolyDataCommand::ApplySculptedPolyDataCommand(IMeshModule* meshModuleIn,
                                                           ortivex::ISceneView* viewIn,
                                                           vtkSmartPointer<vtkPolyData> sculptedIn,
                                                           SculptReapplyState* controllerIn)
    : meshModule(meshModuleIn), view(viewIn), controller(controllerIn), sculpted(std::move(sculptedIn))
{
}

bool ApplySculptedPolyDataCommand::execute()
{
    if (!meshModule || !view || !sculpted)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    before = deepCopyPolyData(mesh->polyData);
    if (mesh->actor)
        view->removeActor(mesh->actor);
    if (mesh->polyData) {
        mesh->polyData->DeepCopy(sculpted);
        mesh->polyData->Modified();
    }
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
    if (mesh->actor)
        view->addActor(mesh->actor);
    publishGeometryChanged();
    view->requestRender();
    return true;
}

void ApplySculptedPolyDataCommand::undo()
{
    if (!before || !meshModule || !view)
        return;
    Mesh* mesh = scene::defaultMesh(meshModule);
    after = mesh ? deepCopyPolyData(mesh->polyData) : nullptr;
    copyPolyDataIntoMesh(mesh, before);
    publishGeometryChanged();
    if (controller) {
        // The controller undoes its own last sculpt to replace it: no render,
        // and its bookkeeping stays as it is for the apply that follows.
        if (controller->undoingForReapply)
            return;
        controller->lastSculptReplaceable = false;
        controller->lastSculptBrushIndex = -1;
    }
    view->requestRender();
}

void ApplySculptedPolyDataCommand::redo()
{
    if (!after || !meshModule || !view)
        return;
    copyPolyDataIntoMesh(scene::defaultMesh(meshModule), after);
    publishGeometryChanged();
    if (controller) {
        controller->lastSculptReplaceable = false;
        controller->lastSculptBrushIndex = -1;
    }
    view->requestRender();
}

void ApplySculptedPolyDataCommand::publishGeometryChanged() const
{
    if (auto bus = EventBus::GetInstance()) {
        bus->publish(SculptSetTargetMeshEvent{});
        bus->publish(InsolesShellRefreshRequestedEvent{});
    }
}
