#include "viewport/StrapSlotGizmoSet.h"

StrapSlotGizmoSet::HandleRef StrapSlotGizmoSet::handleOf(const vtkProp* actor) const
{
    if (!actor)
        return {};
    for (const SlotGizmo& gizmo : gizmos) {
        if (gizmo.moveHandle && gizmo.moveHandle.Get() == actor)
            return {gizmo.slot, Move};
        if (gizmo.rotateHandle && gizmo.rotateHandle.Get() == actor)
            return {gizmo.slot, Rotate};
    }
    return {};
}

bool StrapSlotGizmoSet::slotCentre(int slot, double centre[3]) const
{
    for (const SlotGizmo& gizmo : gizmos) {
        if (gizmo.slot != slot || !gizmo.centre)
            continue;
        for (int i = 0; i < 3; ++i)
            centre[i] = (*gizmo.centre)[static_cast<std::size_t>(i)];
        return true;
    }
    return false;
}

void StrapSlotGizmoSet::setActiveGizmoInteractive(bool interactive)
{
    for (SlotGizmo& gizmo : gizmos) {
        if (gizmo.slot != activeSlot)
            continue;
        for (vtkActor* handle : {gizmo.moveHandle.Get(), gizmo.rotateHandle.Get()}) {
            if (handle)
                handle->SetPickable(interactive ? 1 : 0);
        }
    }
}
