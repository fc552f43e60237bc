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
