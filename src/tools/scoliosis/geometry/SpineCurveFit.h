#pragma once

#include <vector>

/// Robust smoothing of a curve sampled along the spine: locally weighted
/// quadratic regression (Cleveland's LOWESS, tricube weights) with bisquare
/// robustness weights, so that a row misread by scanner noise, an arm or a
/// stray vertex is outvoted by its neighbours instead of bending the curve.
/// Pure; any thread.
namespace scoliosis {

/// The fitted values of `values` over the ascending abscissae `at` (same
/// length): at every sample, the value of the weighted quadratic through the
/// samples within `halfWidth` (tricube weights, mm in the caller's unit),
/// refitted `robustIterations` times (0 to 4) with bisquare weights of the
/// residuals against six times their median absolute size (at least
/// three times their mean). Samples whose
/// weight is zero in `trust` (same length, or empty for all 1) are fitted but
/// do not pull the curve. A window holding fewer than three trusted samples
/// falls back to a weighted line, then to the sample itself. Returns `values`
/// unchanged when the lengths differ, there are fewer than three samples or
/// `halfWidth` is not above 0.
std::vector<double> robustLocalQuadratic(const std::vector<double>& at, const std::vector<double>& values,
    double halfWidth, int robustIterations = 2, const std::vector<double>& trust = {});

} // namespace scoliosis
