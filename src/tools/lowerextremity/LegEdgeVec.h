#pragma once

#include "tools/lowerextremity/LegEdgeCurlGeometry.h"

#include <cmath>

/// Small 3-vector helpers shared by the leg edge curl sources.
namespace legedge::vec {

inline Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 scale(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
/// a / |a| when |a| > eps, else `fallback`.
inline Vec3 unitOr(const Vec3& a, double eps, const Vec3& fallback)
{
    const double n = norm(a);
    return n > eps ? scale(a, 1.0 / n) : fallback;
}
/// Floating remainder of s by period moved into [0, period).
inline double wrapInto(double s, double period)
{
    double r = std::fmod(s, period);
    if (r < 0.0)
        r += period;
    return r >= period ? 0.0 : r;
}

} // namespace legedge::vec
