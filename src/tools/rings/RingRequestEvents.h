#pragma once

// Requests of the ring panel, published by its connection binder for the
// ring tool (and watched by the tutorial engine). Main thread. The
// constriction value itself travels as RingConstrictionValueChangedEvent
// (scene/RingEvents.h), the removal as RingDeleteRequestedEvent.

/// The ring tool was activated from the panel.
struct RingToolActivateRequestedEvent {};

/// Add one ring at the default place.
struct RingSingleAddRequestedEvent {};

/// Select ring `ringId` (the panel's table selection).
struct RingSelectRequestedEvent {
    int ringId = -1;
};

/// Apply the constriction of the rings to the mesh.
struct ApplyConstrictionRequestedEvent {};

/// Entry transition distance, whole millimetres.
struct RingEntryTransitionDistanceChangedEvent {
    int value = 0;
};

struct RingSmoothingIterationsChangedEvent {
    int value = 0;
};

/// Index of the falloff (transition) style.
struct RingFalloffTypeChangedEvent {
    int index = 0;
};

struct RingFalloffSoftnessChangedEvent {
    int value = 0;
};
