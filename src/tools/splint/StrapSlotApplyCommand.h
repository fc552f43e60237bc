#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/geom/StrapSlotGeometry.h"

#include <vtkSmartPointer.h>

#include <vector>

class EventBus;
class IMeshModule;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// The slot list the strap slot tool shows again after an undo or redo of an
/// apply. Published by StrapSlotApplyCommand on the bus it was given.
struct StrapSlotRestoreListEvent {
    std::vector<StrapSlot> slotList;
};

/// Undoable application of a strap slot kernel result to the "default" mesh.
///
/// execute keeps a full copy of the mesh (volume flag included) and installs
/// `result` itself as its polydata; undo restores that copy as a fresh mesh
/// entry and publishes StrapSlotRestoreListEvent with `slotsBefore` (the
/// slots that were on screen before the apply); redo restores the state the
/// last undo took away and publishes `slotsAfter` (the slots still waiting).
/// Each change announces DefaultMeshSurfaceReplacedEvent and renders.
///
/// execute answers false and changes nothing without a mesh module, a result
/// or a "default" mesh. Pointers are not owned; main thread only.
class StrapSlotApplyCommand : public ICommand {
public:
    StrapSlotApplyCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus,
        vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> slotsBefore,
        std::vector<StrapSlot> slotsAfter);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "StrapSlotApplyCommand"; }

private:
    void publishSlots(const std::vector<StrapSlot>& slotList) const;

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> result_;
    std::vector<StrapSlot> slotsBefore_;
    std::vector<StrapSlot> slotsAfter_;
    DefaultMeshSurfaceHistory history_;
};
