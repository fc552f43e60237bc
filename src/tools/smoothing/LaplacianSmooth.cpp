#include "tools/smoothing/LaplacianSmooth.h"

#include "tools/geom/LargeVector.h"
#include "tools/geom/PointRings.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

/// A point's part in the pass, numbered as the filter numbers them.
enum Kind : std::uint8_t {
    Simple = 0, ///< moves toward all its edge neighbours
    Fixed = 1, ///< stays
    FeatureEdge = 2, ///< on edges of three or more triangles
    BoundaryEdge = 3, ///< on an edge of one triangle
};

/// Who moves and toward which neighbours. Each point's list is written in
/// its own stretch (two slots per triangle around it) of `neighbours`.
struct Stencils {
    geom::LargeBuffer<std::uint8_t> kind;
    geom::LargeBuffer<std::uint32_t> count;
    geom::LargeBuffer<std::uint32_t> neighbours;
};

/// The filter visits each triangle's sides in cell order and classifies a
/// side once, from the lowest triangle that has it: a side of one triangle
/// is a boundary edge, of two a plain one, of more a feature edge. A point
/// takes its sides' classes in that visiting order, which is the order of
/// its triangles and, within one, the side leaving the first corner before
/// the one entering the last. Points never share a list, so they are
/// analysed in parallel.
Stencils analyse(const geom::PointRings& rings, vtkPoints* points, double cosEdgeAngle)
{
    const std::size_t n = rings.pointCount();
    Stencils s;
    s.kind = geom::LargeBuffer<std::uint8_t>(n);
    s.count = geom::LargeBuffer<std::uint32_t>(n);
    s.neighbours = geom::LargeBuffer<std::uint32_t>(2 * rings.cells.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t p = r.begin(); p < r.end(); ++p) {
            std::uint32_t* list = s.neighbours.data() + 2 * rings.cellStart[p];
            std::uint32_t count = 0;
            std::uint8_t kind = Simple;
            const auto edges = rings.edgesOf(p);
            const auto take = [&](std::uint32_t cell, std::uint32_t q) {
                const auto e = std::lower_bound(edges.begin(), edges.end(), q,
                    [](const geom::PointRings::Edge& edge, std::uint32_t v) { return edge.neighbour < v; });
                std::uint8_t edge = Simple;
                if (e->uses == 1)
                    edge = BoundaryEdge;
                else if (e->firstCell != cell)
                    return; // classified from a lower triangle
                else if (e->uses > 2)
                    edge = FeatureEdge;
                if (edge != Simple && kind == Simple) {
                    count = 0;
                    list[count++] = q;
                    kind = edge;
                } else if ((edge != Simple && kind != Simple) || (edge == Simple && kind == Simple)) {
                    list[count++] = q;
                    if (edge == BoundaryEdge)
                        kind = BoundaryEdge;
                }
            };
            const auto cells = rings.cellsOf(p);
            const geom::PointRings::Corner* corners = rings.corners.data() + rings.cellStart[p];
            for (std::size_t k = 0; k < cells.size(); ++k) {
                const auto& corner = corners[k];
                if (corner.opens) {
                    take(cells[k], corner.next);
                    take(cells[k], corner.previous);
                } else {
                    take(cells[k], corner.previous);
                    take(cells[k], corner.next);
                }
            }
            // Boundary points stay; a feature-edge point moves only along
            // two edges that run nearly straight on.
            if (kind == BoundaryEdge || (kind == FeatureEdge && count != 2)) {
                kind = Fixed;
            } else if (kind == FeatureEdge) {
                double x1[3], x2[3], x3[3];
                points->GetPoint(list[0], x1);
                points->GetPoint(static_cast<vtkIdType>(p), x2);
                points->GetPoint(list[1], x3);
                double l1[3], l2[3];
                for (int k = 0; k < 3; ++k) {
                    l1[k] = x2[k] - x1[k];
                    l2[k] = x3[k] - x2[k];
                }
                vtkMath::Normalize(l1);
                vtkMath::Normalize(l2);
                if (l1[0] * l2[0] + l1[1] * l2[1] + l1[2] * l2[2] < cosEdgeAngle)
                    kind = Fixed;
            }
            s.kind[p] = kind;
            s.count[p] = count;
        }
    });
    return s;
}

/// Moves point p toward the mean of its neighbours as they are now; true
/// when they do not sum to zero.
template <typename T>
bool relaxPoint(T* xyz, const Stencils& s, const geom::PointRings& rings, std::size_t p, T factor)
{
    const std::uint32_t count = s.count[p];
    if (s.kind[p] == Fixed || count == 0)
        return false;
    const std::uint32_t* list = s.neighbours.data() + 2 * rings.cellStart[p];
    T d[3] = {0, 0, 0};
    for (std::uint32_t j = 0; j < count; ++j) {
        const T* q = xyz + 3 * std::size_t(list[j]);
        d[0] += q[0];
        d[1] += q[1];
        d[2] += q[2];
    }
    T* x = xyz + 3 * p;
    const T size = static_cast<T>(count);
    for (int k = 0; k < 3; ++k)
        x[k] += factor * (d[k] / size - x[k]);
    return d[0] != 0 || d[1] != 0 || d[2] != 0;
}

/// The filter's passes, in place: each point in id order moves toward the
/// mean of its neighbours as they are at that moment (points before it
/// already moved in this pass). Stops early only when every moving point's
/// neighbours sum to zero, as the filter does with its convergence at 0.
template <typename T>
void relax(T* xyz, const Stencils& s, const geom::PointRings& rings, int iterations, T factor)
{
    const std::size_t n = rings.pointCount();
    bool moving = true;
    for (int pass = 0; moving && pass < iterations; ++pass) {
        moving = false;
        for (std::size_t p = 0; p < n; ++p)
            moving = relaxPoint(xyz, s, rings, p, factor) || moving;
    }
}

/// Rows per step of a pass in the overlapped passes.
constexpr std::size_t kPassChunk = 256;

/// relax with several passes under way at once, each a row range behind the
/// one before: a pass moves a row only once the pass before has moved every
/// row that the row reads or that reads it (all within its edge neighbours),
/// so each row reads exactly what it reads in the passes one after another
/// and the points are the same to the bit. False, with the points untouched,
/// when the rows reach too far across the ids for two passes to overlap (as
/// on points in no spatial order); the caller then runs the passes one after
/// another.
template <typename T>
bool relaxOverlapped(T* xyz, const Stencils& s, const geom::PointRings& rings, int iterations, T factor)
{
    const std::size_t n = rings.pointCount();
    const std::size_t chunks = (n + kPassChunk - 1) / kPassChunk;
    if (iterations < 2 || chunks < 2)
        return false;
    // The highest row the rows of each chunk read or are read by (edges are
    // listed by ascending neighbour).
    std::vector<std::size_t> reach(chunks);
    tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t c) {
        const std::size_t end = std::min(n, (c + 1) * kPassChunk);
        std::size_t r = end - 1;
        for (std::size_t p = c * kPassChunk; p < end; ++p)
            if (const auto edges = rings.edgesOf(p); !edges.empty())
                r = std::max<std::size_t>(r, edges.back().neighbour);
        reach[c] = r;
    });
    std::size_t widest = 1;
    for (std::size_t c = 0; c < chunks; ++c)
        widest = std::max(widest, reach[c] + 1 - c * kPassChunk);
    const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t lanes = std::min({threads, static_cast<std::size_t>(iterations), n / widest});
    if (lanes < 2)
        return false;
    const geom::LargeBuffer<T> before = [&] {
        geom::LargeBuffer<T> copy(3 * n);
        std::copy(xyz, xyz + 3 * n, copy.data());
        return copy;
    }();
    std::vector<std::atomic<std::size_t>> done(static_cast<std::size_t>(iterations)); // rows moved by each pass
    for (auto& rows : done)
        rows.store(0, std::memory_order_relaxed);
    std::vector<char> moving(static_cast<std::size_t>(iterations), 0);
    std::atomic<int> nextPass {0};
    // A pass is taken only by a lane that runs it through, and waits only on
    // the pass before, taken earlier by a running lane: no lane waits forever.
    tbb::parallel_for(std::size_t(0), lanes, [&](std::size_t) {
        for (int pass; (pass = nextPass.fetch_add(1)) < iterations;) {
            bool moved = false;
            for (std::size_t c = 0; c < chunks; ++c) {
                if (pass > 0)
                    for (int spins = 0; done[pass - 1].load(std::memory_order_acquire) <= reach[c]; ++spins)
                        if (spins > 64)
                            std::this_thread::yield();
                const std::size_t end = std::min(n, (c + 1) * kPassChunk);
                for (std::size_t p = c * kPassChunk; p < end; ++p)
                    moved = relaxPoint(xyz, s, rings, p, factor) || moved;
                done[pass].store(end, std::memory_order_release);
            }
            moving[pass] = moved ? 1 : 0;
        }
    });
    // A pass in which nothing pulled ends the passes; those that ran on
    // after it are undone by running the passes again one after another.
    if (std::find(moving.begin(), moving.end() - 1, 0) != moving.end() - 1) {
        std::copy(before.begin(), before.end(), xyz);
        relax(xyz, s, rings, iterations, factor);
    }
    return true;
}

template <typename T>
void relaxAll(T* xyz, const Stencils& s, const geom::PointRings& rings, int iterations, T factor)
{
    if (!relaxOverlapped(xyz, s, rings, iterations, factor))
        relax(xyz, s, rings, iterations, factor);
}

} // namespace

vtkSmartPointer<vtkPolyData> laplacianSmooth(
    vtkPolyData* surface, const geom::PointRings& rings, int iterations, double relaxation, double edgeAngleDeg)
{
    vtkPoints* points = surface ? surface->GetPoints() : nullptr;
    vtkCellArray* polys = surface ? surface->GetPolys() : nullptr;
    if (!points || !polys || rings.pointCount() != static_cast<std::size_t>(points->GetNumberOfPoints()))
        return nullptr;
    const int type = points->GetDataType();
    if (type != VTK_FLOAT && type != VTK_DOUBLE)
        return nullptr;
    const bool trianglesOnly = polydata_cells::withCellArrays(polys,
        [](const auto* offsets, const auto*, vtkIdType cells) { return offsets[cells] == 3 * cells; });
    if (!trianglesOnly)
        return nullptr;

    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPolys(polys);
    const double factor = std::clamp(relaxation, 0.0, 1.0);
    if (iterations <= 0 || factor == 0.0) {
        out->SetPoints(points);
        return out;
    }
    const double angle = std::clamp(edgeAngleDeg, 0.0, 180.0);
    const Stencils stencils = analyse(rings, points, std::cos(angle * 0.017453292519943295));
    auto moved = vtkSmartPointer<vtkPoints>::New();
    moved->SetDataType(type);
    moved->DeepCopy(points);
    if (type == VTK_FLOAT)
        relaxAll(vtkFloatArray::SafeDownCast(moved->GetData())->GetPointer(0), stencils, rings, iterations,
            static_cast<float>(factor));
    else
        relaxAll(vtkDoubleArray::SafeDownCast(moved->GetData())->GetPointer(0), stencils, rings, iterations, factor);
    moved->Modified();
    out->SetPoints(moved);
    return out;
}
