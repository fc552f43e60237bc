#pragma once

#include <string>
#include <vector>

#include "scene/Ring.h"

namespace scene {

/// Length in mm of the closed loop through `points`: the distances between
/// consecutive points plus the segment from the last point back to the first;
/// 0 with fewer than two points.
double closedLoopPerimeter(const std::vector<Ring::Point>& points);

/// The on-screen text of ring `ringId`'s label (UTF-8) in the interface
/// language: the ring's name ("Ring 3", "Anello 3"); when perimeterMm > 0 a
/// second line with the length in the current measurement unit as the ring
/// table writes it (ortivex::measure::mm: two decimals, a space and the unit
/// suffix); when percent > 0 a line with
/// the constriction ("13% constriction") with the percent rounded half away
/// from zero. Callers pass 0 for the percent of a ring whose constriction was
/// not applied. Any thread.
std::string ringLabelText(int ringId, double perimeterMm, double percent);

/// "RingLabel_" followed by the ring id in decimal.
std::string ringLabelId(int ringId);

} // namespace scene
