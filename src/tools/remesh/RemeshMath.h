#pragma once

#include <array>
#include <cmath>

/// Small 3D vector helpers for the remesh kernel's working mesh (double precision).
namespace remesh_math {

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

/// Unnormalised normal (p1 - p0) x (p2 - p0); its length is twice the area.
inline Vec3 triangleNormal(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    return cross(sub(p1, p0), sub(p2, p0));
}

} // namespace remesh_math
