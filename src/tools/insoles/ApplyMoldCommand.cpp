/*
 * Swaps a prepared surface into the default mesh and leaves undo and redo to the surface history,
 * which execute must fill first.
 */
#include "tools/insoles/ApplyMoldCommand.h"

#include "scene/MeshLookup.h"

#include <vtkPolyData.h>

#include <utility>

ApplyMoldCommand::ApplyMoldCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> newData, EventBus* bus)
    : meshModule_(meshModule)
    , view_(view)
    , newData_(std::move(newData))
    , history_(SurfaceSwapStyle {.bus = bus})
{
}

bool ApplyMoldCommand::execute()
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData || !newData_)
        return false;
    // Captured before install replaces the polydata, otherwise undo would have nothing earlier to
    // return to.
    history_.captureBefore(*mesh);
    history_.install(*mesh, newData_, view_);
    return true;
}

void ApplyMoldCommand::undo()
{
    history_.undo(meshModule_, view_);
}

void ApplyMoldCommand::redo()
{
    history_.redo(meshModule_, view_);
}
