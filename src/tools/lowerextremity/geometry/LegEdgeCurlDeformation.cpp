/*
 * Bends the edge band of a mesh and measures what the bend did to it. The steps share one rest
 * mesh: findCloseVertexPairs and captureRestState read it before bending, applyCurl adds
 * displacements to a separate point array, and evaluateCurl compares that array with the snapshot
 * and the pairs. The snapshot's parallel arrays refer to one another by position, so view,
 * snapshot, weights and pairs must all describe the same mesh. The last two functions stand apart:
 * they turn cursor positions and drags into a handle index and an angle change.
 */
#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"

#include "tools/lowerextremity/geometry/LegEdgeVec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace legedge {

namespace {

// One more row and column than there are intervals (16 and 128), so that both ends of each range
// are stored and interpolation can reach them without extrapolating.
constexpr int kCurlRows = 17;
constexpr int kCurlColumns = 129;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Both tables are row-major: entry r * kCurlColumns + c holds the curve point for angle step r and
// length step c. x runs along the outward direction, y along the normal.
struct CurlTables {
    std::vector<double> x = std::vector<double>(kCurlRows * kCurlColumns, 0.0);
    std::vector<double> y = std::vector<double>(kCurlRows * kCurlColumns, 0.0);
};

/// Unit-length strip bent by r/16 of the maximum angle, sampled at c/128 of
/// its length (midpoint integration of the tangent angle S(u) θr).
void fillCurlTables(CurlTables& t, double maxAngleRad)
{
    // Row 0 has angle 0 and is the straight strip, x = c/128 and y = 0, so a vanishing angle
    // factor blends towards no displacement. A negative maximum angle mirrors y and leaves x
    // unchanged.
    for (int r = 0; r < kCurlRows; ++r) {
        const double theta = double(r) / 16.0 * maxAngleRad;
        double* x = t.x.data() + r * kCurlColumns;
        double* y = t.y.data() + r * kCurlColumns;
        x[0] = y[0] = 0.0;
        for (int c = 1; c < kCurlColumns; ++c) {
            // The half step samples the tangent in the middle of each segment: column 1 uses u =
            // 0.5/128. Each segment has length 1/128 whatever its direction, which keeps the
            // strip's length constant while it bends.
            const double phi = smootherstep((c - 0.5) / 128.0) * theta;
            x[c] = x[c - 1] + std::cos(phi) / 128.0;
            y[c] = y[c - 1] + std::sin(phi) / 128.0;
        }
    }
}

// Blends the columns by fb first, then the two rows by fa. It reads row r + 1 and column c + 1, so
// callers must keep r at most 15 and c at most 127.
double bilinear(const std::vector<double>& table, int r, int c, double fa, double fb)
{
    const double* row0 = table.data() + r * kCurlColumns;
    const double* row1 = row0 + kCurlColumns;
    const double top = row0[c] + (row0[c + 1] - row0[c]) * fb;
    const double bottom = row1[c] + (row1[c + 1] - row1[c]) * fb;
    return top + (bottom - top) * fa;
}

/// Element at min(n − 1, ⌊0.99 n⌋) of the values in ascending order (reorders them).
double percentile99(std::vector<double>& values)
{
    // nth_element needs an element to select, so an empty list gives 0. With 100 values the index
    // is 99, the largest; with 200 it is 198, the second largest.
    if (values.empty())
        return 0.0;
    const std::size_t n = values.size();
    const std::size_t k = std::min(n - 1, std::size_t(std::floor(0.99 * double(n))));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(k), values.end());
    return values[k];
}

Vec3 pointAt(const double* points, int id)
{
    return {points[3 * id], points[3 * id + 1], points[3 * id + 2]};
}

std::uint64_t cellKey(std::int32_t cx, std::int32_t cy, std::int32_t cz)
{
    // Going through uint32 turns a negative cell into a fixed large value (-1 becomes 4294967295)
    // instead of sign-extending it. Different cells can still share a key, so users of the key
    // must check real distances.
    return (std::uint64_t(std::uint32_t(cx)) * 73856093ULL) ^ (std::uint64_t(std::uint32_t(cy)) * 19349663ULL)
        ^ (std::uint64_t(std::uint32_t(cz)) * 83492791ULL);
}

} // namespace

void applyCurl(const MeshView& view, const CurlWeights& weights, const CurlBand& band, double maxAngleDeg,
    double* points)
{
    // The band arrays run parallel to bandIds and are indexed by i, while points is indexed by the
    // vertex id v. An id listed twice would be displaced twice, because the displacement is added.
    const std::size_t n = weights.bandIds.size();
    // The comparisons written as !(x > 0.0) also reject NaN. The optional arrays angleFactor and
    // band may be empty, but if filled they must match bandIds in length.
    if (!view.usable() || !points || std::abs(maxAngleDeg) < 1e-9 || !std::isfinite(maxAngleDeg) || n == 0
        || band.hingeDistance.size() != n || (!band.angleFactor.empty() && band.angleFactor.size() != n)
        || (!band.band.empty() && band.band.size() != n) || !(band.fallbackBand > 0.0)
        || band.outward.size() < 3 * n || band.normal.size() < 3 * n)
        return;
    // Keeping the tables per thread avoids allocating them on each call. Their contents depend on
    // the angle, so they are refilled every time.
    thread_local CurlTables tables;
    fillCurlTables(tables, maxAngleDeg * kDegToRad);
    for (std::size_t i = 0; i < n; ++i) {
        const int v = weights.bandIds[i];
        if (!view.validId(v))
            continue;
        const double h = band.band.empty() ? band.fallbackBand : double(band.band[i]);
        if (!(h > 0.0))
            continue;
        const double hinge = band.hingeDistance[i];
        // Position across the strip, 0 at the hinge and 1 at the rim. With h = 20 and hinge = 5, m
        // is 0.25 and b below is 32, exactly on column 32.
        const double m = std::clamp(hinge / h, 0.0, 1.0);
        const double t = band.angleFactor.empty() ? 1.0 : double(band.angleFactor[i]);
        if (t == 0.0)
            continue;
        // The tables cover only the size of the factor; its sign is applied to the normal part
        // further down. A factor of -0.5 gives a = 8, so row 8 with no blending.
        const double a = std::min(std::abs(t), 1.0) * 16.0;
        // At full angle a is 16; the cap keeps r at 15 with a fraction of 1, which yields row 16
        // without reading past the table. The cap of 127 on c does the same at the rim.
        const int r = std::min(int(std::floor(a)), 15);
        const double b = m * 128.0;
        const int c = std::min(int(std::floor(b)), 127);
        // The table gives a position on the curve from the hinge, scaled by h. The vertex already
        // lies hinge away from it, so only the difference is added. The normal part starts from
        // zero and needs no such subtraction.
        const double e = bilinear(tables.x, r, c, a - r, b - c) * h - hinge;
        double f = bilinear(tables.y, r, c, a - r, b - c) * h;
        if (t < 0.0)
            f = -f;
        for (int k = 0; k < 3; ++k)
            points[3 * v + k] += e * double(band.outward[3 * i + k]) + f * double(band.normal[3 * i + k]);
    }
}

double surfaceArea(const MeshView& view)
{
    if (!view.usable())
        return 0.0;
    double area = 0.0;
    for (int t = 0; t < view.triangleCount; ++t) {
        const int* tri = view.triangles + 3 * t;
        if (!view.validId(tri[0]) || !view.validId(tri[1]) || !view.validId(tri[2]))
            continue;
        const Vec3 a = view.point(tri[0]);
        // The cross product's length is twice the triangle's area, whatever its winding.
        area += 0.5 * vec::norm(vec::cross(vec::sub(view.point(tri[1]), a), vec::sub(view.point(tri[2]), a)));
    }
    return area;
}

std::vector<std::pair<int, int>> findCloseVertexPairs(
    const MeshView& view, const VertexTriangles& adjacency, double radius)
{
    std::vector<std::pair<int, int>> pairs;
    // The hash cells are 32-bit: a radius below 0.01 mm would overflow them
    // at the largest coordinates the shared checks let through.
    if (!adjacency.valid || !(radius >= 0.01) || !std::isfinite(radius) || !pointsUsable(view))
        return pairs;
    const int n = view.pointCount;
    // Cells are as wide as the radius, so two vertices within it differ by at most one cell on
    // each axis and 27 cells cover every partner. Rounding down keeps cells equally wide across
    // zero: with radius 2, x = -1 falls in cell -1 and x = 1 in cell 0.
    auto cellOf = [&](int v) {
        const Vec3 p = view.point(v);
        return std::array<std::int32_t, 3> {std::int32_t(std::floor(p[0] / radius)),
            std::int32_t(std::floor(p[1] / radius)), std::int32_t(std::floor(p[2] / radius))};
    };
    // The vertices sorted by their cell's key (ids ascending within a cell):
    // each cell is one run of `order`, found through `runs`.
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(n));
    tbb::parallel_for(tbb::blocked_range<int>(0, n, 8192), [&](const tbb::blocked_range<int>& r) {
        for (int v = r.begin(); v < r.end(); ++v) {
            const auto c = cellOf(v);
            keys[std::size_t(v)] = cellKey(c[0], c[1], c[2]);
        }
    });
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int v = 0; v < n; ++v)
        order[std::size_t(v)] = v;
    // The parallel sort is not stable, so comparing ids on equal keys is what makes the order, and
    // with it the pair list, repeatable.
    tbb::parallel_sort(order.begin(), order.end(), [&](int a, int b) {
        return keys[std::size_t(a)] != keys[std::size_t(b)] ? keys[std::size_t(a)] < keys[std::size_t(b)] : a < b;
    });
    std::unordered_map<std::uint64_t, std::pair<int, int>> runs;
    runs.reserve(std::size_t(n));
    // Records each run as a half-open range [i, j) of positions in order, not of vertex ids.
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && keys[std::size_t(order[std::size_t(j)])] == keys[std::size_t(order[std::size_t(i)])])
            ++j;
        runs.emplace(keys[std::size_t(order[std::size_t(i)])], std::pair<int, int> {i, j});
        i = j;
    }
    // Looks only at the triangles around v, which is enough because a shared triangle must appear
    // there.
    const auto sharesTriangle = [&](int v, int u) {
        for (int o = adjacency.offsets[v]; o < adjacency.offsets[v + 1]; ++o) {
            const int* tri = view.triangles + 3 * adjacency.triangleIds[o];
            if (tri[0] == u || tri[1] == u || tri[2] == u)
                return true;
        }
        return false;
    };
    // Each block of vertices collects its own pairs; joined in block order,
    // they come out as a single pass over the vertices would give them.
    const double r2 = radius * radius;
    constexpr int kBlock = 4096;
    // The count rounds up so the last partial block is included: 5000 vertices give two blocks, of
    // 4096 and 904.
    std::vector<std::vector<std::pair<int, int>>> found(std::size_t((n + kBlock - 1) / kBlock));
    // The tasks only read runs and order, and each block writes to its own entry of found, so no
    // lock is needed.
    tbb::parallel_for(tbb::blocked_range<int>(0, int(found.size())), [&](const tbb::blocked_range<int>& r) {
        for (int block = r.begin(); block < r.end(); ++block) {
            std::vector<std::pair<int, int>>& out = found[std::size_t(block)];
            for (int v = block * kBlock; v < std::min(n, (block + 1) * kBlock); ++v) {
                const auto c = cellOf(v);
                const Vec3 pv = view.point(v);
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dz = -1; dz <= 1; ++dz) {
                            const auto it = runs.find(cellKey(c[0] + dx, c[1] + dy, c[2] + dz));
                            if (it == runs.end())
                                continue;
                            for (int i = it->second.first; i < it->second.second; ++i) {
                                const int u = order[std::size_t(i)];
                                // Reports a pair from its smaller id only, and drops the vertex
                                // itself, which lies in its own cell.
                                if (u <= v)
                                    continue;
                                const Vec3 d = vec::sub(view.point(u), pv);
                                // The cheap distance test runs first, so the triangle scan is
                                // spent only on near vertices. It also discards vertices from a
                                // different cell with the same key.
                                if (vec::dot(d, d) <= r2 && !sharesTriangle(v, u))
                                    out.emplace_back(v, u);
                            }
                        }
            }
        }
    });
    for (const auto& part : found)
        pairs.insert(pairs.end(), part.begin(), part.end());
    return pairs;
}

CurlRestState captureRestState(
    const MeshView& view, const VertexTriangles& adjacency, const CurlWeights& weights, double meshArea)
{
    CurlRestState rest;
    if (!view.usable())
        return rest;
    rest.meshArea = meshArea > 0.0 ? meshArea : surfaceArea(view);
    // Without weights the snapshot keeps its mesh area but has no triangles, which makes
    // evaluateCurl return early.
    if (weights.weight.empty())
        return rest;
    std::vector<int> candidates;
    if (adjacency.valid) {
        for (int v : weights.bandIds) {
            if (!view.validId(v))
                continue;
            for (int o = adjacency.offsets[v]; o < adjacency.offsets[v + 1]; ++o)
                candidates.push_back(adjacency.triangleIds[o]);
        }
        // A triangle is collected once for each of its band vertices, up to three times.
        // Duplicates would count its area repeatedly and pair it with itself as a neighbour across
        // its own edges.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    } else {
        // Without adjacency all triangles are candidates; the weight test below narrows them down.
        candidates.resize(std::size_t(view.triangleCount));
        for (int t = 0; t < view.triangleCount; ++t)
            candidates[t] = t;
    }
    auto weighted
        = [&](int id) { return std::size_t(id) < weights.weight.size() && weights.weight[id] > 0.0f; };
    for (int t : candidates) {
        const int* tri = view.triangles + 3 * t;
        if (!view.validId(tri[0]) || !view.validId(tri[1]) || !view.validId(tri[2]))
            continue;
        if (!weighted(tri[0]) && !weighted(tri[1]) && !weighted(tri[2]))
            continue;
        const Vec3 a = view.point(tri[0]), b = view.point(tri[1]), c = view.point(tri[2]);
        const Vec3 cr = vec::cross(vec::sub(b, a), vec::sub(c, a));
        const double w = vec::norm(cr);
        const double lab = vec::norm(vec::sub(b, a)), lbc = vec::norm(vec::sub(c, b)),
                     lca = vec::norm(vec::sub(a, c));
        const double sumSq = lab * lab + lbc * lbc + lca * lca;
        // The shape measure is 1 for an equilateral triangle: side 1 gives w = 0.866 and 3 / 3. A
        // right triangle with legs 100 and 1 gives about 0.017 and counts as a sliver, since its
        // normal is too unreliable for angle and fold checks.
        const bool good = w > 1e-18 && sumSq > 1e-18 && 2.0 * std::sqrt(3.0) * w / sumSq >= 0.05;
        if (!good)
            rest.slivers.push_back(t);
        // Slivers are stored here too, so that triangles, areas, normals and edgeLengths stay
        // aligned. The zero normal marks them for later steps.
        rest.triangles.push_back(t);
        rest.areas.push_back(w / 2.0);
        rest.bandArea += w / 2.0;
        rest.normals.push_back(good ? vec::scale(cr, 1.0 / w) : Vec3 {0.0, 0.0, 0.0});
        rest.edgeLengths.insert(rest.edgeLengths.end(), {lab, lbc, lca});
    }
    std::vector<std::tuple<int, int, int>> edges;
    edges.reserve(rest.triangles.size() * 3);
    for (std::size_t i = 0; i < rest.triangles.size(); ++i) {
        const int* tri = view.triangles + 3 * rest.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const int p = tri[k], q = tri[(k + 1) % 3];
            // Ordering the two ids makes both directions of an edge equal, so sorting puts its
            // triangles side by side. Triangles (1,2,3) and (3,2,4) at positions 0 and 1 yield
            // (3,2,0) and (3,2,1).
            edges.emplace_back(std::max(p, q), std::min(p, q), int(i));
        }
    }
    std::sort(edges.begin(), edges.end());
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && std::get<0>(edges[j]) == std::get<0>(edges[i])
            && std::get<1>(edges[j]) == std::get<1>(edges[i]))
            ++j;
        // A lone entry is a boundary edge and has no dihedral. If more than two triangles meet at
        // an edge, the two with the lowest positions are compared.
        if (j - i >= 2) {
            const int ta = std::get<2>(edges[i]), tb = std::get<2>(edges[i + 1]);
            const Vec3& na = rest.normals[ta];
            const Vec3& nb = rest.normals[tb];
            // Stored normals are either unit or zero, so this threshold simply tells usable ones
            // from slivers.
            if (vec::norm(na) >= std::sqrt(0.5) && vec::norm(nb) >= std::sqrt(0.5)) {
                rest.edgeTriangleA.push_back(ta);
                rest.edgeTriangleB.push_back(tb);
                rest.edgeFrom.push_back(std::get<1>(edges[i]));
                rest.edgeTo.push_back(std::get<0>(edges[i]));
                // The angle between the normals is 0 for a flat pair. Rounding can push the dot
                // product just past 1, where acos would return NaN, hence the clamp.
                rest.restDihedral.push_back(std::acos(std::clamp(vec::dot(na, nb), -1.0, 1.0)) / kDegToRad);
            }
        }
        i = j;
    }
    // percentile99 reorders its input, so it gets a copy; restDihedral must stay aligned with the
    // edge arrays.
    std::vector<double> angles = rest.restDihedral;
    rest.meshRoughness = percentile99(angles);
    return rest;
}

CurlQualityReport evaluateCurl(const MeshView& view, const double* deformed, const CurlRestState& rest,
    const CurlWeights& weights, double angleDeg, const std::vector<std::pair<int, int>>& pairs)
{
    CurlQualityReport report;
    report.angle = std::abs(angleDeg);
    report.referenceBand = weights.maxBand;
    // The angle and reference band are already filled in at this point; everything else keeps its
    // default, including a safe angle of 0.
    if (!view.usable() || !deformed || rest.triangles.empty())
        return report;
    report.meshRoughness = rest.meshRoughness;
    report.sliverTriangles = std::int32_t(rest.slivers.size());
    report.affectedFraction = rest.meshArea > 0.0 ? rest.bandArea / rest.meshArea : 0.0;

    thread_local std::vector<Vec3> current;
    // Resetting to zero clears normals left by an earlier call. A triangle that has collapsed
    // keeps the zero, and the edge loop below skips it.
    current.assign(rest.triangles.size(), {0.0, 0.0, 0.0});
    for (std::size_t i = 0; i < rest.triangles.size(); ++i) {
        const int* tri = view.triangles + 3 * rest.triangles[i];
        const Vec3 a = pointAt(deformed, tri[0]), b = pointAt(deformed, tri[1]),
                   c = pointAt(deformed, tri[2]);
        const Vec3 cr = vec::cross(vec::sub(b, a), vec::sub(c, a));
        const double len = vec::norm(cr);
        if (len > 1e-18)
            current[i] = vec::scale(cr, 1.0 / len);
        if (vec::norm(rest.normals[i]) < std::sqrt(0.5))
            continue;
        // A negative dot product means the triangle has turned by more than 90 degrees from its
        // rest direction.
        if (vec::dot(rest.normals[i], cr) < 0.0)
            ++report.foldedTriangles;
        if (rest.areas[i] > 1e-12) {
            const double ratio = (len / 2.0) / rest.areas[i];
            // The maximum starts at 1, so triangles that only shrink leave it there.
            report.maxAreaRatio = std::max(report.maxAreaRatio, ratio);
            if (ratio > 2.0)
                ++report.overStretchedTriangles;
        }
        // Same edge order as in captureRestState, so that 3 * i + k finds the matching rest
        // length.
        const double lengths[3]
            = {vec::norm(vec::sub(b, a)), vec::norm(vec::sub(c, b)), vec::norm(vec::sub(a, c))};
        for (int k = 0; k < 3; ++k) {
            const double restLength = rest.edgeLengths[3 * i + k];
            if (restLength > 1e-9)
                report.maxEdgeStretch = std::max(report.maxEdgeStretch, lengths[k] / restLength);
        }
    }
    std::vector<double> changes;
    changes.reserve(rest.restDihedral.size());
    for (std::size_t j = 0; j < rest.restDihedral.size(); ++j) {
        const Vec3& na = current[rest.edgeTriangleA[j]];
        const Vec3& nb = current[rest.edgeTriangleB[j]];
        if (vec::dot(na, na) == 0.0 || vec::dot(nb, nb) == 0.0)
            continue;
        const double change
            = std::abs(std::acos(std::clamp(vec::dot(na, nb), -1.0, 1.0)) / kDegToRad - rest.restDihedral[j]);
        // The first edge is taken even if its change is 0, so the worst edge has real ids whenever
        // an edge was compared.
        if (changes.empty() || change > report.worstEdgeChange) {
            report.worstEdgeChange = change;
            report.worstEdgeFrom = rest.edgeFrom[j];
            report.worstEdgeTo = rest.edgeTo[j];
        }
        changes.push_back(change);
    }
    const bool hasChanges = !changes.empty();
    report.creaseAngle = percentile99(changes);
    double creaseEstimate = 0.0;
    if (hasChanges && report.angle > 1e-6 && report.creaseAngle > 1e-9) {
        // Assumes creases grow in proportion to the curl angle and solves for the angle at which
        // they reach the mesh's own roughness, or 10 degrees if that is larger. At 40 degrees, a
        // crease of 20 and a roughness of 4 give 10 * 40 / 20 = 20.
        creaseEstimate = std::max(report.meshRoughness, 10.0) * report.angle / report.creaseAngle;
        report.safeAngle = creaseEstimate;
    }
    if (!weights.weight.empty()) {
        auto weighted
            = [&](int id) { return std::size_t(id) < weights.weight.size() && weights.weight[id] > 0.0f; };
        for (const auto& [a, b] : pairs) {
            if (!view.validId(a) || !view.validId(b) || (!weighted(a) && !weighted(b)))
                continue;
            // The view must still hold the rest positions here. Two vertices that move alike give
            // 0, however far they travel; only the difference in their movement counts.
            const Vec3 da = vec::sub(pointAt(deformed, a), view.point(a));
            const Vec3 db = vec::sub(pointAt(deformed, b), view.point(b));
            report.separation = std::max(report.separation, vec::norm(vec::sub(da, db)));
        }
    }
    if (report.angle > 1e-6 && report.referenceBand > 1e-6 && report.separation > 1e-9) {
        // The same proportion for tearing, with a limit of 0.3 of the band width: 40 degrees, a
        // band of 20 and a separation of 8 give 30. The smaller estimate wins, and a crease
        // estimate of 0 means there is none.
        const double tearAngle = report.angle * 0.3 * report.referenceBand / report.separation;
        report.safeAngle
            = (creaseEstimate > 1e-9 && creaseEstimate <= tearAngle) ? creaseEstimate : tearAngle;
    }
    return report;
}

int pickHandle(const double* handles, int count, double x, double y, double radius, double depthTolerance)
{
    if (!handles || count <= 0 || !(radius > 0.0))
        return -1;
    int nearest = -1;
    double nearestDistance = 0.0;
    for (int i = 0; i < count; ++i) {
        const double d = std::hypot(handles[3 * i] - x, handles[3 * i + 1] - y);
        if (d <= radius && (nearest < 0 || d < nearestDistance)) {
            nearest = i;
            nearestDistance = d;
        }
    }
    if (nearest < 0)
        return -1;
    // The tolerance widens the screen distance, not the depth, and a negative one counts as 0.
    // With handles at distances 3 and 5 and a tolerance of 4, both compete and the smaller depth
    // wins.
    const double reach = nearestDistance + std::max(depthTolerance, 0.0);
    int best = nearest;
    for (int i = 0; i < count; ++i) {
        const double d = std::hypot(handles[3 * i] - x, handles[3 * i + 1] - y);
        // Starting from the nearest handle with a strict comparison keeps it when depths are
        // equal.
        if (d <= reach && handles[3 * i + 2] < handles[3 * best + 2])
            best = i;
    }
    return best;
}

DragDelta dragToAngleDelta(const double* s, double dx, double dy, double gain, double minLength)
{
    if (!s || !(gain > 0.0))
        return {};
    const double len = std::hypot(s[0], s[1]);
    // A near-zero arrow has no usable direction and would divide by almost zero. The empty result
    // is a blocked one, as that is the default of DragDelta.
    if (!(len > 1e-12) || len < minLength)
        return {};
    // The dot product over len is the drag along the arrow in pixels, and 1 / len turns pixels
    // into degrees. For s = (4, 0) and dx = 8 that is 2 degrees. The gain caps degrees per pixel:
    // with s = (0.5, 0) and gain 1 the same drag gives 8, not 16.
    return {false, std::min(gain, 1.0 / len) * (dx * s[0] + dy * s[1]) / len};
}

} // namespace legedge
