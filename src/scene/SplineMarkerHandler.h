#pragma once

#include <vector>

/// Scene handler of the spline markers (the control points that the splint
/// pattern tool lets the user grab on screen), kept in list order.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class SplineMarkerHandler {
public:
    struct Entry {
        int id = 0;   ///< marker id
        double x = 0; ///< world position, mm
        double y = 0;
        double z = 0;
    };

    std::vector<Entry> markers; ///< in list order
};
