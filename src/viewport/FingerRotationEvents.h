#pragma once

/// The finger rotation tool entered or left its lasso edit mode.
struct FingerRotationLassoEditModeChangedEvent { bool on = false; };
/// The finger rotation tool entered or left its add-joint mode.
struct FingerRotationAddJointModeChangedEvent { bool on = false; };
