/*
 * Signs a point against a triangle surface by the dot product of its offset from the closest
 * surface point with a normal picked for the corner, edge or face that closest point lies on. The
 * constructor stores the triangles and a table of the triangles around each point, both fixed from
 * then on. takePoints derives coordinates, face normals and corner normals from them, and
 * movePoints repeats only that step. Since side reads those arrays without locking, no query may
 * overlap a movePoints call.
 */
#include "tools/geom/SurfaceSide.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/geom/Vec3Math.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace geom {

namespace {

namespace sv = geom::vec3;
using Vec3 = sv::Vec3;

/// Interior angle of the triangle at `at` between the edges to `b` and `c`.
double cornerAngle(const Vec3& at, const Vec3& b, const Vec3& c)
{
    const Vec3 u = sv::sub(b, at);
    const Vec3 v = sv::sub(c, at);
    // Needs no unit edges, and a zero-length edge gives angle 0 instead of a division by zero.
    // Edges (1, 0, 0) and (1, 1, 0) have cross length 1 and dot 1, hence pi/4.
    return std::atan2(sv::norm(sv::cross(u, v)), sv::dot(u, v));
}

double sideSegmentDistance2(const Vec3& p, const Vec3& a, const Vec3& b)
{
    const Vec3 ab = sv::sub(b, a);
    const double length2 = sv::dot(ab, ab);
    // A segment whose ends coincide keeps t at 0, so the distance is measured to a.
    const double t = length2 > 0.0 ? std::clamp(sv::dot(sv::sub(p, a), ab) / length2, 0.0, 1.0) : 0.0;
    return sv::distance2(p, sv::madd(a, t, ab));
}

} // namespace

SurfaceSide::SurfaceSide(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints())
        return;
    const auto pointCount = static_cast<std::size_t>(surface->GetNumberOfPoints());
    polydata_cells::forEachPolygon(surface, [&](vtkIdType n, const vtkIdType* ids) {
        if (n == 3)
            triangles_.push_back({static_cast<std::int32_t>(ids[0]), static_cast<std::int32_t>(ids[1]),
                static_cast<std::int32_t>(ids[2])});
        else
            triangles_.push_back({-1, -1, -1});
    });
    // Counts go one entry up so that the running sum turns them into start offsets. Triangles (0,
    // 1, 2) and (0, 2, 3) over four points count as 0, 2, 1, 2, 1 and sum to 0, 2, 3, 5, 6: point
    // 2 owns entries 3 and 4.
    firstIncident_.assign(pointCount + 1, 0);
    for (const auto& tri : triangles_)
        if (tri[0] >= 0)
            for (const std::int32_t v : tri)
                ++firstIncident_[static_cast<std::size_t>(v) + 1];
    for (std::size_t i = 1; i < firstIncident_.size(); ++i)
        firstIncident_[i] += firstIncident_[i - 1];
    incident_.resize(static_cast<std::size_t>(firstIncident_.back()));
    // A write cursor per point, copied so that the offsets survive the filling. Triangles are
    // visited in ascending order, which leaves each point's list ascending too.
    std::vector<std::int64_t> fill(firstIncident_.begin(), firstIncident_.end() - 1);
    for (std::size_t t = 0; t < triangles_.size(); ++t)
        if (triangles_[t][0] >= 0)
            for (std::int32_t v : triangles_[t])
                incident_[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)]
                    = static_cast<std::int32_t>(t);
    takePoints(surface->GetPoints());
}

void SurfaceSide::movePoints(vtkPoints* points)
{
    // An equal count keeps the stored corner ids valid as indices into the new points.
    if (points && static_cast<std::size_t>(points->GetNumberOfPoints()) == points_.size())
        takePoints(points);
}

void SurfaceSide::takePoints(vtkPoints* points)
{
    points_.resize(static_cast<std::size_t>(points->GetNumberOfPoints()));
    faceNormals_.assign(triangles_.size(), Point {0.0, 0.0, 0.0});
    vertexNormals_.assign(points_.size(), Point {0.0, 0.0, 0.0});
    polydata_cells::withPointCoordinates(points, [&](const auto* xyz) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points_.size(), 8192),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i)
                    points_[i] = {static_cast<double>(xyz[3 * i]), static_cast<double>(xyz[3 * i + 1]),
                        static_cast<double>(xyz[3 * i + 2])};
            });
    });
    // Only for filled slots: the -1 of an empty one would become a huge index.
    const auto corner = [this](std::size_t t, int k) -> const Vec3& {
        return points_[static_cast<std::size_t>(triangles_[t][static_cast<std::size_t>(k)])];
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles_.size(), 8192),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t)
                if (triangles_[t][0] >= 0)
                    faceNormals_[t] = sv::normalized(sv::triangleNormal(corner(t, 0), corner(t, 1), corner(t, 2)), 0.0);
        });
    // Each corner's sum over its triangles in triangle order: the same sums,
    // to the bit, on any number of threads.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points_.size(), 4096),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v) {
                Point n {0.0, 0.0, 0.0};
                for (std::int64_t k = firstIncident_[v]; k < firstIncident_[v + 1]; ++k) {
                    const auto t = static_cast<std::size_t>(incident_[static_cast<std::size_t>(k)]);
                    const auto& tri = triangles_[t];
                    const int at = tri[0] == static_cast<std::int32_t>(v) ? 0 : (tri[1] == static_cast<std::int32_t>(v) ? 1 : 2);
                    // Weighting by angle makes the sum independent of how a flat face is cut: a
                    // square corner split into two triangles adds pi/4 twice, the same as pi/2
                    // once.
                    n = sv::madd(n, cornerAngle(corner(t, at), corner(t, (at + 1) % 3), corner(t, (at + 2) % 3)),
                        faceNormals_[t]);
                }
                vertexNormals_[v] = n;
            }
        });
}

SurfaceSide::Point SurfaceSide::edgeNormal(std::int32_t a, std::int32_t b) const
{
    // Every triangle on the edge (two on a closed manifold surface).
    Point sum {0.0, 0.0, 0.0};
    // Searching the triangles around one end is enough, as a triangle on the edge is listed at
    // both.
    for (std::int64_t k = firstIncident_[static_cast<std::size_t>(a)];
         k < firstIncident_[static_cast<std::size_t>(a) + 1]; ++k) {
        const auto t = static_cast<std::size_t>(incident_[static_cast<std::size_t>(k)]);
        const auto& tri = triangles_[t];
        if (tri[0] == b || tri[1] == b || tri[2] == b)
            sum = sv::add(sum, faceNormals_[t]);
    }
    return sum;
}

double SurfaceSide::side(const Point& p, std::int64_t triangle, const Point& closest) const
{
    if (triangle < 0 || triangle >= triangleCount())
        return 0.0;
    const auto& tri = triangles_[static_cast<std::size_t>(triangle)];
    if (tri[0] < 0)
        return 0.0;
    const Vec3 corners[3] = {points_[static_cast<std::size_t>(tri[0])],
        points_[static_cast<std::size_t>(tri[1])], points_[static_cast<std::size_t>(tri[2])]};
    double longest2 = 0.0;
    for (int k = 0; k < 3; ++k)
        longest2 = std::max(longest2, sv::distance2(corners[k], corners[(k + 1) % 3]));
    // The square of 1e-9 times the longest edge, compared with squared distances: a longest edge
    // of 2 gives 4e-18, a reach of 2e-9.
    const double tolerance2 = 1e-18 * longest2;
    const Vec3 offset = sv::sub(p, closest);

    // Corners are tested before edges, and edges before the face, because a corner also lies on
    // two edges and an edge on the face.
    for (int k = 0; k < 3; ++k)
        if (sv::distance2(closest, corners[k]) <= tolerance2)
            return sv::dot(offset, vertexNormals_[static_cast<std::size_t>(tri[k])]);
    // One face alone can mislead at a sharp edge: with normals (0, 0, 1) and (0.8, 0, -0.6), the
    // offset (0.8, 0, -0.1) gives -0.1 against the first but 0.6 against their sum (0.8, 0, 0.4).
    for (int k = 0; k < 3; ++k)
        if (sideSegmentDistance2(closest, corners[k], corners[(k + 1) % 3]) <= tolerance2)
            return sv::dot(offset, edgeNormal(tri[k], tri[(k + 1) % 3]));
    return sv::dot(offset, faceNormals_[static_cast<std::size_t>(triangle)]);
}

} // namespace geom
