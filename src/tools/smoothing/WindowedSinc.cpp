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
    // The filtered points are sum over j of c[j] T_j(A) x, where x are the
    // normalised points, T_j the Chebyshev polynomials and A moves each point
    // half way to the mean of its stencil (A y = y - (y - mean) / 2). They
    // are evaluated by Clenshaw's recurrence b_k = c[k] x + 2 A b_(k+1) -
    // b_(k+2), which gives the same polynomial as the forward recurrence of
    // the T_j while reading and writing one array fewer per iteration.
    using Coordinates = geom::LargeVector<double>;
    Coordinates x(xyz.size()), upper(xyz.size()), lower(xyz.size());
    auto forPoints = [n](auto&& body) {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i)
                    body(i);
            });
    };
    /// (A y) at point i, xyz.
    auto halfwayToMean = [&](const Coordinates& y, std::size_t i, double out[3]) {
        const double* p = y.data() + 3 * i;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        const std::uint32_t size = stencilSize[i];
        if (size == 0)
            return;
        const std::uint32_t* ids = stencil.data() + stencilStart[i];
        double s[3] = {0.0, 0.0, 0.0};
        for (std::uint32_t j = 0; j < size; ++j) {
            const double* q = y.data() + 3 * std::size_t(ids[j]);
            s[0] += q[0];
            s[1] += q[1];
            s[2] += q[2];
        }
        const double inverse = 1.0 / static_cast<double>(size);
        for (int k = 0; k < 3; ++k)
            out[k] = p[k] - 0.5 * (p[k] - s[k] * inverse);
    };
    forPoints([&](std::size_t i) {
        for (int k = 0; k < 3; ++k)
            x[3 * i + k] = (xyz[3 * i + k] - centre[k]) / length;
    });
    const auto last = static_cast<std::size_t>(iterations);
    /// Writes c[0] x + A b1 - b2 at point i, mapped back to the input's frame.
    auto finish = [&](const Coordinates& b1, const Coordinates* b2, std::size_t i) {
        double a[3];
        halfwayToMean(b1, i, a);
        for (int k = 0; k < 3; ++k) {
            const double filtered = c[0] * x[3 * i + k] + a[k] - (b2 ? (*b2)[3 * i + k] : 0.0);
            xyz[3 * i + k] = filtered * length + centre[k];
        }
    };
    if (last == 1) { // b1 = c[1] x, b2 = 0
        forPoints([&](std::size_t i) {
            for (int k = 0; k < 3; ++k)
                upper[3 * i + k] = c[1] * x[3 * i + k];
        });
        forPoints([&](std::size_t i) { finish(upper, nullptr, i); });
        return;
    }
    // b_last = c[last] x; b_(last-1) = c[last-1] x + 2 c[last] A x.
    forPoints([&](std::size_t i) {
        double a[3];
        halfwayToMean(x, i, a);
        for (int k = 0; k < 3; ++k) {
            lower[3 * i + k] = c[last] * x[3 * i + k];
            upper[3 * i + k] = c[last - 1] * x[3 * i + k] + 2.0 * c[last] * a[k];
        }
    });
    for (std::size_t k = last - 1; k-- > 1;) {
        const double weight = c[k];
        forPoints([&](std::size_t i) {
            double a[3];
            halfwayToMean(upper, i, a);
            for (int m = 0; m < 3; ++m)
                lower[3 * i + m] = weight * x[3 * i + m] + 2.0 * a[m] - lower[3 * i + m];
        });
        std::swap(upper, lower);
    }
    forPoints([&](std::size_t i) { finish(upper, &lower, i); });
}
