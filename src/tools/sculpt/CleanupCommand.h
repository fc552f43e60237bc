#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <functional>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class MeshModule;
namespace ortivex {
class ISceneView;
}

/// Applies the result of a cleanup operation (import cleanup, side-tool
/// cleanup) to the scene mesh "default".
///
/// Execute makes the cleaned polydata object itself the mesh's geometry (no
/// copy); when the view shows the mesh's actor, the actor is taken out and put
/// back around the swap, otherwise it is not added. Undo and redo replace the
/// whole "default" entry by fresh copies of whole-mesh snapshots (new
/// polydata, mapper and actor each time, actor appearance and placement
/// restored), so the snapshots are never altered by later edits. After every
/// change the camera is re-centred on the mesh,
/// DefaultMeshSurfaceReplacedEvent is published (the views that describe the
/// scan follow it), a render is requested and `onApplied` (when set) is called.
///
/// Ownership: owns its snapshots and the cleaned polydata; the mesh module and
/// the view are not owned and must outlive the command. A missing module,
/// view, input or default mesh makes a step do nothing. Main thread only.
class CleanupCommand : public ICommand {
public:
    CleanupCommand(MeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> cleaned,
                   std::function<void()> onApplied);
    ~CleanupCommand() override = default;

    bool execute() override;
    void undo() override;
    void redo() override;

private:
    MeshModule* meshModule;
    ortivex::ISceneView* view;
    std::function<void()> onApplied;
    vtkSmartPointer<vtkPolyData> cleaned;
    DefaultMeshSurfaceHistory history;
};
