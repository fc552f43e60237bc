/*
 * Finds the mesh cells that a depth level cuts without scanning the whole mesh for each level. The
 * constructor reduces the cells to nearest and farthest corner distances, sorts them into buckets
 * by the nearest one and keeps a summary per bucket and per block. cellsAcross turns a level into
 * one distance threshold and uses the summaries to skip entries that cannot cross.
 * isPalmarDepthFeasible hands the remaining cells to the loop graph, or runs the full scan when
 * the index does not fit. The arrays are filled once and only read afterwards, so a changed mesh
 * or distance field needs a new index.
 */
#include "tools/splint/geometry/PalmarDepthIndex.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/splint/geometry/PalmarLoop.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace splint {

namespace {

// Entries per block of the sorted order. Blocks ignore bucket borders, so one block can span
// several buckets.
constexpr long long kDepthIndexBlock = 32;
constexpr long long kDepthIndexCellsPerBucket = 32;

/// The outside test of the loop graph with no offset, for one distance.
bool depthIndexOutside(double distance, double level)
{
    return std::clamp(palmarBaseKeep(distance, level), 0.0, 1.0) < 0.5;
}

/// Doubles in order as signed integers (both zeros give 0).
std::int64_t depthIndexKey(double d)
{
    // Read as integers, negative doubles run in reverse order; subtracting from the minimum turns
    // them round, so -1.0 gets exactly minus the key of 1.0. The bits of -0.0 are the minimum
    // itself, which gives 0.
    std::int64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
}

// Inverse of depthIndexKey: the same subtraction undoes itself. Key 0 comes back as +0.0.
double depthIndexValue(std::int64_t key)
{
    const std::int64_t bits = key < 0 ? std::numeric_limits<std::int64_t>::min() - key : key;
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

/// The smallest distance that is outside at `level`: since the keep value
/// never rises with the distance, a distance d is outside exactly when
/// d >= the result (NaN, so never, when not even +infinity is outside).
double depthIndexOutsideFrom(double level)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (!depthIndexOutside(inf, level))
        return std::numeric_limits<double>::quiet_NaN();
    if (depthIndexOutside(-inf, level))
        return -inf;
    // lo inside, hi outside; the gap between them fits in 64 unsigned bits.
    std::int64_t lo = depthIndexKey(-inf);
    // Bisecting over keys instead of values ends on two adjacent doubles, so the threshold is
    // exact and needs no tolerance. The range halves each time, which bounds the loop at about 64
    // tests.
    std::int64_t hi = depthIndexKey(inf);
    auto gap = [&]() { return static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo); };
    while (gap() > 1) {
        // Unsigned arithmetic, because hi - lo between the two infinities overflows a signed
        // 64-bit integer.
        const auto mid = static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + gap() / 2);
        if (depthIndexOutside(depthIndexValue(mid), level))
            hi = mid;
        else
            lo = mid;
    }
    return depthIndexValue(hi);
}

// The one cell array that holds cells, or null when there is none or more than one. With a single
// kind, a position in that array is also the mesh cell id, which lets the index store positions as
// ids.
vtkCellArray* onlyCellKind(vtkPolyData* mesh)
{
    vtkCellArray* only = nullptr;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (polydata_cells::noCells(cells))
            continue;
        if (only)
            return nullptr;
        only = cells;
    }
    return only;
}

} // namespace

PalmarDepthIndex::PalmarDepthIndex(vtkPolyData* mesh, const std::vector<double>& dist)
{
    if (!mesh || static_cast<long long>(dist.size()) != mesh->GetNumberOfPoints())
        return;
    if (!std::all_of(dist.begin(), dist.end(), [](double d) { return std::isfinite(d); }))
        return;
    vtkCellArray* cells = onlyCellKind(mesh);
    pointCount_ = mesh->GetNumberOfPoints();
    cellCount_ = mesh->GetNumberOfCells();
    if (!cells) {
        // No cells at all: nothing ever crosses.
        usable_ = cellCount_ == 0;
        // A lone 0 means no buckets and no entries; cellsAcross reads back() of this array, so it
        // must not stay empty on a usable index.
        bucketStart_ = {0};
        return;
    }
    // Nearest and farthest corner distance of every cell, then a counting
    // sort of the cells by a bucket of the nearest distance.
    const long long count = cells->GetNumberOfCells();
    std::vector<double> nearest(static_cast<size_t>(count));
    std::vector<double> farthest(static_cast<size_t>(count));
    polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType) {
        tbb::parallel_for(
            tbb::blocked_range<long long>(0, count, 8192), [&](const tbb::blocked_range<long long>& r) {
                for (long long c = r.begin(); c != r.end(); ++c) {
                    const auto first = offsets[c];
                    // NaN marks a cell of fewer than three points, which gets no entry. Its
                    // farthest value is never read.
                    if (offsets[c + 1] - first < 3) {
                        nearest[static_cast<size_t>(c)] = std::numeric_limits<double>::quiet_NaN();
                        continue;
                    }
                    const double d0 = dist[static_cast<size_t>(conn[first])];
                    const double d1 = dist[static_cast<size_t>(conn[first + 1])];
                    const double d2 = dist[static_cast<size_t>(conn[first + 2])];
                    nearest[static_cast<size_t>(c)] = std::min({d0, d1, d2});
                    farthest[static_cast<size_t>(c)] = std::max({d0, d1, d2});
                }
            });
    });
    const auto [lo, hi] = std::minmax_element(dist.begin(), dist.end());
    const double low = *lo;
    // For example 100 cells give 3 buckets; with distances from 0 to 6 the scale is 0.5, so 5
    // falls in bucket 2, and 6 would give 3 and is clamped to 2. When all distances are equal the
    // scale is 0 and everything shares bucket 0.
    const long long buckets = std::max(1LL, count / kDepthIndexCellsPerBucket);
    const double span = *hi - low;
    const double scale = span > 0.0 ? static_cast<double>(buckets) / span : 0.0;
    // Monotone in the distance: a nearer cell never lands in a later bucket.
    auto bucketOf = [&](double d) {
        const double b = std::floor((d - low) * scale);
        return std::clamp(static_cast<long long>(b), 0LL, buckets - 1);
    };
    // Counts go one slot to the right, so that the running sum leaves the start of bucket b at b
    // and its end at b + 1. Counts 2, 0, 3 become 0, 2, 2, 5.
    bucketStart_.assign(static_cast<size_t>(buckets + 1), 0);
    for (long long c = 0; c < count; ++c)
        if (!std::isnan(nearest[static_cast<size_t>(c)]))
            ++bucketStart_[static_cast<size_t>(bucketOf(nearest[static_cast<size_t>(c)]) + 1)];
    for (long long b = 0; b < buckets; ++b)
        bucketStart_[static_cast<size_t>(b + 1)] += bucketStart_[static_cast<size_t>(b)];
    const long long kept = bucketStart_.back();
    cell_.resize(static_cast<size_t>(kept));
    nearest_.resize(static_cast<size_t>(kept));
    farthest_.resize(static_cast<size_t>(kept));
    bucketNearest_.assign(static_cast<size_t>(buckets), std::numeric_limits<double>::infinity());
    // The next free slot of each bucket, advanced as cells are placed; bucketStart_ itself must
    // stay unchanged.
    std::vector<long long> fill(bucketStart_.begin(), bucketStart_.end() - 1);
    for (long long c = 0; c < count; ++c) {
        const double d = nearest[static_cast<size_t>(c)];
        if (std::isnan(d))
            continue;
        const auto b = static_cast<size_t>(bucketOf(d));
        const auto at = static_cast<size_t>(fill[b]++);
        cell_[at] = c;
        nearest_[at] = d;
        farthest_[at] = farthest[static_cast<size_t>(c)];
        bucketNearest_[b] = std::min(bucketNearest_[b], d);
    }
    blockFarthest_.assign(static_cast<size_t>((kept + kDepthIndexBlock - 1) / kDepthIndexBlock),
        -std::numeric_limits<double>::infinity());
    for (long long k = 0; k < kept; ++k) {
        double& block = blockFarthest_[static_cast<size_t>(k / kDepthIndexBlock)];
        block = std::max(block, farthest_[static_cast<size_t>(k)]);
    }
    // Set last, so each early return above that finds unfit input leaves the index unusable.
    usable_ = true;
}

// Compares counts only, not coordinates or distance values; the caller must pass the mesh and
// field the index was built from.
bool PalmarDepthIndex::fits(vtkPolyData* mesh, const std::vector<double>& dist) const
{
    return usable_ && mesh && mesh->GetNumberOfPoints() == pointCount_
        && mesh->GetNumberOfCells() == cellCount_ && static_cast<long long>(dist.size()) == pointCount_;
}

std::vector<long long> PalmarDepthIndex::cellsAcross(double level) const
{
    std::vector<long long> across;
    if (!usable_ || !std::isfinite(level))
        return across;
    const double from = depthIndexOutsideFrom(level);
    auto outside = [from](double d) { return d >= from; };
    // Entries past the first bucket whose nearest corner is outside have
    // every corner outside.
    long long end = bucketStart_.back();
    // An empty bucket holds +infinity as its nearest distance, which would read as outside and end
    // the search too early, hence the test of its two bounds.
    for (size_t b = 0; b + 1 < bucketStart_.size(); ++b)
        if (bucketStart_[b] < bucketStart_[b + 1] && outside(bucketNearest_[b])) {
            end = bucketStart_[b];
            break;
        }
    const long long total = static_cast<long long>(cell_.size());
    for (long long block = 0; block * kDepthIndexBlock < end; ++block) {
        // A block whose farthest corner is inside holds no crossing.
        if (!outside(blockFarthest_[static_cast<size_t>(block)]))
            continue;
        // The last block may reach past `end`; those entries fail the test of the nearest corner
        // below, so reading them does no harm.
        const long long stop = std::min(total, (block + 1) * kDepthIndexBlock);
        for (long long k = block * kDepthIndexBlock; k < stop; ++k)
            if (!outside(nearest_[static_cast<size_t>(k)]) && outside(farthest_[static_cast<size_t>(k)]))
                across.push_back(cell_[static_cast<size_t>(k)]);
    }
    return across;
}

// With a fitting index the locator is only tested for null; it is used by the full scan alone.
bool isPalmarDepthFeasible(const PalmarDepthIndex& index, vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, double level, double diagonal)
{
    if (!index.fits(mesh, dist))
        return isPalmarDepthFeasible(mesh, locator, dist, level, diagonal);
    if (!locator || !mesh->GetPoints())
        return false;
    const PalmarLoopGraph graph
        = assemblePalmarLoopGraph(mesh, dist, nullptr, level, index.cellsAcross(level));
    // A closed loop needs at least three points, so a shorter result counts as not feasible.
    return graph.valid && extractPalmarLoopPoints(graph, diagonal).size() > 2;
}

} // namespace splint
