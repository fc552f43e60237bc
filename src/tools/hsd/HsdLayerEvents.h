#pragma once

/// The scene's helmet layers (or the scan they are built on) changed; views
/// of the helmet layers refresh on it.
struct HsdLayersChangedEvent { };

// Requests of the helmet layers panel, one per user action. Layer 1 is the
// scene mesh "default"; layer n > 1 is the mesh "hsd_layer_<n>". The panel
// chooses the ids.

/// Copy layer `sourceLayerId` (or "default" when it does not exist) into
/// the new layer `newLayerId`, hidden.
struct HsdLayerDuplicatedEvent {
    int sourceLayerId = 1;
    int newLayerId = 0;
};

/// Mirror a layer about the plane through its bounding-box centre normal to
/// axis 0 (x), 1 (y) or 2 (z); any other axis mirrors along x.
struct HsdLayerMirrorRequestedEvent {
    int layerId = 1;
    int axis = 0;
};

/// Rotate a layer about its bounding-box centre: about x for axis 0, y for 1,
/// z for any other value; degrees.
struct HsdLayerRotateRequestedEvent {
    int layerId = 1;
    int axis = 2;
    double angleDeg = 0.0;
};

/// Scale a layer uniformly about its bounding-box centre; a factor ≤ 0 counts as 1.
struct HsdLayerScaleRequestedEvent {
    int layerId = 1;
    double factor = 1.0;
};

/// Delete a layer; layer 1 is never deleted.
struct HsdLayerDeleteRequestedEvent {
    int layerId = 0;
};

/// Show or hide a layer.
struct HsdLayerVisibilityChangedEvent {
    int layerId = 1;
    bool visible = true;
};
