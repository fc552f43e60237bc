#pragma once

// Phases of flattenSurfaceToPlane shared between its two source files.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct FlattenResult;

namespace hsd_flatten {

using Vec2 = std::array<double, 2>;
using Vec3 = std::array<double, 3>;
using Triangle = std::array<int, 3>;

/// Key of the undirected edge (a, b).
inline std::uint64_t edgeKey(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(a < b ? a : b);
    const auto hi = static_cast<std::uint32_t>(a < b ? b : a);
    return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

/// The input triangles over compact vertices (numbered in order of first use).
struct CompactMesh {
    std::vector<Vec3> positions;
    std::vector<Triangle> triangles;
};

/// Each undirected edge of the triangles once, in first-seen order.
std::vector<std::array<int, 2>> uniqueEdges(const std::vector<Triangle>& triangles);

/// Length statistics of the plane image against the surface.
struct DistortionStats {
    double mean = 0.0; ///< percent
    double peak = 0.0; ///< percent
    double area = 0.0; ///< percent
};

/// Scales `plane` (every entry) by the least-squares ratio of the 3D to the
/// plane lengths of the unique edges and measures the remaining distortion.
/// Writes the FLATTEN_DEBUG line when that variable is set.
DistortionStats scaleAndMeasure(const CompactMesh& mesh, std::vector<Vec2>& plane);

/// The angle (radians) of the hull edge of `points` whose direction gives the
/// smallest-area bounding rectangle (the first edge wins ties); 0 for fewer
/// than 3 hull points.
double minimumAreaRectangleAngle(const std::vector<Vec2>& points);

} // namespace hsd_flatten
