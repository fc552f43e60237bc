#pragma once

#include "core/ICommand.h"
#include "tools/alignment/BodyPreviewSync.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/scoliosis/geometry/BraceDesign.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <string>

class IMeshModule;
struct BodyPreviewLayer;
namespace ortivex {
class ISceneView;
}

namespace scoliosis {

/// Replaces the surface of the working mesh ("default") as one undoable
/// step: the scan moved into the torso frame ("ScoliosisAlignCommand", with
/// the same rigid transform for the viewport's body preview layer) or the
/// built brace shell ("ScoliosisShellCommand", no transform).
///
/// Execute snapshots the working mesh, makes `surface` itself its polydata
/// (actor and mapper stay) and, while the body preview layer is active with
/// a polydata, transforms the layer in place. Undo snapshots the present
/// mesh for redo and puts back a new Mesh copy of the first snapshot whose
/// actor replaces the old one in the view; redo does the same with the undo
/// snapshot. Each change publishes DefaultMeshSurfaceReplacedEvent on the
/// process-wide bus and requests a render.
///
/// Without a module or surface, or without a "default" mesh, execute changes
/// nothing; the command is recorded all the same (the history holds a step
/// that does nothing), and its undo and redo change nothing either. Undo and
/// redo also need the scene view. Pointers are not owned. Main thread only.
class ScoliosisMeshCommand : public ICommand {
public:
    ScoliosisMeshCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
        BodyPreviewLayer* previewLayer, vtkSmartPointer<vtkPolyData> newSurface,
        vtkSmartPointer<vtkTransform> previewTransform, std::string typeId);
    ~ScoliosisMeshCommand() override;

    /// Always true, so the command manager records the step also when it
    /// changed nothing (no module, surface or working mesh).
    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return typeId_; }

private:
    IMeshModule* meshModule_;
    ortivex::ISceneView* sceneView_;
    BodyPreviewLayer* previewLayer_;
    vtkSmartPointer<vtkPolyData> newSurface_;
    vtkSmartPointer<vtkTransform> previewTransform_;
    std::string typeId_;
    DefaultMeshSurfaceHistory history_; ///< the working mesh before execute and at the last undo
    BodyPreviewSync preview_; ///< the preview layer before and after the transform
};

/// One committed design edit: execute and redo publish
/// ScoliosisDesignApplyEvent with `after`, undo with `before`, on the
/// process-wide bus (the handler applies it before execute returns). An edit
/// whose designs are equal is executed but not recorded. Main thread only.
class ScoliosisDesignCommand : public ICommand {
public:
    ScoliosisDesignCommand(BraceDesign before, BraceDesign after);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return !(before_ == after_); }
    std::string typeId() const override { return "ScoliosisDesignCommand"; }

private:
    BraceDesign before_;
    BraceDesign after_;
};

} // namespace scoliosis
