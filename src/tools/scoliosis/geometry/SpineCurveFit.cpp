/*
 * Smooths a sampled curve by fitting, at every sample, a small weighted polynomial to its
 * neighbours and taking that polynomial's value there. robustLocalQuadratic gathers the window
 * with tricube distance weights, weightedPolynomialAtZero solves the fit, and the residuals then
 * lower the weights of outlying samples for the next pass. Each pass fits the original values
 * again, not the smoothed ones, so passes change only the weights.
 */
#include "tools/scoliosis/geometry/SpineCurveFit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace scoliosis {

namespace {

double tricube(double u)
{
    const double a = std::abs(u);
    // Written as a negated comparison so that a NaN distance also gets weight 0. At half the width
    // the weight is (1 - 0.125)^3, about 0.67.
    if (!(a < 1.0))
        return 0.0;
    const double t = 1.0 - a * a * a;
    return t * t * t;
}

/// The weighted polynomial of degree 0-2 at offset 0 (abscissae relative to
/// the fitted sample), solved by its normal equations; false when singular.
bool weightedPolynomialAtZero(const std::vector<std::array<double, 3>>& samples, int degree, double& out)
{
    // samples: (offset, value, weight)
    const int n = degree + 1;
    double a[3][4] = {};
    for (const auto& s : samples) {
        const double p[3] = {1.0, s[0], s[0] * s[0]};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] += s[2] * p[r] * p[c];
            a[r][n] += s[2] * p[r] * s[1];
        }
    }
    // Gauss-Jordan with partial pivoting on the small system.
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (!(std::abs(a[pivot][col]) > 1e-12 * std::max(1.0, std::abs(a[0][0]))))
            return false;
        if (pivot != col)
            for (int c = 0; c <= n; ++c)
                std::swap(a[pivot][c], a[col][c]);
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (int c = col; c <= n; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    // Elimination ran above and below the diagonal, so row 0 holds the constant term alone, which
    // is the polynomial's value at offset 0.
    out = a[0][n] / a[0][0];
    return std::isfinite(out);
}

} // namespace

std::vector<double> robustLocalQuadratic(const std::vector<double>& at, const std::vector<double>& values,
    double halfWidth, int robustIterations, const std::vector<double>& trust)
{
    const std::size_t n = values.size();
    if (at.size() != n || n < 3 || !(halfWidth > 0.0) || (!trust.empty() && trust.size() != n))
        return values;
    std::vector<double> robust(n, 1.0);
    if (!trust.empty())
        for (std::size_t i = 0; i < n; ++i)
            robust[i] = std::clamp(trust[i], 0.0, 1.0);
    // Each pass multiplies its bisquare weight onto this copy, so down-weighting does not pile up
    // over passes and a sample with zero trust stays at zero.
    const std::vector<double> prior = robust;
    std::vector<double> fitted(values);
    std::vector<std::array<double, 3>> window;
    const int passes = 1 + std::clamp(robustIterations, 0, 4);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            window.clear();
            int trusted = 0;
            for (std::size_t k = 0; k < n; ++k) {
                const double offset = at[k] - at[i];
                const double w = tricube(offset / halfWidth) * robust[k];
                if (w > 0.0) {
                    window.push_back({offset, values[k] - values[i], w});
                    ++trusted;
                }
            }
            // Values relative to the fitted sample keep the normal equations well scaled.
            double value = 0.0;
            // A lower degree is tried when too few samples carry weight or the higher system is
            // singular, as with repeated abscissae; degree 0 is the weighted mean.
            const bool solved = (trusted >= 3 && weightedPolynomialAtZero(window, 2, value))
                || (trusted >= 2 && weightedPolynomialAtZero(window, 1, value))
                || (trusted >= 1 && weightedPolynomialAtZero(window, 0, value));
            fitted[i] = solved ? values[i] + value : values[i];
        }
        if (pass + 1 == passes)
            break;
        std::vector<double> residual(n);
        for (std::size_t i = 0; i < n; ++i)
            residual[i] = std::abs(values[i] - fitted[i]);
        // nth_element reorders its input, and residual must stay aligned with the samples, so the
        // median is taken from a copy.
        std::vector<double> sorted = residual;
        const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(n / 2);
        std::nth_element(sorted.begin(), middle, sorted.end());
        double mean = 0.0;
        for (const double r : residual)
            mean += r;
        mean /= static_cast<double>(n);
        // Six median residuals (Cleveland); on a nearly exact curve the
        // median is about 0 while a misread row bends its neighbours, so the
        // scale is at least three mean residuals.
        const double scale = std::max(6.0 * *middle, 3.0 * mean);
        if (!(scale > 1e-9))
            break;
        for (std::size_t i = 0; i < n; ++i) {
            const double u = residual[i] / scale;
            const double b = u < 1.0 ? (1.0 - u * u) * (1.0 - u * u) : 0.0;
            robust[i] = prior[i] * b;
        }
    }
    return fitted;
}

} // namespace scoliosis
