#pragma once

#include "tools/helmet/geometry/RadialField.h"

#include <utility>
#include <vector>

/// The steps of the radial field build after the outlines are cut, exposed for
/// the builder and its tests.
namespace radialfield {

using Outline = std::vector<std::pair<double, double>>;

/// Radii of `rays` rays of one closed outline from `centre`, with the count
/// of rays that failed the star test (radius ≤ 1e-9 or not exactly one
/// crossing); failed rays (and, with masking, their neighbours) are replaced
/// by blends of the nearest valid rays.
int castSliceRays(const Outline& outline, std::pair<double, double> centre, int rays, bool maskNeighbours,
    int maskHalfWidth, double* radii);

/// Polynomial (degree clamped to 0 … 3) of x and y of the centres over the
/// normalised heights. False when there are no slices, the sizes differ, the
/// coefficient count reaches the slice count, or the normal equations are singular.
bool fitSpinePolynomial(const std::vector<double>& z, const std::vector<std::pair<double, double>>& centroids,
    int degree, std::vector<std::pair<double, double>>& centres);

/// The slice heights of the range: at `spacing` (at least 0.25) or, when 28
/// or more spacings fit, 28 heights spread over the whole range. Sets `capped`.
std::vector<double> sliceHeights(double zStart, double zEnd, double spacing, bool& capped);

/// Finishes `field` (range fields and N already set, heights requested in
/// `requested`) from the outlines of the usable heights: `usableZ[i]` with
/// `outlines[i]` (already resampled). Orientation, centroids, qSec, spine,
/// rays and the warnings of those steps.
void finishFromOutlines(RadialField& field, std::size_t requested, const std::vector<double>& usableZ,
    std::vector<Outline> outlines, const RadialFieldOptions& options);

} // namespace radialfield
