#pragma once

#include <string>

// Requests and results of the splint bridge tool. The picks and drags in the
// viewport are BridgeSegmentPickedEvent and BridgePoint*Event
// (scene/ToolClickEvents.h), the step activity
// SplintBridgeStepActiveChangedEvent (SplintStepEvents.h). Main thread.

/// "Select Edge (3 points)": mode 1 starts picking the three points anew.
struct BridgeSegmentPickRequestedEvent {
    int mode = 0;
};

/// Show the bridge strip with these parameters.
struct SplintBridgePreviewRequestedEvent {
    int resolutionN = 0; ///< columns; below 1 automatic
    double leanStrength = 0.55; ///< 0 ruled strip, 1 strongest tangent continuity
};

/// Merge the bridge strip into the mesh as one undoable step.
struct ApplySplintBridgeRequestedEvent {
    int resolutionN = 0;
    double leanStrength = 0.55;
};

struct SplintBridgeClearRequestedEvent { };

/// Arc state: slot -1 after a reset, 0 when arc 1 is complete, 1 when arc 2 is.
struct BridgeSegmentSelectedEvent {
    int slot = -1;
    bool bothReady = false;
};

/// Result of a preview or an apply, with its translated text ("Bridge: ...").
struct SplintBridgeCompletedEvent {
    bool success = false;
    std::string statusText;
};
