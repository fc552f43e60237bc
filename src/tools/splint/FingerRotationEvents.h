#pragma once

#include <string>

// Requests and state of the finger rotation step (segment selection, tool 27,
// and segment rotation, tool 28). The viewport's press events are in
// scene/ToolClickEvents.h, the two mode events in viewport/FingerRotationEvents.h.
// Everything is published and handled on the main thread.

// ---- requests (from the panel's binder) ----------------------------------------------------------

/// Delete the region `selectionId` (a standard segment is only emptied).
struct FingerRotationSelectionRemoveRequestedEvent {
    int selectionId = -1;
};
/// Confirm the edited lasso polygon: it fills the selected region.
struct FingerRotationLassoEditConfirmRequestedEvent { };
/// Discard the edited lasso polygon.
struct FingerRotationLassoEditCancelRequestedEvent { };
/// Switch add-joint mode on for `targetId`, or off (which splits the region
/// at the clicked joints).
struct FingerRotationAddJointModeToggleRequestedEvent {
    bool enabled = false;
    int targetId = -1;
};
/// Append an empty custom region ("Region N").
struct FingerRotationAddRegionRequestedEvent { };
/// The panel's current region: the lasso target and the rotation target; -1 none.
struct FingerRotationRegionSelectedEvent {
    int selectionId = -1;
};
/// "Reset Deformation": back to the shape before the first rotation since the last reset.
struct FingerRotationResetRequestedEvent { };
/// Make the current rotation the rest shape without an undo record.
struct FingerRotationApplyRequestedEvent { };

// ---- state (from the handlers) -------------------------------------------------------------------

/// A region was appended to the list; colour 0-255.
struct FingerRotationSelectionAddedEvent {
    int regionId = -1;
    int parentId = -1; ///< the split region for a sub-region, else -1
    std::string name; ///< translated display name, UTF-8
    int r = 0, g = 0, b = 0;
};
/// Published for every region, in list order, after a vertex set changed.
struct FingerRotationSelectionContentChangedEvent {
    int regionId = -1;
    bool hasVertices = false;
};
/// A region was taken out of the list.
struct FingerRotationSelectionRemovedEvent {
    int regionId = -1;
};
/// Answer to FingerRotationApplyRequestedEvent: true when at least one region had a segment.
struct FingerRotationApplyFinishedEvent {
    bool success = false;
};
