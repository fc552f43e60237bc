/*
 * Moves the recorded vertices of the default mesh to one of their two stored positions, then
 * notifies VTK, the layer listeners and the view, in that order. Undo and redo share this one path
 * and differ only in the flag they pass.
 */
#include "tools/cranial/CranialSandStrokeCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/ISceneView.h"

#include <vtkPoints.h>

CranialSandStrokeCommand::CranialSandStrokeCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
                                                   EventBus* bus, std::vector<SandStrokeVertex> vertices)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , vertices_(std::move(vertices))
{
}

void CranialSandStrokeCommand::applyPositions(bool after)
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData || !mesh->polyData->GetPoints() || mesh->polyData->GetNumberOfPoints() == 0)
        return;
    vtkPoints* points = mesh->polyData->GetPoints();
    const vtkIdType count = points->GetNumberOfPoints();
    for (const auto& v : vertices_) {
        if (v.index < 0 || v.index >= count)
            continue;
        points->SetPoint(v.index, after ? v.after.data() : v.before.data());
    }
    // SetPoint leaves the modification times alone. Without these calls the mapper would keep
    // drawing the old shape.
    points->Modified();
    mesh->polyData->Modified();
    if (mesh->mapper)
        mesh->mapper->Update();
    if (bus_)
        bus_->publish(HsdLayersChangedEvent{});
    if (sceneView_)
        sceneView_->requestRender();
}
