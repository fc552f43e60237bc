#pragma once

#include <memory>
#include <vector>

#include "scene/HeadMarker.h"

/// Scene handler of the head landmarks, kept in placement order. Where the
/// program speaks of "the marker of type t" it means the first marker in the
/// list whose type is t.
///
/// The handler only keeps the markers: it never adds actors to or removes
/// them from a view and publishes nothing; its callers do that.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class HeadMarkerHandler {
public:
    /// Radius of the landmark spheres, mm.
    static constexpr double kMarkerRadius = 1.5;

    /// Removes every marker of `type` (the others keep their order) and, for a
    /// type 0..5, appends a new sphere of radius markerDiameter / 2 (1.5 mm
    /// unless the marker size was changed) at (x, y, z) coloured by
    /// type: 0 green, 1 blue, 2 red, 3 yellow, 4 magenta, 5 cyan. Any other
    /// type places nothing.
    void placeMarker(int type, double x, double y, double z);

    /// The first marker of `type`, or null.
    std::shared_ptr<HeadMarker> firstMarkerOfType(int type) const;

    std::vector<std::shared_ptr<HeadMarker>> markers; ///< placement order
    double markerDiameter = 3.0;                      ///< mm, twice the radius of new markers
};

/// Removes every marker of `type` from `handler` (null: nothing); the other
/// markers keep their order. Touches no view.
void eraseHeadMarkersOfType(HeadMarkerHandler* handler, int type);
