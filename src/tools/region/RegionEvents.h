#pragma once

// Requests of the region selection and region push panels (their binders
// publish them); the pointer events come from the viewport (ToolClickEvents.h).

struct RegionSelectConfirmRequestedEvent {};
struct RegionSelectClearRequestedEvent {};

/// 0: edit the region loop; 1: edit the push line.
struct RegionPushSetModeEvent {
    int mode = 0;
};
struct RegionPushConfirmRegionEvent {};
struct RegionPushConfirmLineEvent {};
/// Preview the push at this depth and falloff profile.
struct RegionPushApplyEvent {
    double depth = 0.0;   ///< mm, positive inward
    double profile = 1.0; ///< falloff exponent
};
struct RegionPushCommitEvent {};
struct RegionPushClearEvent {};
