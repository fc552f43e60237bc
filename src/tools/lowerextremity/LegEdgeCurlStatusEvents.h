#pragma once

#include "tools/lowerextremity/LegEdgeSegmentRow.h"

#include <vector>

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

/// The tool's state after every change, for the panel.
struct LegEdgeStatusEvent {
    bool hasCurlableEdge = false;
    bool canApply = false;
    std::vector<LegEdgeSegmentRow> segments;
    int activeLoop = -1;
    int activeIndex = -1;
    int loopCount = 0;
    bool splitMode = false;
    int pendingSplitCount = 0;
    bool canCommitSplit = false;
    double edgeLength = 0.0; ///< perimeter of the active rim (mm)
    double segmentLength = 0.0; ///< length of the active segment (mm)
    double affectedPercent = 0.0;
    double creaseAngle = 0.0;
    double worstEdgeChange = 0.0;
    double meshRoughness = 0.0;
    int foldedTriangles = 0;
    bool torn = false; ///< close walls part by more than 30 % of the widest strip
    bool showWorstEdge = false;
    int sliverTriangles = 0;
    double separation = 0.0;
    double safeAngle = 0.0;
    double angle = 0.0;
    double activeAngle = 0.0;
    double activeBand = 0.0;
    double transitionWidth = 0.0;
    double falloff = 0.0;
    double peakPosition = 0.5;
};
