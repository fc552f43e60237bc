#include "tools/sculpt/SculptKernels.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

enum class Direction { Normals, Vertical };

/// Working state of one kernel call over the private copy.
struct SculptWork {
    vtkPolyData* mesh = nullptr; ///< the copy; links built
    vtkIdType n = 0;
    const Brush* brush = nullptr;
    vtkFloatArray* normals = nullptr; ///< null for the vertical direction
    SculptTopology topology; ///< open boundary and its neighbours
    std::vector<vtkIdType> painted; ///< P, ascending
    std::vector<std::uint8_t> isPainted;
    std::vector<vtkIdType> rim; ///< R
    std::vector<std::int32_t> depth; ///< per point; -1 = none
    std::int32_t maxDepth = 0; ///< D
};

Vec3 point(vtkPolyData* mesh, vtkIdType id)
{
    Vec3 p {};
    mesh->GetPoint(id, p.data());
    return p;
}

/// Calls f(u) for every point of every cell containing v (v itself included,
/// repeated as often as the cells list it).
template <typename F>
void forEachCellNeighbour(vtkPolyData* mesh, vtkIdType v, F&& f)
{
    polydata_cells::forEachPointCell(mesh, v, [&](vtkIdType npts, const vtkIdType* pts) {
        for (vtkIdType i = 0; i < npts; ++i)
            f(pts[i]);
    });
}

/// The neighbours through cells of v as a set (ascending), with or without v.
std::vector<vtkIdType> cellNeighbourSet(vtkPolyData* mesh, vtkIdType v, bool includeSelf)
{
    std::vector<vtkIdType> out;
    forEachCellNeighbour(mesh, v, [&](vtkIdType u) {
        if (includeSelf || u != v)
            out.push_back(u);
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

/// Mean position of `ids`; false for an empty list (the caller then keeps
/// the point where it is instead of pulling it to the origin).
bool meanOf(vtkPolyData* mesh, const std::vector<vtkIdType>& ids, Vec3& mean)
{
    if (ids.empty())
        return false;
    mean = {0.0, 0.0, 0.0};
    for (vtkIdType u : ids) {
        const Vec3 q = point(mesh, u);
        for (int c = 0; c < 3; ++c)
            mean[c] += q[c];
    }
    for (double& m : mean)
        m /= static_cast<double>(ids.size());
    return true;
}

bool collectPainted(SculptWork& w)
{
    w.isPainted.assign(static_cast<std::size_t>(w.n), 0);
    for (const PaintedRegion& region : w.brush->regions) {
        for (vtkIdType id : region.ids) {
            if (id < 0 || id >= w.n || w.isPainted[static_cast<std::size_t>(id)])
                continue;
            w.isPainted[static_cast<std::size_t>(id)] = 1;
            w.painted.push_back(id);
        }
    }
    std::sort(w.painted.begin(), w.painted.end());
    return !w.painted.empty();
}

/// The rim and the breadth-first ring depth of every painted point from it.
void computeDepths(SculptWork& w)
{
    w.depth.assign(static_cast<std::size_t>(w.n), -1);
    for (vtkIdType v : w.painted) {
        bool onRim = false;
        forEachCellNeighbour(w.mesh, v, [&](vtkIdType u) { onRim = onRim || !w.isPainted[static_cast<std::size_t>(u)]; });
        if (onRim) {
            w.rim.push_back(v);
            w.depth[static_cast<std::size_t>(v)] = 0;
        }
    }
    std::vector<vtkIdType> frontier = w.rim;
    std::vector<vtkIdType> next;
    for (std::int32_t level = 0; !frontier.empty(); ++level) {
        next.clear();
        for (vtkIdType f : frontier) {
            forEachCellNeighbour(w.mesh, f, [&](vtkIdType u) {
                const auto ui = static_cast<std::size_t>(u);
                if (w.isPainted[ui] && w.depth[ui] < 0) {
                    w.depth[ui] = level + 1;
                    w.maxDepth = std::max(w.maxDepth, level + 1);
                    next.push_back(u);
                }
            });
        }
        frontier.swap(next);
    }
}

/// Unit normal of a painted boundary point from its interior neighbours
/// (counted once per cell they share with it); false when it has none.
bool boundaryNormal(const SculptWork& w, vtkIdType b, Vec3& out)
{
    Vec3 sum {0.0, 0.0, 0.0};
    int count = 0;
    forEachCellNeighbour(w.mesh, b, [&](vtkIdType u) {
        if (u == b || w.topology.isBoundary[static_cast<std::size_t>(u)])
            return;
        float nu[3];
        w.normals->GetTypedTuple(u, nu);
        for (int c = 0; c < 3; ++c)
            sum[c] += nu[c];
        ++count;
    });
    if (count == 0)
        return false;
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (length > 1e-4) {
        for (double& s : sum)
            s /= length;
    }
    out = sum;
    return true;
}

Vec3 directionOf(const SculptWork& w, vtkIdType v)
{
    if (!w.normals)
        return {0.0, 0.0, 1.0};
    Vec3 d {};
    if (w.topology.isBoundary[static_cast<std::size_t>(v)] && boundaryNormal(w, v, d))
        return d;
    float nv[3];
    w.normals->GetTypedTuple(v, nv);
    d = {nv[0], nv[1], nv[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > 1e-4) {
        for (double& c : d)
            c /= length;
    }
    return d;
}

void displace(SculptWork& w)
{
    const Brush& brush = *w.brush;
    const auto threshold
        = static_cast<std::int32_t>((1.0 - static_cast<double>(brush.transitionMultiplier)) * w.maxDepth);
    const double sign = brush.type == BrushType::Raise ? 1.0 : -1.0;
    const double q = std::max(threshold, 1);
    vtkPoints* points = w.mesh->GetPoints();
    // Every displacement reads the original normals and moves a painted point
    // once, so the order of the moves does not matter.
    for (vtkIdType v : w.painted) {
        const std::int32_t d = std::max(w.depth[static_cast<std::size_t>(v)], 0);
        double amount = brush.strength * sign;
        if (d < threshold)
            amount *= brush.parametricFalloff(1.0 - d / q, brush.x1, brush.x2, brush.k);
        const Vec3 dir = directionOf(w, v);
        Vec3 p = point(w.mesh, v);
        for (int c = 0; c < 3; ++c)
            p[c] += amount * dir[c];
        points->SetPoint(v, p.data());
    }
}

/// Unpainted points within trunc(size x span) cell rings of the rim.
std::vector<vtkIdType> growZone(const SculptWork& w)
{
    const auto rings = static_cast<int>(w.brush->size * w.brush->smoothingSpanFactor);
    std::vector<std::uint8_t> visited = w.isPainted;
    std::vector<vtkIdType> zone;
    std::vector<vtkIdType> frontier = w.rim;
    std::vector<vtkIdType> next;
    for (int ring = 0; ring < rings && !frontier.empty(); ++ring) {
        next.clear();
        for (vtkIdType f : frontier) {
            forEachCellNeighbour(w.mesh, f, [&](vtkIdType u) {
                if (visited[static_cast<std::size_t>(u)])
                    return;
                visited[static_cast<std::size_t>(u)] = 1;
                zone.push_back(u);
                next.push_back(u);
            });
        }
        if (next.empty())
            break;
        frontier.swap(next);
    }
    return zone;
}

/// Jacobi Laplacian passes over the painted points and their zone.
void relax(SculptWork& w)
{
    std::vector<vtkIdType> set = w.painted;
    const std::vector<vtkIdType> zone = growZone(w);
    set.insert(set.end(), zone.begin(), zone.end());
    std::vector<std::vector<vtkIdType>> neighbours(set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        const auto v = static_cast<std::size_t>(set[i]);
        neighbours[i] = w.topology.isBoundary[v] ? w.topology.boundaryNeighbours[v]
                                                 : cellNeighbourSet(w.mesh, set[i], false);
    }
    vtkPoints* points = w.mesh->GetPoints();
    std::vector<Vec3> moved(set.size());
    for (int pass = 0; pass < std::min(w.brush->smoothingPasses, kMaxSculptSmoothingPasses); ++pass) {
        const double lambda = std::max(0.1, 0.4 - 0.06 * pass);
        for (std::size_t i = 0; i < set.size(); ++i) {
            const Vec3 p = point(w.mesh, set[i]);
            Vec3 mean {};
            moved[i] = p;
            if (meanOf(w.mesh, neighbours[i], mean)) {
                for (int c = 0; c < 3; ++c)
                    moved[i][c] = (1.0 - lambda) * p[c] + lambda * mean[c];
            }
        }
        for (std::size_t i = 0; i < set.size(); ++i)
            points->SetPoint(set[i], moved[i].data());
        points->Modified();
    }
}

/// The Smooth type: one Gauss-Seidel pass over the painted points.
void smoothPainted(SculptWork& w)
{
    const double alpha = w.brush->strength / 10.0;
    vtkPoints* points = w.mesh->GetPoints();
    for (vtkIdType v : w.painted) {
        const auto vi = static_cast<std::size_t>(v);
        const std::vector<vtkIdType> ids
            = w.topology.isBoundary[vi] ? w.topology.boundaryNeighbours[vi] : cellNeighbourSet(w.mesh, v, true);
        Vec3 mean {};
        if (!meanOf(w.mesh, ids, mean))
            continue;
        Vec3 p = point(w.mesh, v);
        for (int c = 0; c < 3; ++c)
            p[c] = (1.0 - alpha) * p[c] + alpha * mean[c];
        points->SetPoint(v, p.data());
    }
}

/// Point normals of the copy with the filter's default settings, computed on
/// the cells around the painted points only: every painted point and every
/// neighbour of one keeps its complete set of cells, so their normals are the
/// ones of the whole mesh for a consistently oriented scan, at a fraction of
/// the cost. Null when none come out as a float array covering every point.
vtkSmartPointer<vtkFloatArray> pointNormals(vtkPolyData* mesh, const std::vector<vtkIdType>& painted)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::uint8_t> near(static_cast<std::size_t>(n), 0);
    for (vtkIdType v : painted) {
        near[static_cast<std::size_t>(v)] = 1;
        forEachCellNeighbour(mesh, v, [&](vtkIdType u) { near[static_cast<std::size_t>(u)] = 1; });
    }
    std::vector<vtkIdType> cells;
    for (vtkIdType v = 0; v < n; ++v) {
        if (!near[static_cast<std::size_t>(v)])
            continue;
        vtkIdType ncells = 0;
        vtkIdType* ids = nullptr;
        mesh->GetPointCells(v, ncells, ids);
        cells.insert(cells.end(), ids, ids + ncells);
    }
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    if (cells.empty())
        return nullptr; // no painted point has a cell: nothing can move along a normal

    auto local = vtkSmartPointer<vtkPolyData>::New();
    local->SetPoints(mesh->GetPoints());
    local->AllocateEstimate(static_cast<vtkIdType>(cells.size()), 3);
    for (vtkIdType c : cells) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        mesh->GetCellPoints(c, npts, pts);
        local->InsertNextCell(mesh->GetCellType(c), npts, pts);
    }
    vtkNew<vtkPolyDataNormals> filter;
    filter->SetInputData(local);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->Update();
    auto* normals = vtkFloatArray::SafeDownCast(filter->GetOutput()->GetPointData()->GetNormals());
    if (!normals || normals->GetNumberOfComponents() != 3 || normals->GetNumberOfTuples() < n)
        return nullptr;
    return normals;
}

/// A brush the kernel can apply: both falloff functions set and every number finite.
bool usableBrush(const Brush& b)
{
    return b.falloff && b.parametricFalloff && std::isfinite(b.size) && std::isfinite(b.strength)
        && std::isfinite(b.transitionMultiplier) && std::isfinite(b.smoothingSpanFactor)
        && std::isfinite(b.x1) && std::isfinite(b.x2) && std::isfinite(b.k);
}

vtkSmartPointer<vtkPolyData> sculpt(const vtkSmartPointer<vtkPolyData>& mesh, const Brush& brush, Direction direction)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh)
        return result;
    result->DeepCopy(mesh);
    const vtkIdType n = result->GetPoints() ? result->GetNumberOfPoints() : 0;
    // Strength 0 is no stroke: the smoothing that follows a stroke must not move anything either.
    if (brush.regions.empty() || n <= 0 || !usableBrush(brush) || brush.strength == 0.0
        || !geom::pointsUsable(result))
        return result;

    SculptWork w;
    w.mesh = result;
    w.n = n;
    w.brush = &brush;
    if (!collectPainted(w))
        return result;
    result->BuildLinks();
    vtkSmartPointer<vtkFloatArray> normals;
    if (direction == Direction::Normals) {
        normals = pointNormals(result, w.painted);
        if (!normals)
            return result;
        w.normals = normals;
    }
    w.topology = buildSculptTopology(result, n);

    if (brush.type == BrushType::Smooth) {
        smoothPainted(w);
    } else {
        computeDepths(w);
        displace(w);
        if (brush.smoothingPasses > 0)
            relax(w);
    }
    result->GetPoints()->Modified();
    result->Modified();
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> standardSculptKernel(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush)
{
    return sculpt(mesh, brush, Direction::Normals);
}

vtkSmartPointer<vtkPolyData> insoleSculptKernel(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush)
{
    return sculpt(mesh, brush, Direction::Vertical);
}
