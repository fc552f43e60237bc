#pragma once

#include <array>
#include <string>

// Requests and reports of the strap slot tool (splint and AFO workspaces).
// Lengths in millimetres, angles in degrees, texts translated UTF-8. Main
// thread. The viewport's pick and gizmo drag events are in
// scene/GizmoDragEvents.h; StrapSlotRestoreListEvent is beside the apply command.

// ---- requests (the panel's binder) -----------------------------------------------------

/// The strap slot page was entered; the tool becomes active.
struct StrapSlotActivateRequestedEvent { };
/// The next pick on the mesh places a slot.
struct StrapSlotPickModeStartRequestedEvent { };
struct StrapSlotClearAllRequestedEvent { };
struct StrapSlotRemoveRequestedEvent {
    int slotIndex = -1;
};
/// New sizes and rotation of one slot, taken as they come.
struct StrapSlotEditRequestedEvent {
    int slotIndex = -1;
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double extrusionMm = 0.0;
    double rotationDeg = 0.0;
};
/// Apply every slot of the list (each slot's own mode decides cut or add).
struct ApplyStrapSlotsRequestedEvent {
    bool addMode = false; ///< the panel's mode; not read by the tool
};
/// The mode given to newly placed slots.
struct StrapSlotCutAddModeChangedEvent {
    bool addMode = false;
};
struct StrapSlotActiveSlotChangedEvent {
    int slotIndex = -1;
};

/// Gizmo editing on or off: a request of the binder, and published by the
/// tool with false when it switches editing off (pick start, applied slots).
struct StrapSlotEditModeChangedEvent {
    bool enabled = false;
};

// ---- reports (the tool) -----------------------------------------------------------------

/// A slot was appended to the list.
struct StrapSlotAddedEvent {
    int slotIndex = -1;
    std::array<double, 3> position {0.0, 0.0, 0.0};
    double lengthMm = 0.0;
    double widthMm = 0.0;
};
/// A slot moved or turned, or became the active one.
struct StrapSlotUpdatedEvent {
    int slotIndex = -1;
    std::array<double, 3> position {0.0, 0.0, 0.0};
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double extrusionMm = 0.0;
    double rotationDeg = 0.0;
};
/// The list is about to be rebuilt (StrapSlotAddedEvent for each slot follows).
struct StrapSlotListResetEvent { };
/// An apply was accepted and its worker starts.
struct StrapSlotApplyStartedEvent { };
struct StrapSlotApplyProgressEvent {
    int percent = 0;
    std::string message;
};
/// End of every apply request that was not dropped, except the one that only queued add slots.
struct StrapSlotApplyFinishedEvent {
    bool success = false;
    int count = 0; ///< slots applied
    std::string message;
};
/// Add slots wait for the shell's wall thickness (the Volume tool).
struct StrapSlotAddRequiresVolumeEvent {
    bool cutApplied = false; ///< cut slots were applied alongside
};
