#pragma once

#include <vector>

/// Settings of the penalised cubic B-spline smoother.
struct PSplineOptions {
    int controlPoints = 14; ///< wanted coefficients; below 4 gives 4, above the sample count gives the sample count
    double lambda = 1.0;    ///< second-difference penalty, relative to the mean diagonal of the normal matrix
    int minSamples = 6;     ///< fewer samples than max(minSamples, 4) come back unsmoothed
};

/// Smooths evenly spaced samples by a penalised least-squares fit of a
/// clamped uniform cubic B-spline (Eilers and Marx, "Flexible smoothing with
/// B-splines and penalties", 1996) and evaluates it back at the samples.
/// `output` may be `input` itself. True with the smoothed samples; true with
/// a copy of the input when there are too few samples; false with a copy of
/// the input when the penalised system is singular. Pure; caller's thread.
bool smoothSequencePSpline(const std::vector<double>& input, std::vector<double>& output,
    const PSplineOptions& options);
