#pragma once

#include <string>

// Requests and answers of the palmar cut tool of the splint workspace (tool
// 36). Depths are millimetres; every text is already translated. Main
// thread. The viewport's handle probes (click, drag, drag end, insert) are
// in scene/ToolClickEvents.h.

// ---- requests (panel binder) ------------------------------------------------

/// "Start Palmar Cut": the tool activates (again) and computes its field.
struct PalmarCutActivateRequestedEvent { };

/// The depth or the palmar side changed on the panel.
struct PalmarCutDepthPreviewEvent {
    double depthMm = 12.0;
    bool flip = false;
};

/// "Preview Cut": cut at this depth and side and show the result.
struct ApplyPalmarCutRequestedEvent {
    double depthMm = 12.0;
    bool flip = false;
};

/// "Reset Spline": rebuild the loop from the current depth.
struct PalmarCutResetSplineEvent { };

/// "Confirm": the shown preview becomes one undoable step.
struct PalmarCutConfirmRequestedEvent { };

/// "Back to Selection": leave the preview and edit the loop again.
struct PalmarCutBackToSelectionRequestedEvent { };

// ---- answers ------------------------------------------------------------------

/// A warning (success true) or an error (success false, shown red).
struct PalmarCutStatusEvent {
    bool success = false;
    std::string message;
};

/// A field, loop or cut job starts (also when a field job is only queued):
/// the panel shows busy with progress 0.
struct PalmarCutStartedEvent { };

/// End of every job and of every refused cut or confirm; `message` may be
/// empty (then the panel keeps its result text).
struct PalmarCutFinishedEvent {
    bool success = false;
    std::string message;
};

/// Whether a distance field is ready, so the loop can be edited and cut.
struct PalmarCutReadyEvent {
    bool ready = false;
};

/// The requested depth had no cut boundary and was moved to this one.
struct PalmarCutDepthSnappedEvent {
    double depthMm = 0.0;
};

/// The cut preview (Confirm / Back to Selection) is shown or removed.
struct PalmarCutPreviewControlsVisibleEvent {
    bool visible = false;
};

/// The cut was executed as an undoable command.
struct PalmarCutApplyFinishedEvent {
    bool success = false;
};
