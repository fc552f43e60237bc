#pragma once

// Published by the tool panels' connection binders to switch side tools.

struct AngleMeasurementToolToggleRequestedEvent { bool on = false; };
struct DistanceMeasurementToolToggleRequestedEvent { bool on = false; };
struct PerimeterMeasurementToolToggleRequestedEvent { bool on = false; };
struct VolumeMeasurementToolToggleRequestedEvent { bool on = false; };
struct FingerRotationSelectionToggleRequestedEvent { bool on = false; };
struct FingerRotationActivateRequestedEvent { bool on = false; };
