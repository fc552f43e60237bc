#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/hsd/LidLockPlacement.h"

#include <vtkSmartPointer.h>

#include <optional>

class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Puts the volume tool's shell in as the "default" mesh's surface, undoably.
///
/// execute (with a module, a view, a surface and a "default" mesh) keeps a
/// copy of the mesh, installs the surface object itself (no copy) as its
/// polydata and mapper input and marks the mesh as thickened; undo and redo
/// store copies of the kept meshes under "default" (new actors in the view).
/// Every change publishes DefaultMeshSurfaceReplacedEvent and renders.
/// An execute that changed nothing answers false and is not recorded.
/// With lid locks given, the shell's locks go into the lock store on execute
/// and redo, and undo puts back what the store held before execute.
/// Pointers not owned; main thread only.
class ApplyVolumePolyDataCommand : public ICommand {
public:
    ApplyVolumePolyDataCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
        vtkSmartPointer<vtkPolyData> polyData, std::optional<LidLockPair> lidLocks = std::nullopt);

    bool execute() override;
    void undo() override;
    void redo() override;

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> polyData_;
    DefaultMeshSurfaceHistory history_;
    std::optional<LidLockPair> lidLocks_;
    LidLockPair locksBefore_;
};
