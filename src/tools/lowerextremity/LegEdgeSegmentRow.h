#pragma once

/// One segment of a rim as the leg edge curl tool reports it to its panel
/// (in LegEdgeStatusEvent): rims in order, segments in order.
struct LegEdgeSegmentRow {
    int loop = -1;
    int index = -1;
    double angle = 0.0; ///< degrees, positive curls outward
    double band = 0.0; ///< strip width in mm
    double length = 0.0; ///< mm along the rim (the perimeter with fewer than two starts)
    bool active = false; ///< the segment being edited
};
