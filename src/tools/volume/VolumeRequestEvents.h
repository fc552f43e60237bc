#pragma once

// Requests of the volume panel, published by its connection binder for the
// volume tool. Lengths in millimetres. Main thread.

/// Wall thickness of the shell.
struct VolumeWallThicknessChangedEvent {
    double thickness = 0.0;
};

struct VolumeRimBulgeChangedEvent {
    double value = 0.0;
};

struct VolumeRimResolutionChangedEvent {
    int value = 0;
};

/// Graded wall thickness between `minThickness` and `maxThickness`.
struct VolumeGradientModeEvent {
    bool enabled = false;
    double minThickness = 0.0;
    double maxThickness = 0.0;
    double falloff = 0.0;
};

struct VolumeFinishChainModeEvent {
    bool enabled = false;
};

/// Build the shell with the settings published just before.
struct VolumeApplyRequestedEvent {};

/// Stop the running apply; the surface stays as it was.
struct VolumeCancelRequestedEvent {};
