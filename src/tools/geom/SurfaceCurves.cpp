/*
 * Builds closed curves around a surface and reworks them as point lists. One step casts a ray per
 * angle towards an axis frame's centre and collects the hits, another smooths such a ring while
 * pulling it back onto the surface, and a third spaces its points evenly by arc length. The first
 * two each build a cell locator per call, so no state is shared between calls. The steps differ on
 * the closing point: smoothing needs the first point repeated at the end, while resampling drops
 * that repeat and returns a ring without it.
 */
#include "tools/geom/SurfaceCurves.h"

#include <vtkCellLocator.h>
#include <vtkDataSet.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace geom {
namespace {

Point3 along(const AxisFrame& f, double u, double v, double h)
{
    Point3 p;
    for (int k = 0; k < 3; ++k)
        p[k] = f.origin[k] + u * f.e1[k] + v * f.e2[k] + h * f.e3[k];
    return p;
}

double dot3(const Point3& a, const Point3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

vtkSmartPointer<vtkCellLocator> locatorOn(vtkDataSet* surface)
{
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    return locator;
}

} // namespace

std::vector<Point3> traceRadialCurve(vtkDataSet* surface, const AxisFrame& frame,
    const std::function<double(double)>& heightAt, const RadialTraceOptions& options, double centreU,
    double centreV)
{
    std::vector<Point3> curve;
    if (!surface || surface->GetNumberOfPoints() == 0 || !heightAt)
        return curve;
    auto locator = locatorOn(surface);
    // Half the bounding box diagonal times the factor; rays start this far from the centre, so a
    // surface reaching further out is hit from within.
    const double radius = 0.5 * surface->GetLength() * options.radiusFactor;
    const double fallback = 0.4 * radius;
    const double step = std::max(options.angularStepDegrees, 0.25);
    double lastHitRadius = -1.0;
    // Counting steps avoids drift from summing the angle.
    for (long k = 0;; ++k) {
        const double theta = static_cast<double>(k) * step;
        // Written negated so that a NaN angle also ends the loop. A step of 100 gives 0, 100, 200
        // and 300 degrees.
        if (!(theta < 360.0))
            break;
        const double h = heightAt(theta);
        const double rad = theta * std::numbers::pi / 180.0;
        const double s = std::sin(rad), c = std::cos(rad);
        Point3 inner = along(frame, centreU, centreV, h);
        Point3 outer = along(frame, centreU + s * radius, centreV + c * radius, h);
        double t = 0.0, x[3], pcoords[3];
        int subId = 0;
        // Cast from outside inwards, so the hit nearest the ray's start, the outermost wall, is
        // taken.
        if (locator->IntersectWithLine(outer.data(), inner.data(), 1e-6, t, x, pcoords, subId)) {
            const Point3 hit {x[0], x[1], x[2]};
            curve.push_back(hit);
            const Point3 rel {hit[0] - frame.origin[0], hit[1] - frame.origin[1], hit[2] - frame.origin[2]};
            lastHitRadius = std::hypot(dot3(rel, frame.e1) - centreU, dot3(rel, frame.e2) - centreV);
        } else {
            // A miss still adds a point, at the last hit's radius or the fallback before any hit,
            // so the curve keeps one point per angle.
            const double q = lastHitRadius > 0.0 ? lastHitRadius : fallback;
            curve.push_back(along(frame, centreU + s * q, centreV + c * q, h));
        }
    }
    if (options.closeLoop && !curve.empty())
        curve.push_back(curve.front());
    return curve;
}

void relaxClosedPolylineOnSurface(
    std::vector<Point3>& polyline, vtkDataSet* surface, int iterations, double blend)
{
    if (!surface || iterations <= 0 || polyline.size() <= 3)
        return;
    auto locator = locatorOn(surface);
    // The last point is taken as the repeat of the first: it is left out here and overwritten
    // after each pass.
    const std::size_t m = polyline.size() - 1;
    const double w = std::clamp(blend, 0.0, 1.0);
    // Results go to a separate buffer so that every point of a pass sees its neighbours' positions
    // from the pass before.
    std::vector<Point3> next(m);
    for (int it = 0; it < iterations; ++it) {
        for (std::size_t i = 0; i < m; ++i) {
            const Point3& prev = polyline[(i + m - 1) % m];
            const Point3& succ = polyline[(i + 1) % m];
            double q[3], closest[3], dist2 = 0.0;
            for (int k = 0; k < 3; ++k)
                q[k] = (1.0 - w) * polyline[i][k] + 0.5 * w * (prev[k] + succ[k]);
            vtkIdType cellId = -1;
            int subId = 0;
            std::copy(q, q + 3, closest); // stays the blended point when no cell is found
            locator->FindClosestPoint(q, closest, cellId, subId, dist2);
            next[i] = cellId >= 0 ? Point3 {closest[0], closest[1], closest[2]} : Point3 {q[0], q[1], q[2]};
        }
        std::copy(next.begin(), next.end(), polyline.begin());
        polyline[m] = polyline[0];
    }
}

std::vector<Point3> resampleClosedPolyline(const std::vector<Point3>& points, int n)
{
    std::vector<Point3> ring(points);
    const auto distance2 = [](const Point3& a, const Point3& b) {
        return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
    };
    if (ring.size() >= 2 && distance2(ring.front(), ring.back()) < 1e-9)
        ring.pop_back();
    if (n < 3 || ring.size() < 3)
        return {};
    // Cumulative length at the start of every segment, the closing one last.
    std::vector<double> start(ring.size() + 1, 0.0);
    for (std::size_t i = 0; i < ring.size(); ++i)
        start[i + 1] = start[i] + std::sqrt(distance2(ring[i], ring[(i + 1) % ring.size()]));
    const double total = start.back();
    if (total < 1e-9)
        return {};
    std::vector<Point3> out;
    out.reserve(static_cast<std::size_t>(n));
    std::size_t segment = 0;
    for (int k = 0; k < n; ++k) {
        const double at = total * k / n;
        // Targets only grow, so the segment never steps back. On a unit square with n = 8, k = 3
        // asks for length 1.5: segment 1, halfway along.
        while (segment + 1 < ring.size() && start[segment + 1] <= at)
            ++segment;
        const double span = start[segment + 1] - start[segment];
        const double t = span > 0.0 ? (at - start[segment]) / span : 0.0;
        const Point3& a = ring[segment];
        const Point3& b = ring[(segment + 1) % ring.size()];
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    return out;
}

} // namespace geom
