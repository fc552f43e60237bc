#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class AnchorExtensionHandler;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Merges the anchor block and its connection shell into the scene mesh
/// "default" as one undoable step.
///
/// Execute keeps a full copy of the default mesh, gives the mesh, the block
/// and the shell point normals, tags their cells in "AnchorExtensionPart"
/// (mesh 0, block and shell 1; an existing array is kept, so earlier
/// extensions stay tagged), appends them (an empty or null block or shell is
/// left out), removes the preview and deep-copies the merged result into the
/// default mesh in place. Undo restores the mesh copy and shows the preview
/// again; redo removes the preview and re-applies the merged result (the
/// surface the undo took away). Each change requests a render.
///
/// Ownership: owns the block, shell, copy and result; handler, module and
/// view are not owned. Without handler, module, view or default mesh execute
/// changes nothing (the command is still recorded; undo and redo then do
/// nothing). Main thread only.
class ApplyAnchorExtensionCommand : public ICommand {
public:
    ApplyAnchorExtensionCommand(AnchorExtensionHandler* handler, IMeshModule* meshModule, ortivex::ISceneView* view,
                                vtkSmartPointer<vtkPolyData> block, vtkSmartPointer<vtkPolyData> connectionShell);
    ~ApplyAnchorExtensionCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "APPLY_ANCHOR_EXTENSION"; }

private:
    AnchorExtensionHandler* handler;
    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    vtkSmartPointer<vtkPolyData> block;
    vtkSmartPointer<vtkPolyData> connectionShell;
    vtkSmartPointer<vtkPolyData> result;
    DefaultMeshSurfaceHistory history;
};
