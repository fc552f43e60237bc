#pragma once

#include <algorithm>
#include <array>

namespace geom {

/// The point of a triangle nearest another point, and the part of the
/// triangle it lies on.
struct TriangleClosest {
    enum class Part : unsigned char { Face, Edge, Corner };
    std::array<double, 3> at;
    Part part;
    /// The part's corners (0, 1, 2 for a, b, c): a corner's index twice, an
    /// edge's two ends; 0 and 0 for the face.
    unsigned char first = 0;
    unsigned char second = 0;
};

namespace triangle_closest_detail {

using P = std::array<double, 3>;

inline P sub(const P& a, const P& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline double dot(const P& a, const P& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The point of segment ab nearest p.
inline P onSegment(const P& p, const P& a, const P& b)
{
    const P ab = sub(b, a);
    const double len2 = dot(ab, ab);
    const double t = len2 > 0.0 ? std::clamp(dot(sub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
    return {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
}

} // namespace triangle_closest_detail

/// The point of triangle abc nearest `p` by the regions its corners and
/// edges bound (Ericson, Real-Time Collision Detection, 5.1.5). A triangle
/// without area gives the nearest point of its edges.
inline TriangleClosest closestOnTriangle(const std::array<double, 3>& p, const std::array<double, 3>& a,
    const std::array<double, 3>& b, const std::array<double, 3>& c)
{
    using namespace triangle_closest_detail;
    using Part = TriangleClosest::Part;
    const P ab = sub(b, a);
    const P ac = sub(c, a);
    const P ap = sub(p, a);
    const double d1 = dot(ab, ap);
    const double d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return {a, Part::Corner, 0, 0};
    const P bp = sub(p, b);
    const double d3 = dot(ab, bp);
    const double d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return {b, Part::Corner, 1, 1};
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return {onSegment(p, a, b), Part::Edge, 0, 1};
    const P cp = sub(p, c);
    const double d5 = dot(ab, cp);
    const double d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return {c, Part::Corner, 2, 2};
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return {onSegment(p, a, c), Part::Edge, 0, 2};
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return {onSegment(p, b, c), Part::Edge, 1, 2};
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) {
        TriangleClosest best {onSegment(p, a, b), Part::Edge, 0, 1};
        const auto distance2 = [&p](const P& q) {
            const P d = sub(q, p);
            return dot(d, d);
        };
        for (const TriangleClosest& q : {TriangleClosest {onSegment(p, b, c), Part::Edge, 1, 2},
                 TriangleClosest {onSegment(p, a, c), Part::Edge, 0, 2}})
            if (distance2(q.at) < distance2(best.at))
                best = q;
        return best;
    }
    const double v = vb / sum;
    const double w = vc / sum;
    return {{a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w},
        Part::Face, 0, 0};
}

} // namespace geom
