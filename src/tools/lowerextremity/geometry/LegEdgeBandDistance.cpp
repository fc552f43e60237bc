#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

// Surface distance from a rim: exact point-to-polyline distances in the two
// vertex rings around the rim, then first-order fast marching over the
// triangles (Kimmel and Sethian, "Computing geodesic paths on manifolds",
// 1998) with the edge update as fallback for obtuse triangles.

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

/// Fast-marching candidate for C from the accepted A (distance ta) and B (tb);
/// negative when the triangle gives none.
double triangleCandidate(const Vec3& c, const Vec3& a, double ta, const Vec3& b, double tb)
{
    const double la = bandPointDistance(c, b); // a in the usual notation: |C - B|
    const double lb = bandPointDistance(c, a); // b: |C - A|
    if (la <= 1e-12 || lb <= 1e-12)
        return -1.0;
    double cosTheta
        = ((a[0] - c[0]) * (b[0] - c[0]) + (a[1] - c[1]) * (b[1] - c[1]) + (a[2] - c[2]) * (b[2] - c[2]))
        / (la * lb);
    cosTheta = std::clamp(cosTheta, -1.0, 1.0);
    if (cosTheta <= 1e-12)
        return -1.0;
    const double sin2 = 1.0 - cosTheta * cosTheta;
    const double u = tb - ta;
    const double f = la * la + lb * lb - 2.0 * la * lb * cosTheta;
    if (f <= 1e-18)
        return -1.0;
    const double g = 2.0 * lb * u * (la * cosTheta - lb);
    const double d = g * g - 4.0 * f * lb * lb * (u * u - la * la * sin2);
    if (d < 0.0)
        return -1.0;
    const double t = (std::sqrt(d) - g) / (2.0 * f);
    if (!(u < t))
        return -1.0;
    const double mid = lb * (t - u) / t;
    if (la * cosTheta < mid && mid < la / cosTheta)
        return ta + t;
    return -1.0;
}

struct Marcher {
    const VertexTriangles& adj;
    std::vector<double>& distance;
    std::vector<unsigned char> state;
    MinHeap heap;

    const MeshView& view() const { return adj.view; }

    void consider(int v, double d)
    {
        distance[v] = d;
        state[v] = kConsidered;
        heap.push({d, v});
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

    void update(int v, int t, int o)
    {
        if (!view().validId(t) || state[t] == kAccepted)
            return;
        const Vec3 pt = view().point(t);
        const Vec3 pv = view().point(v);
        double candidate = distance[v] + bandPointDistance(pt, pv);
        if (view().validId(o) && state[o] == kAccepted) {
            const bool vFirst = distance[v] <= distance[o];
            const int a = vFirst ? v : o;
            const int b = vFirst ? o : v;
            const double tri
                = triangleCandidate(pt, view().point(a), distance[a], view().point(b), distance[b]);
            if (tri >= 0.0)
                candidate = std::min(candidate, tri);
        }
        if (candidate < distance[t])
            consider(t, candidate);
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
                update(v, others[0], others[1]);
                update(v, others[1], others[0]);
            }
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
    Marcher marcher {adjacency, distance, std::vector<unsigned char>(std::size_t(view.pointCount), kFar), {}};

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
    marcher.propagate(accepted, limit);
    for (int v = 0; v < view.pointCount; ++v) {
        if (marcher.state[v] != kAccepted)
            distance[v] = std::numeric_limits<double>::infinity();
    }
}

} // namespace legedge
