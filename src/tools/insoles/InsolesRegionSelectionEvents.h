#pragma once

#include <string>

// Requests of the insole region selection panel (published by its binder).

/// The region the next click on the scan marks: "heel", "firstMetatarsal" or
/// "fifthMetatarsal".
struct SelectedInsolesRegionEvent {
    std::string regionId;
};

/// "Apply Selection" (reverse false) or "Invert" (reverse true): align the
/// scan by the three region markers.
struct ApplyInsolesRegionSelectionRequestedEvent {
    bool reverse = false;
};
