#include "tools/smoothing/WindowedSinc.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <numbers>

namespace {

/// Chebyshev coefficients c[0..iterations] of the windowed sinc with its pass
/// band shifted by sigma so that the filter is 1 at the pass band (Newton
/// iterations on sigma, tolerance 1e-3, at most 500 steps).
std::vector<double> filterCoefficients(int iterations, double passBand)
{
    const int n = iterations;
    const double pi = std::numbers::pi;
    std::vector<double> w(static_cast<std::size_t>(n) + 1), c(w.size()), derivative(w.size());
    for (int i = 0; i <= n; ++i)
        w[i] = 0.54 + 0.46 * std::cos(static_cast<double>(i) * pi / static_cast<double>(n + 1));
    const double thetaPass = std::acos(1.0 - 0.5 * passBand);
    double sigma = 0.0;
    for (int step = 0; step < 500; ++step) {
        c[0] = w[0] * (thetaPass + sigma) / pi;
        for (int i = 1; i <= n; ++i)
            c[i] = 2.0 * w[i] * std::sin(static_cast<double>(i) * (thetaPass + sigma)) / (static_cast<double>(i) * pi);
        derivative[n] = 0.0;
        derivative[n - 1] = 0.0;
        if (n > 1)
            derivative[n - 2] = 2.0 * (n - 1) * c[n - 1];
        for (int i = n - 3; i >= 0; --i)
            derivative[i] = derivative[i + 2] + 2.0 * (i + 1) * c[i + 1];
        double f = c[0], df = derivative[0];
        for (int i = 1; i <= n; ++i) {
            const double t = i == 1 ? 1.0 - 0.5 * passBand : std::cos(static_cast<double>(i) * std::acos(1.0 - 0.5 * passBand));
            f += c[i] * t;
            df += derivative[i] * t;
        }
        if (n <= 1)
            break; // a first-order filter cannot be adjusted
        if (std::abs(f - 1.0) < 1e-3)
            break;
        sigma -= (f - 1.0) / df;
    }
    return c;
}

} // namespace

void windowedSincSmooth(geom::LargeVector<double>& xyz, const geom::LargeVector<std::size_t>& stencilStart,
    const geom::LargeVector<std::uint32_t>& stencilSize, const geom::LargeVector<std::uint32_t>& stencil, int iterations,
    double passBand, const double centre[3], double length)
{
    const std::size_t n = xyz.size() / 3;
    const std::vector<double> c = filterCoefficients(iterations, passBand);
    // The last two terms of the Chebyshev recurrence; the next term only
    // reads the older one at its own point, so it overwrites it in place.
    // sum: the filtered points.
    using Coordinates = geom::LargeVector<double>;
    Coordinates older(xyz.size()), newer(xyz.size());
    Coordinates sum(xyz.size());
    auto forPoints = [n](auto&& body) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                body(i);
        });
    };
    /// The mean of (p - q) over the stencil of point i: p minus the mean of
    /// the stencil's points (VTK divides every term; the two differ by
    /// rounding only, far below the float precision of the stored points).
    auto meanDifference = [&](const Coordinates& p, std::size_t i, double out[3]) {
        out[0] = out[1] = out[2] = 0.0;
        const std::uint32_t size = stencilSize[i];
        if (size == 0)
            return;
        const std::uint32_t* ids = stencil.data() + stencilStart[i];
        double s[3] = {0.0, 0.0, 0.0};
        for (std::uint32_t j = 0; j < size; ++j) {
            const double* q = p.data() + 3 * std::size_t(ids[j]);
            s[0] += q[0];
            s[1] += q[1];
            s[2] += q[2];
        }
        const double inverse = 1.0 / static_cast<double>(size);
        for (int k = 0; k < 3; ++k)
            out[k] = p[3 * i + k] - s[k] * inverse;
    };
    forPoints([&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
            older[3 * i + k] = (xyz[3 * i + k] - centre[k]) / length;
    });
    forPoints([&](std::size_t i) {
        double d[3];
        meanDifference(older, i, d);
        for (int k = 0; k < 3; ++k) {
            const double next = older[3 * i + k] - 0.5 * d[k];
            newer[3 * i + k] = next;
            sum[3 * i + k] = c[0] * older[3 * i + k] + c[1] * next;
        }
    });
    for (int j = 2; j <= iterations; ++j) {
        const double weight = c[static_cast<std::size_t>(j)];
        forPoints([&](std::size_t i) {
            double d[3];
            meanDifference(newer, i, d);
            for (int k = 0; k < 3; ++k) {
                const double x1 = newer[3 * i + k];
                const double next = x1 - older[3 * i + k] + x1 - d[k];
                older[3 * i + k] = next;
                sum[3 * i + k] += weight * next;
            }
        });
        std::swap(older, newer);
    }
    forPoints([&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
            xyz[3 * i + k] = sum[3 * i + k] * length + centre[k];
    });
}
