#pragma once

#include "core/ToeCapBoxMetrics.h"
#include "core/ToeCapShapeParams.h"

#include <string>

// Requests of the toe cap panel and the toe cap tool's answers. The picked
// point arrives as ToeCapPointPickedEvent (scene/ToolClickEvents.h); shared
// landmarks as FootLandmarksSharedEvent (AfoAlignEvents.h).

struct ToeCapActivateRequestedEvent { };
struct ToeCapDeactivateRequestedEvent { };
/// Arms a point role: 0 1st metatarsal head, 1 5th metatarsal head, 2 heel
/// (other values mean 0).
struct ToeCapPickPointRequestedEvent {
    int role = 0;
};
struct ToeCapParamsChangedEvent {
    toecap::ToeCapShapeParams shape;
    double cutOffsetMm = 0.0; ///< cut plane shift along its normal, towards the toes positive
    double bandMm = 15.0; ///< transition band between foot and box mouth
};
struct ToeCapApplyRequestedEvent { };
struct ToeCapClearRequestedEvent { };

/// A role's point was picked by hand.
struct ToeCapMarkerPlacedEvent {
    int role = -1;
};
/// Roles with a point, of the three needed.
struct ToeCapPointsStateEvent {
    int pointsSet = 0;
    int pointsRequired = 3;
};
/// Roles filled from shared landmarks, their source and the armed role (-1 none).
struct ToeCapPrefillStateEvent {
    int prefilledCount = 0;
    bool fromInsoles = false;
    int pendingRole = -1;
};
// ToeCapBoxMetricsEvent, shown by the toe cap panel, is in core/ToeCapBoxMetrics.h.
/// Every Apply request ends in one of these; `message` is translated text.
struct ToeCapApplyFinishedEvent {
    bool success = false;
    std::string message;
};
