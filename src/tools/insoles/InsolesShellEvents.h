#pragma once

#include <string>

/// "Apply Shell" of the insole shell step: build the shell under the cropped
/// sole as one undo step.
struct ApplyInsolesShellRequestedEvent { };

/// Outcome of an "Apply Shell" request.
struct InsolesShellAppliedEvent {
    bool success = false;
    std::string message; ///< translated text for the panel (shown in red when success is false)
};
