#pragma once

/// The head slicer panel switched the preview of one slice on (its height in
/// mm) or off (z = -1).
struct HeadSlicerSlicePreviewToggledEvent {
    bool enabled = false;
    double z = -1.0;
};

/// The head slicer panel's measurement line editing was switched.
struct HeadSlicerEditModeChangedEvent {
    bool enabled = false;
};
