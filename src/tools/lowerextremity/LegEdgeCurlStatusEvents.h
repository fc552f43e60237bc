#pragma once

#include "core/LegEdgeCurlStatus.h"


/// Events the leg edge curl tool publishes.

/// The model has no open edge to curl (no mesh, no triangles or watertight).
struct LegEdgeNoOpenEdgeEvent { };
/// Open rims were found: their number.
struct LegEdgeBoundaryCountEvent {
    int count = 0;
};
/// A rim vertex was clicked in split mode; the tool adds it as a pending split
/// point at `position` mm along rim `loop`.
struct LegEdgeSplitPointEvent {
    int loop = -1;
    double position = 0.0;
};
/// Apply recorded the curl as one undoable step.
struct LegEdgeCurlApplyFinishedEvent { };

// LegEdgeStatusEvent, the state for the panel, is in core/LegEdgeCurlStatus.h.
