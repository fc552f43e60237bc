#pragma once

#include <vector>

/// One segment of a rim as the leg edge curl tool reports it to its panel:
/// rims in order, segments in order.
struct LegEdgeSegmentInfo {
    int loop = -1;
    int index = -1;
    double angle = 0.0; ///< degrees, positive curls outward
    double band = 0.0; ///< strip width in mm
    double length = 0.0; ///< mm along the rim (the perimeter with fewer than two starts)
    bool active = false; ///< the segment being edited
};

/// The leg edge curl tool's state after every change, shown by its panel.
struct LegEdgeStatusEvent {
    bool hasCurlableEdge = false; ///< false: no open edge to curl was found
    bool canApply = false;
    std::vector<LegEdgeSegmentInfo> segments;
    int activeLoop = -1;
    int activeIndex = -1;
    int loopCount = 0; ///< number of open rims
    bool splitMode = false;
    int pendingSplitCount = 0;
    bool canCommitSplit = false;
    double edgeLength = 0.0; ///< perimeter of the active rim (mm)
    double segmentLength = 0.0; ///< length of the active segment (mm)
    double affectedPercent = 0.0; ///< share of the surface moved
    double creaseAngle = 0.0; ///< degrees
    double worstEdgeChange = 0.0; ///< degrees
    double meshRoughness = 0.0; ///< degrees
    int foldedTriangles = 0;
    bool torn = false; ///< close walls part by more than 30 % of the widest strip
    bool showWorstEdge = false;
    int sliverTriangles = 0;
    double separation = 0.0; ///< mm
    double safeAngle = 0.0; ///< degrees; 0 when there is none
    double angle = 0.0; ///< the angle the statistics describe
    double activeAngle = 0.0;
    double activeBand = 0.0;
    double transitionWidth = 0.0; ///< mm
    double falloff = 0.0; ///< 0 to 1
    double peakPosition = 0.5; ///< 0 to 1
};
