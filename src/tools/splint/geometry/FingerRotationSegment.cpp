/*
 * Bends a region of a mesh about a pivot and blends the turn into the surrounding surface.
 * Building a segment records rest positions and a weight per vertex, derived from the distance
 * along the mesh to the region's border; applying it turns those rest positions by the weighted
 * angles and writes them to the points. Since each application starts from the rest positions,
 * repeated calls with new angles do not add up. The segment holds vertex ids, so it fits only the
 * mesh numbering it was built from. The normals functions serve the shading: one provides a full
 * float array, the other refreshes it around given vertices.
 */
#include "tools/splint/geometry/FingerRotationSegment.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/Smoothstep.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"

#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace splint {
namespace {

using geom::vec3::Vec3;

// Rodrigues' formula: turns v about k by t radians. k must have unit length, or the result is
// scaled as well. Example: v = (1,0,0), k = (0,0,1) and t = pi/2 give (0,1,0).
Vec3 rodrigues(const Vec3& v, const Vec3& k, double t)
{
    const double c = std::cos(t);
    const double s = std::sin(t);
    const Vec3 kxv = geom::vec3::cross(k, v);
    const double kv = geom::vec3::dot(k, v);
    return {v[0] * c + kxv[0] * s + k[0] * kv * (1.0 - c), v[1] * c + kxv[1] * s + k[1] * kv * (1.0 - c),
        v[2] * c + kxv[2] * s + k[2] * kv * (1.0 - c)};
}

bool anglesFinite(const FingerRotationSegment& segment)
{
    return std::all_of(
        segment.angles.begin(), segment.angles.end(), [](double a) { return std::isfinite(a); });
}

/// Pivot and axes finite: a rotation about a NaN pivot would write NaN into
/// every moved point of the scan.
bool frameFinite(const FingerRotationSegment& segment)
{
    return geom::finitePoint(segment.pivot)
        && std::all_of(
            segment.axes.begin(), segment.axes.end(), [](const Vec3& a) { return geom::finitePoint(a); });
}

/// Graph distances within `limit` from the region's boundary vertices,
/// both into and out of the region.
std::unordered_map<vtkIdType, double> boundaryDistances(vtkPolyData* mesh, const std::vector<vtkIdType>& ids,
    const std::unordered_set<vtkIdType>& inRegion, double limit)
{
    // Dijkstra search with all border vertices as sources at distance 0. Vertices sharing a cell
    // count as neighbours, at their straight distance. Ids out of range and points with non-finite
    // coordinates are passed over, so they get no distance.
    const vtkIdType n = mesh->GetNumberOfPoints();
    using Entry = std::pair<double, vtkIdType>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    std::unordered_map<vtkIdType, double> distance;
    auto usable = [mesh, n](vtkIdType id) {
        Vec3 p;
        if (id < 0 || id >= n)
            return false;
        mesh->GetPoint(id, p.data());
        return geom::finitePoint(p);
    };
    for (vtkIdType id : ids) {
        if (!usable(id) || distance.count(id))
            continue;
        // A region vertex is a source when one of its cells has a corner outside the region. A
        // region that covers a whole separate piece has no source, so the map stays empty and the
        // piece turns rigidly.
        bool seed = false;
        polydata_cells::forEachPointCell(mesh, id, [&](vtkIdType size, const vtkIdType* pts) {
            for (vtkIdType k = 0; k < size && !seed; ++k)
                seed = !inRegion.count(pts[k]);
        });
        if (seed) {
            distance[id] = 0.0;
            queue.push({0.0, id});
        }
    }
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        // The queue has no decrease-key: a shorter path pushes a second entry, and the older,
        // longer one is discarded here when it surfaces.
        if (d > limit || d > distance[v] + 1e-12)
            continue;
        double pv[3];
        mesh->GetPoint(v, pv);
        polydata_cells::forEachPointCell(mesh, v, [&](vtkIdType size, const vtkIdType* pts) {
            for (vtkIdType k = 0; k < size; ++k) {
                const vtkIdType u = pts[k];
                if (u == v || !usable(u))
                    continue;
                double pu[3];
                mesh->GetPoint(u, pu);
                const double candidate = d + std::sqrt(vtkMath::Distance2BetweenPoints(pu, pv));
                if (candidate > limit)
                    continue;
                auto it = distance.find(u);
                if (it == distance.end() || candidate < it->second) {
                    distance[u] = candidate;
                    queue.push({candidate, u});
                }
            }
        });
    }
    return distance;
}

} // namespace

// Turns about the three axes one after the other, each by w times its angle. The order matters,
// and the axes stay fixed between the turns. The weight scales the angle, not the displacement, so
// a half weighted vertex keeps its distance from the pivot: w = 0.5 and an angle of 0.6 turn it by
// 0.3 radians.
std::array<double, 3> rotateWeighted(
    const FingerRotationSegment& segment, double w, const std::array<double, 3>& v)
{
    Vec3 out = v;
    for (std::size_t a = 0; a < 3; ++a)
        out = rodrigues(out, segment.axes[a], w * segment.angles[a]);
    return out;
}

FingerRotationSegment buildFingerRotationSegment(vtkPolyData* mesh, const std::vector<vtkIdType>& ids)
{
    FingerRotationSegment segment;
    segment.regionVertexIds = ids;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return segment;
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Finding the cells around a point takes point-to-cell links; building them here makes them
    // match the current cells.
    mesh->BuildLinks();
    segment.pivot = segmentPivot(mesh, ids);
    segment.regionRestPoints.reserve(ids.size());
    for (vtkIdType id : ids) {
        // An invalid id still gets an entry, at the origin, because rest points, weights and ids
        // are matched by index. applySegmentRotation skips that id.
        Vec3 p {0.0, 0.0, 0.0};
        if (id >= 0 && id < n)
            mesh->GetPoint(id, p.data());
        segment.regionRestPoints.push_back(p);
    }
    // Blend width on either side of the border. The lower bound keeps the divisions by `band`
    // defined when the region has no extent, such as a single vertex.
    const double band = std::max(1e-6, 0.14 * regionBoundsDiagonal(mesh, ids));
    const std::unordered_set<vtkIdType> inRegion(ids.begin(), ids.end());
    const auto distance = boundaryDistances(mesh, ids, inRegion, band);

    // Vertices deeper than the band have no distance and keep weight 1. Inside the band the
    // smoothstep input rises from 0.5 at the border to 1: with a diagonal of 50 the band is 7, and
    // a vertex 3.5 deep gets 0.5 + 3.5 / 14 = 0.75.
    segment.regionWeights.assign(ids.size(), 1.0);
    for (std::size_t j = 0; j < ids.size(); ++j) {
        auto it = distance.find(ids[j]);
        if (it != distance.end())
            segment.regionWeights[j] = geom::smoothstep(std::min(1.0, 0.5 + it->second / (2.0 * band)));
    }
    for (const auto& [id, d] : distance) {
        if (inRegion.count(id) || id < 0 || id >= n)
            continue;
        // Mirrors the inner ramp, so both sides meet at 0.5 on the border. With a band of 7, a
        // vertex 3.5 outside gets 0.25, and at 7 the input reaches 0 and the vertex is left out.
        const double t = 0.5 - d / (2.0 * band);
        if (t <= 0.0)
            continue;
        BandVertex vertex;
        vertex.vertexId = id;
        mesh->GetPoint(id, vertex.restPoint.data());
        vertex.weight = geom::smoothstep(t);
        segment.bandVertices.push_back(vertex);
    }
    return segment;
}

// Does nothing if an angle, the pivot or an axis is not finite. vtkPoints::SetPoint neither checks
// the range nor marks the points as modified, hence the id checks here; signalling the change is
// left to the caller.
void applySegmentRotation(const FingerRotationSegment& segment, vtkPoints* points)
{
    if (!points || !anglesFinite(segment) || !frameFinite(segment))
        return;
    const vtkIdType n = points->GetNumberOfPoints();
    const Vec3& c = segment.pivot;
    for (std::size_t j = 0; j < segment.regionVertexIds.size(); ++j) {
        const vtkIdType id = segment.regionVertexIds[j];
        if (id < 0 || id >= n || j >= segment.regionRestPoints.size())
            continue;
        // A missing weight counts as a full turn, and so does one within a millionth of 1.
        const double w = j < segment.regionWeights.size() && segment.regionWeights[j] < 0.999999
            ? segment.regionWeights[j]
            : 1.0;
        const Vec3 p
            = geom::vec3::add(c, rotateWeighted(segment, w, geom::vec3::sub(segment.regionRestPoints[j], c)));
        if (std::isfinite(w) && geom::finitePoint(p))
            points->SetPoint(id, p.data());
    }
    for (const BandVertex& b : segment.bandVertices) {
        if (b.vertexId < 0 || b.vertexId >= n)
            continue;
        const Vec3 p = geom::vec3::add(c, rotateWeighted(segment, b.weight, geom::vec3::sub(b.restPoint, c)));
        if (geom::finitePoint(p))
            points->SetPoint(b.vertexId, p.data());
    }
}

// A float array with one tuple per point is kept as it is, even if the points have moved since;
// updating values is the job of recomputeNormalsAround.
void ensureFloatNormals(vtkPolyData* polyData)
{
    if (!polyData)
        return;
    const vtkIdType n = polyData->GetNumberOfPoints();
    auto* existing = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetNormals());
    if (existing && existing->GetNumberOfTuples() == n)
        return;
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(polyData);
    // Splitting would duplicate points along sharp edges, and the normals would no longer match
    // the mesh's points one to one. The count check after the update guards the same rule.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    vtkDataArray* computed = normals->GetOutput()->GetPointData()->GetNormals();
    if (!computed || computed->GetNumberOfTuples() != n)
        return;
    // Copied into a float array whatever type the filter delivered, so that the next call finds it
    // through the vtkFloatArray cast and returns early.
    auto out = vtkSmartPointer<vtkFloatArray>::New();
    out->SetName("Normals");
    out->SetNumberOfComponents(3);
    out->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i)
        out->SetTuple(i, computed->GetTuple3(i));
    polyData->GetPointData()->SetNormals(out);
}

// Moving a vertex tilts its cells and thereby changes the normals of their other corners, so the
// one-ring around the given ids is refreshed too. Ids out of range are skipped.
void recomputeNormalsAround(vtkPolyData* polyData, vtkFloatArray* normals, const std::vector<vtkIdType>& ids)
{
    if (!polyData || !normals || ids.empty())
        return;
    const vtkIdType n = polyData->GetNumberOfPoints();
    std::unordered_set<vtkIdType> affected;
    affected.reserve(ids.size() * 2);
    for (vtkIdType id : ids) {
        if (id < 0 || id >= n)
            continue;
        affected.insert(id);
        polydata_cells::forEachPointCell(polyData, id, [&](vtkIdType size, const vtkIdType* pts) {
            for (vtkIdType k = 0; k < size; ++k)
                if (pts[k] >= 0 && pts[k] < n)
                    affected.insert(pts[k]);
        });
    }
    const vtkIdType normalCount = normals->GetNumberOfTuples();
    for (vtkIdType v : affected) {
        if (v >= normalCount)
            continue;
        Vec3 sum {0.0, 0.0, 0.0};
        polydata_cells::forEachPointCell(polyData, v, [&](vtkIdType size, const vtkIdType* pts) {
            if (size < 3)
                return;
            Vec3 p0, p1, p2;
            polyData->GetPoint(pts[0], p0.data());
            polyData->GetPoint(pts[1], p1.data());
            polyData->GetPoint(pts[2], p2.data());
            // The cross product is left unnormalised: its length is twice the triangle's area, so
            // larger faces weigh more. Cells with more than three corners contribute through their
            // first three.
            sum = geom::vec3::add(sum, geom::vec3::cross(geom::vec3::sub(p1, p0), geom::vec3::sub(p2, p0)));
        });
        const double length = geom::vec3::norm(sum);
        // Where the sum vanishes, as with degenerate or cancelling faces, the former normal stays
        // and no division by zero occurs.
        if (length > 1e-12)
            normals->SetTuple3(v, sum[0] / length, sum[1] / length, sum[2] / length);
    }
    normals->Modified();
}

} // namespace splint
