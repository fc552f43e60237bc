#pragma once

#include "core/HeadSlicerUiEvents.h" // HeadSlicerHoverInfoEvent

/// Events published by the head clinical controller.

/// A head slice was removed; carries its height (mm).
struct HeadSlicerSliceRemovedEvent {
    double zHeight = 0.0;
};

/// The user chose which head landmark the next placement creates.
struct HeadMarkerRequestedEvent {
    int markerType = 6; ///< HeadMarker::Type 0..5
};
