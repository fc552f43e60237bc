#pragma once

#include "core/SplintFlareSegment.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

// Requests, progress and segment events of the edge flare tool (splint and
// AFO workspaces). Lengths in mm, angles in degrees. Main thread. The pick
// in the viewport is FlareSegmentPickedEvent (scene/ToolClickEvents.h), the
// step activity SplintFlareStepActiveChangedEvent (SplintStepEvents.h).

/// The flare page was entered; the tool becomes active.
struct SplintFlareActivateRequestedEvent { };

/// Flare every boundary ring with one parameter set.
struct ApplySplintFlareRequestedEvent {
    splintFlare::SplintFlareParameters parameters;
};

/// Apply: flare the panel's segments, each with its own angle and depth.
struct ApplyFlareSegmentsRequestedEvent {
    std::vector<splintFlare::FlareSegment> segments;
    splintFlare::GlobalFlareParams params;
};

/// Picking in the viewport: mode 1 (with id -1) adds a segment on the ring
/// nearest to the next pick; mode 2 narrows segment `segmentId` to the arc
/// between the next two picks; mode 0 ends picking.
struct FlareSegmentPickRequestedEvent {
    int mode = 0;
    int segmentId = -1;
};

/// A segment is gone (the panel's delete action, or replaced by a split).
struct FlareSegmentRemovedEvent {
    int segmentId = -1;
};

/// The arc of a segment runs the other way round its ring.
struct FlareSegmentArcFlippedEvent {
    int segmentId = -1;
    bool arcShortWay = true;
};

/// Every segment is gone (the panel's Clear All, or workspace teardown).
struct SplintFlareSegmentsClearedEvent { };

/// Split mode: every later pick adds a split point on `segmentId`.
struct FlareSegmentSplitStartRequestedEvent {
    int segmentId = -1;
};
struct FlareSegmentSplitCommitRequestedEvent { };
struct FlareSegmentSplitCancelRequestedEvent { };

/// A flare was accepted and its worker starts.
struct SplintFlareStartedEvent { };

/// Progress of the running flare (10 and 90) with its translated text.
struct SplintFlareProgressEvent {
    int percent = 0;
    std::string message;
};

/// End of every flare request that got past the busy check.
struct SplintFlareCompletedEvent {
    bool success = false;
    std::string message; ///< translated result text
};

/// The tool created a segment; the panel lists it with these defaults.
struct FlareSegmentAddedEvent {
    int segmentId = -1;
    int ringIndex = -1;
    std::int64_t ringSize = 0; ///< vertex count of the ring
    double colorR = 0.0;
    double colorG = 0.0;
    double colorB = 0.0;
    double defaultAngleDeg = 0.0;
    double defaultOffsetMm = 0.0;
};

/// An end of a segment's arc lies at ring vertex `vertexIdxInRing`.
struct FlareSegmentEndpointSetEvent {
    int segmentId = -1;
    int slot = 0; ///< 0 start, 1 end
    std::int64_t vertexIdxInRing = -1;
};

/// Split mode began or ended, or gained a point.
struct FlareSplitModeChangedEvent {
    bool active = false;
    int sourceSegmentId = -1;
    int splitPointCount = 0;
};
