#pragma once

/// The bookkeeping of whoever replaces its own last sculpt (the mesh editing
/// controller): ApplySculptedPolyDataCommand keeps it up to date on undo and
/// redo, so the owner knows whether the top of the undo stack is still its
/// last sculpt. Threading: main thread only.
struct SculptReapplyState {
    bool lastSculptReplaceable = false; ///< the top of the undo stack may be the owner's sculpt
    int lastSculptBrushIndex = -1;      ///< brush of that apply; -1 = none
    bool undoingForReapply = false;     ///< true while the owner itself undoes its last sculpt
};
