#pragma once

#include <algorithm>
#include <cmath>

namespace geom {

/// Parametric brush falloff at normalised distance `d` from the dab centre
/// (0 centre, 1 edge): 1 for d <= x1, 0 for d >= x2 (and when x1 and x2 are
/// closer than 1e-9), otherwise 1 - s(u^k) with u = (d - x1) / (x2 - x1)
/// limited to 0..1 and the quintic smootherstep s(u) = 6u^5 - 15u^4 + 10u^3
/// (the power is skipped when k is within 1e-9 of 1). The values are not
/// checked: callers keep 0 <= x1 < x2 <= 1 and 0.2 <= k <= 5. Pure; any thread.
inline double parametricFalloff(double d, double x1, double x2, double k)
{
    if (d <= x1)
        return 1.0;
    if (d >= x2 || std::abs(x2 - x1) < 1e-9)
        return 0.0;
    double s = std::clamp((d - x1) / (x2 - x1), 0.0, 1.0);
    if (std::abs(k - 1.0) > 1e-9)
        s = std::pow(s, k);
    return 1.0 - s * s * s * (s * (s * 6.0 - 15.0) + 10.0);
}

} // namespace geom
