#pragma once

#include "tools/geom/Vec3Math.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <cmath>

/// 3-vector helpers of the leg edge curl sources: the shared ones of
/// geom::vec3 plus two of their own.
namespace legedge::vec {

using geom::vec3::add;
using geom::vec3::cross;
using geom::vec3::dot;
using geom::vec3::norm;
using geom::vec3::scale;
using geom::vec3::sub;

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
