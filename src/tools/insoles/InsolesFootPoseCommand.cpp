/*
 * Swaps the scan and the stored foot pose together, forwards and backwards. The swap history
 * records and installs the mesh first, and only when it reports success is the pose written, so a
 * refused swap leaves the store's pose as it was.
 */
#include "tools/insoles/InsolesFootPoseCommand.h"

#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/insoles/FootLandmarkStore.h"

#include <utility>

InsolesFootPoseCommand::InsolesFootPoseCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
    EventBus* bus, insoles::FootLandmarkStore* store, vtkSmartPointer<vtkPolyData> transformed,
    InsolesFootPose before, InsolesFootPose after, std::string typeId)
    : meshModule_(meshModule)
    , view_(view)
    , store_(store)
    , transformed_(std::move(transformed))
    , before_(before)
    , after_(after)
    , typeId_(std::move(typeId))
    , history_(SurfaceSwapStyle {.bus = bus})
{
}

bool InsolesFootPoseCommand::execute()
{
    Mesh* mesh = scene::findMesh(meshModule_, "default");
    if (!mesh || !mesh->polyData || !transformed_)
        return false;
    // The old surface must be captured before install replaces it; a failed install releases that
    // capture, so the refused command keeps nothing to undo.
    history_.captureBefore(*mesh);
    if (!history_.install(meshModule_, view_, transformed_)) {
        history_.release();
        return false;
    }
    setPose(after_);
    return true;
}

void InsolesFootPoseCommand::undo()
{
    if (history_.undo(meshModule_, view_))
        setPose(before_);
}

void InsolesFootPoseCommand::redo()
{
    if (history_.redo(meshModule_, view_))
        setPose(after_);
}

void InsolesFootPoseCommand::setPose(const InsolesFootPose& pose)
{
    if (store_)
        store_->setPoseState(pose.aligned, pose.rearfootAngle);
}
