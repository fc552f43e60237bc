/*
 * Swaps the patched scan in for the default mesh and leaves the snapshots behind undo and redo to
 * the shared surface history, which is set to bring the whole mesh entry back.
 */
#include "tools/import/ApplyFillHolesPatchCommand.h"

#include "scene/MeshLookup.h"

#include <vtkPolyData.h>

#include <utility>

ApplyFillHolesPatchCommand::ApplyFillHolesPatchCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                                                       vtkSmartPointer<vtkPolyData> merged)
    : meshModule_(meshModule), view_(view), merged_(std::move(merged)),
      history_(SurfaceSwapStyle{.restoreWholeMesh = true})
{
}

ApplyFillHolesPatchCommand::~ApplyFillHolesPatchCommand() = default;

bool ApplyFillHolesPatchCommand::execute()
{
    if (meshModule_ == nullptr || view_ == nullptr || merged_ == nullptr)
        return false;
    Mesh* current = scene::defaultMesh(meshModule_);
    if (current == nullptr)
        return false;
    // The snapshot has to come first: install replaces the surface inside the same mesh, and undo
    // would otherwise have no old surface to return to.
    history_.captureBefore(*current);
    history_.install(*current, merged_, view_);
    return true;
}

void ApplyFillHolesPatchCommand::undo()
{
    if (view_ != nullptr)
        history_.undo(meshModule_, view_);
}

void ApplyFillHolesPatchCommand::redo()
{
    if (view_ != nullptr)
        history_.redo(meshModule_, view_);
}
