#pragma once

/// Requests of the helmet design's layer panel and the cranial step state it
/// follows. Main thread.

/// The cranial analysis step of the helmet design workspace became (in)active.
struct HsdCranialStepActiveChangedEvent {
    bool active = false;
};

/// Switches the symmetry mode (and the slice tool's plane quads) on or off.
struct HsdSymmetryToggleRequestedEvent {
    bool on = false;
};

/// The curvature map switch changed. Published only when the requested value
/// differs from the current one (switching the curvature map on first
/// switches the symmetry map off). `mode` picks the curvature shown:
/// 0 Gaussian ("curvatureK"), 1 mean ("curvatureH"), 2 and 3 the principal
/// curvatures ("curvatureK1", "curvatureK2"); the panel sends 1.
struct HelmetCurvatureToggleRequestedEvent {
    bool on = false;
    int mode = 1;
};

/// Layer `newLayerId` was made as a copy of layer `sourceLayerId` (the head
/// model is layer 1) and became the active layer.
struct HsdLayerDuplicatedEvent {
    int sourceLayerId = 1;
    int newLayerId = 0;
};

/// Layer `layerId` became the active layer.
struct HsdLayerActiveChangedEvent {
    int layerId = 1;
};

/// Remove layer `layerId` (never 1, the head model).
struct HsdLayerDeleteRequestedEvent {
    int layerId = 0;
};

/// Mirror layer `layerId` across a plane through its bounding-box centre:
/// 0 sagittal (normal x), 1 coronal (y), 2 transverse (z); any other axis
/// mirrors along x.
struct HsdLayerMirrorRequestedEvent {
    int layerId = 1;
    int axis = 0;
};

/// Rotate layer `layerId` about its bounding-box centre, about axis `axis`
/// (0 X, 1 Y, 2 and any other value Z) by `angleDeg` degrees.
struct HsdLayerRotateRequestedEvent {
    int layerId = 1;
    int axis = 2;
    double angleDeg = 0.0;
};

/// Scale layer `layerId` by `factor` (1 = unchanged).
struct HsdLayerScaleRequestedEvent {
    int layerId = 1;
    double factor = 1.0;
};

/// Show or hide layer `layerId`.
struct HsdLayerVisibilityChangedEvent {
    int layerId = 1;
    bool visible = true;
};
