#include "tools/hsd/ApplyPatternCommand.h"

#include "scene/MeshLookup.h"

#include <vtkPolyData.h>

#include <utility>

ApplyPatternCommand::ApplyPatternCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> result)
    : meshModule_(meshModule)
    , view_(view)
    , result_(std::move(result))
{
}

bool ApplyPatternCommand::execute()
{
    if (!meshModule_ || !result_)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh)
        return false;
    history_.captureBefore(*mesh);
    history_.install(*mesh, result_, view_);
    applied_ = true;
    return true;
}

void ApplyPatternCommand::undo()
{
    history_.undo(meshModule_, view_);
}

void ApplyPatternCommand::redo()
{
    history_.redo(meshModule_, view_);
}
