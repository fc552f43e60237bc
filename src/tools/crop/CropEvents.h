#pragma once

#include <array>
#include <string>
#include <vector>

// Events of the crop tool. Requests come from the crop panel's binder (and,
// for placement and injection, from the helmet and lower-extremity tools);
// status events are published by CropHandler and shown by the binder.

// ---- requests ------------------------------------------------------------------------

/// Start a new crop: markers, loop, circle and band are cleared.
struct CropNewRequestedEvent {};
struct CropToolActivateRequestedEvent {};
struct CropApplyRequestedEvent {};
struct CropCancelRequestedEvent {};
struct CropToggleSelectionRequestedEvent {};
struct CropConfirmRequestedEvent {};
struct CropBackToSplineRequestedEvent {};

struct CropCircleActivateRequestedEvent {};
struct CropCircleClearRequestedEvent {};
/// Places the circle crop's section plane through `point` with `normal`.
struct CropCirclePlaceRequestedEvent {
    std::array<double, 3> point{0, 0, 0};  ///< world, mm
    std::array<double, 3> normal{0, 0, 0}; ///< plane normal, need not be unit
};
struct CropCircleHeightOffsetEvent {
    double offset = 0; ///< mm, added to the placement's offset
};
struct CropCircleAutoEnabledEvent {
    bool enabled = true;
};

struct CropBandCutActivateRequestedEvent {};
struct CropBandCutWidthChangedEvent {
    double width = 2.0; ///< mm
};
struct CropBandCutConfirmRequestedEvent {};
struct CropBandCutCancelRequestedEvent {};

/// A ready-made closed loop to crop along (world points, loop order).
struct CropInjectLoopRequestedEvent {
    std::vector<std::array<double, 3>> points;
};

// ---- status --------------------------------------------------------------------------

struct CropApplyStartedEvent {};
struct CropApplyProgressEvent {
    int percent = 0;     ///< 0..100
    std::string message; ///< empty for plain progress
};
struct CropApplyFinishedEvent {
    bool success = false;
    int regionCount = 0; ///< regions found; 1 for a band cut; 0 on failure
    std::string message; ///< translated
};
/// The mesh operation gate is held by another tool.
struct CropApplyBlockedEvent {
    std::string operationName;
};
struct CropSelectionControlsVisibleEvent {
    bool visible = false;
};
struct CropSelectionStatusEvent {
    int selectedIndex = 0;
    int regionCount = 0;
};
/// A closed crop line (spline loop or circle) is available.
struct CropLoopClosedEvent {
    bool closed = false;
};
/// An open loop of more than one marker exists.
struct CropOpenLineReadyEvent {
    bool ready = false;
};
/// The crop line has at least one point, or a crop circle is placed.
struct CropLineDrawnEvent {
    bool drawn = false;
};
/// The current line equals the last applied one.
struct CropLineConsumedEvent {
    bool consumed = false;
};
struct CropCircleCutSupportedEvent {
    bool supported = false;
};
struct CropBandCutActiveEvent {
    bool active = false;
};
struct CropBandCutReadyEvent {
    bool ready = false;
};

/// The crop tool's answer to CropSegmentPressEvent: whether a drag of a loop
/// segment started. The tool system stores the flag in the interactor style.
struct CropSegmentDragStateChangedEvent {
    bool dragging = false;
};
