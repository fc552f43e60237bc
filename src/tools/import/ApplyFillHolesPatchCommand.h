#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkSmartPointer.h>

#include <string>

class IMeshModule;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Puts a scan with its holes patched (ImportMeshService::appendPatch) into the
/// scene as the "default" mesh, undoably.
///
/// execute swaps the merged polydata into the existing default Mesh (same
/// actor) after taking a snapshot copy of it; undo and redo replace the whole
/// "default" entry with snapshot copies, so the actor changes. Each step
/// publishes DefaultMeshSurfaceReplacedEvent on the process-wide bus (when one
/// is installed) and renders.
///
/// The mesh module and view are not owned and must outlive the command. Each
/// step does nothing when a pointer or the snapshot it needs is missing, and
/// execute also when there is no default mesh. Main thread only.
class ApplyFillHolesPatchCommand : public ICommand {
public:
    ApplyFillHolesPatchCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                               vtkSmartPointer<vtkPolyData> merged);
    ~ApplyFillHolesPatchCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "FILL_HOLES_PATCH"; }

private:
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* view_ = nullptr;
    vtkSmartPointer<vtkPolyData> merged_;
    DefaultMeshSurfaceHistory history_;
};
