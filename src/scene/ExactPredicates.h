#pragma once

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

} // namespace geom::exact
