#pragma once

#include "core/ICommand.h"

#include <memory>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
class LimbLengtheningHandler;
class Mesh;
namespace ortivex {
class ISceneView;
}

/// Replaces the geometry of the scene mesh "default" by the lengthened limb as
/// one undoable step. Execute keeps a full copy of the mesh, applies the
/// result and lets the lengthening tool refresh; undo applies the copy's
/// geometry, redo the result again (each followed by the tool's refresh).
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

    /// Puts `pd` into the default mesh (see class comment) and requests a
    /// render; nothing without a default mesh or for a null `pd`.
    void applyPolyData(vtkPolyData* pd);

private:
    LimbLengtheningHandler* handler;
    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    vtkSmartPointer<vtkPolyData> result;
    std::shared_ptr<Mesh> meshBefore;
};
