#include "tools/geom/AngularProfile.h"

#include <cmath>

namespace geom {

double wrapDegrees360(double degrees)
{
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0)
        a += 360.0;
    // A tiny negative input rounds up to exactly 360 after the shift.
    return a >= 360.0 ? 0.0 : a;
}

double interpolateAngularProfile(const AngularProfile& profile, double degrees)
{
    if (profile.empty())
        return 0.0;
    const double a = wrapDegrees360(degrees);
    const std::size_t n = profile.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto [ai, vi] = profile[i];
        const bool last = i + 1 == n;
        const double nextAngle = last ? profile[0].first + 360.0 : profile[i + 1].first;
        const double nextValue = last ? profile[0].second : profile[i + 1].second;
        if (ai <= a && a < nextAngle) {
            const double t = nextAngle > ai ? (a - ai) / (nextAngle - ai) : 0.0;
            return vi + t * (nextValue - vi);
        }
    }
    // Before the first sample: between the last one (shifted back by 360) and the first.
    const auto [firstAngle, firstValue] = profile.front();
    const auto [lastAngle, lastValue] = profile.back();
    const double c = lastAngle - 360.0;
    const double t = firstAngle > c ? (a - c) / (firstAngle - c) : 0.0;
    return lastValue + t * (firstValue - lastValue);
}

} // namespace geom
