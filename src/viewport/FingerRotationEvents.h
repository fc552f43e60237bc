#pragma once

// Mode changes of the segment selection, followed by the interactor style to
// route presses in mode 27. Published by the segment selection handler on
// the main thread.

/// The segment selection entered (true) or left (false) its lasso edit mode.
struct FingerRotationLassoEditModeChangedEvent {
    bool active = false;
};
/// Add-joint mode started (true) or ended (false) for `regionId`; -1 when the
/// mode ended because the tool was deactivated.
struct FingerRotationAddJointModeChangedEvent {
    bool active = false;
    int regionId = -1;
};
