#pragma once

#include "tools/insoles/FootGeometry.h"

#include <string>

// Requests of the insole alignment and measurement panels (published by their
// binder) and the landmark handler's answers.

/// Start picking landmark `index` (0..8) on the scan.
struct InsolesLandmarkPickRequestedEvent {
    int index = -1;
};
/// Remove every foot landmark.
struct InsolesLandmarksClearRequestedEvent { };
/// The foot shown: 0 right, 1 left.
struct InsolesFootSideChangedEvent {
    int side = 0;
};
/// The optional landmarks (3..8) are shown in the panel; the malleoli then
/// follow the required landmarks in the automatic advance.
struct InsolesOptionalLandmarksToggledEvent {
    bool shown = false;
};
/// "Align": put the plantar plane of the three required landmarks on z = 0.
struct InsolesAlignRequestedEvent { };
/// Apply this rearfoot angle (degrees, positive varus) to the aligned foot.
struct InsolesRearfootAngleRequestedEvent {
    double angle = 0.0;
};
/// Show this rearfoot angle (degrees) without changing the mesh (slider drag).
struct InsolesRearfootPreviewEvent {
    double angle = 0.0;
};
/// "Flip 180°": turn the aligned foot half a turn about its heel axis.
struct InsolesFlipRequestedEvent { };
/// Gizmo fine-tuning of the foot pose starts (true) or is applied (false);
/// published before the editing controller acts on it.
struct InsolesFineTuneToggledEvent {
    bool active = false;
};
/// "Recompute" of the measurement panel.
struct InsolesMeasurementsRequestedEvent { };
/// Measurement lines and girth loops shown in the measurement step.
struct InsolesMeasureOverlayToggledEvent {
    bool shown = false;
};
/// On every step change: true exactly for the alignment ("insoles_align")
/// and the measurement ("insoles_measure") step.
struct InsolesLandmarkStepActiveEvent {
    bool landmarkStep = false;
    bool measureStep = false;
};

/// Landmark and pose state for the alignment panel.
struct InsolesAlignStateChangedEvent {
    int requiredPlaced = 0; ///< 0..3
    int requiredTotal = 3;
    bool canAlign = false; ///< requiredPlaced == 3
    bool aligned = false;
    int placedMask = 0; ///< bit i set when landmark i is placed
    double rearfootAngle = 0.0; ///< degrees
    int activeLandmark = -1; ///< the landmark awaiting a click, -1 when none
    std::string status; ///< translated text, may be empty
};

/// A landmark was stored by a click on the scan.
struct InsolesLandmarkPlacedEvent {
    int index = -1;
};

/// The foot measurements and suggested values; `message` (translated) says
/// why they are empty.
struct InsolesMeasurementsUpdatedEvent {
    insoles::FootMeasurements measurements;
    insoles::SuggestedInsoleValues suggestions;
    std::string message;
};
