#pragma once

/// The lid panel's Create Locks: plan a preview of the seam and both locks
/// with these values (millimetres and degrees).
struct HsdLidAutoPreviewRequestedEvent {
    double hingeClearanceMm = 0.0;
    double angleDeg = 0.0;
    double horizontalMm = 0.0;
    double verticalMm = 0.0;
    double cutWidthMm = 0.0;
};

/// The lid panel's Apply Cut.
struct HsdLidAutoApplyRequestedEvent { };

/// The lid panel's Clear.
struct HsdLidClearRequestedEvent { };
