/*
 * Applies, undoes and redoes a sculpt result, leaving the surface swaps to a shared history
 * object. Undo and redo do nothing until that history holds the snapshot they need. Except for an
 * undo made to re-apply a sculpt, both also reset the controller's record of the last sculpt.
 */
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"

#include "tools/sculpt/SculptReapplyState.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/ISceneView.h"

#include <utility>

// The afterChange callback captures nothing, so the history holds no pointer back to this command.
ApplySculptedPolyDataCommand::ApplySculptedPolyDataCommand(IMeshModule* meshModuleIn,
                                                           ortivex::ISceneView* viewIn,
                                                           vtkSmartPointer<vtkPolyData> sculptedIn,
                                                           SculptReapplyState* controllerIn)
    : meshModule(meshModuleIn), view(viewIn), controller(controllerIn), sculpted(std::move(sculptedIn)),
      history(SurfaceSwapStyle{.intoSameObject = true,
                               .reshow = SurfaceSwapStyle::Reshow::Always,
                               .announce = false,
                               .afterChange = [](Mesh&) { publishGeometryChanged(); }})
{
}

bool ApplySculptedPolyDataCommand::execute()
{
    if (!meshModule || !view || !sculpted)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh || !mesh->polyData)
        return false;
    // The snapshot must come first, because install overwrites the mesh's polydata in place.
    history.captureBefore(*mesh);
    history.install(*mesh, sculpted, view);
    return true;
}

void ApplySculptedPolyDataCommand::undo()
{
    if (!history.hasBefore() || !meshModule || !view)
        return;
    // The controller undoes its own last sculpt to replace it: no render,
    // and its bookkeeping stays as it is for the apply that follows.
    const bool forReapply = controller && controller->undoingForReapply;
    // Passing no view is what keeps this undo from rendering; the member itself was already
    // checked above.
    history.undo(meshModule, forReapply ? nullptr : view);
    if (controller && !forReapply)
        forgetLastSculpt();
}

void ApplySculptedPolyDataCommand::redo()
{
    if (!history.hasAfter() || !meshModule || !view)
        return;
    history.redo(meshModule, view);
    if (controller)
        forgetLastSculpt();
}

// Does not test the controller, so callers must do that first.
void ApplySculptedPolyDataCommand::forgetLastSculpt()
{
    controller->lastSculptReplaceable = false;
    controller->lastSculptBrushIndex = -1;
}

void ApplySculptedPolyDataCommand::publishGeometryChanged()
{
    if (auto bus = EventBus::GetInstance()) {
        // The target event goes out before the shell request, so that sculpt tools are told to
        // look up the mesh first.
        bus->publish(SculptSetTargetMeshEvent{});
        bus->publish(InsolesShellRefreshRequestedEvent{});
    }
}
