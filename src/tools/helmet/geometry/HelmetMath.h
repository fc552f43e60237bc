#pragma once

#include "tools/geom/Smoothstep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

/// Small numeric helpers shared by the helmet geometry kernels.
namespace helmet {

using geom::clampUnit;
using geom::smoothstep;

/// Smootherstep u³(6u² − 15u + 10) on u clamped to 0 … 1.
inline double smootherstep(double u)
{
    u = clampUnit(u);
    return u * u * u * (u * (6.0 * u - 15.0) + 10.0);
}

/// v bounded to lo … hi without assuming lo ≤ hi: the lower bound is applied
/// first, then the upper one, so an inverted range gives hi and never
/// undefined behaviour (unlike std::clamp).
inline double boundTo(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

/// Index ⌊q·(n − 1) + 0.5⌋ of n sorted values (q in 0 … 1), kept below n.
inline std::size_t quantileIndex(std::size_t n, double q)
{
    if (n == 0)
        return 0;
    const double raw = std::floor(q * static_cast<double>(n - 1) + 0.5);
    const auto index = raw <= 0.0 ? std::size_t {0} : static_cast<std::size_t>(raw);
    return std::min(index, n - 1);
}

/// The element at index k (kept below n) of the n values in ascending order,
/// found by selection, not a full sort (the values are reordered). `fallback`
/// for no values.
inline double selectNth(std::vector<double>& values, std::size_t k, double fallback = 0.0)
{
    if (values.empty())
        return fallback;
    k = std::min(k, values.size() - 1);
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

/// The element at quantileIndex(n, q) of the values in ascending order, found
/// by selection (the values are reordered). `fallback` for no values.
inline double selectQuantile(std::vector<double>& values, double q, double fallback = 0.0)
{
    return selectNth(values, quantileIndex(values.size(), q), fallback);
}

/// Median by the same rule (upper middle for an even count).
inline double selectMedian(std::vector<double>& values, double fallback = 0.0)
{
    return selectQuantile(values, 0.5, fallback);
}

} // namespace helmet
