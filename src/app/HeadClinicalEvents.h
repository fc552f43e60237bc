#pragma once

#include <string>

/// Events published by the head clinical controller.

/// A head slice was removed; carries its height (mm).
struct HeadSlicerSliceRemovedEvent {
    double zHeight = 0.0;
};

/// The hover read-out of the focused head slice: show `text` next to display
/// position (x, y) (interactor pixels), or hide it.
struct HeadSlicerHoverInfoEvent {
    bool visible = false;
    std::string text; ///< UTF-8
    double x = 0.0;
    double y = 0.0;
};

/// The user chose which head landmark the next placement creates.
struct HeadMarkerRequestedEvent {
    int markerType = 6; ///< HeadMarker::Type 0..5
};
