// Scale, distortion statistics and orientation of a flattened surface.

#include "tools/geom/ConvexHull2d.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/hsd/geometry/FlattenSolverDetail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace hsd_flatten {

namespace {

double length3(const Vec3& a, const Vec3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double length2(const Vec2& a, const Vec2& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

/// Index ⌊(m − 1)·q⌋ of m values.
std::size_t floorQuantileIndex(std::size_t m, double q)
{
    // For 50 values and q = 0.99 this is floor(49 * 0.99) = 48, the second largest once sorted.
    // The index stays below m for q up to 1.
    return m == 0 ? 0 : static_cast<std::size_t>(std::floor(static_cast<double>(m - 1) * q));
}

double triangleArea3(const Vec3& a, const Vec3& b, const Vec3& c)
{
    const Vec3 u {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec3 v {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

double triangleArea2(const Vec2& a, const Vec2& b, const Vec2& c)
{
    // The absolute value makes a triangle that was flipped over in the plane count with positive
    // area.
    return 0.5 * std::abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

// Takes the samples by value because it sorts them.
void writeDebugLine(double median, double rawMax, double rawMaxEdge, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double q) {
        return samples.empty() ? 0.0 : 100.0 * samples[floorQuantileIndex(samples.size(), q)];
    };
    std::fprintf(stderr,
        "[flatten] medyan kenar=%.4f mm | ham maks=%.1f%% (kenar %.4f mm) | p50=%.1f%% p90=%.1f%% p99=%.1f%% "
        "p999=%.1f%% (n=%zu)\n",
        median, 100.0 * rawMax, rawMaxEdge, at(0.5), at(0.9), at(0.99), at(0.999), samples.size());
}

} // namespace

std::vector<std::array<int, 2>> uniqueEdges(const std::vector<Triangle>& triangles)
{
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(triangles.size() * 2);
    std::vector<std::array<int, 2>> edges;
    // Inner edges are shared by two triangles, so a mesh has about 1.5 edges per triangle, plus
    // some for the border.
    edges.reserve(triangles.size() * 3 / 2 + 3);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            if (seen.insert(edgeKey(a, b)).second)
                edges.push_back({a, b});
        }
    }
    return edges;
}

// Changes plane in place. The vector may be longer than the mesh's vertex list; the extra points
// are scaled too but enter no measure.
DistortionStats scaleAndMeasure(const CompactMesh& mesh, std::vector<Vec2>& plane)
{
    const std::vector<std::array<int, 2>> edges = uniqueEdges(mesh.triangles);
    std::vector<double> lengths3(edges.size()), lengths2(edges.size());
    double cross = 0.0, square = 0.0;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        lengths3[e] = length3(mesh.positions[edges[e][0]], mesh.positions[edges[e][1]]);
        lengths2[e] = length2(plane[edges[e][0]], plane[edges[e][1]]);
        cross += lengths3[e] * lengths2[e];
        square += lengths2[e] * lengths2[e];
    }
    // The least-squares factor that brings the flat lengths closest to the surface lengths.
    // Surface edges of 2 and 4 against flat ones of 1 and 2 give 10 / 5 = 2. A layout collapsed to
    // a point keeps its size.
    const double scale = square > 1e-12 ? cross / square : 1.0;
    for (Vec2& p : plane)
        p = {p[0] * scale, p[1] * scale};
    DistortionStats stats;
    if (edges.empty())
        return stats;

    // The selection works on a copy, so that lengths3 stays in step with edges and lengths2.
    std::vector<double> sorted = lengths3;
    const double median = helmet::selectNth(sorted, edges.size() / 2);
    double weighted = 0.0, total = 0.0, rawMax = 0.0, rawMaxEdge = 0.0;
    std::vector<double> samples;
    samples.reserve(edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const double l3 = lengths3[e];
        // An edge of almost no length would make the relative error below blow up.
        if (l3 < 1e-9)
            continue;
        // The flat lengths were taken before scaling, so the factor is applied here.
        const double error = std::abs(lengths2[e] * scale - l3) / l3;
        // Weighting by length keeps short edges from dominating: 10 mm off by 10 % and 1 mm off by
        // 100 % give (1 + 1) / 11, about 18 %, not 55 %.
        weighted += error * l3;
        total += l3;
        if (error > rawMax) {
            rawMax = error;
            rawMaxEdge = l3;
        }
        // Edges under a tenth of the median still count in the mean but not in the peak, where a
        // tiny absolute change would look like a huge error.
        if (l3 >= 0.1 * median)
            samples.push_back(error);
    }
    stats.mean = total > 1e-12 ? 100.0 * weighted / total : 0.0;
    if (!samples.empty()) {
        std::vector<double> work = samples;
        // The peak is a 99th percentile and not the maximum: of 1000 samples it takes index 989,
        // so a few outliers do not decide it.
        stats.peak = 100.0 * helmet::selectNth(work, floorQuantileIndex(samples.size(), 0.99));
    }
    double area3 = 0.0, area2 = 0.0;
    for (const Triangle& t : mesh.triangles) {
        area3 += triangleArea3(mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]);
        area2 += triangleArea2(plane[t[0]], plane[t[1]], plane[t[2]]);
    }
    // Compares totals only, so growth in one place can cancel shrinkage in another. The plane is
    // already scaled here.
    stats.area = area3 > 1e-9 ? 100.0 * std::abs(area2 - area3) / area3 : 0.0;
    if (std::getenv("FLATTEN_DEBUG"))
        writeDebugLine(median, rawMax, rawMaxEdge, std::move(samples));
    return stats;
}

// A smallest enclosing rectangle has one side along an edge of the convex hull, so trying the
// direction of each hull edge is enough. Returns radians, or 0 when the hull has no area to
// enclose.
double minimumAreaRectangleAngle(const std::vector<Vec2>& points)
{
    const std::vector<geom::PlanePoint> hull = geom::convexHull2d(points);
    if (hull.size() < 3)
        return 0.0;
    double bestArea = std::numeric_limits<double>::infinity();
    double bestAngle = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const geom::PlanePoint& a = hull[i];
        const geom::PlanePoint& b = hull[(i + 1) % hull.size()];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        if (std::hypot(dx, dy) < 1e-9)
            continue;
        const double theta = std::atan2(dy, dx);
        const double c = std::cos(theta), s = std::sin(theta);
        double uMin = std::numeric_limits<double>::infinity(), uMax = -uMin, vMin = uMin, vMax = -uMin;
        for (const geom::PlanePoint& p : hull) {
            // Coordinates along and across the edge, which is a turn by -theta. A caller that
            // turns the points the same way brings that edge parallel to the first axis.
            const double u = p[0] * c + p[1] * s, v = -p[0] * s + p[1] * c;
            uMin = std::min(uMin, u);
            uMax = std::max(uMax, u);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
        const double area = (uMax - uMin) * (vMax - vMin);
        // The strict test keeps the first of equally small rectangles.
        if (area < bestArea) {
            bestArea = area;
            bestAngle = theta;
        }
    }
    return bestAngle;
}

} // namespace hsd_flatten
