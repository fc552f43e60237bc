/*
 * Swaps the surface of the default mesh for a pattern cut's result and lets the history step back
 * and forth over that swap. installPatternCut is the way in: it compares the source pointer and
 * time stamp, runs the command through the caller's function, then judges success by the mesh
 * itself.
 */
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
    // The capture must come before install, which replaces the very surface that undo has to bring
    // back.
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

bool installPatternCut(IMeshModule* meshModule, ortivex::ISceneView* view, const vtkPolyData* source,
    unsigned long sourceTime, vtkSmartPointer<vtkPolyData> result,
    const std::function<bool(std::unique_ptr<ICommand>)>& runCommand)
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    const bool unchanged = mesh && mesh->polyData && mesh->polyData.Get() == source
        && mesh->polyData->GetMTime() == sourceTime;
    if (!result || !unchanged || !runCommand
        || !runCommand(std::make_unique<ApplyPatternCommand>(meshModule, view, result)))
        return false;
    // Looked up afresh because the command has run since; pointer identity shows that this very
    // result is installed.
    mesh = scene::defaultMesh(meshModule);
    return mesh && mesh->polyData.Get() == result.Get();
}
