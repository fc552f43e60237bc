#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class IMeshModule;
namespace ortivex {
class ISceneView;
}
struct SculptReapplyState;

/// Applies a sculpt brush result to the scene mesh "default" in place: the
/// scene keeps the same vtkPolyData, mapper and actor; only the geometry is
/// deep-copied in, with the actor taken out of the view and put back. Undo
/// puts the geometry of before back, redo the geometry saved by the last undo.
///
/// Every geometry change publishes SculptSetTargetMeshEvent and then
/// InsolesShellRefreshRequestedEvent on the process-wide bus. Undo and redo
/// clear the controller's last-sculpt fields, except an undo run while the
/// controller sets undoingForReapply: that one replaces the last sculpt and
/// stays silent (no render, controller untouched).
///
/// Ownership: owns its snapshots and the sculpted polydata; the mesh module,
/// view and controller are not owned and must outlive the command. A missing
/// module, view, input or default mesh makes a step do nothing. Main thread only.
class ApplySculptedPolyDataCommand : public ICommand {
public:
    ApplySculptedPolyDataCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                                 vtkSmartPointer<vtkPolyData> sculpted,
                                 SculptReapplyState* controller);
    ~ApplySculptedPolyDataCommand() override = default;

    bool execute() override;
    void undo() override;
    void redo() override;

private:
    static void publishGeometryChanged();
    void forgetLastSculpt();

    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    SculptReapplyState* controller;
    vtkSmartPointer<vtkPolyData> sculpted;
    DefaultMeshSurfaceHistory history;
};
