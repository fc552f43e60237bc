#pragma once

/// Requests of the helmet design's layer panel. Main thread.

/// The curvature map switch changed. Published only when the requested value
/// differs from the current one (switching the curvature map on first
/// switches the symmetry map off). `mode` picks the curvature shown:
/// 0 Gaussian ("curvatureK"), 1 mean ("curvatureH"), 2 and 3 the principal
/// curvatures ("curvatureK1", "curvatureK2"); the panel sends 1.
struct HelmetCurvatureToggleRequestedEvent {
    bool on = false;
    int mode = 1;
};
