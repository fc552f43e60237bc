#pragma once

// Step activity of the splint workspace's tool pages, published on every
// step change by the workspace's step wiring. Main thread.

/// The splint flare page is (or stopped being) the current step.
struct SplintFlareStepActiveChangedEvent {
    bool active = false;
};

/// The splint bridge page is (or stopped being) the current step. Entering
/// it is preceded by ActiveToolChangedEvent with the splint bridge tool (39).
struct SplintBridgeStepActiveChangedEvent {
    bool active = false;
};

/// The finger rotation page is (or stopped being) the current step.
struct FingerRotationStepActiveChangedEvent {
    bool active = false;
};
