/*
 * Measures a surface mesh around its open edges: boundary loops, edge counts, pinched vertices,
 * triangle area and distance to the rim. extractOpenBoundaries copies coordinates out of the mesh
 * into records whose edges index the record's own points, so distanceToOpenEdges can work from the
 * records alone. The other measurements read the mesh directly, and pinchVertexCount builds its
 * cell links on a shallow copy. For a mesh without points pinchVertexCount gives −1, which keeps
 * "nothing to measure" apart from a count of 0.
 */
#include "tools/helmet/geometry/AssemblyTopology.h"

#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SolidChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace helmet::shell {

namespace {

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// Vector area of a closed loop (Newell's formula), halved to an area.
double closedLoopArea(vtkPolyData* mesh, const std::vector<vtkIdType>& ids)
{
    // Sums one term per edge, the modulo closing the loop from the last vertex to the first. The
    // loop need not be flat. Unit square (0,0), (1,0), (1,1), (0,1) at z = 0: the third edge alone
    // adds (1 − 0)·(1 + 1) = 2 to n[2], so the area is 0.5·2 = 1.
    double n[3] = {0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < ids.size(); ++k) {
        double a[3], b[3];
        mesh->GetPoint(ids[k], a);
        mesh->GetPoint(ids[(k + 1) % ids.size()], b);
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    return 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

// Renumbers mesh vertex ids to positions in `record.points`, following the order of
// `group.vertexIds`. The group must list every vertex of its loops, since `indexOf.at` throws on
// an id it doesn't know.
OpenBoundary boundaryOfGroup(vtkPolyData* mesh, const std::vector<geom::BoundaryLoop>& loops,
    const geom::LoopGroup& group)
{
    OpenBoundary record;
    std::unordered_map<vtkIdType, std::int32_t> indexOf;
    indexOf.reserve(group.vertexIds.size());
    record.points.reserve(group.vertexIds.size());
    for (vtkIdType id : group.vertexIds) {
        indexOf.emplace(id, static_cast<std::int32_t>(record.points.size()));
        std::array<double, 3> p;
        mesh->GetPoint(id, p.data());
        record.points.push_back(p);
        for (int c = 0; c < 3; ++c)
            record.centroid[c] += p[c];
    }
    if (!record.points.empty())
        for (double& c : record.centroid)
            c /= static_cast<double>(record.points.size());
    for (std::size_t loopIndex : group.loopIndices) {
        const geom::BoundaryLoop& loop = loops[loopIndex];
        const std::size_t n = loop.ids.size();
        // A closed loop has as many edges as vertices, an open chain one fewer: 5 ids give 5 or 4
        // edges. The test for 0 stops the unsigned n − 1 from wrapping to a huge count.
        const std::size_t edgeCount = loop.closed ? n : (n > 0 ? n - 1 : 0);
        for (std::size_t k = 0; k < edgeCount; ++k) {
            const std::int32_t i = indexOf.at(loop.ids[k]);
            const std::int32_t j = indexOf.at(loop.ids[(k + 1) % n]);
            record.edges.emplace_back(i, j);
            record.perimeterMm += distance(record.points[static_cast<std::size_t>(i)],
                record.points[static_cast<std::size_t>(j)]);
        }
    }
    // Loops that meet at a vertex, or an open chain, have no single spanned area; they keep 0 with
    // `hasArea` false, so read the flag before the area.
    if (group.singleClosedLoop) {
        record.areaMm2 = closedLoopArea(mesh, loops[group.loopIndices.front()].ids);
        record.hasArea = true;
    }
    return record;
}

/// Union-find root with path halving.
std::size_t rootOf(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) {
        // Each step links a node to its grandparent, which shortens the path for later lookups.
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

} // namespace

std::vector<OpenBoundary> extractOpenBoundaries(vtkPolyData* mesh)
{
    std::vector<OpenBoundary> records;
    if (!hasPoints(mesh))
        return records;
    const auto loops = geom::extractBoundaryLoops(mesh, false);
    for (const geom::LoopGroup& group : geom::groupLoopsSharingVertices(loops))
        records.push_back(boundaryOfGroup(mesh, loops, group));
    // Perimeters are compared exactly, because a tolerance would not give the consistent ordering
    // a sort needs. Records equal in perimeter and centroid keep their group order.
    std::stable_sort(records.begin(), records.end(), [](const OpenBoundary& a, const OpenBoundary& b) {
        if (a.perimeterMm != b.perimeterMm)
            return a.perimeterMm > b.perimeterMm;
        return a.centroid < b.centroid;
    });
    return records;
}

vtkSmartPointer<vtkPolyData> extractFeatureEdges(vtkPolyData* mesh, bool nonManifold)
{
    if (!mesh)
        return nullptr;
    return nonManifold ? helmet::nonManifoldEdgeLines(mesh) : helmet::boundaryEdgeLines(mesh);
}

int boundaryEdgeCount(vtkPolyData* mesh)
{
    return countFeatureEdges(mesh, false);
}

int nonManifoldEdgeCount(vtkPolyData* mesh)
{
    return countFeatureEdges(mesh, true);
}

int pinchVertexCount(vtkPolyData* mesh)
{
    if (!hasPoints(mesh))
        return -1;
    // Links are built on a copy so the caller's mesh is not touched.
    auto work = vtkSmartPointer<vtkPolyData>::New();
    work->ShallowCopy(mesh);
    work->BuildLinks();
    auto cells = vtkSmartPointer<vtkIdList>::New();
    std::vector<std::size_t> parent;
    // (other point, first cell around v that uses it); a vertex has few cells,
    // so a linear search beats hashing.
    std::vector<std::pair<vtkIdType, std::size_t>> firstCellWithPoint;
    int pinches = 0;
    for (vtkIdType v = 0; v < work->GetNumberOfPoints(); ++v) {
        work->GetPointCells(v, cells);
        const vtkIdType cellCount = cells->GetNumberOfIds();
        // One cell cannot form two fans, and an unused vertex has none.
        if (cellCount < 2)
            continue;
        parent.resize(static_cast<std::size_t>(cellCount));
        // `parent` is reused from vertex to vertex, so every entry has to be reset to its own root
        // here; resize keeps old values.
        std::iota(parent.begin(), parent.end(), std::size_t {0});
        firstCellWithPoint.clear();
        for (vtkIdType k = 0; k < cellCount; ++k) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            work->GetCellPoints(cells->GetId(k), npts, pts);
            for (vtkIdType j = 0; j < npts; ++j) {
                if (pts[j] == v)
                    continue;
                // The first cell seen with a point stands for it, and later cells using that point
                // are joined to that cell. Triangles (v,1,2) and (v,3,4) share only v and stay two
                // groups, a pinch; a third triangle (v,2,3) links both into one.
                const auto it = std::find_if(firstCellWithPoint.begin(), firstCellWithPoint.end(),
                    [&](const auto& entry) { return entry.first == pts[j]; });
                if (it == firstCellWithPoint.end())
                    firstCellWithPoint.emplace_back(pts[j], static_cast<std::size_t>(k));
                else
                    parent[rootOf(parent, static_cast<std::size_t>(k))] = rootOf(parent, it->second);
            }
        }
        // Only a root is its own parent, so counting roots counts the fans.
        std::size_t groups = 0;
        for (std::size_t k = 0; k < parent.size(); ++k)
            groups += rootOf(parent, k) == k ? 1 : 0;
        // A vertex adds one pinch however many fans meet there.
        pinches += groups > 1 ? 1 : 0;
    }
    return pinches;
}

double triangleArea(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPolys())
        return 0.0;
    double total = 0.0;
    polydata_cells::forEachCellIn(mesh->GetPolys(), [&](vtkIdType npts, const vtkIdType* pts) {
        // Quads and larger polygons add nothing, so a mesh must be triangulated for the sum to be
        // its full area.
        if (npts != 3)
            return;
        double p0[3], p1[3], p2[3];
        mesh->GetPoint(pts[0], p0);
        mesh->GetPoint(pts[1], p1);
        mesh->GetPoint(pts[2], p2);
        const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        // Half the length of the cross product of two edge vectors, which does not depend on the
        // winding.
        total += 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
    });
    return total;
}

double distanceToOpenEdges(const std::array<double, 3>& point, const std::vector<OpenBoundary>& boundaries)
{
    double best = std::numeric_limits<double>::infinity();
    for (const OpenBoundary& boundary : boundaries)
        for (const auto& [i, j] : boundary.edges) {
            const auto& a = boundary.points[static_cast<std::size_t>(i)];
            const auto& b = boundary.points[static_cast<std::size_t>(j)];
            const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
            // For an edge of almost no length t stays 0 and its first end is measured, which
            // avoids dividing by zero.
            double t = 0.0;
            if (len2 > 1e-18)
                t = std::clamp(
                    ((point[0] - a[0]) * ab[0] + (point[1] - a[1]) * ab[1] + (point[2] - a[2]) * ab[2]) / len2, 0.0,
                    1.0);
            best = std::min(best,
                std::hypot(a[0] + t * ab[0] - point[0], a[1] + t * ab[1] - point[1], a[2] + t * ab[2] - point[2]));
        }
    return best;
}

} // namespace helmet::shell
