#pragma once

#include <string>

// Requests of the limb lengthening panel and the tool's answers. The arrow
// drags arrive as LimbLengtheningArrowDrag*Event (scene/GizmoDragEvents.h).

/// The panel's cut height, millimetres above the lowest point of the limb.
struct LimbLengtheningCutHeightChangedEvent {
    double heightFromBaseMm = 0.0;
};
/// The panel's lengthening amount (gap), millimetres; values <= 0 mean none.
struct LimbLengtheningAmountChangedEvent {
    double gapMm = 0.0;
};
struct ApplyLimbLengtheningRequestedEvent { };
struct ResetLimbLengtheningRequestedEvent { };

/// Ranges and values for the panel: the limb's height, the cut above its
/// base and the gap (mm).
struct LimbLengtheningRangeEvent {
    double totalHeightMm = 0.0;
    double cutHeightFromBaseMm = 0.0;
    double gapMm = 0.0;
};
/// Every Apply request ends in exactly one of these. On failure `gapMm` is 0
/// and `statusKey` the translation key of the reason; empty on success.
struct LimbLengtheningApplyFinishedEvent {
    bool success = false;
    double gapMm = 0.0;
    std::string statusKey;
};
