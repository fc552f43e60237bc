/*
 * Smooths a sequence by fitting a cubic B-spline with fewer or equally many coefficients and
 * reading it back at the samples. Each sample adds its four non-zero basis values to the normal
 * equations, a penalty on bends in the coefficients is added, and a Cholesky solve gives the
 * coefficients. The spans and basis values of the first pass are kept and used again for the
 * evaluation.
 */
#include "tools/helmet/geometry/PSplineSmoothing.h"

#include "tools/helmet/geometry/CholeskySolve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// Span index k (3 … n − 1) of u in the clamped knot vector.
int findSpan(const std::vector<double>& knots, int n, double u)
{
    // Spans are half-open, so u = 1 lies in none of them; the last non-empty one takes it.
    if (u >= 1.0)
        return n - 1;
    if (u <= 0.0)
        return 3;
    int lo = 3, hi = n; // knots[lo] <= u < knots[hi]
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        // With n = 6 the inner knots are 1/3 and 2/3. For u = 0.5, knot 4 (1/3) raises `lo` to 4,
        // knot 5 (2/3) lowers `hi` to 5, and the span is 4.
        if (knots[static_cast<std::size_t>(mid)] <= u)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Repeated end knots give intervals of zero width; their terms must count as 0, not as 0 / 0.
double ratio(double num, double den)
{
    return std::abs(den) <= 1e-15 ? 0.0 : num / den;
}

/// Cubic basis values N_{k−3} … N_k at u (Cox–de Boor).
std::array<double, 4> basisAt(const std::vector<double>& t, int k, double u)
{
    auto knot = [&](int i) { return t[static_cast<std::size_t>(i)]; };
    // N[d][i] for the functions ending at span k, built up by degree.
    std::array<double, 4> n {1.0, 0.0, 0.0, 0.0}; // degree 0: N_k = 1
    for (int d = 1; d <= 3; ++d) {
        std::array<double, 4> next {};
        for (int r = 0; r <= d; ++r) {
            const int i = k - d + r; // function index
            const double left = r > 0 ? n[static_cast<std::size_t>(r - 1)] : 0.0; // N_{i, d-1}
            const double right = r < d ? n[static_cast<std::size_t>(r)] : 0.0;   // N_{i+1, d-1}
            next[static_cast<std::size_t>(r)] = ratio(u - knot(i), knot(i + d) - knot(i)) * left
                + ratio(knot(i + d + 1) - u, knot(i + d + 1) - knot(i + 1)) * right;
        }
        n = next;
    }
    return n;
}

} // namespace

bool smoothSequencePSpline(const std::vector<double>& input, std::vector<double>& output,
    const PSplineOptions& options)
{
    // Copied first, so that each early return already leaves the input in `output`.
    if (&output != &input)
        output = input;
    const int m = static_cast<int>(input.size());
    // The floor of 4 also keeps m − 1 above zero and lets a cubic's four coefficients fit within
    // the sample count.
    if (m < std::max(options.minSamples, 4))
        return true;
    const int n = options.controlPoints < 4 ? 4 : std::min(options.controlPoints, m);
    std::vector<double> knots(static_cast<std::size_t>(n) + 4, 0.0);
    for (int j = 1; j <= n - 4; ++j)
        knots[static_cast<std::size_t>(3 + j)] = static_cast<double>(j) / static_cast<double>(n - 3);
    for (int j = n; j <= n + 3; ++j)
        knots[static_cast<std::size_t>(j)] = 1.0;

    const auto un = static_cast<std::size_t>(n);
    std::vector<double> a(un * un, 0.0), rhs(un, 0.0);
    std::vector<int> spans(static_cast<std::size_t>(m));
    std::vector<std::array<double, 4>> basis(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        const double u = static_cast<double>(i) / static_cast<double>(m - 1);
        const int k = findSpan(knots, n, u);
        const auto b = basisAt(knots, k, u);
        spans[static_cast<std::size_t>(i)] = k;
        basis[static_cast<std::size_t>(i)] = b;
        // A sample touches only the 4 × 4 block of its span, from k − 3 to k.
        for (int p = 0; p < 4; ++p) {
            const auto row = static_cast<std::size_t>(k - 3 + p);
            rhs[row] += b[static_cast<std::size_t>(p)] * input[static_cast<std::size_t>(i)];
            for (int q = 0; q < 4; ++q)
                a[row * un + static_cast<std::size_t>(k - 3 + q)]
                    += b[static_cast<std::size_t>(p)] * b[static_cast<std::size_t>(q)];
        }
    }
    double trace = 0.0;
    for (std::size_t d = 0; d < un; ++d)
        trace += a[d * un + d];
    // Scaling by the mean diagonal keeps the effect of `lambda` comparable when the number of
    // samples changes.
    const double penalty = options.lambda * trace / static_cast<double>(n);
    // Adds the outer product of (1, −2, 1) for each three neighbouring coefficients. Coefficients
    // in a straight line, such as 2, 4, 6, give 2 − 8 + 6 = 0 and cost nothing, so a large
    // `lambda` flattens towards a line, not towards zero.
    for (std::size_t r = 0; r + 2 < un; ++r) {
        const double row[3] = {1.0, -2.0, 1.0};
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                a[(r + static_cast<std::size_t>(p)) * un + r + static_cast<std::size_t>(q)] += penalty * row[p] * row[q];
    }
    std::vector<double> coefficients;
    if (!helmet::solveCholesky(a, rhs, n, coefficients))
        return false;
    std::vector<double> smoothed(static_cast<std::size_t>(m), 0.0);
    for (int i = 0; i < m; ++i) {
        const int k = spans[static_cast<std::size_t>(i)];
        for (int p = 0; p < 4; ++p)
            smoothed[static_cast<std::size_t>(i)]
                += basis[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)] * coefficients[static_cast<std::size_t>(k - 3 + p)];
    }
    // Replaced only now, when `input` is no longer read, since both may be the same vector.
    output = std::move(smoothed);
    return true;
}
