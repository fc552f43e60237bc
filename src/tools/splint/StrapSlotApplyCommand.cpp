/*
 * Swaps a finished strap slot surface into the default mesh and leaves undo and redo to the
 * surface history, whose answer decides whether the matching slot list is published.
 */
#include "tools/splint/StrapSlotApplyCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"

#include <vtkPolyData.h>

#include <utility>

StrapSlotApplyCommand::StrapSlotApplyCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
    EventBus* bus, vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> slotsBefore,
    std::vector<StrapSlot> slotsAfter)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , bus_(bus)
    , result_(std::move(result))
    , slotsBefore_(std::move(slotsBefore))
    , slotsAfter_(std::move(slotsAfter))
    , history_(SurfaceSwapStyle {.restoreWholeMesh = true, .bus = bus})
{
}

bool StrapSlotApplyCommand::execute()
{
    if (!meshModule_ || !result_)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh)
        return false;
    // The copy has to be taken before install replaces the polydata; afterwards the old surface
    // could no longer be captured for undo.
    history_.captureBefore(*mesh);
    history_.install(*mesh, result_, sceneView_);
    return true;
}

void StrapSlotApplyCommand::undo()
{
    // A step the history could not carry out publishes nothing, so the slots on screen do not run
    // ahead of the mesh.
    if (history_.undo(meshModule_, sceneView_))
        publishSlots(slotsBefore_);
}

void StrapSlotApplyCommand::redo()
{
    if (history_.redo(meshModule_, sceneView_))
        publishSlots(slotsAfter_);
}

void StrapSlotApplyCommand::publishSlots(const std::vector<StrapSlot>& slotList) const
{
    if (bus_)
        bus_->publish(StrapSlotRestoreListEvent {slotList});
}
