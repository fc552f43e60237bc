/*
 * Turns a surface into per-point neighbour lists, rim flags and edge lengths, and measures how far
 * each interior point lies from the centroid of its neighbours. The neighbourhood must be made
 * first, either from the mesh's own cells or from point rings that already exist; the deviations,
 * the spike removal and the noise figures are then worked out from it. It holds topology and the
 * edge lengths measured at that moment, so it stays usable while points move but not when cells
 * change. Spike removal writes to the mesh's points, while the other functions only read the mesh.
 * Parallel loops write to slots of their own or count with atomics, and where threads leave an
 * arbitrary order a sort follows, so results do not depend on scheduling.
 */
#include "tools/smoothing/MeshNeighbourhood.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/KeyGroups.h"
#include "tools/geom/OrderStatistic.h"
#include "tools/geom/PointRings.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <span>

geom::LargeBuffer<double> coordinatesOf(vtkPoints* points)
{
    // Float and double arrays are read through their raw pointer, which avoids a call per point.
    // Another storage type goes through GetPoint, which converts to double. In each case point i
    // lands at entries 3 * i to 3 * i + 2.
    const vtkIdType n = points->GetNumberOfPoints();
    geom::LargeBuffer<double> xyz(static_cast<std::size_t>(n) * 3);
    vtkDataArray* data = points->GetData();
    auto copy = [&](const auto* in) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, xyz.size(), 1 << 16),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t i = r.begin(); i < r.end(); ++i)
                    xyz[i] = static_cast<double>(in[i]);
            });
    };
    if (auto* d = vtkDoubleArray::SafeDownCast(data)) {
        copy(d->GetPointer(0));
    } else if (auto* f = vtkFloatArray::SafeDownCast(data)) {
        copy(f->GetPointer(0));
    } else {
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
                for (vtkIdType i = r.begin(); i < r.end(); ++i)
                    points->GetPoint(i, xyz.data() + 3 * i);
            });
    }
    return xyz;
}

namespace {

using Point = std::array<double, 3>;

/// Centroid of the listed points, summed in list order.
Point centroidOf(const geom::LargeBuffer<double>& xyz, std::span<const vtkIdType> ids)
{
    // The list must not be empty, since the sum is divided by its size; callers ask only for
    // points that pass hasUmbrella. Floating-point sums depend on the order of the terms, so
    // reordering a neighbour list can change the last bits of the result.
    Point c {0, 0, 0};
    for (vtkIdType id : ids) {
        const double* p = xyz.data() + 3 * id;
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
    }
    const double n = static_cast<double>(ids.size());
    return {c[0] / n, c[1] / n, c[2] / n};
}

/// Every edge occurrence of the cells in cell-id order (vtkPolyData numbers
/// verts, lines, polys, strips in that order). A pair with an invalid or
/// repeated id is left out or, on the polygon-only path, kept as
/// {kNoPoint, kNoPoint} in its place.
using Edge = std::array<std::uint32_t, 2>;
// Marks an occurrence without a usable edge. buildMeshNeighbourhood refuses meshes with this many
// points or more, so no real point id can equal it.
constexpr std::uint32_t kNoPoint = 0xffffffffu;

geom::LargeVector<Edge> edgeOccurrences(vtkPolyData* mesh, vtkIdType n)
{
    // A repeated id gives no edge: the triangle 5, 5, 7 yields an invalid pair, then 5-7 and 7-5,
    // so the edge 5-7 counts as used twice and does not make its ends boundary points.
    auto valid = [n](vtkIdType a, vtkIdType b) { return a >= 0 && b >= 0 && a < n && b < n && a != b; };
    if (polydata_cells::noCells(mesh->GetVerts()) && polydata_cells::noCells(mesh->GetLines())
        && polydata_cells::noCells(mesh->GetStrips()) && mesh->GetPolys()) {
        // A surface of polygons only (every scan): occurrence k is the edge
        // leaving connectivity entry k, read in parallel from the raw arrays.
        return polydata_cells::withCellArrays(
            mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType cells) {
                // One slot per connectivity entry means each cell knows its slots from its offset,
                // so threads need no shared counter. That is why invalid pairs stay as markers
                // here: dropping them would shift the later occurrences.
                geom::LargeVector<Edge> edges(static_cast<std::size_t>(offsets[cells]));
                tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, cells, 4096),
                    [&](const tbb::blocked_range<vtkIdType>& r) {
                        for (vtkIdType c = r.begin(); c < r.end(); ++c) {
                            const auto o = offsets[c];
                            const auto k = offsets[c + 1] - o;
                            for (auto j = decltype(k)(0); j < k; ++j) {
                                const vtkIdType a = conn[o + j];
                                // The last entry pairs with the first to close the polygon: 7, 8,
                                // 9 gives 7-8, 8-9 and 9-7. A polygon of one entry pairs with
                                // itself and is marked invalid.
                                const vtkIdType b = conn[o + (j + 1 == k ? 0 : j + 1)];
                                edges[static_cast<std::size_t>(o + j)] = valid(a, b)
                                    ? Edge {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)}
                                    : Edge {kNoPoint, kNoPoint};
                            }
                        }
                    });
                return edges;
            });
    }
    geom::LargeVector<Edge> edges;
    edges.reserve(static_cast<std::size_t>(3 * mesh->GetNumberOfCells()));
    auto add = [&](vtkIdType a, vtkIdType b) {
        if (valid(a, b))
            edges.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    };
    // This serial path appends, so the order of the four arrays fixes the occurrence numbers, and
    // these in turn decide the order of neighbours and edge lengths later on.
    for (auto [cells, closedRing] : {std::pair {mesh->GetVerts(), false}, std::pair {mesh->GetLines(), false},
             std::pair {mesh->GetPolys(), true}, std::pair {mesh->GetStrips(), true}}) {
        if (!cells)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(npts, ids);
            if (npts < 2)
                continue;
            for (vtkIdType i = 0; i + 1 < npts; ++i)
                add(ids[i], ids[i + 1]);
            if (closedRing)
                add(ids[npts - 1], ids[0]);
        }
    }
    return edges;
}

/// True for the points that have an umbrella deviation: interior, with at
/// least two neighbours.
bool hasUmbrella(const MeshNeighbourhood& hood, std::size_t i)
{
    // Boundary points are left out because their neighbours lie to one side, so the centroid is
    // off the point even on a flat surface.
    return !hood.boundary[i] && hood.neighbours[i].size() >= 2;
}

/// Distance of point i to the centroid of its neighbours.
double umbrellaDeviation(const geom::LargeBuffer<double>& xyz, const MeshNeighbourhood& hood, std::size_t i)
{
    const Point c = centroidOf(xyz, hood.neighbours[i]);
    const double* p = xyz.data() + 3 * i;
    return std::sqrt(
        (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
}

/// Umbrella deviations from coordinates (see computeUmbrellaDeviations).
void umbrellaDeviations(const geom::LargeBuffer<double>& xyz, const MeshNeighbourhood& hood,
    std::vector<double>& perPoint, std::vector<double>& values)
{
    const std::size_t n = hood.neighbours.size();
    // perPoint keeps one entry per point, with 0 for those without a deviation, while values holds
    // only the measured ones. Mixing the zeros into values would drag its median and mean down.
    perPoint.assign(n, 0.0);
    values.clear();
    auto qualifies = [&](std::size_t i) { return hasUmbrella(hood, i); };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            if (qualifies(i))
                perPoint[i] = umbrellaDeviation(xyz, hood, i);
        }
    });
    // Collected serially after the parallel loop, so values is in point order however the work was
    // split.
    for (std::size_t i = 0; i < n; ++i) {
        if (qualifies(i))
            values.push_back(perPoint[i]);
    }
}

/// The median of the deviations (as medianOf takes it) kept while a spike
/// pass changes a few of them: only the values ranked near the middle are
/// held in order, with the count of those below them, so a pass
/// costs a merge of those few instead of a selection over all values. The
/// window is filled again from all values in the rare case that the
/// changes move the middle out of it.
class MiddleDeviations {
public:
    explicit MiddleDeviations(const std::vector<double>& values) { fill(values); }

    double median() const
    {
        // With an even count the two middle ranks are averaged: 4 values give mid 2 and the mean
        // of ranks 1 and 2. These ranks must lie in the window, which fill and replace both see
        // to.
        if (count_ == 0)
            return 0.0;
        const std::size_t mid = count_ / 2;
        return count_ % 2 == 1 ? at(mid) : 0.5 * (at(mid - 1) + at(mid));
    }

    /// Takes out one copy of each of `removed` (all present) and puts in
    /// `added` (as many); `values` are all values after the change.
    void replace(std::vector<double>& removed, std::vector<double>& added, const std::vector<double>& values)
    {
        // A change below the window only shifts the ranks, so it is counted in below_; one above
        // it cannot affect the middle and is dropped. The rest are packed to the front and sorted
        // for the merge. This alters the caller's vectors.
        auto inWindow = [this](std::vector<double>& changes, std::ptrdiff_t step) {
            std::size_t kept = 0;
            for (const double x : changes) {
                if (x < low_)
                    below_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(below_) + step);
                else if (x > high_)
                    continue;
                else
                    changes[kept++] = x;
            }
            changes.resize(kept);
            std::sort(changes.begin(), changes.end());
        };
        inWindow(removed, -1);
        inWindow(added, +1);
        // Merges in one sweep, dropping one window entry for each removed value. Take the values
        // 1, 2, 3, 5, 9 with window 2, 3, 5 and below_ 1. Replacing 3 by 1 raises below_ to 2 and
        // leaves 2, 5 in the window; rank 2 is then window entry 0, so the median is 2, as in 1,
        // 1, 2, 5, 9.
        merged_.resize(window_.size() - removed.size() + added.size());
        std::size_t r = 0, a = 0, out = 0;
        for (const double x : window_) {
            // Exact comparison works because the removed values are copies of the ones stored
            // earlier, not values computed again.
            if (r < removed.size() && removed[r] == x) {
                ++r;
                continue;
            }
            while (a < added.size() && added[a] < x)
                merged_[out++] = added[a++];
            merged_[out++] = x;
        }
        while (a < added.size())
            merged_[out++] = added[a++];
        merged_.resize(out);
        std::swap(window_, merged_);
        // The number of values never changes here, as many go in as come out, so the middle ranks
        // stay put and only the window slides under them. Once one of those ranks falls outside
        // it, at() would index out of range, hence the refill.
        const std::size_t mid = count_ / 2;
        const std::size_t first = count_ % 2 == 1 ? mid : mid - 1;
        if (first < below_ || mid >= below_ + window_.size())
            fill(values);
    }

private:
    double at(std::size_t rank) const { return window_[rank - below_]; }

    void fill(const std::vector<double>& values)
    {
        count_ = values.size();
        window_.clear();
        below_ = 0;
        if (count_ == 0)
            return;
        // Room for far more changes than the spike passes make.
        const std::size_t reach = 256 + count_ / 64;
        const std::size_t mid = count_ / 2;
        low_ = geom::kthSmallest(values, mid > reach ? mid - reach : 0);
        high_ = geom::kthSmallest(values, std::min(count_ - 1, mid + reach));
        struct Part {
            std::size_t below = 0;
            std::vector<double> inside;
        };
        // Each thread collects its own share, which avoids locking. The shares are joined in no
        // particular order, and the sort at the end makes that harmless. Values equal to low_ go
        // inside, not below, so below_ is exactly the rank of the first window entry even with
        // ties.
        tbb::enumerable_thread_specific<Part> parts;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count_, 1 << 15),
            [&](const tbb::blocked_range<std::size_t>& r) {
                Part& part = parts.local();
                for (std::size_t i = r.begin(); i < r.end(); ++i) {
                    if (values[i] < low_)
                        ++part.below;
                    else if (values[i] <= high_)
                        part.inside.push_back(values[i]);
                }
            });
        for (const Part& part : parts) {
            below_ += part.below;
            window_.insert(window_.end(), part.inside.begin(), part.inside.end());
        }
        std::sort(window_.begin(), window_.end());
    }

    std::size_t count_ = 0;
    // The bounds stay fixed between two fills, even when the values that set them are taken out,
    // so later changes are sorted into below, inside and above by the same limits.
    double low_ = 0.0, high_ = 0.0;
    std::size_t below_ = 0; ///< values below low_
    std::vector<double> window_, merged_; ///< the values in [low_, high_], ascending
};

bool usableSurface(vtkPolyData* mesh)
{
    return mesh && mesh->GetPoints() && mesh->GetNumberOfPoints() > 3 && mesh->GetNumberOfCells() > 0
        && geom::pointsUsable(mesh);
}

} // namespace

bool buildMeshNeighbourhood(vtkPolyData* mesh, MeshNeighbourhood& out)
{
    // The outputs are reset before the first refusal, so on a false return caused by the mesh size
    // each point still has a valid, empty neighbour range.
    const vtkIdType n = mesh && mesh->GetPoints() ? mesh->GetNumberOfPoints() : 0;
    const auto count = static_cast<std::size_t>(n);
    out.neighbours.offsets.assign(count + 1, 0);
    out.neighbours.ids.clear();
    out.boundary.assign(count, 0);
    out.edgeLengths.clear();
    // Point ids and occurrence indices are kept in 32 bits (half the memory
    // to touch); larger meshes are far beyond what this program handles.
    if (n == 0 || n >= vtkIdType(kNoPoint))
        return false;
    const auto edges = edgeOccurrences(mesh, n);
    if (edges.size() >= std::size_t(0x7fffffffu))
        return false;

    // Occurrences grouped by each of their two ends (2 entries each), filled
    // in parallel; each group is put back into occurrence order below.
    geom::LargeVector<std::size_t> start(count + 1, 0);
    // Relaxed atomics are enough: only the final counts matter, and they are read after the
    // parallel loop has ended. Both ends of an edge are counted because each needs the edge in its
    // own group.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), 1 << 15),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t e = r.begin(); e < r.end(); ++e) {
                if (edges[e][0] == kNoPoint)
                    continue;
                std::atomic_ref(start[edges[e][0]]).fetch_add(1, std::memory_order_relaxed);
                std::atomic_ref(start[edges[e][1]]).fetch_add(1, std::memory_order_relaxed);
            }
        });
    // Counts turn into start positions: 2, 2, 2 become 0, 2, 4 with the end at 6, so the group of
    // v runs from start[v] up to start[v + 1].
    start[count] = geom::exclusiveScan(start);
    geom::LargeVector<std::uint32_t> incident(start[count]);
    {
        // The cursors are a copy because filling advances them, while start is still needed to
        // find the groups. Which thread takes a slot first is open, so the entries of a group come
        // out in arbitrary order.
        geom::LargeVector<std::size_t> cursor(start.begin(), start.end() - 1);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, edges.size(), 1 << 15),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t e = r.begin(); e < r.end(); ++e) {
                    if (edges[e][0] == kNoPoint)
                        continue;
                    for (const std::uint32_t end : edges[e])
                        incident[std::atomic_ref(cursor[end]).fetch_add(1, std::memory_order_relaxed)]
                            = static_cast<std::uint32_t>(e);
                }
            });
    }

    // Per point: its distinct neighbours in order of the first occurrence of
    // their edge, and the use count of each edge. The first occurrence of an
    // edge is flagged from its lower end only, so no two threads write the
    // same flag. The neighbours overwrite the front of the point's group.
    geom::LargeVector<std::uint8_t> first(edges.size(), 0);
    geom::LargeVector<std::size_t> degree(count + 1, 0);
    struct Use {
        std::uint32_t neighbour;
        std::uint32_t firstOccurrence;
        std::uint32_t uses;
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ends; // (neighbour, occurrence)
        std::vector<Use> uses;
        for (std::size_t v = r.begin(); v < r.end(); ++v) {
            std::uint32_t* group = incident.data() + start[v];
            const std::size_t size = start[v + 1] - start[v];
            ends.clear();
            for (std::size_t j = 0; j < size; ++j) {
                const Edge& e = edges[group[j]];
                ends.emplace_back(e[0] == v ? e[1] : e[0], group[j]);
            }
            // Sorting by neighbour, then occurrence, puts the repeats of an edge side by side with
            // the earliest first, so the first entry of each run gives its first occurrence and
            // the run length its use count.
            std::sort(ends.begin(), ends.end());
            uses.clear();
            for (std::size_t j = 0; j < ends.size(); ++j) {
                if (j > 0 && ends[j].first == ends[j - 1].first)
                    ++uses.back().uses;
                else
                    uses.push_back({ends[j].first, ends[j].second, 1});
            }
            // Example: triangles 0, 1, 2 and 0, 2, 3 have occurrences 0-1, 1-2, 2-0, 0-2, 2-3,
            // 3-0. Point 0 gets neighbour 1 (first at 0, one use), 2 (first at 2, two uses) and 3
            // (first at 5, one use), in that order, and is a boundary point because of the single
            // uses.
            std::sort(uses.begin(), uses.end(),
                [](const Use& a, const Use& b) { return a.firstOccurrence < b.firstOccurrence; });
            for (std::size_t j = 0; j < uses.size(); ++j) {
                // Overwriting the group is possible because its entries were already copied to
                // ends, and there are never more distinct neighbours than entries.
                group[j] = uses[j].neighbour;
                // Both ends of an edge see the same use count, so each flags itself. An edge
                // shared by three or more cells does not count as boundary.
                if (uses[j].uses == 1)
                    out.boundary[v] = 1;
                if (v < uses[j].neighbour)
                    first[uses[j].firstOccurrence] = 1;
            }
            degree[v] = uses.size();
        }
    });

    auto& offsets = out.neighbours.offsets;
    // Copied whole, including the unused last entry of 0, so that the scan yields the packed
    // offsets and the total number of neighbours.
    std::copy(degree.begin(), degree.end(), offsets.begin());
    offsets[count] = geom::exclusiveScan(offsets);
    out.neighbours.ids.resize(offsets[count]);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t v = r.begin(); v < r.end(); ++v)
            std::copy_n(incident.data() + start[v], degree[v], out.neighbours.ids.data() + offsets[v]);
    });

    // Edge lengths in order of first occurrence: counted per block, then
    // written in parallel at each block's running offset.
    const geom::LargeBuffer<double> xyz = coordinatesOf(mesh->GetPoints());
    constexpr std::size_t kBlock = 1 << 16;
    // The extra entry makes room for the end of the last block: 150000 occurrences give 3 blocks
    // and 4 entries. Without occurrences there are no blocks, the loops below do nothing and the
    // lengths stay empty.
    std::vector<std::size_t> blockStart((edges.size() + kBlock - 1) / kBlock + 1, 0);
    tbb::parallel_for(std::size_t(0), blockStart.size() - 1, [&](std::size_t b) {
        const std::size_t end = std::min(edges.size(), (b + 1) * kBlock);
        blockStart[b] = static_cast<std::size_t>(std::count(first.begin() + static_cast<std::ptrdiff_t>(b * kBlock),
            first.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t(1)));
    });
    out.edgeLengths.resize(geom::exclusiveScan(blockStart));
    tbb::parallel_for(std::size_t(0), blockStart.size() - 1, [&](std::size_t b) {
        std::size_t k = blockStart[b];
        // An edge is measured once, at its flagged first occurrence, so a shared edge does not
        // weigh double in the median. Invalid occurrences are never flagged, so their marker ids
        // are not used to index the coordinates.
        for (std::size_t e = b * kBlock; e < std::min(edges.size(), (b + 1) * kBlock); ++e) {
            if (!first[e])
                continue;
            const double* pa = xyz.data() + 3 * edges[e][0];
            const double* pb = xyz.data() + 3 * edges[e][1];
            out.edgeLengths[k++] = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
                + (pa[2] - pb[2]) * (pa[2] - pb[2]));
        }
    });
    return !out.edgeLengths.empty();
}

bool meshNeighbourhoodFromRings(
    vtkCellArray* polys, const geom::PointRings& rings, vtkPoints* points, MeshNeighbourhood& out)
{
    // Saves the grouping and sorting of buildMeshNeighbourhood by taking the topology from rings,
    // which must therefore belong to the mesh being measured. Points beyond the rings' count are
    // tolerated, while fewer points are refused since the ring ids would then reach past the
    // coordinates.
    const std::size_t n = rings.pointCount();
    auto& offsets = out.neighbours.offsets;
    out.boundary.assign(n, 0);
    out.edgeLengths.clear();
    if (n == 0 || !polys || !points || static_cast<std::size_t>(points->GetNumberOfPoints()) < n) {
        offsets.assign(n + 1, 0);
        out.neighbours.ids.clear();
        return false;
    }
    // The rings already hold one entry per distinct edge of a point, so their starts serve
    // directly as offsets and each point can fill its own range in parallel. The neighbours added
    // below must match that number, or they would run into the next point's range.
    offsets.assign(rings.edgeStart.begin(), rings.edgeStart.end());
    out.neighbours.ids.resize(offsets[n]);
    // Each edge counted from its lower end: how many each point opens.
    geom::LargeVector<std::size_t> lengthStart(n + 1, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end(); ++v) {
                // The sides at v in connectivity order: polygon by polygon
                // (ascending), the side entering v comes first unless v
                // opens its polygon.
                vtkIdType* ids = out.neighbours.ids.data() + offsets[v];
                std::size_t count = 0;
                auto add = [&](vtkIdType neighbour) {
                    if (std::find(ids, ids + count, neighbour) == ids + count)
                        ids[count++] = neighbour;
                };
                for (std::size_t j = rings.cellStart[v]; j < rings.cellStart[v + 1]; ++j) {
                    const geom::PointRings::Corner& c = rings.corners[j];
                    // For triangle 0, 1, 2 the occurrences are 0-1, 1-2, 2-0. Point 0 opens it and
                    // meets 1 before 2, whereas point 1 is entered from 0 first and then leaves to
                    // 2. Keeping this order keeps the summing order in centroidOf.
                    add(c.opens ? c.next : c.previous);
                    add(c.opens ? c.previous : c.next);
                }
                std::size_t opened = 0;
                for (const auto& e : rings.edgesOf(v)) {
                    if (e.uses == 1)
                        out.boundary[v] = 1;
                    opened += v < e.neighbour ? 1 : 0;
                }
                lengthStart[v] = opened;
            }
        });
    // Lengths are grouped by the lower end of their edge here, not by first occurrence. The median
    // taken of them does not depend on that order.
    out.edgeLengths.resize(geom::exclusiveScan(lengthStart));
    const geom::LargeBuffer<double> xyz = coordinatesOf(points);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t v = r.begin(); v < r.end(); ++v) {
                double* length = out.edgeLengths.data() + lengthStart[v];
                const double* pa = xyz.data() + 3 * v;
                for (const auto& e : rings.edgesOf(v)) {
                    // Only edges counted in opened may be written, because the room for v ends at
                    // lengthStart[v + 1].
                    if (e.neighbour < v)
                        continue;
                    const double* pb = xyz.data() + 3 * std::size_t(e.neighbour);
                    *length++ = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0])
                        + (pa[1] - pb[1]) * (pa[1] - pb[1]) + (pa[2] - pb[2]) * (pa[2] - pb[2]));
                }
            }
        });
    return !out.edgeLengths.empty();
}

void computeUmbrellaDeviations(vtkPolyData* mesh, const MeshNeighbourhood& neighbourhood,
    std::vector<double>& perPoint, std::vector<double>& values)
{
    // If the mesh has fewer points than the neighbourhood, nothing is measured: perPoint is all
    // zero and values is empty. Additional points are ignored.
    const std::size_t n = neighbourhood.neighbours.size();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || static_cast<std::size_t>(points->GetNumberOfPoints()) < n) {
        perPoint.assign(n, 0.0);
        values.clear();
        return;
    }
    umbrellaDeviations(coordinatesOf(points), neighbourhood, perPoint, values);
}

std::uint32_t removeSpikes(vtkPolyData* mesh, int maxPasses)
{
    // Builds the neighbourhood once for all passes, as moving points leaves the topology alone,
    // and hands over to the overload below. A refused mesh gives 0 and stays unchanged.
    if (!usableSurface(mesh) || maxPasses <= 0)
        return 0;
    MeshNeighbourhood hood;
    if (!buildMeshNeighbourhood(mesh, hood))
        return 0;
    return removeSpikes(mesh, hood, maxPasses);
}

std::uint32_t removeSpikes(vtkPolyData* mesh, const MeshNeighbourhood& hood, int maxPasses)
{
    if (!usableSurface(mesh) || maxPasses <= 0 || hood.edgeLengths.empty()
        || hood.neighbours.size() > static_cast<std::size_t>(mesh->GetNumberOfPoints()))
        return 0;
    // The lower limit for a spike is 0.15 of the median edge length, which ties it to the mesh
    // resolution. It comes from the lengths stored in hood and stays the same in every pass,
    // though the points move.
    const double base = 0.15 * geom::medianOf(hood.edgeLengths);
    // Written as a negation so that a NaN is refused along with zero, which arises when the median
    // edge has no length.
    if (!(base > 0.0))
        return 0;

    vtkPoints* points = mesh->GetPoints();
    geom::LargeBuffer<double> xyz = coordinatesOf(points);
    // Which points have a deviation depends on the topology only: one slot
    // each, in point order. After a pass only the moved points and their
    // neighbours are measured again; the others keep their values.
    const std::size_t n = hood.neighbours.size();
    constexpr std::uint32_t kNoSlot = 0xffffffffu;
    const std::vector<std::uint32_t> measured
        = geom::indicesWhere<std::uint32_t>(n, [&](std::size_t i) { return hasUmbrella(hood, i); });
    if (measured.empty())
        return 0;
    geom::LargeVector<std::uint32_t> slotOf(n, kNoSlot);
    std::vector<double> values(measured.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, measured.size(), 8192),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k < r.end(); ++k) {
                slotOf[measured[k]] = static_cast<std::uint32_t>(k);
                values[k] = umbrellaDeviation(xyz, hood, measured[k]);
            }
        });
    std::uint32_t total = 0;
    std::vector<std::pair<vtkIdType, Point>> moves;
    MiddleDeviations sorted(values);
    geom::LargeVector<std::uint32_t> passOf(values.size(), 0); // the last pass that measured each slot again
    std::vector<std::uint32_t> changed;
    std::vector<double> removed, added;
    for (int pass = 0; pass < maxPasses; ++pass) {
        // With a median edge of 2.0 the base is 0.30. A median deviation of 0.05 gives 0.15, so
        // 0.30 applies; one of 0.2 gives 0.6, which takes over, so a generally rough surface is
        // not treated as spikes throughout.
        const double threshold = std::max(base, 3.0 * sorted.median());
        const std::vector<std::uint32_t> over = geom::indicesWhere<std::uint32_t>(
            values.size(), [&](std::size_t k) { return values[k] > threshold; });
        // The targets are all computed from the positions at the start of the pass and applied
        // only afterwards. Moving points straight away would make the result for adjacent spikes
        // depend on thread order and race with the reads.
        moves.resize(over.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, over.size(), 512),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t j = r.begin(); j < r.end(); ++j) {
                    const std::uint32_t id = measured[over[j]];
                    moves[j] = {static_cast<vtkIdType>(id), centroidOf(xyz, hood.neighbours[id])};
                }
            });
        // The stored value (rounded to the points' type) is what the next
        // pass reads.
        for (const auto& [id, target] : moves) {
            points->SetPoint(id, target.data());
            points->GetPoint(id, xyz.data() + 3 * id);
        }
        // Moves are counted, not points: one pulled in twice, in different passes, adds 2.
        total += static_cast<std::uint32_t>(moves.size());
        if (moves.empty())
            break;
        changed.clear();
        removed.clear();
        added.clear();
        // The moved points and their neighbours, each once, are measured again.
        auto remeasure = [&](std::size_t i) {
            const std::uint32_t slot = slotOf[i];
            // Adjacent spikes share neighbours, so a slot may come up repeatedly. The stamp is
            // pass + 1 because 0 stands for never measured again. A duplicate would take the same
            // old value out of the median twice and let two threads write one slot. Points without
            // a slot, such as boundary points, have no deviation to update.
            if (slot == kNoSlot || passOf[slot] == static_cast<std::uint32_t>(pass) + 1)
                return;
            passOf[slot] = static_cast<std::uint32_t>(pass) + 1;
            changed.push_back(slot);
            // The old value has to be saved before the parallel loop below overwrites it, since
            // replace needs it to find the entry to drop.
            removed.push_back(values[slot]);
        };
        for (const auto& move : moves) {
            const auto id = static_cast<std::size_t>(move.first);
            remeasure(id);
            for (const vtkIdType neighbour : hood.neighbours[id])
                remeasure(static_cast<std::size_t>(neighbour));
        }
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, changed.size(), 512),
            [&](const tbb::blocked_range<std::size_t>& r) {
                for (std::size_t j = r.begin(); j < r.end(); ++j)
                    values[changed[j]] = umbrellaDeviation(xyz, hood, measured[changed[j]]);
            });
        if (pass + 1 == maxPasses)
            break; // no further median is needed
        for (const std::uint32_t slot : changed)
            added.push_back(values[slot]);
        // replace trims and sorts both lists, so afterwards they no longer line up with changed;
        // they are cleared before the next use.
        sorted.replace(removed, added, values);
    }
    // SetPoint does not update the modification time, so it is raised here for cached bounds and
    // downstream filters to notice the move. When nothing moved, the times stay as they were.
    if (total > 0) {
        points->Modified();
        mesh->Modified();
    }
    return total;
}

MeshNoiseReport estimateSurfaceNoise(vtkPolyData* mesh)
{
    // Each early return hands back the report as filled so far: the defaults alone for an unusable
    // surface, otherwise the defaults with the point count.
    MeshNoiseReport report;
    if (!usableSurface(mesh))
        return report;
    report.pointCount = static_cast<std::int32_t>(mesh->GetNumberOfPoints());
    MeshNeighbourhood hood;
    if (!buildMeshNeighbourhood(mesh, hood))
        return report;
    const double e = geom::medianOf(hood.edgeLengths);
    if (!(e > 0.0))
        return report;
    std::vector<double> perPoint, values;
    computeUmbrellaDeviations(mesh, hood, perPoint, values);
    if (values.empty())
        return report;
    double sum = 0.0;
    for (double v : values)
        sum += v;
    // Dividing the mean deviation by the median edge length makes the figure independent of units
    // and scale: a mean of 0.1 on edges of 2.0 gives 0.05.
    report.roughness = (sum / static_cast<double>(values.size())) / e;
    // This is the limit removeSpikes applies in its first pass, so the count matches the points
    // that pass would move. Entries of 0 for unmeasured points cannot exceed it, because it is
    // positive.
    const double threshold = std::max(0.15 * e, 3.0 * geom::medianOf(values));
    report.outlierCount = static_cast<std::int32_t>(
        std::count_if(perPoint.begin(), perPoint.end(), [&](double d) { return d > threshold; }));
    // Either sign suffices. A roughness of 0.05 exceeds 0.045, and 6 outliers among 1000 measured
    // points give 0.006, above 0.005, while 4 would not. The share is taken of the measured
    // points, not of all points.
    report.recommendSmoothing = report.roughness > 0.045
        || static_cast<double>(report.outlierCount) / static_cast<double>(values.size()) > 0.005;
    return report;
}
