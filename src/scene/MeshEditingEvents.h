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
