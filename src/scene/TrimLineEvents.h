#pragma once

#include <string>
#include <vector>

// Requests of the crop panel's trim-line sections (helmet lines, leg trim
// line, insole outline) to the trim-line handler, and its answers.

struct TrimLineToggleRequestedEvent {};
struct TrimLineGenerateRequestedEvent {};
/// Pick the reference point of `slot` (as the panel numbers its slots).
struct TrimLinePickRefRequestedEvent {
    int slot = 0;
};
/// Explicit and automatic clears alike.
struct TrimLineClearRequestedEvent {};
/// The panel's parameter list of the current kind, in the panel's order.
struct TrimLineParamsChangedEvent {
    std::vector<double> values;
};

/// What a trim-line request came to.
struct TrimLineReadyEvent {
    bool success = false;
    std::string statusKey; ///< translation key of the status text; empty: none
    int linesState = 0;    ///< 1 lines now present, 2 lines removed, else unchanged
};
/// How many reference points are picked of how many needed.
struct TrimLineRefStateEvent {
    int picked = 0;
    int required = 0;
    bool ready = false; ///< enough reference points to generate
};
