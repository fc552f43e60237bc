#pragma once

#include <string>

// Requests and progress of the uniform grow tool (splint, AFO and
// lower-extremity workspaces). Main thread.

/// The grow page was entered; the tool becomes active.
struct GrowActivateRequestedEvent { };

/// Grow the current model by `value` millimetres (`unitMode` 0) or percent
/// (any other unit mode).
struct ApplyGrowRequestedEvent {
    double value = 0.0;
    int unitMode = 0;
};

/// A grow request was accepted and its worker starts.
struct GrowStartedEvent { };

/// Progress of the running grow (10 and 90), with its translated text.
struct GrowProgressEvent {
    int percent = 0;
    std::string message;
};

/// End of every accepted grow request (and of one refused for lack of a
/// mesh), with its translated result text.
struct GrowFinishedEvent {
    bool success = false;
    std::string message;
};
