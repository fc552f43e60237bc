#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

// Surface distance from a rim: exact point-to-polyline distances in the two
// vertex rings around the rim, then first-order fast marching over the
// triangles (Kimmel and Sethian, "Computing geodesic paths on manifolds",
// 1998). Obtuse corners are split by unfolding the neighbouring triangles, as
// the paper does; the edge update is the fallback where no triangle gives a
// candidate.

namespace legedge {

namespace {

enum : unsigned char { kFar = 0, kConsidered = 1, kAccepted = 2 };

struct HeapEntry {
    double distance;
    int vertex;
    bool operator>(const HeapEntry& other) const
    {
        return distance > other.distance || (distance == other.distance && vertex > other.vertex);
    }
};
using MinHeap = std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<HeapEntry>>;

double bandPointDistance(const Vec3& a, const Vec3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double bandSegmentDistance(const Vec3& q, const Vec3& a, const Vec3& b)
{
    const Vec3 ab {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double s = 0.0;
    if (len2 > 1e-18)
        s = ((q[0] - a[0]) * ab[0] + (q[1] - a[1]) * ab[1] + (q[2] - a[2]) * ab[2]) / len2;
    s = std::clamp(s, 0.0, 1.0);
    return bandPointDistance(q, {a[0] + s * ab[0], a[1] + s * ab[1], a[2] + s * ab[2]});
}

using Vec2 = std::array<double, 2>;

double dot2(const Vec2& a, const Vec2& b)
{
    return a[0] * b[0] + a[1] * b[1];
}
double cross2(const Vec2& a, const Vec2& b)
{
    return a[0] * b[1] - a[1] * b[0];
}

/// Fast-marching candidate for a vertex C at the origin of a plane from two
/// accepted vertices P and Q laid out in that plane with distances tp and tq;
/// negative when they give none. The distance is taken as linear over the
/// triangle with a unit gradient n (a straight front), which gives
/// n·P = tp - tc and n·Q = tq - tc, a quadratic in tc. The larger root counts
/// when the front reaches C from inside the triangle (-n between P and Q) and
/// after it passed P and Q. This is Kimmel and Sethian's update written with
/// the gradient, so it holds at any angle of C; above 90° the causality test
/// rejects what the split of the obtuse corner has to supply.
double planarCandidate(const Vec2& p, double tp, const Vec2& q, double tq)
{
    const double det = cross2(p, q);
    const double scale = std::hypot(p[0], p[1]) * std::hypot(q[0], q[1]);
    if (std::abs(det) <= 1e-12 * scale)
        return -1.0;
    // n = G·(tp - tc, tq - tc) with G the inverse of the rows P, Q: n = g - tc·h.
    const auto solve = [&](double u, double w) {
        return Vec2 {(u * q[1] - w * p[1]) / det, (w * p[0] - u * q[0]) / det};
    };
    const Vec2 g = solve(tp, tq);
    const Vec2 h = solve(1.0, 1.0);
    const double hh = dot2(h, h), gh = dot2(g, h), gg = dot2(g, g);
    const double disc = gh * gh - hh * (gg - 1.0);
    if (hh <= 0.0 || disc < 0.0)
        return -1.0;
    const double tc = (gh + std::sqrt(disc)) / hh;
    const Vec2 back {h[0] * tc - g[0], h[1] * tc - g[1]}; // -n
    const double alpha = cross2(back, q) / det;
    const double beta = cross2(p, back) / det;
    const double slack = 1e-9;
    if (alpha < -slack || beta < -slack)
        return -1.0;
    if (tc < std::max(tp, tq) - slack * (1.0 + tc))
        return -1.0;
    return tc;
}

/// Lays out the corner C of triangle (C, A, B) in its plane: C at the origin,
/// A on the +x axis, B above it.
void layOutCorner(const Vec3& c, const Vec3& a, const Vec3& b, Vec2& a2, Vec2& b2)
{
    const double ca = bandPointDistance(c, a);
    const double cb = bandPointDistance(c, b);
    double cosC = 0.0;
    if (ca > 1e-12 && cb > 1e-12)
        cosC = ((a[0] - c[0]) * (b[0] - c[0]) + (a[1] - c[1]) * (b[1] - c[1]) + (a[2] - c[2]) * (b[2] - c[2]))
            / (ca * cb);
    cosC = std::clamp(cosC, -1.0, 1.0);
    a2 = {ca, 0.0};
    b2 = {cb * cosC, cb * std::sqrt(std::max(0.0, 1.0 - cosC * cosC))};
}

/// Most triangles crossed while looking for the vertex that splits an obtuse
/// corner; a few suffice on scan meshes, the bound keeps slivers cheap.
constexpr int kMaxUnfoldSteps = 8;

/// A vertex unfolded into the plane of an obtuse corner C (at the origin),
/// within 90° of both of its edges: (C, A, D') and (C, D', B) then have
/// corners of at most 90° at C.
struct SplitVertex {
    int vertex = -1;
    Vec2 at {0.0, 0.0};
};

/// An obtuse corner waiting for its split vertex to be accepted.
struct PendingSplit {
    int corner;
    int a;
    int b;
    Vec2 a2;
    Vec2 b2;
    Vec2 d2;
};

struct Marcher {
    const VertexTriangles& adj;
    std::vector<double>& distance;
    std::vector<unsigned char> state;
    MinHeap heap;
    std::unordered_map<int, std::vector<PendingSplit>> pending; ///< by split vertex

    const MeshView& view() const { return adj.view; }

    void consider(int v, double d)
    {
        distance[v] = d;
        state[v] = kConsidered;
        heap.push({d, v});
    }

    /// Straight distances of the vertices in the two rings around a point
    /// seed: a front from a point is round, which the triangle update of a
    /// straight front only approaches a few edges away from it.
    void seedField(int seed)
    {
        const Vec3 ps = view().point(seed);
        std::vector<int> front {seed};
        for (int ring = 0; ring < 2; ++ring) {
            std::vector<int> next;
            for (int f : front) {
                for (int o = adj.offsets[f]; o < adj.offsets[f + 1]; ++o) {
                    const int* tri = view().triangles + 3 * adj.triangleIds[o];
                    for (int c = 0; c < 3; ++c) {
                        const int q = tri[c];
                        if (!view().validId(q))
                            continue;
                        const double d = bandPointDistance(view().point(q), ps);
                        if (d < distance[q]) {
                            consider(q, d);
                            next.push_back(q);
                        }
                    }
                }
            }
            front.swap(next);
        }
    }

    /// Exact distances of the vertices around the front to the nearby rim segments.
    void nearField(const std::vector<int>& curve, bool closed)
    {
        const int m = int(curve.size());
        const int segmentCount = closed ? m : m - 1;
        std::vector<std::pair<int, int>> front;
        for (int k = 0; k < m; ++k)
            front.emplace_back(curve[k], k);
        for (int ring = 0; ring < 2; ++ring) {
            std::vector<std::pair<int, int>> next;
            for (const auto& [f, k] : front) {
                for (int o = adj.offsets[f]; o < adj.offsets[f + 1]; ++o) {
                    const int* tri = view().triangles + 3 * adj.triangleIds[o];
                    for (int c = 0; c < 3; ++c) {
                        const int q = tri[c];
                        if (!view().validId(q) || distance[q] == 0.0)
                            continue;
                        const Vec3 pq = view().point(q);
                        double d = std::numeric_limits<double>::infinity();
                        for (int s = k - 3; s <= k + 2; ++s) {
                            int seg = s;
                            if (closed)
                                seg = ((s % segmentCount) + segmentCount) % segmentCount;
                            else if (s < 0 || s >= segmentCount)
                                continue;
                            d = std::min(d,
                                bandSegmentDistance(
                                    pq, view().point(curve[seg]), view().point(curve[(seg + 1) % m])));
                        }
                        if (d < distance[q]) {
                            consider(q, d);
                            next.emplace_back(q, k);
                        }
                    }
                }
            }
            front.swap(next);
        }
    }

    /// The triangle other than `from` across edge (p, q); -1 at a boundary
    /// or a non-manifold edge.
    int across(int p, int q, int from) const
    {
        int found = -1;
        for (int o = adj.offsets[p]; o < adj.offsets[p + 1]; ++o) {
            const int t = adj.triangleIds[o];
            const int* tri = view().triangles + 3 * t;
            if (t == from || (tri[0] != q && tri[1] != q && tri[2] != q))
                continue;
            if (found >= 0)
                return -1;
            found = t;
        }
        return found;
    }

    /// Unfolds the triangles beyond edge AB of an obtuse corner C into C's
    /// plane until a vertex lands within 90° of both CA and CB (Kimmel and
    /// Sethian's split of obtuse angles). The walk follows the wedge of
    /// allowed directions: a vertex that lands on A's side of it replaces A's
    /// end of the crossed edge, otherwise B's end. Gives no vertex at a
    /// boundary, a non-manifold edge or after kMaxUnfoldSteps triangles.
    SplitVertex splitObtuse(int c, int a, int b, int triangle, const Vec2& a2, const Vec2& b2) const
    {
        const Vec2 middle {a2[0] / std::hypot(a2[0], a2[1]) + b2[0] / std::hypot(b2[0], b2[1]),
            a2[1] / std::hypot(a2[0], a2[1]) + b2[1] / std::hypot(b2[0], b2[1])};
        int p = a, q = b, from = triangle;
        Vec2 p2 = a2, q2 = b2, behind {0.0, 0.0};
        for (int step = 0; step < kMaxUnfoldSteps; ++step) {
            const int next = across(p, q, from);
            if (next < 0)
                return {};
            const int* tri = view().triangles + 3 * next;
            int r = -1;
            for (int k = 0; k < 3; ++k) {
                if (tri[k] != p && tri[k] != q)
                    r = tri[k];
            }
            if (!view().validId(r) || r == c)
                return {};
            const Vec3 pr = view().point(r);
            const double dp = bandPointDistance(pr, view().point(p));
            const double dq = bandPointDistance(pr, view().point(q));
            const Vec2 e {q2[0] - p2[0], q2[1] - p2[1]};
            const double len = std::hypot(e[0], e[1]);
            if (len <= 1e-12)
                return {};
            const Vec2 ex {e[0] / len, e[1] / len};
            Vec2 ny {-ex[1], ex[0]};
            if (dot2({behind[0] - p2[0], behind[1] - p2[1]}, ny) > 0.0)
                ny = {-ny[0], -ny[1]};
            const double x = (dp * dp - dq * dq + len * len) / (2.0 * len);
            const double y = std::sqrt(std::max(0.0, dp * dp - x * x));
            const Vec2 r2 {p2[0] + x * ex[0] + y * ny[0], p2[1] + x * ex[1] + y * ny[1]};
            if (dot2(r2, a2) >= 0.0 && dot2(r2, b2) >= 0.0)
                return {r, r2};
            // A lies clockwise of the middle direction (B above A).
            if (cross2(middle, r2) < 0.0) {
                behind = p2;
                p = r;
                p2 = r2;
            } else {
                behind = q2;
                q = r;
                q2 = r2;
            }
            from = next;
        }
        return {};
    }

    double pairCandidate(int p, const Vec2& p2, int q, const Vec2& q2) const
    {
        if (state[p] != kAccepted || state[q] != kAccepted)
            return -1.0;
        return planarCandidate(p2, distance[p], q2, distance[q]);
    }

    void lower(int t, double candidate)
    {
        if (candidate >= 0.0 && candidate < distance[t])
            consider(t, candidate);
    }

    /// Updates t after v was accepted, from the edge v-t and from triangle
    /// (t, v, o); an obtuse corner at t is split by an unfolded vertex.
    void update(int v, int t, int o, int triangle)
    {
        if (!view().validId(t) || state[t] == kAccepted)
            return;
        const Vec3 pt = view().point(t);
        lower(t, distance[v] + bandPointDistance(pt, view().point(v)));
        if (!view().validId(o) || o == t)
            return;
        Vec2 v2, o2;
        layOutCorner(pt, view().point(v), view().point(o), v2, o2);
        if (state[o] == kAccepted)
            lower(t, planarCandidate(v2, distance[v], o2, distance[o]));
        if (dot2(v2, o2) >= -1e-9 * std::hypot(v2[0], v2[1]) * std::hypot(o2[0], o2[1]))
            return;
        const SplitVertex split = splitObtuse(t, v, o, triangle, v2, o2);
        if (split.vertex < 0)
            return;
        if (state[split.vertex] != kAccepted) {
            pending[split.vertex].push_back({t, v, o, v2, o2, split.at});
            return;
        }
        lower(t, pairCandidate(v, v2, split.vertex, split.at));
        lower(t, pairCandidate(split.vertex, split.at, o, o2));
    }

    /// Obtuse corners whose split vertex d has just been accepted.
    void releasePending(int d)
    {
        const auto found = pending.find(d);
        if (found == pending.end())
            return;
        for (const PendingSplit& s : found->second) {
            if (state[s.corner] == kAccepted)
                continue;
            lower(s.corner, pairCandidate(s.a, s.a2, d, s.d2));
            lower(s.corner, pairCandidate(d, s.d2, s.b, s.b2));
        }
        pending.erase(found);
    }

    void propagate(std::vector<int>& accepted, double limit)
    {
        while (!heap.empty()) {
            const HeapEntry top = heap.top();
            heap.pop();
            const int v = top.vertex;
            if (state[v] == kAccepted)
                continue;
            if (distance[v] > limit)
                break;
            state[v] = kAccepted;
            accepted.push_back(v);
            for (int o = adj.offsets[v]; o < adj.offsets[v + 1]; ++o) {
                const int* tri = view().triangles + 3 * adj.triangleIds[o];
                int others[2];
                int n = 0;
                for (int c = 0; c < 3 && n < 2; ++c) {
                    if (tri[c] != v)
                        others[n++] = tri[c];
                }
                if (n < 2 || others[0] == v || others[1] == v)
                    continue;
                update(v, others[0], others[1], adj.triangleIds[o]);
                update(v, others[1], others[0], adj.triangleIds[o]);
            }
            releasePending(v);
        }
    }
};

} // namespace

bool buildVertexTriangles(const MeshView& view, VertexTriangles& out)
{
    out = VertexTriangles {};
    out.view = view;
    if (!pointsUsable(view))
        return false;
    const int n = view.pointCount;
    out.offsets.assign(std::size_t(n) + 1, 0);
    for (int t = 0; t < view.triangleCount; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int v = view.triangles[3 * t + c];
            if (view.validId(v))
                ++out.offsets[v + 1];
        }
    }
    for (int v = 0; v < n; ++v)
        out.offsets[v + 1] += out.offsets[v];
    out.triangleIds.assign(std::size_t(out.offsets[n]), 0);
    std::vector<int> cursor(out.offsets.begin(), out.offsets.end() - 1);
    double sum = 0.0;
    long long counted = 0;
    for (int t = 0; t < view.triangleCount; ++t) {
        const int* tri = view.triangles + 3 * t;
        for (int c = 0; c < 3; ++c) {
            if (view.validId(tri[c]))
                out.triangleIds[cursor[tri[c]]++] = t;
        }
        if (view.validId(tri[0]) && view.validId(tri[1]) && view.validId(tri[2])) {
            const Vec3 a = view.point(tri[0]), b = view.point(tri[1]), c = view.point(tri[2]);
            sum += bandPointDistance(a, b) + bandPointDistance(b, c) + bandPointDistance(c, a);
            ++counted;
        }
    }
    out.meanEdgeLength = counted > 0 ? sum / (3.0 * double(counted)) : 0.0;
    out.valid = true;
    return true;
}

void computeBandDistances(const VertexTriangles& adjacency, const RimSelection& selection,
    std::vector<double>& distance, std::vector<int>& accepted, double limit)
{
    accepted.clear();
    if (!adjacency.valid || !std::isfinite(limit))
        return;
    const MeshView& view = adjacency.view;
    distance.assign(std::size_t(view.pointCount), std::numeric_limits<double>::infinity());
    Marcher marcher {
        adjacency, distance, std::vector<unsigned char>(std::size_t(view.pointCount), kFar), {}, {}};

    std::vector<int> curve;
    for (int v : selection.rimIds) {
        if (!view.validId(v))
            continue;
        curve.push_back(v);
        if (distance[v] != 0.0)
            marcher.consider(v, 0.0);
    }
    for (int v : selection.extraSeeds) {
        if (view.validId(v) && distance[v] != 0.0)
            marcher.consider(v, 0.0);
    }
    if (!marcher.heap.empty() && curve.size() >= 2)
        marcher.nearField(curve, selection.closed);
    for (int v : selection.extraSeeds) {
        if (view.validId(v))
            marcher.seedField(v);
    }
    marcher.propagate(accepted, limit);
    for (int v = 0; v < view.pointCount; ++v) {
        if (marcher.state[v] != kAccepted)
            distance[v] = std::numeric_limits<double>::infinity();
    }
}

} // namespace legedge
