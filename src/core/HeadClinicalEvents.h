#pragma once

/// Requests of the head analysis workspace's clinical controller, declared in
/// core so that the areas above the tools (the tutorial engine) can follow them.

/// The user chose which head landmark the next placement creates.
struct HeadMarkerRequestedEvent {
    int markerType = 6; ///< HeadMarker::Type 0..5
};

/// A head slice was removed; carries its height (mm).
struct HeadSlicerSliceRemovedEvent {
    double zHeight = 0.0;
};

/// A head report was asked for: kind 0 single scan, 1 comparison, any other
/// value follow-up.
struct HeadReportRequestedEvent {
    int kind = 0;
};
