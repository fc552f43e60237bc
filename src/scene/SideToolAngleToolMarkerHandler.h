#pragma once

#include <memory>
#include <vector>

#include "scene/IMeshHandler.h"
#include "scene/Marker.h"

/// A point picked by the angle side tool: a sphere marker with the index of
/// the pick (0 first leg end, 1 vertex, 2 second leg end).
class AngleToolMarker : public Marker {
public:
    AngleToolMarker(int pointIndex, double x, double y, double z, double radius);
    int pointIndex = 0;
};

/// Scene handler of the points picked by the angle side tool.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class SideToolAngleToolMarkerHandler : public IMeshHandler {
public:
    /// Replaces the marker of `index` by a new one at (x, y, z), drawn over the
    /// surface in the colour of its index (magenta, orange, cyan).
    void addMarker(int index, double x, double y, double z);
    /// Erases every marker of `index`, keeping the order of the others.
    void removeMarker(int index);

    std::vector<std::shared_ptr<AngleToolMarker>> markers; ///< insertion order
    double markerRadius = 3.0; ///< mm
};
