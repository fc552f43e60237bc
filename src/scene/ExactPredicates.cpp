// Orientation predicates with a floating-point filter and an exact fallback on
// floating-point expansions (J. R. Shewchuk, "Adaptive Precision
// Floating-Point Arithmetic and Fast Robust Geometric Predicates", 1997), and
// a triangle-triangle test that decides only through those signs.
#include "scene/ExactPredicates.h"

#include <cmath>
#include <limits>
#include <vector>

namespace geom::exact {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon() / 2.0; // 2^-53
constexpr double kOrient2dBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kOrient3dBound = (7.0 + 56.0 * kEpsilon) * kEpsilon;

/// A number held exactly as hi + lo.
struct Two {
    double hi;
    double lo;
};

Two twoSum(double a, double b)
{
    const double x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    return {x, (a - av) + (b - bv)};
}

Two twoDiff(double a, double b)
{
    const double x = a - b;
    const double bv = a - x;
    const double av = x + bv;
    return {x, (a - av) + (bv - b)};
}

Two twoProduct(double a, double b)
{
    const double x = a * b;
    return {x, std::fma(a, b, -x)};
}

/// A sum of doubles kept exactly as a nonoverlapping expansion, components
/// in increasing magnitude, zeros eliminated (Grow-Expansion).
class Expansion {
public:
    void add(double b)
    {
        if (b == 0.0)
            return;
        m_next.clear();
        double q = b;
        for (double e : m_parts) {
            const Two s = twoSum(q, e);
            if (s.lo != 0.0)
                m_next.push_back(s.lo);
            q = s.hi;
        }
        if (q != 0.0)
            m_next.push_back(q);
        m_parts.swap(m_next);
    }

    /// Adds sign · u · v exactly.
    void addProduct(int sign, const Two& u, const Two& v)
    {
        for (double a : {u.hi, u.lo})
            for (double b : {v.hi, v.lo}) {
                const Two p = twoProduct(a, b);
                add(sign * p.hi);
                add(sign * p.lo);
            }
    }

    /// Adds sign · u · v · w exactly.
    void addProduct(int sign, const Two& u, const Two& v, const Two& w)
    {
        for (double a : {u.hi, u.lo})
            for (double b : {v.hi, v.lo}) {
                const Two p = twoProduct(a, b);
                for (double part : {p.hi, p.lo})
                    for (double c : {w.hi, w.lo}) {
                        const Two q = twoProduct(part, c);
                        add(sign * q.hi);
                        add(sign * q.lo);
                    }
            }
    }

    /// The largest component dominates the others.
    int sign() const { return m_parts.empty() ? 0 : (m_parts.back() > 0.0 ? 1 : -1); }

private:
    std::vector<double> m_parts;
    std::vector<double> m_next;
};

int signOf(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

int orient2dExact(const double* a, const double* b, const double* c)
{
    const Two acx = twoDiff(a[0], c[0]), acy = twoDiff(a[1], c[1]);
    const Two bcx = twoDiff(b[0], c[0]), bcy = twoDiff(b[1], c[1]);
    Expansion det;
    det.addProduct(1, acx, bcy);
    det.addProduct(-1, acy, bcx);
    return det.sign();
}

int orient3dExact(const double* a, const double* b, const double* c, const double* d)
{
    const Two adx = twoDiff(a[0], d[0]), ady = twoDiff(a[1], d[1]), adz = twoDiff(a[2], d[2]);
    const Two bdx = twoDiff(b[0], d[0]), bdy = twoDiff(b[1], d[1]), bdz = twoDiff(b[2], d[2]);
    const Two cdx = twoDiff(c[0], d[0]), cdy = twoDiff(c[1], d[1]), cdz = twoDiff(c[2], d[2]);
    Expansion det;
    det.addProduct(1, adx, bdy, cdz);
    det.addProduct(-1, adx, bdz, cdy);
    det.addProduct(1, bdx, cdy, adz);
    det.addProduct(-1, bdx, cdz, ady);
    det.addProduct(1, cdx, ady, bdz);
    det.addProduct(-1, cdx, adz, bdy);
    return det.sign();
}

// ---- triangle tests -------------------------------------------------------------

/// 2D coordinates of a 3D point with axis `drop` left out.
struct Flat {
    double xy[2];
    Flat(const double* p, int drop) : xy{p[(drop + 1) % 3], p[(drop + 2) % 3]} {}
};

/// An axis whose projection keeps the (non-degenerate) triangle non-degenerate,
/// so the projection of its plane is one-to-one.
int projectionAxis(const double* const t[3])
{
    const double u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const double v[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    const double n[3] = {std::abs(u[1] * v[2] - u[2] * v[1]), std::abs(u[2] * v[0] - u[0] * v[2]),
                         std::abs(u[0] * v[1] - u[1] * v[0])};
    const int best = n[0] >= n[1] ? (n[0] >= n[2] ? 0 : 2) : (n[1] >= n[2] ? 1 : 2);
    for (int k = 0; k < 3; ++k) {
        const int axis = (best + k) % 3;
        const Flat a(t[0], axis), b(t[1], axis), c(t[2], axis);
        if (orient2d(a.xy, b.xy, c.xy) != 0)
            return axis;
    }
    return best; // unreachable for a non-degenerate triangle
}

/// Collinear c lies within the closed segment ab (coordinate-wise bounds).
bool withinSegment(const double* a, const double* b, const double* c)
{
    return std::min(a[0], b[0]) <= c[0] && c[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= c[1]
           && c[1] <= std::max(a[1], b[1]);
}

bool segmentsMeet2d(const double* a, const double* b, const double* c, const double* d)
{
    const int o1 = orient2d(a, b, c), o2 = orient2d(a, b, d);
    const int o3 = orient2d(c, d, a), o4 = orient2d(c, d, b);
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    return (o1 == 0 && withinSegment(a, b, c)) || (o2 == 0 && withinSegment(a, b, d))
           || (o3 == 0 && withinSegment(c, d, a)) || (o4 == 0 && withinSegment(c, d, b));
}

bool insideTriangle2d(const double* x, const double* p, const double* q, const double* r)
{
    const int s1 = orient2d(p, q, x), s2 = orient2d(q, r, x), s3 = orient2d(r, p, x);
    const bool positive = s1 > 0 || s2 > 0 || s3 > 0;
    const bool negative = s1 < 0 || s2 < 0 || s3 < 0;
    return !(positive && negative);
}

/// Segment ab lying in the plane of triangle t.
bool coplanarSegmentMeetsTriangle(const double* a, const double* b, const double* const t[3])
{
    const int axis = projectionAxis(t);
    const Flat fa(a, axis), fb(b, axis), p(t[0], axis), q(t[1], axis), r(t[2], axis);
    if (insideTriangle2d(fa.xy, p.xy, q.xy, r.xy) || insideTriangle2d(fb.xy, p.xy, q.xy, r.xy))
        return true;
    return segmentsMeet2d(fa.xy, fb.xy, p.xy, q.xy) || segmentsMeet2d(fa.xy, fb.xy, q.xy, r.xy)
           || segmentsMeet2d(fa.xy, fb.xy, r.xy, p.xy);
}

/// Closed segment ab against closed triangle t; `sa`, `sb` are the sides of
/// a and b relative to t's plane.
bool segmentMeetsTriangle(const double* a, const double* b, int sa, int sb, const double* const t[3])
{
    if (sa == sb && sa != 0)
        return false;
    if (sa == 0 && sb == 0)
        return coplanarSegmentMeetsTriangle(a, b, t);
    // The segment reaches the plane at one point; the line through it meets the
    // closed triangle when it passes no edge on opposite sides.
    const int s1 = orient3d(a, b, t[0], t[1]), s2 = orient3d(a, b, t[1], t[2]), s3 = orient3d(a, b, t[2], t[0]);
    const bool positive = s1 > 0 || s2 > 0 || s3 > 0;
    const bool negative = s1 < 0 || s2 < 0 || s3 < 0;
    return !(positive && negative);
}

bool allOnOneSide(const int s[3]) { return (s[0] > 0 && s[1] > 0 && s[2] > 0) || (s[0] < 0 && s[1] < 0 && s[2] < 0); }

} // namespace

int orient2d(const double* a, const double* b, const double* c)
{
    const double left = (a[0] - c[0]) * (b[1] - c[1]);
    const double right = (a[1] - c[1]) * (b[0] - c[0]);
    const double det = left - right;
    const double bound = kOrient2dBound * (std::abs(left) + std::abs(right));
    if (det > bound || -det > bound)
        return signOf(det);
    return orient2dExact(a, b, c);
}

int orient3d(const double* a, const double* b, const double* c, const double* d)
{
    const double adx = a[0] - d[0], ady = a[1] - d[1], adz = a[2] - d[2];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1], bdz = b[2] - d[2];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1], cdz = c[2] - d[2];
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double det = adz * (bdxcdy - cdxbdy) + bdz * (cdxady - adxcdy) + cdz * (adxbdy - bdxady);
    const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * std::abs(adz)
                             + (std::abs(cdxady) + std::abs(adxcdy)) * std::abs(bdz)
                             + (std::abs(adxbdy) + std::abs(bdxady)) * std::abs(cdz);
    const double bound = kOrient3dBound * permanent;
    if (det > bound || -det > bound)
        return signOf(det);
    return orient3dExact(a, b, c, d);
}

bool collinear(const double* a, const double* b, const double* c)
{
    for (int axis = 0; axis < 3; ++axis) {
        const Flat fa(a, axis), fb(b, axis), fc(c, axis);
        if (orient2d(fa.xy, fb.xy, fc.xy) != 0)
            return false;
    }
    return true;
}

bool trianglesIntersect(const double* const p[3], const double* const q[3])
{
    int sideOfQ[3], sideOfP[3];
    for (int k = 0; k < 3; ++k)
        sideOfQ[k] = orient3d(p[0], p[1], p[2], q[k]);
    if (allOnOneSide(sideOfQ))
        return false;
    for (int k = 0; k < 3; ++k)
        sideOfP[k] = orient3d(q[0], q[1], q[2], p[k]);
    if (allOnOneSide(sideOfP))
        return false;
    // Two closed triangles meet exactly when an edge of one meets the other:
    // an end of their common part lies on the boundary of one of them.
    for (int k = 0; k < 3; ++k) {
        const int l = (k + 1) % 3;
        if (segmentMeetsTriangle(p[k], p[l], sideOfP[k], sideOfP[l], q)
            || segmentMeetsTriangle(q[k], q[l], sideOfQ[k], sideOfQ[l], p))
            return true;
    }
    return false;
}

bool segmentMeetsTriangle(const double* a, const double* b, const double* const t[3])
{
    return segmentMeetsTriangle(a, b, orient3d(t[0], t[1], t[2], a), orient3d(t[0], t[1], t[2], b), t);
}

bool cornerNeighboursMeet(const double* const a[3], int k, const double* const b[3], int l)
{
    const double* a1 = a[(k + 1) % 3];
    const double* a2 = a[(k + 2) % 3];
    const double* b1 = b[(l + 1) % 3];
    const double* b2 = b[(l + 2) % 3];
    const int sa1 = orient3d(b[0], b[1], b[2], a1), sa2 = orient3d(b[0], b[1], b[2], a2);
    if (sa1 == sa2 && sa1 != 0)
        return false;
    const int sb1 = orient3d(a[0], a[1], a[2], b1), sb2 = orient3d(a[0], a[1], a[2], b2);
    if (sb1 == sb2 && sb1 != 0)
        return false;
    return segmentMeetsTriangle(a1, a2, sa1, sa2, b) || segmentMeetsTriangle(b1, b2, sb1, sb2, a);
}

bool coplanarOnSameSide(const double* u, const double* w, const double* p, const double* q)
{
    if (orient3d(u, w, p, q) != 0)
        return false;
    const double* const t[3] = {u, w, p};
    const int axis = projectionAxis(t);
    const Flat fu(u, axis), fw(w, axis), fp(p, axis), fq(q, axis);
    return orient2d(fu.xy, fw.xy, fp.xy) * orient2d(fu.xy, fw.xy, fq.xy) > 0;
}

} // namespace geom::exact
