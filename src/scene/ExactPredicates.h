#pragma once

#include <cmath>

/// Exact geometric predicates on double coordinates and the triangle tests
/// built on them.
///
/// Each predicate first evaluates in double precision with a static error
/// bound (Shewchuk's bounds) and, only when the sign is not certain, again
/// exactly with floating-point expansions, so the sign is always that of the
/// exact determinant of the given numbers. Inputs must be finite and small
/// enough that products of three coordinates neither overflow nor underflow
/// (any scan in millimetres or metres is). Pure functions; any thread.
namespace geom::exact {

/// Sign (+1, 0, -1) of the orientation of d relative to the plane through
/// a, b, c: the sign of det[a - d, b - d, c - d].
int orient3d(const double* a, const double* b, const double* c, const double* d);

/// Sign (+1, 0, -1) of det[a - c, b - c] for 2D points (x, y).
int orient2d(const double* a, const double* b, const double* c);

/// True when the three 3D points lie exactly on one line (or coincide): the
/// triangle they span has zero area.
bool collinear(const double* a, const double* b, const double* c);

/// True when the closed triangles (p0, p1, p2) and (q0, q1, q2) have a point
/// in common, touching included; coplanar triangles are tested in their
/// plane. Both triangles must be non-degenerate (not collinear).
/// Every decision is an exact orientation sign.
bool trianglesIntersect(const double* const p[3], const double* const q[3]);

/// True when the closed segment ab meets the closed, non-degenerate triangle t.
bool segmentMeetsTriangle(const double* a, const double* b, const double* const t[3]);

/// True when the closed, non-degenerate triangles a and b, which share
/// exactly one corner (a[k] = b[l]), meet beyond it: where the edge of
/// either opposite that corner meets the other triangle. An edge whose ends
/// lie strictly on one side of the other's plane shows them apart at once:
/// its triangle then touches that plane at the shared corner alone.
bool cornerNeighboursMeet(const double* const a[3], int k, const double* const b[3], int l);

/// True when p and q lie in one plane with the segment uw and on the same
/// side of its line, so that the triangles (u, w, p) and (w, u, q), which
/// share the edge uw, overlap beyond it. The triangle (u, w, p) must be
/// non-degenerate.
bool coplanarOnSameSide(const double* u, const double* w, const double* p, const double* q);

/// The plane of a non-degenerate triangle t, held for many quick side
/// tests: its normal (t1 - t0) x (t2 - t0) as rounded doubles, beside the sums
/// of the magnitudes of the products each of its coordinates is made of,
/// which bound the rounding errors of a side test.
struct TrianglePlane {
    const double* origin;
    double normal[3];
    double magnitude[3];
};

inline TrianglePlane planeOf(const double* const t[3])
{
    const double u[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const double v[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    TrianglePlane plane {t[0], {}, {}};
    for (int x = 0; x < 3; ++x) {
        const int y = (x + 1) % 3, z = (x + 2) % 3;
        const double first = u[y] * v[z], second = u[z] * v[y];
        plane.normal[x] = first - second;
        plane.magnitude[x] = std::abs(first) + std::abs(second);
    }
    return plane;
}

/// The sign of orient3d(t0, t1, t2, p) for the triangle t of `plane` where
/// the rounded side of p shows it for certain, else 0 (the sign may then be
/// anything, 0 included): a filter before the exact predicates, under the
/// same bounds on the coordinates. The side n . (p - t0) is the determinant
/// of orient3d, evaluated as six products of three rounded differences,
/// each product and sum rounded once: eight roundings at most stand between
/// each of its terms and the exact one, so the value is off by at most
/// (8 eps + O(eps^2)) times the sum of the terms' magnitudes, which the
/// magnitudes give to within as many roundings. 12 eps covers both.
[[gnu::always_inline]] inline int certainSide(const TrianglePlane& plane, const double* p)
{
    constexpr double kBound = 12.0 * 0x1p-53;
    const double w[3] = {p[0] - plane.origin[0], p[1] - plane.origin[1], p[2] - plane.origin[2]};
    const double side = plane.normal[0] * w[0] + plane.normal[1] * w[1] + plane.normal[2] * w[2];
    const double bound = kBound
        * (plane.magnitude[0] * std::abs(w[0]) + plane.magnitude[1] * std::abs(w[1])
            + plane.magnitude[2] * std::abs(w[2]));
    // det[t0 - p, t1 - p, t2 - p] = -(t1 - t0) x (t2 - t0) . (p - t0)
    return side > bound ? -1 : (-side > bound ? 1 : 0);
}

/// Whether the three corners of triangle q lie for certain strictly on one
/// side of `plane` (then the triangles do not meet: trianglesIntersect is
/// false for them); false where that is not certain.
[[gnu::always_inline]] inline bool certainlyBeside(const TrianglePlane& plane, const double* const q[3])
{
    const int s0 = certainSide(plane, q[0]);
    return s0 != 0 && certainSide(plane, q[1]) == s0 && certainSide(plane, q[2]) == s0;
}

} // namespace geom::exact
