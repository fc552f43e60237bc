#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>

class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Undoable replacement of the "default" mesh's surface by the result of a
/// pattern cut (holes, hinge, lid seam, splint pattern).
///
/// execute keeps a full copy of the default mesh, then installs the result
/// object itself (no copy) as the mesh's polydata and mapper input; undo
/// snapshots the cut state and installs a fresh deep copy of the uncut surface;
/// redo installs a fresh deep copy of the state the last undo took away. Each
/// change publishes DefaultMeshSurfaceReplacedEvent on the process-wide bus
/// (when there is one) and asks the view (may be null) to render.
///
/// Without a mesh module, a "default" mesh or a result, execute changes
/// nothing, publishes nothing and answers false, and the command is not kept
/// in the history. Pointers not owned; main thread only.
class ApplyPatternCommand : public ICommand {
public:
    ApplyPatternCommand(
        IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> result);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return applied_; }
    std::string typeId() const override { return "ApplyPatternCommand"; }

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    vtkSmartPointer<vtkPolyData> result_;
    DefaultMeshSurfaceHistory history_;
    bool applied_ = false; ///< set once execute replaced the surface; never cleared
};

/// Hands a pattern cut of `source` to the history as an ApplyPatternCommand
/// through `runCommand` (normally CommandManager::executeCommand) and says
/// whether `result` is the "default" mesh's surface afterwards. Nothing is
/// run when there is no result or the default mesh is no longer `source` as
/// it was at `sourceTime` (its modification time when the cut copied it): a
/// cut of an older shape must not overwrite a surface replaced or edited
/// meanwhile. The history may answer true for a command whose execute
/// changed nothing, hence the check of the installed surface. Main thread.
bool installPatternCut(IMeshModule* meshModule, ortivex::ISceneView* view, const vtkPolyData* source,
    unsigned long sourceTime, vtkSmartPointer<vtkPolyData> result,
    const std::function<bool(std::unique_ptr<ICommand>)>& runCommand);
