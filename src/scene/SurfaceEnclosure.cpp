#include "scene/SurfaceEnclosure.h"

#include "scene/MeshRegions.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mesh {

namespace {

using Point3 = std::array<double, 3>;

constexpr int kMaxRays = 9; ///< odd, so the votes never tie
constexpr int kVoteLead = 2;
/// Slack on the barycentric coordinates, so that a ray through a shared edge
/// or corner is caught by at least one of its triangles (and merged).
constexpr double kEdgeSlack = 1e-9;

/// Unit directions on a golden-angle spiral, none along an axis: scans are
/// often built on axis-aligned grids, where axis rays graze edges.
const std::array<Point3, kMaxRays>& probeRayDirections()
{
    static const std::array<Point3, kMaxRays> directions = [] {
        std::array<Point3, kMaxRays> d {};
        for (int k = 0; k < kMaxRays; ++k) {
            const double z = 1.0 - (2.0 * k + 1.0) / kMaxRays + 0.0173;
            const double r = std::sqrt(std::max(0.0, 1.0 - z * z));
            const double phi = 2.399963229728653 * k + 0.3183;
            const double x = r * std::cos(phi), y = r * std::sin(phi);
            const double n = std::sqrt(x * x + y * y + z * z);
            d[std::size_t(k)] = {x / n, y / n, z / n};
        }
        return d;
    }();
    return directions;
}

/// One ray to test: from `origin` along `span` (its whole length), for probe `probe`.
struct ProbeRay {
    Point3 origin;
    Point3 span;
    std::size_t probe;
};

/// Parameter t in [0, 1] where the segment origin + t * span crosses the
/// triangle (a, b, c), or a negative value when it does not (Moeller-Trumbore).
double rayCrossingAt(const ProbeRay& ray, const double* a, const double* b, const double* c)
{
    const double e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const Point3& d = ray.span;
    const double p[3]
        = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (det == 0.0 || !std::isfinite(det))
        return -1.0;
    const double inv = 1.0 / det;
    const double s[3] = {ray.origin[0] - a[0], ray.origin[1] - a[1], ray.origin[2] - a[2]};
    const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    if (u < -kEdgeSlack || u > 1.0 + kEdgeSlack)
        return -1.0;
    const double q[3]
        = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (v < -kEdgeSlack || u + v > 1.0 + kEdgeSlack)
        return -1.0;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    return t >= 0.0 && t <= 1.0 ? t : -1.0;
}

/// Calls `visit(a, b, c)` with the coordinates of every triangle of cell `c`.
template <typename Visit> void forEachSurfaceTriangle(const EnclosingCells& s, vtkIdType c, Visit&& visit)
{
    const int kind = s.flat->kind(c);
    const vtkIdType n = s.flat->size(c);
    const vtkIdType* ids = s.flat->begin(c);
    if (kind < 2 || n < 3)
        return;
    const auto valid = [&](vtkIdType id) { return id >= 0 && id < s.pointCount; };
    const auto at = [&](vtkIdType id) { return s.xyz + 3 * std::size_t(id); };
    for (vtkIdType k = 0; k + 2 < n; ++k) {
        const vtkIdType i0 = kind == 3 ? ids[k] : ids[0];
        const vtkIdType i1 = ids[k + 1], i2 = ids[k + 2];
        if (valid(i0) && valid(i1) && valid(i2))
            visit(at(i0), at(i1), at(i2));
    }
}

struct EnclosureBox {
    double b[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    void add(const double* p)
    {
        for (int a = 0; a < 3; ++a) {
            b[2 * a] = std::min(b[2 * a], p[a]);
            b[2 * a + 1] = std::max(b[2 * a + 1], p[a]);
        }
    }
    void add(const EnclosureBox& o)
    {
        for (int a = 0; a < 3; ++a) {
            b[2 * a] = std::min(b[2 * a], o.b[2 * a]);
            b[2 * a + 1] = std::max(b[2 * a + 1], o.b[2 * a + 1]);
        }
    }
    bool contains(const Point3& p) const
    {
        for (int a = 0; a < 3; ++a) {
            if (p[std::size_t(a)] < b[2 * a] || p[std::size_t(a)] > b[2 * a + 1])
                return false;
        }
        return true;
    }
};

/// Bounds of every point the surface's cells use.
EnclosureBox enclosureBox(const EnclosingCells& s)
{
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, s.cellCount, 16384), EnclosureBox {},
        [&](const tbb::blocked_range<std::size_t>& r, EnclosureBox acc) {
            for (std::size_t k = r.begin(); k < r.end(); ++k) {
                const vtkIdType c = s.cells[k];
                const vtkIdType* ids = s.flat->begin(c);
                for (vtkIdType i = 0; i < s.flat->size(c); ++i) {
                    if (ids[i] >= 0 && ids[i] < s.pointCount)
                        acc.add(s.xyz + 3 * std::size_t(ids[i]));
                }
            }
            return acc;
        },
        [](EnclosureBox a, const EnclosureBox& b) {
            a.add(b);
            return a;
        });
}

/// Number of separate crossings of each ray with the surface.
std::vector<int> countRayCrossings(
    const EnclosingCells& s, const std::vector<ProbeRay>& rays, double tolerance)
{
    using Hits = std::vector<std::pair<std::size_t, double>>;
    tbb::enumerable_thread_specific<Hits> found;
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, s.cellCount, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            Hits& hits = found.local();
            for (std::size_t k = r.begin(); k < r.end(); ++k) {
                forEachSurfaceTriangle(s, s.cells[k], [&](const double* a, const double* b, const double* c) {
                    for (std::size_t i = 0; i < rays.size(); ++i) {
                        const double t = rayCrossingAt(rays[i], a, b, c);
                        if (t >= 0.0)
                            hits.emplace_back(i, t);
                    }
                });
            }
        });
    Hits all;
    for (const Hits& h : found)
        all.insert(all.end(), h.begin(), h.end());
    std::sort(all.begin(), all.end());
    // Sorted by ray, then t: along each ray a crossing counts when it lies
    // beyond the tolerance from the last one counted.
    std::vector<int> count(rays.size(), 0);
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (k == 0 || all[k - 1].first != all[k].first || all[k].second - all[k - 1].second > tolerance) {
            ++count[all[k].first];
            continue;
        }
        all[k].second = all[k - 1].second; // merged: measure the next from the counted one
    }
    return count;
}

} // namespace

std::vector<char> probesEnclosedBy(
    const EnclosingCells& surface, const std::vector<Point3>& probes, double tolerance)
{
    std::vector<char> inside(probes.size(), 0);
    if (!surface.flat || !surface.xyz || surface.cellCount == 0 || probes.empty())
        return inside;
    const EnclosureBox box = enclosureBox(surface);
    double length = 0.0;
    for (int a = 0; a < 3; ++a)
        length += (box.b[2 * a + 1] - box.b[2 * a]) * (box.b[2 * a + 1] - box.b[2 * a]);
    length = std::sqrt(length);

    std::vector<int> votes(probes.size(), 0);
    std::vector<std::size_t> open;
    for (std::size_t p = 0; p < probes.size(); ++p) {
        if (box.contains(probes[p]))
            open.push_back(p);
    }
    const auto& directions = probeRayDirections();
    // Rays go out in pairs: the lead can reach two only after an even number.
    for (int fired = 0; fired < kMaxRays && !open.empty();) {
        const int batch = std::min(2, kMaxRays - fired);
        std::vector<ProbeRay> rays;
        for (std::size_t p : open) {
            const Point3& x = probes[p];
            double offset = 0.0;
            for (int a = 0; a < 3; ++a) {
                const double o = x[std::size_t(a)] - 0.5 * (box.b[2 * a] + box.b[2 * a + 1]);
                offset += o * o;
            }
            const double reach = 2.0 * (length + std::sqrt(offset));
            for (int k = 0; k < batch; ++k) {
                const Point3& d = directions[std::size_t(fired + k)];
                rays.push_back({x, {reach * d[0], reach * d[1], reach * d[2]}, p});
            }
        }
        const std::vector<int> crossings = countRayCrossings(surface, rays, tolerance);
        for (std::size_t i = 0; i < rays.size(); ++i)
            votes[rays[i].probe] += crossings[i] % 2 == 1 ? 1 : -1;
        fired += batch;
        std::vector<std::size_t> still;
        for (std::size_t p : open) {
            if (std::abs(votes[p]) < kVoteLead)
                still.push_back(p);
        }
        open.swap(still);
    }
    for (std::size_t p = 0; p < probes.size(); ++p)
        inside[p] = votes[p] > 0 ? 1 : 0;
    return inside;
}

} // namespace mesh
