#pragma once

#include <array>
#include <optional>
#include <vector>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

class vtkProp;
class vtkRenderer;

/// The move and rotate handles of the strap slots of the strap slot tool, as
/// the viewport's interactor style sees them: which slot and handle an actor
/// belongs to, where a slot's centre is, and switching the active gizmo's
/// handles off while a drag runs so that picks go through them.
///
/// So far only what the interactor style uses exists; the strap slot tool
/// builds and fills the gizmos. World coordinates in mm. Main thread only.
class StrapSlotGizmoSet {
public:
    enum HandleKind : int { Move = 0, Rotate = 1 };

    /// A slot id and handle kind; slot -1 when the actor is no slot handle.
    struct HandleRef {
        int slot = -1;
        int kind = -1;
    };

    struct SlotGizmo {
        int slot = -1;
        vtkSmartPointer<vtkActor> moveHandle;
        vtkSmartPointer<vtkActor> rotateHandle;
        std::optional<std::array<double, 3>> centre; ///< unset while the slot has none
    };

    /// The slot and handle kind of `actor`, or slot -1.
    HandleRef handleOf(const vtkProp* actor) const;
    /// Writes the centre of `slot` into `centre`; false when the slot is
    /// unknown or has no centre (nothing written).
    bool slotCentre(int slot, double centre[3]) const;
    /// Makes the handles of the active slot pickable or not (nothing without one).
    void setActiveGizmoInteractive(bool interactive);

    vtkRenderer* renderer = nullptr; ///< where the gizmos are drawn; null: the scene renderer. Not owned
    std::vector<SlotGizmo> gizmos;
    int activeSlot = -1;             ///< the slot whose gizmo is shown, -1 none
};
