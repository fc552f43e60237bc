#include "tools/geom/PolygonOrientation.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolygon.h>
#include <vtkPriorityQueue.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>
#include <utility>
#include <vector>

namespace geom {
namespace {

constexpr std::size_t kOrientCancelStride = 1 << 12;

/// Entries of the walk's edge table: no other polygon along the edge, or more than one.
constexpr vtkIdType kNoNeighbour = -1;
constexpr vtkIdType kManyNeighbours = -2;

/// The consistency walk of vtkPolyDataNormals over a copy of the polygons,
/// with the same visiting order, so that non-manifold and non-orientable
/// meshes come out as the filter leaves them too.
class OrientationWalk {
public:
    OrientationWalk(vtkPolyData* mesh, bool nonManifoldTraversal, const std::atomic<bool>* cancel)
        : points_(mesh->GetPoints())
        , nonManifold_(nonManifoldTraversal)
        , cancel_(cancel)
    {
        vtkCellArray* polys = mesh->GetPolys();
        polydata_cells::withCellArrays(polys, [this](const auto* offsets, const auto* conn, vtkIdType count) {
            offsets_.assign(offsets, offsets + count + 1);
            conn_.assign(conn, conn + offsets[count]);
        });
        buildLinks(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
        findEdgeNeighbours();
        visited_.assign(offsets_.size() - 1, 0);
        reversed_.assign(offsets_.size() - 1, 0);
    }

    /// Each piece seeded at its first polygon in cell order.
    bool orientInCellOrder()
    {
        if (cancelled(cancel_))
            return false;
        for (std::size_t c = 0; c + 1 < offsets_.size(); ++c)
            if (!visited_[c] && !traverseFrom(static_cast<vtkIdType>(c), false))
                return false;
        return true;
    }

    /// Each piece seeded at its leftmost point, in the filter's order of
    /// points (its priority queue, whose order among equal x is its own).
    bool orientFromLeftmost()
    {
        if (cancelled(cancel_))
            return false;
        const vtkIdType n = points_->GetNumberOfPoints();
        vtkNew<vtkPriorityQueue> queue;
        queue->Allocate(n);
        for (vtkIdType i = 0; i < n; ++i) {
            if (static_cast<std::size_t>(i) % (16 * kOrientCancelStride) == 0 && cancelled(cancel_))
                return false;
            queue->Insert(points_->GetPoint(i)[0], i);
        }
        // Once every polygon is visited the filter's remaining pops find nothing.
        while (queue->GetNumberOfItems() > 0 && visitedCount_ < visited_.size()) {
            vtkIdType seed = -1;
            bool reverse = false;
            do {
                if (++steps_ % kOrientCancelStride == 0 && cancelled(cancel_))
                    return false;
                bestSeedAt(queue->Pop(), seed, reverse);
            } while (queue->GetNumberOfItems() > 0 && seed < 0);
            if (seed >= 0 && !traverseFrom(seed, reverse))
                return false;
        }
        return true;
    }

    const std::vector<char>& reversed() const { return reversed_; }
    vtkIdType reversedCount() const
    {
        return static_cast<vtkIdType>(std::count(reversed_.begin(), reversed_.end(), char {1}));
    }

private:
    /// The polygons at each point, in cell order (a polygon once per corner
    /// at the point): grouped in parallel, then each point's sorted.
    void buildLinks(std::size_t pointCount)
    {
        const std::size_t cells = offsets_.size() - 1;
        LargeVector<std::size_t> start;
        groupByKey<vtkIdType>(
            pointCount,
            [&](auto&& emit) {
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells, 2048),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t c = r.begin(); c != r.end(); ++c)
                            for (vtkIdType k = offsets_[c]; k < offsets_[c + 1]; ++k)
                                emit(static_cast<std::size_t>(conn_[static_cast<std::size_t>(k)]),
                                    static_cast<vtkIdType>(c));
                    });
            },
            start,
            [&](std::size_t total) {
                links_.resize(total);
                return links_.data();
            });
        linkStart_.assign(start.begin(), start.end());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pointCount, 2048),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i != r.end(); ++i)
                    std::sort(links_.begin() + static_cast<std::ptrdiff_t>(linkStart_[i]),
                        links_.begin() + static_cast<std::ptrdiff_t>(linkStart_[i + 1]));
            });
    }

    vtkIdType size(vtkIdType c) const { return offsets_[c + 1] - offsets_[c]; }
    vtkIdType* corners(vtkIdType c) { return conn_.data() + offsets_[c]; }
    const vtkIdType* corners(vtkIdType c) const { return conn_.data() + offsets_[c]; }

    /// Calls visit(c) for the polygons other than `cell` with both `p1` and
    /// `p2`, in the order of `p1`'s links, once per appearance there.
    template <typename Visit>
    void forEachEdgeNeighbour(vtkIdType cell, vtkIdType p1, vtkIdType p2, Visit&& visit) const
    {
        for (std::size_t k = linkStart_[p1]; k < linkStart_[p1 + 1]; ++k) {
            const vtkIdType c = links_[k];
            if (c == cell)
                continue;
            const vtkIdType* pts = corners(c);
            if (std::find(pts, pts + size(c), p2) != pts + size(c))
                visit(c);
        }
    }

    /// For each corner j of each polygon, the one other polygon along its
    /// edge j -> j + 1, kNoNeighbour or kManyNeighbours, looked up in parallel
    /// before the walk. Reversing a polygon keeps its corners' set, so the
    /// neighbours along an edge stay those of its two end points; an entry is
    /// found again by its corner (edgeSlot).
    void findEdgeNeighbours()
    {
        edgeNeighbour_.resize(conn_.size());
        const std::size_t cells = offsets_.size() - 1;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, cells, 2048), [&](const tbb::blocked_range<std::size_t>& r) {
                if (cancelled(cancel_))
                    return; // the walk stops before it reads the table
                for (std::size_t c = r.begin(); c != r.end(); ++c) {
                    const auto cell = static_cast<vtkIdType>(c);
                    const vtkIdType n = size(cell);
                    for (vtkIdType j = 0; j < n; ++j) {
                        vtkIdType found = kNoNeighbour;
                        forEachEdgeNeighbour(
                            cell, corners(cell)[j], corners(cell)[(j + 1) % n], [&](vtkIdType other) {
                                found = found == kNoNeighbour ? other : kManyNeighbours;
                            });
                        edgeNeighbour_[static_cast<std::size_t>(offsets_[cell] + j)] = found;
                    }
                }
            });
    }

    /// The unvisited polygon at `point` whose normal has the largest |x|
    /// (the first of equals), and whether it faces +x.
    void bestSeedAt(vtkIdType point, vtkIdType& seed, bool& reverse)
    {
        double best = 0.0;
        for (std::size_t k = linkStart_[point]; k < linkStart_[point + 1]; ++k) {
            const vtkIdType c = links_[k];
            if (visited_[c])
                continue;
            double normal[3];
            vtkPolygon::ComputeNormal(points_, static_cast<int>(size(c)), corners(c), normal);
            if (std::fabs(normal[0]) > best) {
                best = std::fabs(normal[0]);
                seed = c;
                reverse = normal[0] > 0.0;
            }
        }
    }

    void reverseCell(vtkIdType c)
    {
        std::reverse(corners(c), corners(c) + size(c));
        reversed_[c] ^= 1;
    }

    void visit(vtkIdType c)
    {
        visited_[c] = 1;
        ++visitedCount_;
    }

    /// Polygons other than `cell` with both `p1` and `p2` (its edge j, from
    /// the edge's looked-up neighbour when there is at most one), in the order
    /// of `p1`'s links, once per appearance there.
    void edgeNeighbours(vtkIdType cell, vtkIdType j, vtkIdType p1, vtkIdType p2)
    {
        neighbours_.clear();
        const vtkIdType known = edgeNeighbour_[edgeSlot(cell, j)];
        if (known == kManyNeighbours)
            forEachEdgeNeighbour(cell, p1, p2, [this](vtkIdType c) { neighbours_.push_back(c); });
        else if (known != kNoNeighbour)
            neighbours_.push_back(known);
    }

    /// The entry of edgeNeighbour_ for the edge at corner j of `cell`: corner
    /// j's own, or, once the polygon has been reversed (its edges then run the
    /// other way round), that of the corner the edge started from before.
    std::size_t edgeSlot(vtkIdType cell, vtkIdType j) const
    {
        if (!reversed_[cell])
            return static_cast<std::size_t>(offsets_[cell] + j);
        // Reversed in place: corner j holds what corner n - 1 - j held, so
        // the edge p1 -> p2 was the edge p2 -> p1 starting at corner n - 2 - j.
        const vtkIdType n = size(cell);
        const vtkIdType original = (2 * n - 2 - j) % n;
        return static_cast<std::size_t>(offsets_[cell] + original);
    }

    /// The filter's breadth-first wave from `seed`.
    bool traverseFrom(vtkIdType seed, bool reverseSeed)
    {
        if (reverseSeed)
            reverseCell(seed);
        visit(seed);
        wave_.assign(1, seed);
        while (!wave_.empty()) {
            next_.clear();
            for (vtkIdType cell : wave_) {
                if (++steps_ % kOrientCancelStride == 0 && cancelled(cancel_))
                    return false;
                spreadFrom(cell);
            }
            std::swap(wave_, next_);
        }
        return true;
    }

    void spreadFrom(vtkIdType cell)
    {
        const vtkIdType n = size(cell);
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType p1 = corners(cell)[j], p2 = corners(cell)[(j + 1) % n];
            edgeNeighbours(cell, j, p1, p2);
            if (neighbours_.size() != 1 && !nonManifold_)
                continue;
            for (vtkIdType other : neighbours_) {
                if (visited_[other])
                    continue;
                const vtkIdType m = size(other);
                const vtkIdType* pts = corners(other);
                vtkIdType l = 0;
                while (l < m && pts[l] != p2)
                    ++l;
                // Consistent when the neighbour runs p2 -> p1.
                if (pts[(l + 1) % m] != p1)
                    reverseCell(other);
                visit(other);
                next_.push_back(other);
            }
        }
    }

    vtkPoints* points_;
    bool nonManifold_;
    const std::atomic<bool>* cancel_;
    std::vector<vtkIdType> offsets_, conn_;
    std::vector<std::size_t> linkStart_;
    std::vector<vtkIdType> links_;
    std::vector<char> visited_, reversed_;
    std::size_t visitedCount_ = 0;
    std::size_t steps_ = 0;
    std::vector<vtkIdType> wave_, next_, neighbours_;
    std::vector<vtkIdType> edgeNeighbour_;
};

/// vtkPolyDataNormals on `mesh` with splitting off: walking itself when
/// `walk`, on polygons already oriented otherwise.
vtkSmartPointer<vtkPolyData> normalsFilter(vtkPolyData* mesh, const OrientPolygonsParams& params, bool walk)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mesh);
    normals->SplittingOff();
    normals->SetConsistency(walk);
    normals->SetAutoOrientNormals(walk && params.autoOrient);
    normals->SetNonManifoldTraversal(params.nonManifoldTraversal);
    normals->SetComputePointNormals(params.pointNormals);
    normals->SetComputeCellNormals(params.cellNormals);
    abortWhenCancelled(normals, params.cancel);
    normals->Update();
    if (cancelled(params.cancel))
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    return out;
}

/// What normalsFilter gives without its walk, for polygons without strips:
/// its output assembled the filter's way, with the normals computed in
/// parallel to the same bits (geom/SurfaceNormals).
vtkSmartPointer<vtkPolyData> polygonNormalsOf(vtkPolyData* source, const OrientPolygonsParams& params)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(source->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->ShallowCopy(source->GetPolys());
    out->SetPolys(polys);
    out->SetVerts(source->GetVerts());
    out->SetLines(source->GetLines());
    out->GetPointData()->CopyNormalsOff();
    out->GetPointData()->PassData(source->GetPointData());
    out->GetCellData()->PassData(source->GetCellData());
    out->GetFieldData()->PassData(source->GetFieldData());
    vtkSmartPointer<vtkFloatArray> cellNormals = polygonCellNormals(source);
    if (cancelled(params.cancel))
        return nullptr;
    if (params.pointNormals)
        out->GetPointData()->SetNormals(filterPointNormals(source, cellNormals));
    if (params.cellNormals)
        out->GetCellData()->SetNormals(cellNormals);
    if (cancelled(params.cancel))
        return nullptr;
    return out;
}

OrientPolygonsResult orientChecked(vtkPolyData* mesh, const OrientPolygonsParams& params)
{
    OrientPolygonsResult result;
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    if (mesh->GetNumberOfStrips() > 0) {
        result.mesh = normalsFilter(source, params, true);
        result.cancelled = result.mesh == nullptr;
        return result;
    }
    if (mesh->GetNumberOfPolys() > 0) {
        OrientationWalk walk(mesh, params.nonManifoldTraversal, params.cancel);
        const bool done = params.autoOrient ? walk.orientFromLeftmost() : walk.orientInCellOrder();
        if (!done || cancelled(params.cancel)) {
            result.cancelled = true;
            return result;
        }
        result.reversedPolygons = walk.reversedCount();
        if (result.reversedPolygons > 0) {
            auto polys = vtkSmartPointer<vtkCellArray>::New();
            polys->DeepCopy(mesh->GetPolys());
            const std::vector<char>& reversed = walk.reversed();
            for (std::size_t c = 0; c < reversed.size(); ++c)
                if (reversed[c])
                    polys->ReverseCellAtId(static_cast<vtkIdType>(c));
            source->SetPolys(polys);
        }
    }
    result.mesh = mesh->GetNumberOfPolys() > 0 ? polygonNormalsOf(source, params)
                                               : normalsFilter(source, params, false);
    result.cancelled = result.mesh == nullptr;
    return result;
}

} // namespace

OrientPolygonsResult orientPolygons(vtkPolyData* mesh, const OrientPolygonsParams& params)
{
    OrientPolygonsResult result;
    if (const std::string refusal = polydata_cells::meshRefusal(mesh); !refusal.empty()) {
        result.failure = "polygon orientation: " + refusal;
        return result;
    }
    if (cancelled(params.cancel)) {
        result.cancelled = true;
        return result;
    }
    try {
        return orientChecked(mesh, params);
    } catch (const std::bad_alloc&) {
        result.failure = "polygon orientation: out of memory";
    } catch (const std::exception& e) {
        result.failure = std::string("polygon orientation: ") + e.what();
    }
    return result;
}

} // namespace geom
