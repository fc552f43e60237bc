#pragma once

/// Published by the mesh editing controller after a sculpt stroke was
/// applied: smooth the default mesh in place, outside the undo history.
struct SmoothingRequestedWithoutCommandEvent {
    int iterations = 40;
    double passBand = 0.3;
};

/// The mesh editing controller ended an alignment with the rotation gizmo shown.
struct AlignApplyFinishedEvent {};

/// A sculpt apply was executed as a command (the default mesh changed).
struct SculptApplyFinishedEvent {};

/// A sculpt stroke that processed at least one pointer move ended; the
/// active brush's painted region was rebuilt from its mask. Published by the
/// sculpt handler; the sculpt panel lists it in its paint history. No fields.
struct SculptStrokeAppliedEvent {};

/// A sculpt stroke was undone (`undone`) or redone through the history.
/// Published by the stroke's command; the sculpt panel's paint history
/// follows it, so the list and the paint on the scan stay one history.
struct SculptStrokeHistoryMovedEvent {
    bool undone = true;
};
