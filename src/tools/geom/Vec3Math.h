#pragma once

#include <array>
#include <cmath>

/// Small vector arithmetic on std::array<double, 3> (double precision), for
/// kernels that keep their points as plain arrays. Pure inline functions.
namespace geom::vec3 {

using Vec3 = std::array<double, 3>;

inline Vec3 add(const Vec3& a, const Vec3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec3 scale(const Vec3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
/// a + s·b
inline Vec3 madd(const Vec3& a, double s, const Vec3& b)
{
    return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]};
}
inline double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}
inline double distance(const Vec3& a, const Vec3& b)
{
    return norm(sub(a, b));
}
inline double distance2(const Vec3& a, const Vec3& b)
{
    return dot(sub(a, b), sub(a, b));
}

/// `a` scaled to unit length; the zero vector when its length is `eps` or less.
inline Vec3 normalized(const Vec3& a, double eps = 1e-12)
{
    const double length = norm(a);
    return length <= eps ? Vec3 {0.0, 0.0, 0.0} : scale(a, 1.0 / length);
}

/// `a` divided by its length when that exceeds `eps`; shorter vectors stay as they are.
inline Vec3 unitIfLonger(const Vec3& a, double eps = 1e-12)
{
    const double length = norm(a);
    return length > eps ? scale(a, 1.0 / length) : a;
}

/// `a` with its component along the unit vector `u` removed.
inline Vec3 rejectFrom(const Vec3& a, const Vec3& u)
{
    return madd(a, -dot(a, u), u);
}

/// Centre of VTK bounds (xmin, xmax, ymin, ymax, zmin, zmax).
inline Vec3 boundsCentre(const double bounds[6])
{
    return {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};
}

/// Unnormalised normal (p1 - p0) x (p2 - p0); its length is twice the area.
inline Vec3 triangleNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    return cross(sub(p1, p0), sub(p2, p0));
}

} // namespace geom::vec3
