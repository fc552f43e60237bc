/*
 * Swaps a surface into the default mesh through a history object and keeps the lid lock store in
 * step, with execute saving the state that undo later restores.
 */
#include "tools/volume/ApplyVolumePolyDataCommand.h"

#include "scene/MeshLookup.h"

#include <vtkPolyData.h>

#include <utility>

ApplyVolumePolyDataCommand::ApplyVolumePolyDataCommand(IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> polyData,
    std::optional<LidLockPair> lidLocks)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , polyData_(std::move(polyData))
    , history_(SurfaceSwapStyle {.restoreWholeMesh = true})
    , lidLocks_(std::move(lidLocks))
{
}

bool ApplyVolumePolyDataCommand::execute()
{
    if (!meshModule_ || !sceneView_ || !polyData_)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh)
        return false;
    // Must precede setting volumeApplied, so that the kept state holds the flag's earlier value.
    history_.captureBefore(*mesh);
    mesh->volumeApplied = true;
    polyData_->Modified();
    history_.install(*mesh, polyData_, sceneView_);
    if (lidLocks_) {
        // Read before the store is overwritten, since undo has no other source for the earlier
        // locks.
        locksBefore_ = lidLockMeshes();
        setLidLockMeshes(*lidLocks_);
    }
    return true;
}

void ApplyVolumePolyDataCommand::undo()
{
    history_.undo(meshModule_, sceneView_);
    if (lidLocks_)
        setLidLockMeshes(locksBefore_);
}

void ApplyVolumePolyDataCommand::redo()
{
    history_.redo(meshModule_, sceneView_);
    if (lidLocks_)
        setLidLockMeshes(*lidLocks_);
}
