#pragma once

#include <utility>
#include <vector>

/// A function y(x) over x in [0, 1], given by control points in ascending x
/// and limited to a y range. A periodic curve repeats with period 1. A value
/// type, copied freely.
struct ControlCurve {
    std::vector<std::pair<double, double>> points; ///< (x, y), ascending x
    bool periodic = false;
    double yMin = -1e30;
    double yMax = 1e30;

    /// The curve's y at `x`: x wrapped into [0, 1) for a periodic curve and
    /// clamped to [0, 1] otherwise; a piecewise-cubic Hermite through every
    /// point whose tangents are the harmonic mean of the neighbouring secant
    /// slopes (0 at a peak or a flat side), so it adds no bumps where the points
    /// rise or fall steadily; clamped to [yMin, yMax] at the end. Without points
    /// 0 clamped, with one point its y clamped. Never fails.
    double valueAt(double x) const;
};
