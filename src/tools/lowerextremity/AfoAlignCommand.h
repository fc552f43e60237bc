#pragma once

#include "core/ICommand.h"
#include "tools/alignment/BodyPreviewSync.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

struct BodyPreviewLayer;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Puts the scan into the foot-plane frame as one undoable step: the scene
/// mesh "default" takes `aligned` (the object itself) and the viewport's body
/// preview layer, while it holds a preview, is transformed in place by
/// `transform`. Undo brings back a copy of the mesh as it was and the
/// preview's earlier geometry; redo the surface the undo took away and the
/// transformed preview. Each change announces DefaultMeshSurfaceReplacedEvent
/// and requests a render.
///
/// Without a module, an aligned surface or a default mesh, execute changes
/// nothing (and answers false, so nothing is recorded). Pointers are not
/// owned; `aligned` and `transform` are shared. Main thread only.
class AfoAlignCommand : public ICommand {
public:
    AfoAlignCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, BodyPreviewLayer* bodyPreview,
        vtkSmartPointer<vtkPolyData> aligned, vtkSmartPointer<vtkTransform> transform);
    ~AfoAlignCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "AfoAlignCommand"; }

private:
    IMeshModule* meshModule_;
    ortivex::ISceneView* sceneView_;
    BodyPreviewLayer* bodyPreview_;
    vtkSmartPointer<vtkPolyData> aligned_;
    vtkSmartPointer<vtkTransform> transform_;
    DefaultMeshSurfaceHistory history_;
    BodyPreviewSync preview_;
};
