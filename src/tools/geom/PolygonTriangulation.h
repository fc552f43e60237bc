#pragma once

#include <array>
#include <cstddef>
#include <vector>

/// Triangulation of a planar region bounded by closed polygons.
namespace geom {

struct PolygonRegionTriangulation {
    /// The contours' points in input order, then any point made where two
    /// contours cross (empty when the input is refused).
    std::vector<std::array<double, 2>> points;
    /// Triangles inside the region as indices into `points`, each turning
    /// counter-clockwise (positive area).
    std::vector<std::array<int, 3>> triangles;
};

/// Triangulates the region bounded by `contours` (each a closed polygon, its
/// last point joined to its first; either winding): a point lies inside when
/// it is enclosed by an odd number of contours, so holes and islands nest to
/// any depth. Constrained Delaunay with exact predicates: collinear points,
/// vertices on another contour's edge and points repeated between contours
/// are handled; crossing contours get a point where they cross. Contours of
/// fewer than three distinct points, and non-finite coordinates, are refused
/// with an empty result. Pure function; any thread.
PolygonRegionTriangulation triangulatePolygonRegion(
    const std::vector<std::vector<std::array<double, 2>>>& contours);

/// Constrained Delaunay triangulation of `points` with the closed polygon
/// through points[0 .. loopSize) (its last point joined to its first) as
/// constraint edges and the other points as free vertices: every finite
/// triangle of the convex hull, as indices into `points`, counter-clockwise,
/// in an order fixed by the input alone. Exact predicates. Empty when
/// loopSize < 3 or exceeds the point count, a coordinate is not finite, two
/// points coincide, or two constraint edges cross (a point would have to be
/// added). A constraint edge through another point is split there. Pure
/// function; any thread, each call on its own.
std::vector<std::array<int, 3>> triangulateWithBoundary(
    const std::vector<std::array<double, 2>>& points, std::size_t loopSize);

} // namespace geom
