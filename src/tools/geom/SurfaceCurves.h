#pragma once

#include <array>
#include <functional>
#include <vector>

class vtkDataSet;

namespace geom {

using Point3 = std::array<double, 3>;

/// A frame for radial tracing: e1 and e2 span the plane of the curve, e3 is
/// the height axis, origin is O. Axes should be unit length and orthogonal.
struct AxisFrame {
    Point3 e1 {1, 0, 0};
    Point3 e2 {0, 1, 0};
    Point3 e3 {0, 0, 1};
    Point3 origin {0, 0, 0};
};

struct RadialTraceOptions {
    double angularStepDegrees = 2.0; ///< raised to at least 0.25
    double radiusFactor = 1.0; ///< scales the ray length (half the surface's bounding diagonal)
    bool closeLoop = true; ///< repeat the first point at the end
};

/// Traces a closed curve around the e3 axis: for each angle θ = 0, step, …
/// below 360 a ray at height heightAt(θ) is cast from outside (radius
/// R = 0.5 x bounding diagonal x radiusFactor) toward the centre (centreU,
/// centreV) in the e1-e2 plane, and the outermost crossing with the surface
/// is kept. A miss reuses the last hit radius, or 0.4 x R before the first hit.
/// Empty for a null or point-less surface or an empty height function.
/// Builds a cell locator on `surface`; single-threaded.
std::vector<Point3> traceRadialCurve(vtkDataSet* surface, const AxisFrame& frame,
    const std::function<double(double)>& heightAt, const RadialTraceOptions& options, double centreU,
    double centreV);

/// Smooths a closed polyline (last point repeats the first) while keeping it
/// on `surface`: each iteration blends every point with the mean of its two
/// neighbours (blend clamped to [0, 1]) and snaps it to the closest surface
/// point. Polylines of 3 points or fewer, iterations <= 0 or a null surface
/// leave it unchanged. Single-threaded.
void relaxClosedPolylineOnSurface(
    std::vector<Point3>& polyline, vtkDataSet* surface, int iterations, double blend);

/// `n` points evenly spaced along a closed polyline (its closing segment
/// included), starting at its first point. A last point that repeats the
/// first (squared distance below 1e-9) is dropped first. Empty when n < 3,
/// when fewer than 3 points remain or when the closed length is below 1e-9.
std::vector<Point3> resampleClosedPolyline(const std::vector<Point3>& points, int n);

} // namespace geom
