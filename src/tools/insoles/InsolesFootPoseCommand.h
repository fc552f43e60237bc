#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class EventBus;
class IMeshModule;
namespace ortivex {
class ISceneView;
}
namespace insoles {
class FootLandmarkStore;
}

/// The foot pose kept by the landmark store: aligned, and the applied
/// rearfoot angle in degrees.
struct InsolesFootPose {
    bool aligned = false;
    double rearfootAngle = 0.0;
};

/// One foot pose change (align, rearfoot angle or flip) as one undo step: the
/// "default" mesh takes `transformed` (the object itself) and the store the
/// pose `after`; undo brings back the mesh as it was and the pose `before`,
/// redo both again. Each change announces DefaultMeshSurfaceReplacedEvent on
/// `bus`, so the landmarks, anchored to the cells, move with the mesh, then
/// the pose update publishes InsolesLandmarksChangedEvent.
///
/// Without a "default" mesh execute changes nothing and answers false
/// (nothing is recorded). Pointers are not owned and must outlive the
/// command; `view` may be null. Main thread only.
class InsolesFootPoseCommand : public ICommand {
public:
    InsolesFootPoseCommand(IMeshModule* meshModule, ortivex::ISceneView* view, EventBus* bus,
        insoles::FootLandmarkStore* store, vtkSmartPointer<vtkPolyData> transformed, InsolesFootPose before,
        InsolesFootPose after, std::string typeId);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return typeId_; }

private:
    void setPose(const InsolesFootPose& pose);

    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    insoles::FootLandmarkStore* store_;
    vtkSmartPointer<vtkPolyData> transformed_;
    InsolesFootPose before_;
    InsolesFootPose after_;
    std::string typeId_;
    DefaultMeshSurfaceHistory history_;
};
