#pragma once

/// The leg edge curl page is (or stopped being) the current step; published
/// on every step change by the workspace's step wiring. Entering it is
/// preceded by ActiveToolChangedEvent with the leg edge curl tool (32).
struct LegEdgeStepActiveChangedEvent {
    bool active = false;
};
