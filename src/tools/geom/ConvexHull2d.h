#pragma once

#include <array>
#include <vector>

namespace geom {

using PlanePoint = std::array<double, 2>;

/// Convex hull of planar points by Andrew's monotone chain: the points are
/// sorted by x, then y; a point is dropped while the turn it makes is not
/// strictly to the left (cross product <= 0), so collinear and repeated points
/// never appear. The hull runs counter-clockwise from the smallest point and
/// does not repeat its first point. Fewer than 3 points come back sorted and
/// unchanged otherwise; a hull of all-collinear points has 2 points.
std::vector<PlanePoint> convexHull2d(std::vector<PlanePoint> points);

} // namespace geom
