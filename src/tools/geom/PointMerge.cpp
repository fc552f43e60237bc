/*
 * Merges points that lie within a tolerance of each other and rewrites the cells to match, with
 * the outcome of inserting the points one by one. collectFirstUse ranks the points, and the work
 * then runs on ranks until mergeChecked turns them into output ids. MergeResolver finds equal
 * points and close pairs in parallel over a sorted grid, then settles them in one serial pass,
 * because each decision depends on earlier ones. rewriteCells comes last, once per cell kind. A
 * cancel travels up as a false return and ends as a result without a mesh.
 */
#include "tools/geom/PointMerge.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace geom {
namespace {

constexpr std::size_t kMergeGrain = 1 << 14;
// Serial loops read the cancel flag once in 65536 steps, which bounds the delay before they stop
// without an atomic load per step.
constexpr std::size_t kMergeCancelStride = 1 << 16;

/// Used points in the order the cells first name them.
struct FirstUse {
    std::vector<vtkIdType> order; ///< rank -> input point id
    std::vector<vtkIdType> rank; ///< input point id -> rank, -1 when unused
};

/// Grid cell and position of one used point, by rank. The grid is four
/// tolerances wide, so the points within the tolerance of a point lie in its
/// own grid cell or, near a face, in the cells across it.
struct MergeKey {
    std::array<std::int64_t, 3> cell;
    std::array<double, 3> x;
};

// Ordering by grid cell first makes the points of one cell a contiguous run that scanCell can find
// by binary search; ordering by position next puts equal points side by side.
bool keyLess(const MergeKey& a, const MergeKey& b)
{
    return a.cell != b.cell ? a.cell < b.cell : a.x < b.x;
}

// Connectivity 4, 2, 4, 7 gives order {4, 2, 7} and the ranks 0, 1, 2 to points 4, 2 and 7. The
// sequence of cell kinds in the loop fixes the ranks, and with them which point survives a merge
// and how the output is numbered. Returns false when cancelled.
bool collectFirstUse(vtkPolyData* mesh, FirstUse& use, const std::atomic<bool>* cancel)
{
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    use.rank.assign(n, -1);
    use.order.reserve(n);
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (cells == nullptr || cells->GetNumberOfCells() == 0)
            continue;
        const bool stopped = polydata_cells::withCellArrays(
            cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
                const auto total = static_cast<std::size_t>(offsets[count]);
                for (std::size_t k = 0; k < total; ++k) {
                    if (k % kMergeCancelStride == 0 && cancelled(cancel))
                        return true;
                    auto& slot = use.rank[static_cast<std::size_t>(conn[k])];
                    if (slot < 0) {
                        slot = static_cast<vtkIdType>(use.order.size());
                        use.order.push_back(static_cast<vtkIdType>(conn[k]));
                    }
                }
                return false;
            });
        if (stopped)
            return false;
    }
    return true;
}

/// Per rank: the rank it merges into (itself when kept). Exactly equal points
/// follow the earliest of them; each other point takes the earliest kept
/// point within the tolerance before it.
class MergeResolver {
public:
    MergeResolver(
        std::vector<MergeKey> keys, const std::array<double, 3>& base, double tolerance, double cellSize)
        : keys_(std::move(keys))
        , base_(base)
        , tol2_(tolerance * tolerance)
        , tolerance_(tolerance)
        , cellSize_(cellSize)
    {
    }

    // Returns false when cancelled, and target is then not complete. The phases build on each
    // other: equal points are found as neighbours in the sorted order, and nearPairs needs twin_
    // to skip duplicates.
    bool resolve(std::vector<vtkIdType>& target, const std::atomic<bool>* cancel)
    {
        const std::size_t u = keys_.size();
        sorted_.resize(u);
        std::iota(sorted_.begin(), sorted_.end(), std::size_t {0});
        tbb::parallel_sort(sorted_.begin(), sorted_.end(), [this](std::size_t a, std::size_t b) {
            return keyLess(keys_[a], keys_[b]) || (!keyLess(keys_[b], keys_[a]) && a < b);
        });
        if (cancelled(cancel))
            return false;
        twin_.assign(u, -1);
        // Starts at 1 because entry s is compared with s - 1. The sort breaks ties by rank, so for
        // ranks 2, 5 and 9 at one position twin_[5] becomes 2 and twin_[9] becomes 5, while
        // twin_[2] stays -1. sorted_ is a permutation, so no two iterations write the same
        // element.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(u, 1), kMergeGrain),
            [this](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t s = range.begin(); s != range.end(); ++s) {
                    const MergeKey& a = keys_[sorted_[s - 1]];
                    const MergeKey& b = keys_[sorted_[s]];
                    if (a.cell == b.cell && a.x == b.x)
                        twin_[sorted_[s]] = static_cast<vtkIdType>(sorted_[s - 1]);
                }
            });
        std::vector<std::pair<std::size_t, std::size_t>> near;
        // With a zero tolerance only exactly equal points merge, and twin_ already covers those.
        if (tol2_ > 0.0 && !nearPairs(near, cancel))
            return false;
        return assign(near, target, cancel);
    }

private:
    /// (rank, earlier rank) of every two unequal first-of-their-kind points
    /// within the tolerance, sorted.
    bool nearPairs(std::vector<std::pair<std::size_t, std::size_t>>& near, const std::atomic<bool>* cancel)
    {
        tbb::enumerable_thread_specific<std::vector<std::pair<std::size_t, std::size_t>>> found;
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, sorted_.size(), kMergeGrain),
            [&](const tbb::blocked_range<std::size_t>& range) {
                if (cancelled(cancel))
                    return;
                auto& local = found.local();
                for (std::size_t s = range.begin(); s != range.end(); ++s)
                    if (twin_[sorted_[s]] < 0)
                        collectNear(sorted_[s], local);
            });
        if (cancelled(cancel))
            return false;
        for (auto& local : found)
            near.insert(near.end(), local.begin(), local.end());
        // Which thread found a pair can vary between runs; sorting removes that and hands assign
        // its pairs grouped by rank, earliest candidate first.
        tbb::parallel_sort(near.begin(), near.end());
        return true;
    }

    // Decides per axis whether the adjacent grid cell can hold a point within the tolerance. Cells
    // are at least 4 tolerances wide and the margin is 1.5, so at most one side per axis qualifies
    // and at most 8 cells are scanned. With tolerance 0.01 and cells of 0.04, a point 0.012 into
    // its cell gives lo = -1 (0.012 <= 0.015) and hi = 0 (0.028 > 0.015).
    void collectNear(std::size_t r, std::vector<std::pair<std::size_t, std::size_t>>& out) const
    {
        const MergeKey& key = keys_[r];
        std::array<int, 3> lo {}, hi {};
        for (int a = 0; a < 3; ++a) {
            const double inCell = key.x[a] - origin(a, key.cell[a]);
            // A margin over the tolerance covers the rounding of the cell origin.
            lo[a] = inCell <= 1.5 * tolerance_ ? -1 : 0;
            hi[a] = cellSize_ - inCell <= 1.5 * tolerance_ ? 1 : 0;
        }
        for (int di = lo[0]; di <= hi[0]; ++di)
            for (int dj = lo[1]; dj <= hi[1]; ++dj)
                for (int dk = lo[2]; dk <= hi[2]; ++dk)
                    scanCell({key.cell[0] + di, key.cell[1] + dj, key.cell[2] + dk}, r, out);
    }

    double origin(int axis, std::int64_t cell) const
    {
        return base_[axis] + static_cast<double>(cell) * cellSize_;
    }

    // The scan starts at the cell's lower bound in sorted_ and stops at the first point of another
    // cell, so an empty cell costs only the binary search.
    void scanCell(const std::array<std::int64_t, 3>& cell, std::size_t r,
        std::vector<std::pair<std::size_t, std::size_t>>& out) const
    {
        auto first = std::lower_bound(sorted_.begin(), sorted_.end(), cell,
            [this](std::size_t s, const std::array<std::int64_t, 3>& c) { return keys_[s].cell < c; });
        const MergeKey& key = keys_[r];
        for (auto it = first; it != sorted_.end() && keys_[*it].cell == cell; ++it) {
            const std::size_t c = *it;
            // Taking only lower ranks reports each pair once, from its later member. A duplicate
            // is left out because the first point at its position is tested itself.
            if (c >= r || twin_[c] >= 0 || keys_[c].x == key.x)
                continue;
            const double dx = keys_[c].x[0] - key.x[0], dy = keys_[c].x[1] - key.x[1],
                         dz = keys_[c].x[2] - key.x[2];
            if (dx * dx + dy * dy + dz * dz <= tol2_)
                out.emplace_back(r, c);
        }
    }

    /// In rank order, as the points are inserted one by one.
    bool assign(const std::vector<std::pair<std::size_t, std::size_t>>& near, std::vector<vtkIdType>& target,
        const std::atomic<bool>* cancel) const
    {
        const std::size_t u = keys_.size();
        target.resize(u);
        std::size_t p = 0;
        // Must run serially and upwards: whether r may join a point depends on whether that point
        // was kept. With tolerance 1 and ranks 0, 1, 2 at 0, 0.8 and 1.6, rank 1 joins rank 0;
        // rank 2 is near rank 1 only, which was not kept, so rank 2 is kept.
        for (std::size_t r = 0; r < u; ++r) {
            if (r % kMergeCancelStride == 0 && cancelled(cancel))
                return false;
            if (twin_[r] >= 0) {
                // twin_[r] is a lower rank, so its target is already final and a chain of equal
                // points ends where its first member went.
                target[r] = target[static_cast<std::size_t>(twin_[r])];
                continue;
            }
            target[r] = static_cast<vtkIdType>(r);
            // One cursor serves the whole loop because the pairs are sorted by rank and duplicates
            // have none. After a match it still runs on, to move p past the other pairs of r.
            for (; p < near.size() && near[p].first == r; ++p)
                if (target[r] == static_cast<vtkIdType>(r)
                    && target[near[p].second] == static_cast<vtkIdType>(near[p].second))
                    target[r] = static_cast<vtkIdType>(near[p].second);
        }
        return true;
    }

    std::vector<MergeKey> keys_;
    std::array<double, 3> base_;
    std::vector<std::size_t> sorted_;
    // Per rank, the previous rank at exactly the same position, or -1 for the first point there.
    std::vector<vtkIdType> twin_;
    double tol2_;
    double tolerance_;
    double cellSize_;
};

/// Positions and grid cells of the used points, by rank.
std::vector<MergeKey> mergeKeys(
    vtkPolyData* mesh, const FirstUse& use, const std::array<double, 3>& base, double cellSize)
{
    std::vector<MergeKey> keys(use.order.size());
    polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, keys.size(), kMergeGrain),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t r = range.begin(); r != range.end(); ++r) {
                    const auto* p = xyz + 3 * static_cast<std::size_t>(use.order[r]);
                    for (int a = 0; a < 3; ++a) {
                        keys[r].x[a] = static_cast<double>(p[a]);
                        keys[r].cell[a]
                            = static_cast<std::int64_t>(std::floor((keys[r].x[a] - base[a]) / cellSize));
                    }
                }
            });
    });
    return keys;
}

/// Rewrites `in` through `map` into `out` as vtkCleanPolyData does, copying
/// the cell data of the kept cells. `cellId` counts input cells across the
/// cell kinds; `minCorners` is what a cell of this kind keeps at least.
/// Returns false when cancelled.
bool rewriteCells(vtkCellArray* in, vtkCellArray* out, const std::vector<vtkIdType>& map, int minCorners,
    bool closed, vtkCellData* inCd, vtkCellData* outCd, vtkIdType& cellId, vtkIdType& outId,
    vtkIdType& dropped, const std::atomic<bool>* cancel)
{
    if (in == nullptr || in->GetNumberOfCells() == 0)
        return true;
    out->AllocateExact(in->GetNumberOfCells(), in->GetNumberOfConnectivityIds());
    std::vector<vtkIdType> ids(static_cast<std::size_t>(std::max<vtkIdType>(in->GetMaxCellSize(), 1)));
    bool stopped = false;
    std::size_t visited = 0;
    polydata_cells::forEachCellIn(in, [&](vtkIdType npts, const vtkIdType* pts) {
        // After a cancel the remaining cells still arrive here and return at once.
        if (stopped || (++visited % kMergeCancelStride == 0 && cancelled(cancel))) {
            stopped = true;
            return;
        }
        vtkIdType k = 0;
        for (vtkIdType i = 0; i < npts; ++i) {
            const vtkIdType id = map[static_cast<std::size_t>(pts[i])];
            // Compares with the last corner written, so a run of merged corners shrinks to one: 5,
            // 7, 7, 9 becomes 5, 7, 9. Equal corners that are not adjacent stay.
            if (k == 0 || id != ids[static_cast<std::size_t>(k - 1)])
                ids[static_cast<std::size_t>(k++)] = id;
        }
        // A triangle mapped to 5, 7, 5 loses its closing 5 here, is left with two corners and is
        // dropped below.
        if (closed && k > 2 && ids[0] == ids[static_cast<std::size_t>(k - 1)])
            --k;
        if (k >= minCorners) {
            out->InsertNextCell(k, ids.data());
            outCd->CopyData(inCd, cellId, outId++);
        } else {
            ++dropped;
        }
        // Advances for dropped cells too, since it indexes the input's cell data; outId moves only
        // with written cells.
        ++cellId;
    });
    return !stopped;
}

// Relies on mergePoints having checked mesh and params. result.mesh is set only at the end, so a
// return on cancel carries none.
PointMergeResult mergeChecked(vtkPolyData* mesh, const PointMergeParams& params)
{
    PointMergeResult result;
    const auto* cancel = params.cancel;
    FirstUse use;
    if (!collectFirstUse(mesh, use, cancel)) {
        result.cancelled = true;
        return result;
    }
    const double tolerance
        = params.toleranceIsAbsolute ? params.tolerance : std::min(params.tolerance, 1.0) * mesh->GetLength();
    double bounds[6];
    mesh->GetBounds(bounds);
    // Four tolerances keep most points clear of the cell faces; the floor
    // keeps grid indices within 64 bits for any usable extent.
    const double cellSize = std::max(4.0 * tolerance, 1e-6);
    const std::array<double, 3> base {bounds[0], bounds[2], bounds[4]};
    MergeResolver resolver(mergeKeys(mesh, use, base, cellSize), base, tolerance, cellSize);
    std::vector<vtkIdType> target;
    if (!resolver.resolve(target, cancel)) {
        result.cancelled = true;
        return result;
    }

    // Output ids in rank order of the kept points; `map` takes input ids.
    std::vector<vtkIdType> kept;
    // -1 marks ranks that were merged away. Targets are kept ranks, so the lookup that fills map
    // does not meet it.
    std::vector<vtkIdType> outOfRank(target.size(), -1);
    for (std::size_t r = 0; r < target.size(); ++r)
        if (target[r] == static_cast<vtkIdType>(r)) {
            outOfRank[r] = static_cast<vtkIdType>(kept.size());
            kept.push_back(use.order[r]);
        }
    result.mergedPoints = static_cast<vtkIdType>(target.size() - kept.size());
    std::vector<vtkIdType> map(use.rank.size(), -1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, map.size(), kMergeGrain),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                if (use.rank[i] >= 0)
                    map[i]
                        = outOfRank[static_cast<std::size_t>(target[static_cast<std::size_t>(use.rank[i])])];
        });
    // Its content now lives on in map and kept, so the memory is released before the output is
    // built.
    use = {};
    if (cancelled(cancel)) {
        result.cancelled = true;
        return result;
    }

    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints()->GetDataType());
    points->SetNumberOfPoints(static_cast<vtkIdType>(kept.size()));
    vtkDataArray* from = mesh->GetPoints()->GetData();
    vtkDataArray* to = points->GetData();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kept.size(), kMergeGrain),
        [&](const tbb::blocked_range<std::size_t>& range) {
            double x[3];
            for (std::size_t j = range.begin(); j != range.end(); ++j) {
                from->GetTuple(kept[j], x);
                to->SetTuple(static_cast<vtkIdType>(j), x);
            }
        });
    out->SetPoints(points);
    vtkPointData* inPd = mesh->GetPointData();
    vtkPointData* outPd = out->GetPointData();
    outPd->CopyAllocate(inPd, static_cast<vtkIdType>(kept.size()));
    if (inPd->GetNumberOfArrays() > 0)
        for (std::size_t j = 0; j < kept.size(); ++j)
            outPd->CopyData(inPd, kept[j], static_cast<vtkIdType>(j));

    vtkCellData* inCd = mesh->GetCellData();
    vtkCellData* outCd = out->GetCellData();
    outCd->CopyAllocate(inCd);
    vtkIdType cellId = 0, outId = 0;
    // The rows follow the order in which vtkPolyData numbers its cells, which cellId relies on to
    // find the matching cell data. An empty kind can be skipped because it takes up no cell ids.
    const struct {
        vtkCellArray* in;
        int minCorners;
        bool closed;
        void (vtkPolyData::*set)(vtkCellArray*);
    } kinds[] = {{mesh->GetVerts(), 1, false, &vtkPolyData::SetVerts},
        {mesh->GetLines(), 2, false, &vtkPolyData::SetLines},
        {mesh->GetPolys(), 3, true, &vtkPolyData::SetPolys},
        {mesh->GetStrips(), 4, true, &vtkPolyData::SetStrips}};
    for (const auto& kind : kinds) {
        if (kind.in == nullptr || kind.in->GetNumberOfCells() == 0)
            continue;
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        if (!rewriteCells(kind.in, cells, map, kind.minCorners, kind.closed, inCd, outCd, cellId, outId,
                result.droppedCells, cancel)) {
            result.cancelled = true;
            return result;
        }
        (out.Get()->*kind.set)(cells);
    }
    out->GetFieldData()->PassData(mesh->GetFieldData());
    result.mesh = out;
    return result;
}

} // namespace

// Exceptions thrown inside a TBB task also reach the handlers below, because parallel_for rethrows
// them in the calling thread.
PointMergeResult mergePoints(vtkPolyData* mesh, const PointMergeParams& params)
{
    PointMergeResult result;
    if (const std::string refusal = polydata_cells::meshRefusal(mesh); !refusal.empty()) {
        result.failure = "point merge: " + refusal;
        return result;
    }
    // The comparison alone would let NaN through, since NaN < 0 is false.
    if (!std::isfinite(params.tolerance) || params.tolerance < 0.0) {
        result.failure = "point merge: tolerance negative or not finite";
        return result;
    }
    if (cancelled(params.cancel)) {
        result.cancelled = true;
        return result;
    }
    try {
        return mergeChecked(mesh, params);
    } catch (const std::bad_alloc&) {
        result.failure = "point merge: out of memory";
    } catch (const std::exception& e) {
        result.failure = std::string("point merge: ") + e.what();
    }
    return result;
}

} // namespace geom
