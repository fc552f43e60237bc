/*
 * Builds the lower chain left to right, then the upper chain back right to left, in one vector.
 */
#include "tools/geom/ConvexHull2d.h"

#include <algorithm>

namespace geom {

namespace {

// Positive for a left turn o, a, b: (0,0), (1,0), (0,1) gives 1.
double cross(const PlanePoint& o, const PlanePoint& a, const PlanePoint& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

} // namespace

std::vector<PlanePoint> convexHull2d(std::vector<PlanePoint> points)
{
    std::sort(points.begin(), points.end());
    if (points.size() < 3)
        return points;
    std::vector<PlanePoint> hull;
    hull.reserve(points.size() + 1);
    for (const auto& p : points) {
        while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0.0)
            hull.pop_back();
        hull.push_back(p);
    }
    // Stops the upper pass from popping the lower chain: with 3 lower points, popping starts at
    // size 4.
    const std::size_t lower = hull.size() + 1;
    for (auto it = points.rbegin() + 1; it != points.rend(); ++it) {
        while (hull.size() >= lower && cross(hull[hull.size() - 2], hull.back(), *it) <= 0.0)
            hull.pop_back();
        hull.push_back(*it);
    }
    hull.pop_back(); // the first point again
    return hull;
}

} // namespace geom
