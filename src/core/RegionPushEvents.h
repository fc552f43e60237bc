#pragma once

// Requests of the region push panel. Its QML bridge (ui) publishes them and
// the region push tool (tools) answers them, so they live below both.

/// 0: edit the region loop; 1: edit the push line.
struct RegionPushSetModeEvent {
    int mode = 0;
};
struct RegionPushConfirmRegionEvent { };
struct RegionPushConfirmLineEvent { };
/// Preview the push at this depth and falloff profile.
struct RegionPushApplyEvent {
    double depth = 0.0; ///< mm, positive inward
    double profile = 1.0; ///< falloff exponent
};
struct RegionPushCommitEvent { };
struct RegionPushClearEvent { };
