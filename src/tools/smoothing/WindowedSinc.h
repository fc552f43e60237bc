#pragma once

#include "tools/geom/LargeVector.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// Taubin's windowed-sinc low-pass filter (Hamming window), the filter of
/// VTK's vtkWindowedSincPolyDataFilter with coordinate normalisation on (the
/// same coefficients and polynomial, evaluated by Clenshaw's recurrence): `xyz` (3 doubles per point, in and out) is centred on
/// `centre` and divided by `length`, filtered over the given stencils (point i
/// moves towards the mean of stencil[stencilStart[i] ..] with
/// stencilSize[i] entries; an empty stencil holds the point) and mapped back.
/// `iterations` at least 1; `passBand` in (0, 2). Parallel.
void windowedSincSmooth(std::span<double> xyz, std::span<const std::size_t> stencilStart,
    std::span<const std::uint32_t> stencilSize, std::span<const std::uint32_t> stencil, int iterations,
    double passBand, const double centre[3], double length);

/// The filter's Chebyshev coefficients c[0 .. iterations]: the filtered
/// points are the sum over j of c[j] T_j(A) x, with A moving each point half
/// way to the mean of its stencil.
std::vector<double> windowedSincCoefficients(int iterations, double passBand);
