#pragma once

/// The lid panel's Create Locks: plan a preview of the seam and both locks
/// with these values (millimetres and degrees). It lives here, below both the
/// panel (ui), which carries it as its signal argument, and the lid handler
/// (tools), which receives it.
struct HsdLidAutoPreviewRequestedEvent {
    double hingeClearanceMm = 10.0; ///< radius of the hinge zone the seam keeps out of
    double angleDeg = 0.0; ///< tilt of the seam plane; 0 is a vertical cut
    double horizontalMm = 0.0; ///< locks forward (+) or backward (−) from the ear arch top
    double verticalMm = 0.0; ///< locks up (+) or down (−) from the middle of the band
    double cutWidthMm = 0.8; ///< width of the split cut
};
