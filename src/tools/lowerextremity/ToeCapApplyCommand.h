#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Replaces the scene mesh "default" by the toe-capped foot as one undoable
/// step: execute installs `result` itself, undo a copy of the mesh as it was,
/// redo the surface the undo took away; each change announces
/// DefaultMeshSurfaceReplacedEvent and requests a render. Without a module,
/// a result or the mesh, execute changes nothing and answers false. Pointers
/// are not owned; `result` is shared. Main thread only.
class ToeCapApplyCommand : public ICommand {
public:
    ToeCapApplyCommand(
        IMeshModule* meshModule, ortivex::ISceneView* view, vtkSmartPointer<vtkPolyData> result);
    ~ToeCapApplyCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "ToeCapApplyCommand"; }

private:
    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    vtkSmartPointer<vtkPolyData> result_;
    DefaultMeshSurfaceHistory history_;
};
