#pragma once

#include "core/ICommand.h"
#include "tools/splint/FingerRotationHandler.h"

#include <vtkSmartPointer.h>

#include <memory>

class IMeshModule;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// The undo record of one segment rotation (a ring drag, a committed typed
/// angle or a reset), recorded with CommandManager::pushCommand after the
/// change is on screen: `execute` does nothing. Undo and redo put the
/// stored geometry back into the "default" mesh (points and float normals in
/// place when the point count still matches, else the whole polydata) and
/// give the handler its segment states, body preview rest state and gizmo.
///
/// The handler is reached through its liveness token only: once it is
/// destroyed (the workspace went), undo and redo still restore the mesh and
/// skip the segment, preview and gizmo steps. Main thread only.
class FingerRotationDragCommand : public ICommand {
public:
    FingerRotationDragCommand(FingerRotationHandler* handler, IMeshModule* meshModule,
        ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before,
        FingerRotationSegmentMap beforeSegments, vtkSmartPointer<vtkPolyData> after,
        FingerRotationSegmentMap afterSegments);

    bool execute() override { return true; }
    void undo() override { restore(before_, beforeSegments_); }
    void redo() override { restore(after_, afterSegments_); }
    std::string typeId() const override { return "APPLY_FINGER_ROTATION"; }

private:
    void restore(vtkPolyData* source, const FingerRotationSegmentMap& segments);
    void restoreMeshFrom(vtkPolyData* source);

    FingerRotationHandler* handler_ = nullptr;
    std::weak_ptr<void> handlerAlive_;
    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> before_;
    vtkSmartPointer<vtkPolyData> after_;
    FingerRotationSegmentMap beforeSegments_;
    FingerRotationSegmentMap afterSegments_;
};
