#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

/// One closed section profile as a Fourier series:
/// r(θ) = mean + Σ_{k=1..K} (a_k cos kθ + b_k sin kθ), K = cosCoefficients.size() − 1.
struct HarmonicSpectrum {
    double mean = 0.0;
    std::vector<double> cosCoefficients; ///< a_0 … a_K, a_0 stays 0
    std::vector<double> sinCoefficients; ///< b_0 … b_K, b_0 stays 0
};

/// cos(k·t_j) and sin(k·t_j), t_j = 2πj/N, row k = 0 … K, column j; immutable once built.
struct TrigTable {
    int samples = 0;
    int harmonics = 0;
    std::vector<double> cosines; ///< (K + 1)·N, row-major
    std::vector<double> sines;
};

/// The table for (N, K) from the process-wide cache (one mutex; built on a
/// miss, never evicted). Shared and read without locking.
std::shared_ptr<const TrigTable> trigTable(int samples, int harmonics);

/// "12.3": x rounded to one decimal, halves away from zero.
std::string formatOneDecimal(double x);

/// Profile functions over N samples r_j at θ_j = 2πj/N (direction (sin θ, cos θ)).
/// Each gives zeros for a null pointer or N ≤ 0.
namespace helmet::spectrum {

/// Mean and the first K harmonics (K capped at ⌊(N − 1)/2⌋).
HarmonicSpectrum analyzeHarmonics(const double* samples, int n, int harmonics);
/// Fills N samples from the spectrum (the mean everywhere when it has no harmonic).
void synthesizeHarmonics(const HarmonicSpectrum& spectrum, double* samples, int n);
/// (CI = 100·width/length, width); (0, 0) for a length ≤ 1e-9.
std::pair<double, double> profileExtentRatio(const double* samples, int n);
/// Enclosed polar area (2π/N)·Σ r²/2.
double polarProfileArea(const double* samples, int n);
/// (CVAI from the ±30° diagonals, first diagonal); (0, 0) for a degenerate profile.
std::pair<double, double> profileCvai(const double* samples, int n);

} // namespace helmet::spectrum
