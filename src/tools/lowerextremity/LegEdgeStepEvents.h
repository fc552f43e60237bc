#pragma once

/// Requests to the leg edge curl tool from its step and its panel (published
/// by the workspace's step wiring and the panel's binder), in millimetres and
/// degrees. Rim (`loop`) and segment indices that do not exist are ignored.

/// The leg edge curl page is (or stopped being) the current step; published
/// on every step change by the workspace's step wiring. Entering it is
/// preceded by ActiveToolChangedEvent with the leg edge curl tool (32).
struct LegEdgeStepActiveChangedEvent {
    bool active = false;
};

/// A segment's curl angle was typed or turned (degrees, clamped to ±180).
struct LegEdgeSegmentAngleChangedEvent {
    int loop = -1;
    int index = -1;
    double deg = 0.0;
};
/// A segment's strip width changed; it also becomes the width of new segments.
struct LegEdgeSegmentBandChangedEvent {
    int loop = -1;
    int index = -1;
    double mm = 0.0;
};
/// A segment row was selected.
struct LegEdgeSegmentActivatedEvent {
    int loop = -1;
    int index = -1;
};
/// Split mode on: clicks on a rim place pending split points.
struct LegEdgeSplitBeginEvent { };
/// The pending split points become segment starts.
struct LegEdgeSplitCommitEvent { };
/// Split mode off without changes.
struct LegEdgeSplitCancelEvent { };
/// The start of segment `index` is removed (its segment merges with the previous one).
struct LegEdgeSegmentRemovedEvent {
    int loop = -1;
    int index = -1;
};
/// Width of the blend between neighbouring segments (mm).
struct LegEdgeTaperChangedEvent {
    double mm = 0.0;
};
/// How much the angle falls off toward a segment's ends (0..1).
struct LegEdgeArcFocusChangedEvent {
    double focus = 0.0;
};
/// Where along a segment the angle is full (0..1).
struct LegEdgeArcPeakChangedEvent {
    double peak = 0.5;
};
/// Apply the previewed curl as one undoable step.
struct LegEdgeApplyEvent { };
/// Back to one whole-rim segment per rim at 0°; an unapplied curl is reverted.
struct LegEdgeClearEvent { };
