#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
class LimbLengtheningHandler;
namespace ortivex {
class ISceneView;
}

/// Replaces the geometry of the scene mesh "default" by the lengthened limb as
/// one undoable step. Execute keeps a full copy of the mesh, applies the
/// result and lets the lengthening tool refresh; undo applies the copy's
/// geometry, redo the geometry the undo took away (each followed by the
/// tool's refresh and a render).
///
/// Applying deep-copies into the mesh's polydata in place, drops the preview
/// cell colouring ("Colors") and shows unsigned-char RGB(A) point scalars as
/// colours when present (plain actor colour otherwise). A null result changes
/// nothing. Ownership: owns the result and the copy; handler, module and view
/// are not owned. Main thread only.
class ApplyLimbLengtheningCommand : public ICommand {
public:
    ApplyLimbLengtheningCommand(LimbLengtheningHandler* handler, IMeshModule* meshModule, ortivex::ISceneView* view,
                                vtkSmartPointer<vtkPolyData> result);
    ~ApplyLimbLengtheningCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "APPLY_LIMB_LENGTHENING"; }

private:
    LimbLengtheningHandler* handler;
    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    vtkSmartPointer<vtkPolyData> result;
    DefaultMeshSurfaceHistory history;
};
