// Self-intersection detection and voxel repair of mesh::MeshLoadService.
// oneTBB first: Qt's keyword macros (pulled in through Lang.h) clash with it.
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include "scene/MeshLoadService.h"

#include "scene/Lang.h"
#include "scene/ExactPredicates.h"
#include "scene/MeetingTriangles.h"
#include "scene/MeshRegions.h"
#include "scene/TriangleBoxTree.h"
#include "scene/SurfaceCleanup.h"
#include "scene/VoxelDistanceField.h"

#include <vtkContourFilter.h>
#include <vtkImageData.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

namespace mesh {

namespace {

constexpr double kBoundsPad = 1e-6;      // mm; widening of each triangle's box
constexpr int kProgressStep = 2;         // percent

constexpr double kVoxelsPerLongestEdge = 256.0;
constexpr double kMarginFraction = 0.05;
constexpr int kMinSamples = 8;
// Distances are exact up to 4 voxels from the surface; farther samples hold
// that value, well above the half-voxel iso value.
constexpr double kDistanceReachVoxels = 4.0;

struct SharedCounters {
    std::atomic<std::int64_t> intersecting{0};
    std::atomic<std::int64_t> tested{0};
    std::atomic<std::int64_t> processed{0};
    std::atomic<int> lastPercent{-1};
    std::mutex deliveryMutex;
    int delivered = -1; ///< guarded by deliveryMutex
};

/// Reports `percent` when it is at least kProgressStep above the last report;
/// of several threads racing, one wins and the others re-check. Delivery is
/// serialised so that a slow winner never reports after a newer value.
void reportProgress(SharedCounters& counters, int percent, const std::function<void(int)>& progress)
{
    int last = counters.lastPercent.load();
    while (percent >= last + kProgressStep) {
        if (counters.lastPercent.compare_exchange_weak(last, percent)) {
            std::lock_guard lock(counters.deliveryMutex);
            if (percent > counters.delivered) {
                counters.delivered = percent;
                progress(percent);
            }
            return;
        }
    }
}

/// The mesh as flat arrays the parallel test reads: point coordinates, the
/// point ids of each triangle (-1 for cells that are not triangles), each
/// triangle's box, and whether it takes part in the candidate search.
struct TriangleTable {
    geom::LargeBuffer<double> xyz;
    geom::LargeVector<std::array<vtkIdType, 3>> ids;
    geom::LargeBuffer<TriangleBoxTree::Box> boxes; ///< set for every triangle, undefined for other cells
    std::vector<char> searched; ///< finite, non-degenerate, not a repeat
    std::int64_t degenerate = 0;
    std::int64_t repeated = 0;

    const double* point(vtkIdType id) const { return &xyz[std::size_t(id) * 3]; }
};

void readTriangles(vtkPolyData* mesh, TriangleTable& table)
{
    const vtkIdType points = mesh->GetNumberOfPoints();
    table.xyz = geom::LargeBuffer<double>(std::size_t(points) * 3);
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, points, 1 << 14), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType p = r.begin(); p != r.end(); ++p)
                mesh->GetPoint(p, &table.xyz[std::size_t(p) * 3]);
        });
    const vtkIdType cells = mesh->GetNumberOfCells();
    table.ids.assign(std::size_t(cells), {-1, -1, -1});
    table.boxes = geom::LargeBuffer<TriangleBoxTree::Box>(std::size_t(cells));
    table.searched.assign(std::size_t(cells), 0);
    // Cell ids run through vertices, lines, polygons and strips in turn; each
    // kind's raw arrays are read in parallel, every cell on its own.
    vtkIdType firstOfKind = 0;
    for (vtkCellArray* kind : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!kind || kind->GetNumberOfCells() == 0)
            continue;
        withRawCells(kind, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, 1 << 14), [&](const auto& r) {
                for (vtkIdType c = r.begin(); c != r.end(); ++c) {
                    if (offsets[c + 1] - offsets[c] != 3)
                        continue;
                    const auto* corner = conn + offsets[c];
                    std::array<vtkIdType, 3> tri {
                        vtkIdType(corner[0]), vtkIdType(corner[1]), vtkIdType(corner[2])};
                    if (std::any_of(tri.begin(), tri.end(),
                            [points](vtkIdType id) { return id < 0 || id >= points; }))
                        continue;
                    table.ids[std::size_t(firstOfKind + c)] = tri;
                }
            });
            firstOfKind += count;
        });
    }
}

/// A triangle's corner positions in one order whatever its own: sorted by x,
/// then y, then z. Two triangles with the same corner positions have equal
/// sorted corners.
using SortedCorners = std::array<std::array<double, 3>, 3>;

SortedCorners sortedCorners(const TriangleTable& table, const std::array<vtkIdType, 3>& tri)
{
    SortedCorners corners;
    for (std::size_t k = 0; k < 3; ++k) {
        const double* p = table.point(tri[k]);
        // -0 and +0 are one position (as they compare equal).
        corners[k] = {p[0] + 0.0, p[1] + 0.0, p[2] + 0.0};
    }
    std::sort(corners.begin(), corners.end());
    return corners;
}

std::uint64_t hashOf(const SortedCorners& corners)
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (const auto& corner : corners)
        for (const double v : corner) {
            h ^= std::bit_cast<std::uint64_t>(v);
            h *= 0xff51afd7ed558ccdull;
            h ^= h >> 33;
        }
    return h;
}

/// Sets aside every searched triangle whose corner positions repeat those of
/// a triangle with a lower id. Triangles are grouped by a hash of their
/// sorted corners; within a group each is compared with the distinct corner
/// sets met so far, so a flood of one repeated triangle stays linear.
void setAsideRepeats(TriangleTable& table)
{
    const std::size_t n = table.ids.size();
    struct Keyed {
        std::uint64_t hash;
        std::uint32_t id;
        bool operator<(const Keyed& o) const { return hash != o.hash ? hash < o.hash : id < o.id; }
    };
    geom::LargeBuffer<Keyed> keys(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 14), [&](const auto& r) {
        for (std::size_t c = r.begin(); c != r.end(); ++c)
            keys[c] = {table.searched[c] ? hashOf(sortedCorners(table, table.ids[c])) : 0, std::uint32_t(c)};
    });
    tbb::parallel_sort(keys.begin(), keys.end());
    std::vector<std::pair<SortedCorners, std::uint32_t>> distinct;
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin + 1;
        while (end < n && keys[end].hash == keys[begin].hash)
            ++end;
        if (end - begin > 1) {
            distinct.clear();
            for (std::size_t k = begin; k < end; ++k) {
                const std::uint32_t c = keys[k].id;
                if (!table.searched[c])
                    continue;
                const SortedCorners corners = sortedCorners(table, table.ids[c]);
                const bool repeat = std::any_of(distinct.begin(), distinct.end(),
                    [&](const auto& seen) { return seen.first == corners; });
                if (repeat) {
                    table.searched[c] = 0;
                    ++table.repeated;
                } else {
                    distinct.emplace_back(corners, c);
                }
            }
        }
        begin = end;
    }
}

/// Boxes, and which triangles the search leaves out: those with a
/// non-finite corner, zero-area ones (corners exactly on one line) and
/// repeats of an earlier triangle with the same corner positions. Left in,
/// they would pile up in one place and make the search quadratic.
void setAsideUnsearchable(TriangleTable& table)
{
    const std::size_t n = table.ids.size();
    std::vector<char> degenerate(n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c) {
            const auto& tri = table.ids[c];
            if (tri[0] < 0)
                continue;
            const double* corner[3] = {table.point(tri[0]), table.point(tri[1]), table.point(tri[2])};
            bool finite = true;
            auto& box = table.boxes[c];
            for (std::size_t a = 0; a < 3; ++a) {
                box[2 * a] = std::min({corner[0][a], corner[1][a], corner[2][a]});
                box[2 * a + 1] = std::max({corner[0][a], corner[1][a], corner[2][a]});
                finite = finite && std::isfinite(box[2 * a]) && std::isfinite(box[2 * a + 1]);
            }
            if (!finite)
                continue;
            if (geom::exact::collinear(corner[0], corner[1], corner[2]))
                degenerate[c] = 1;
            else
                table.searched[c] = 1;
        }
    });
    table.degenerate = std::count(degenerate.begin(), degenerate.end(), char(1));

    setAsideRepeats(table);
}

TriangleBoxTree::Box widenedBox(const TriangleBoxTree::Box& box)
{
    TriangleBoxTree::Box w = box;
    for (std::size_t a = 0; a < 3; ++a) {
        w[2 * a] -= kBoundsPad;
        w[2 * a + 1] += kBoundsPad;
    }
    return w;
}

/// The widened boxes of the items of one leaf side by side, bound by bound,
/// so that a candidate is tested against all of them at once: the same
/// comparisons as TriangleBoxTree::overlap of each widened box with the
/// candidate's, in doubles, several lanes to an instruction. Lanes past the
/// leaf's items hold an empty box, which overlaps nothing.
class LeafLanes {
public:
    static constexpr std::uint32_t kLanes = TriangleBoxTree::kLeafItems;

    /// The leaf holding the slots [first, first + count).
    LeafLanes(const TriangleBoxTree& tree, std::uint32_t first, std::uint32_t count)
    {
        around = widenedBox(tree.itemBox(first));
        for (std::uint32_t k = 0; k < kLanes; ++k) {
            const TriangleBoxTree::Box w = k < count ? widenedBox(tree.itemBox(first + k)) : emptyBox();
            for (std::size_t a = 0; a < 3; ++a) {
                m_low[a][k] = w[2 * a];
                m_high[a][k] = w[2 * a + 1];
            }
            if (k < count)
                for (std::size_t e = 0; e < 6; e += 2) {
                    around[e] = std::min(around[e], w[e]);
                    around[e + 1] = std::max(around[e + 1], w[e + 1]);
                }
        }
    }

    /// Bit k set where item k's widened box overlaps `b` (closed boxes).
    [[gnu::always_inline]] std::uint32_t overlapping(const TriangleBoxTree::Box& b) const
    {
        std::uint32_t mask = 0;
#if defined(__SSE2__)
        const __m128d bLow[3] = {_mm_set1_pd(b[0]), _mm_set1_pd(b[2]), _mm_set1_pd(b[4])};
        const __m128d bHigh[3] = {_mm_set1_pd(b[1]), _mm_set1_pd(b[3]), _mm_set1_pd(b[5])};
        for (std::uint32_t k = 0; k < kLanes; k += 2) {
            __m128d meets = _mm_and_pd(_mm_cmple_pd(_mm_load_pd(&m_low[0][k]), bHigh[0]),
                _mm_cmple_pd(bLow[0], _mm_load_pd(&m_high[0][k])));
            for (std::size_t a = 1; a < 3; ++a)
                meets = _mm_and_pd(meets,
                    _mm_and_pd(_mm_cmple_pd(_mm_load_pd(&m_low[a][k]), bHigh[a]),
                        _mm_cmple_pd(bLow[a], _mm_load_pd(&m_high[a][k]))));
            mask |= std::uint32_t(_mm_movemask_pd(meets)) << k;
        }
#else
        for (std::uint32_t k = 0; k < kLanes; ++k) {
            bool meets = true;
            for (std::size_t a = 0; a < 3; ++a)
                meets = meets && m_low[a][k] <= b[2 * a + 1] && b[2 * a] <= m_high[a][k];
            mask |= std::uint32_t(meets) << k;
        }
#endif
        return mask;
    }

    TriangleBoxTree::Box around; ///< the box around the leaf's widened boxes

private:
    static TriangleBoxTree::Box emptyBox()
    {
        constexpr double inf = std::numeric_limits<double>::infinity();
        return {inf, -inf, inf, -inf, inf, -inf};
    }

    alignas(16) double m_low[3][kLanes];
    alignas(16) double m_high[3][kLanes];
};

/// Whether the segment uw keeps out of `box` by the box of its own ends.
[[gnu::always_inline]] inline bool segmentMissesBox(
    const double* u, const double* w, const TriangleBoxTree::Box& box)
{
    for (std::size_t x = 0; x < 3; ++x)
        if (std::max(u[x], w[x]) < box[2 * x] || std::min(u[x], w[x]) > box[2 * x + 1])
            return true;
    return false;
}

/// Whether two triangles meet in more than the corners they share: apart, any
/// common point; sharing a corner, where the edge opposite it in one meets
/// the other (their common part then reaches beyond the corner); sharing an
/// edge, where they fold onto each other (coplanar, both on one side of it).
/// Corners are told apart by their addresses: each point of the mesh is held
/// once, so two triangles share a corner exactly where they hold the same
/// address, and the nine comparisons of the corners' addresses, made all at
/// once, say which. With their boxes, two triangles sharing one corner are
/// shown apart by the boxes alone where the box of each one's edge opposite
/// that corner misses the other's box: neither edge then meets the other
/// triangle. With own's plane, a pair that a rounded side test
/// (geom::exact::certainSide) shows apart for certain is answered without
/// the exact predicates, by a test those make first and answer the same way:
/// for neighbours at an edge, the other's third corner off own's plane; for
/// neighbours at a corner, the other's edge opposite it on one side of own's
/// plane, or own's on one side of the other's; for triangles sharing no
/// corner, the other's corners on one side of own's plane, or own's on one
/// side of the other's.
[[gnu::always_inline]] inline bool neighboursOrTrianglesMeet(const double* const a[3],
    const double* const b[3], const TriangleBoxTree::Box* ownBox = nullptr,
    const TriangleBoxTree::Box* otherBox = nullptr, const geom::exact::TrianglePlane* ownPlane = nullptr)
{
    using geom::exact::certainSide;
    // A searched triangle has three distinct corners (repeated ones lie on
    // one line), so each corner of one is at most one corner of the other:
    // bit 3k + l is set where own's corner k is the other's corner l.
    unsigned same = 0;
    for (unsigned k = 0; k < 3; ++k)
        for (unsigned l = 0; l < 3; ++l)
            same |= unsigned(a[k] == b[l]) << (3 * k + l);
    if (same == 0) {
        if (ownPlane != nullptr
            && (geom::exact::certainlyBeside(*ownPlane, b)
                || geom::exact::certainlyBeside(geom::exact::planeOf(b), a)))
            return false;
        return geom::exact::trianglesIntersect(a, b);
    }
    constexpr int kNext[3] = {1, 2, 0};
    constexpr int kAfterNext[3] = {2, 0, 1};
    // One bit set: one corner shared; two: an edge (no popcount: the
    // target has no instruction for it).
    const unsigned afterFirst = same & (same - 1);
    if (afterFirst == 0) {
        const int bit = std::countr_zero(same);
        const int k = bit / 3, l = bit % 3;
        if (ownBox != nullptr && segmentMissesBox(a[kNext[k]], a[kAfterNext[k]], *otherBox)
            && segmentMissesBox(b[kNext[l]], b[kAfterNext[l]], *ownBox))
            return false;
        if (ownPlane != nullptr) {
            const int side = certainSide(*ownPlane, b[kNext[l]]);
            if (side != 0 && certainSide(*ownPlane, b[kAfterNext[l]]) == side)
                return false;
            const geom::exact::TrianglePlane otherPlane = geom::exact::planeOf(b);
            const int otherSide = certainSide(otherPlane, a[kNext[k]]);
            if (otherSide != 0 && certainSide(otherPlane, a[kAfterNext[k]]) == otherSide)
                return false;
        }
        return geom::exact::cornerNeighboursMeet(a, k, b, l);
    }
    if ((afterFirst & (afterFirst - 1)) == 0) {
        // The corner of each left out of the shared edge, and the edge's
        // ends in own's order.
        const auto row = [same](int k) { return (same >> (3 * k)) & 7u; };
        const int p = row(0) == 0 ? 0 : row(1) == 0 ? 1 : 2;
        const int u = p == 0 ? 1 : 0, w = p == 2 ? 1 : 2;
        const unsigned columns = row(u) | row(w);
        const int q = std::countr_zero(~columns & 7u);
        if (ownPlane != nullptr && certainSide(*ownPlane, b[q]) != 0)
            return false;
        return geom::exact::coplanarOnSameSide(a[u], a[w], a[p], b[q]);
    }
    return false; // the same corners: a repeat, set aside before the search
}

/// Calls `withSlot(slot)` for each slot of `candidates` from `from` on whose
/// item box overlaps `box` (TriangleBoxTree::overlap), in their order.
/// Every candidate is first written to `kept` and counted or not by its
/// verdict, every comparison made: the verdicts follow no pattern a branch
/// predictor learns, and a branch on each would be mispredicted often.
template <class WithSlot>
[[gnu::always_inline]] inline void forOverlapping(const TriangleBoxTree& tree,
    const std::vector<std::uint32_t>& candidates, const TriangleBoxTree::Box& box, std::uint32_t from,
    std::vector<std::uint32_t>& kept, const WithSlot& withSlot)
{
    kept.resize(candidates.size());
    std::size_t count = 0;
    for (const std::uint32_t slot : candidates) {
        const TriangleBoxTree::Box& b = tree.itemBox(slot);
        kept[count] = slot;
        count += std::size_t((slot >= from) & (b[0] <= box[1]) & (box[0] <= b[1]) & (b[2] <= box[3])
            & (box[2] <= b[3]) & (b[4] <= box[5]) & (box[4] <= b[5]));
    }
    for (std::size_t k = 0; k < count; ++k)
        withSlot(kept[k]);
}

/// The candidate test of one chunk of the tree's leaves, with its own
/// scratch list. Each leaf asks the tree once, with the box around its
/// triangles' widened boxes, and each of its triangles then keeps the
/// candidates its own widened box overlaps: the same pairs as one query per
/// triangle, for one walk down the tree per leaf.
class LeafRangeTester {
public:
    LeafRangeTester(const TriangleTable& table, const TriangleBoxTree& tree, SharedCounters& counters,
        const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
        : m_table(table)
        , m_tree(tree)
        , m_counters(counters)
        , m_progress(progress)
        , m_cancel(cancel)
    {
    }

    void operator()(const tbb::blocked_range<std::size_t>& range) const
    {
        // Counted here and added to the shared counters in batches: one
        // shared counter written by every thread per triangle or pair costs
        // more than the tests themselves.
        constexpr std::int64_t kBatch = 1024;
        std::vector<std::uint32_t> candidates;
        Counts counts;
        std::int64_t processed = 0;
        const auto flush = [&] {
            m_counters.tested.fetch_add(counts.tested, std::memory_order_relaxed);
            m_counters.intersecting.fetch_add(counts.intersecting, std::memory_order_relaxed);
            counts = {};
            if (processed == 0)
                return;
            const std::int64_t done = m_counters.processed.fetch_add(processed) + processed;
            processed = 0;
            if (m_progress)
                reportProgress(m_counters, int((done * 100) / std::int64_t(m_table.ids.size())), m_progress);
        };
        for (std::size_t leaf = range.begin(); leaf != range.end(); ++leaf) {
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                return;
            const auto [first, count] = m_tree.leafSlots(leaf);
            const LeafLanes lanes(m_tree, first, count);
            m_tree.querySlots(lanes.around, candidates);
            testLeaf(first, count, lanes, candidates, counts);
            processed += count;
            if (processed >= kBatch)
                flush();
        }
        flush();
    }

private:
    struct Counts {
        std::int64_t tested = 0;
        std::int64_t intersecting = 0;
    };

    /// Tests each triangle of the leaf holding the slots [first, first +
    /// count) against the candidates its widened box overlaps, each pair
    /// once, from its lower id.
    void testLeaf(std::uint32_t first, std::uint32_t count, const LeafLanes& lanes,
        const std::vector<std::uint32_t>& candidates, Counts& counts) const
    {
        std::uint32_t ownId[LeafLanes::kLanes];
        const double* a[LeafLanes::kLanes][3];
        geom::exact::TrianglePlane planes[LeafLanes::kLanes];
        for (std::uint32_t k = 0; k < count; ++k) {
            ownId[k] = m_tree.item(first + k);
            const auto& own = m_table.ids[ownId[k]];
            for (std::size_t c = 0; c < 3; ++c)
                a[k][c] = m_table.point(own[c]);
            planes[k] = geom::exact::planeOf(a[k]);
        }
        for (const std::uint32_t slot : candidates) {
            const std::uint32_t j = m_tree.item(slot);
            const auto& other = m_table.ids[j];
            const double* b[3] = {m_table.point(other[0]), m_table.point(other[1]), m_table.point(other[2])};
            for (std::uint32_t mask = lanes.overlapping(m_tree.itemBox(slot)); mask != 0; mask &= mask - 1) {
                const int k = std::countr_zero(mask);
                if (j <= ownId[k])
                    continue; // each pair once, from its lower id
                ++counts.tested;
                if (neighboursOrTrianglesMeet(
                        a[k], b, &m_tree.itemBox(first + k), &m_tree.itemBox(slot), &planes[k]))
                    ++counts.intersecting;
            }
        }
    }

    const TriangleTable& m_table;
    const TriangleBoxTree& m_tree;
    SharedCounters& m_counters;
    const std::function<void(int)>& m_progress;
    const std::atomic<bool>* m_cancel;
};

std::string translated(const char* key) { return Lang::tr(key).toStdString(); }

/// The sampling grid of the repair: voxel size = longest edge / 256 (so the
/// grid stays near 282 samples along that edge whatever the scan's size), a
/// 5 % margin on every side, at least 8 samples per axis.
DistanceFieldGrid repairGrid(const double b[6], double longest)
{
    const double voxel = longest / kVoxelsPerLongestEdge;
    const double margin = kMarginFraction * longest;
    DistanceFieldGrid grid;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = b[2 * axis + 1] - b[2 * axis] + 2.0 * margin;
        grid.dimensions[axis] = std::max(kMinSamples, int(std::ceil(extent / voxel)));
        grid.bounds[2 * axis] = b[2 * axis] - margin;
        grid.bounds[2 * axis + 1] = b[2 * axis + 1] + margin;
    }
    grid.reach = kDistanceReachVoxels * voxel;
    return grid;
}

vtkSmartPointer<vtkPolyData> trianglesOf(vtkPolyData* input)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(input);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return triangles->GetOutput();
}

/// The corners of `t` in `points`.
void cornersOf(std::span<const std::array<double, 3>> points, const CornerIds& t, const double* (&corner)[3])
{
    for (std::size_t k = 0; k < 3; ++k)
        corner[k] = points[std::size_t(t[k])].data();
}

/// What the pair search makes of a triangle: left out for a corner out of
/// range (its box is not set), boxed but left out for a box that is not
/// finite or corners on one line, or searched.
enum class TriangleBox { OutOfRange, NotSearched, Searched };

TriangleBox boxOfTriangle(std::span<const std::array<double, 3>> points, std::int64_t pointCount,
    const CornerIds& tri, TriangleBoxTree::Box& box)
{
    if (std::any_of(tri.begin(), tri.end(), [pointCount](std::int64_t id) { return id < 0 || id >= pointCount; }))
        return TriangleBox::OutOfRange;
    const double* corner[3];
    cornersOf(points, tri, corner);
    bool finite = true;
    for (std::size_t a = 0; a < 3; ++a) {
        box[2 * a] = std::min({corner[0][a], corner[1][a], corner[2][a]});
        box[2 * a + 1] = std::max({corner[0][a], corner[1][a], corner[2][a]});
        finite = finite && std::isfinite(box[2 * a]) && std::isfinite(box[2 * a + 1]);
    }
    if (!finite)
        return TriangleBox::NotSearched;
    return geom::exact::collinear(corner[0], corner[1], corner[2]) ? TriangleBox::NotSearched
                                                                   : TriangleBox::Searched;
}

bool finiteBox(const TriangleBoxTree::Box& box)
{
    return std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); });
}

/// The corners of the triangle in each slot of a tree, as the pair tests
/// read them, or none (a null first corner) for a triangle the search leaves
/// out. Gathered once per triangle in slot order: a candidate's corners are
/// then read beside its box, where looking them up through its id for each
/// of its pairs reads the triangles' list all over.
struct SlotCorners {
    const double* corner[3];
};

/// `corners` for the slots of `tree`, the triangle in a slot searched where
/// `searched(id)`: the corners of triangle `id` are `points[triangles[id]]`.
template <class Searched>
void gatherSlotCorners(const TriangleBoxTree& tree, std::span<const std::array<double, 3>> points,
    const std::vector<CornerIds>& triangles, const Searched& searched,
    geom::UnfilledVector<SlotCorners>& corners)
{
    corners.resize(tree.itemCount());
    const tbb::blocked_range<std::uint32_t> everySlot(0, tree.itemCount(), 1u << 13);
    tbb::parallel_for(everySlot, [&](const auto& range) {
        for (std::uint32_t slot = range.begin(); slot != range.end(); ++slot) {
            const std::uint32_t id = tree.item(slot);
            SlotCorners& c = corners[slot];
            if (searched(id))
                cornersOf(points, triangles[id], c.corner);
            else
                c.corner[0] = c.corner[1] = c.corner[2] = nullptr;
        }
    });
}

/// Calls `visit(own, other, ownPlane)` with the slots of every pair of searched
/// triangles in the tree (those with corners in `corners`), one of them in
/// a leaf of `leaves`, whose boxes overlap once one is widened, each pair
/// once: from the one in the lower slot, `own`. The boxes and corners are
/// held in slot order, so a pair test reads them from the candidates' run of
/// slots rather than from all over the triangles' own list. Each leaf asks
/// the tree once, with the box around its triangles' widened boxes, for the
/// slots after its first, and each of its triangles keeps the later
/// candidates its own widened box overlaps: the pairs of one query per
/// triangle, for one walk per leaf, each down the part of the tree after
/// the leaf. The verdict on a pair is the same either way round (every test
/// is exact), so which of its two triangles asks changes no answer.
template <class Visit>
void everyPairFromLeaves(const TriangleBoxTree& tree, const SlotCorners* corners,
    const tbb::blocked_range<std::size_t>& leaves, const Visit& visit)
{
    std::vector<std::uint32_t> candidates;
    for (std::size_t leaf = leaves.begin(); leaf != leaves.end(); ++leaf) {
        const auto [first, count] = tree.leafSlots(leaf);
        std::uint32_t searched = 0;
        for (std::uint32_t k = 0; k < count; ++k)
            searched |= std::uint32_t(corners[first + k].corner[0] != nullptr) << k;
        if (searched == 0)
            continue;
        geom::exact::TrianglePlane planes[LeafLanes::kLanes];
        for (std::uint32_t k = 0; k < count; ++k)
            if (searched >> k & 1u)
                planes[k] = geom::exact::planeOf(corners[first + k].corner);
        const LeafLanes lanes(tree, first, count);
        tree.querySlotsFrom(lanes.around, first + 1, candidates);
        for (const std::uint32_t slot : candidates) {
            if (corners[slot].corner[0] == nullptr)
                continue;
            std::uint32_t mask = lanes.overlapping(tree.itemBox(slot)) & searched;
            // A candidate of the leaf itself goes with its items in earlier slots only.
            if (slot - first < count)
                mask &= (std::uint32_t(1) << (slot - first)) - 1;
            for (; mask != 0; mask &= mask - 1) {
                const int k = std::countr_zero(mask);
                visit(first + std::uint32_t(k), slot, planes[k]);
            }
        }
    }
}

} // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> meetingTrianglePairs(
    const std::vector<std::array<double, 3>>& points, const std::vector<CornerIds>& triangles,
    const std::vector<char>& asked)
{
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    const std::size_t n = triangles.size();
    const auto pointCount = static_cast<std::int64_t>(points.size());
    std::vector<TriangleBoxTree::Box> boxes(n);
    std::vector<char> searched(n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 12), [&](const auto& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c)
            searched[c] = boxOfTriangle(points, pointCount, triangles[c], boxes[c]) == TriangleBox::Searched;
    });
    tbb::enumerable_thread_specific<std::vector<Pair>> found;
    const auto testPair = [&](std::uint32_t own, std::uint32_t other, std::vector<Pair>& into) {
        const double* a[3];
        const double* b[3];
        cornersOf(points, triangles[own], a);
        cornersOf(points, triangles[other], b);
        if (neighboursOrTrianglesMeet(a, b, &boxes[own], &boxes[other]))
            into.emplace_back(std::min(own, other), std::max(own, other));
    };
    const auto askedCount = std::size_t(std::count(asked.begin(), asked.end(), char {1}));
    if (!asked.empty() && askedCount < n / 4) {
        // Few asked: the tree holds only them and every triangle looks for
        // the asked ones around it, so a round costs the asked triangles'
        // tree, not the whole list's. The pad is the same on both sides, so
        // the same pairs are tested, each with its asked triangle (the lower
        // one where both are) as `own`.
        std::vector<char> inTree(n, 0);
        for (std::size_t i = 0; i < n; ++i)
            inTree[i] = searched[i] && asked[i];
        const TriangleBoxTree tree(boxes.data(), inTree.data(), n, TriangleBoxTree::Order::Fast);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 256), [&](const auto& range) {
            std::vector<std::uint32_t> candidates;
            std::vector<Pair>& mine = found.local();
            for (std::size_t j = range.begin(); j != range.end(); ++j) {
                if (!searched[j])
                    continue;
                tree.querySlots(widenedBox(boxes[j]), candidates);
                for (const std::uint32_t slot : candidates) {
                    const std::uint32_t i = tree.item(slot);
                    if (i != j && !(asked[j] && j < i))
                        testPair(i, std::uint32_t(j), mine);
                }
            }
        });
    } else {
        // Every pair of the tree once, from its lower slot, kept where one of
        // its two is asked (every pair when none is): one walk per leaf,
        // where one query per asked triangle would meet each pair twice.
        const TriangleBoxTree tree(boxes.data(), searched.data(), n, TriangleBoxTree::Order::Fast);
        const auto isAsked = [&asked](std::uint32_t t) { return asked.empty() || asked[t] != 0; };
        geom::UnfilledVector<SlotCorners> corners;
        gatherSlotCorners(tree, points, triangles, [](std::uint32_t) { return true; }, corners);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tree.leafCount(), 16), [&](const auto& range) {
            std::vector<Pair>& mine = found.local();
            everyPairFromLeaves(tree, corners.data(), range,
                [&](std::uint32_t own, std::uint32_t other, const geom::exact::TrianglePlane& ownPlane) {
                const std::uint32_t i = tree.item(own), j = tree.item(other);
                if (!isAsked(i) && !isAsked(j))
                    return;
                if (neighboursOrTrianglesMeet(corners[own].corner, corners[other].corner, &tree.itemBox(own),
                        &tree.itemBox(other), &ownPlane))
                    mine.emplace_back(std::min(i, j), std::max(i, j));
            });
        });
    }
    std::vector<Pair> pairs;
    for (const std::vector<Pair>& part : found)
        pairs.insert(pairs.end(), part.begin(), part.end());
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

/// The boxes, verdicts and tree of MovingTrianglePairs. The tree holds every
/// triangle with a finite box, searched or not, so that a triangle a move
/// left on one line, or took off it, keeps its place; a box that stops or
/// starts being finite plants the tree again.
struct MovingTrianglePairs::State {
    std::vector<CornerIds> triangles;
    /// These four are written in full by the parallel pass over the
    /// triangles: unfilled before it (a fill would be one thread's pass over
    /// fresh pages).
    geom::UnfilledVector<TriangleBoxTree::Box> boxes;
    geom::UnfilledVector<char> searched;
    geom::UnfilledVector<char> inTree;
    geom::UnfilledVector<char> kept; ///< 0 for a triangle left out of the searches for good
    std::unique_ptr<TriangleBoxTree> tree;
    /// Tree slot of each triangle in it (unwritten for the others, which
    /// nothing reads it of).
    geom::UnfilledVector<std::uint32_t> slotOf;

    void plant()
    {
        tree = std::make_unique<TriangleBoxTree>(
            boxes.data(), inTree.data(), triangles.size(), TriangleBoxTree::Order::Fast);
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, tree->itemCount(), 1u << 14), [&](const auto& range) {
            for (std::uint32_t slot = range.begin(); slot != range.end(); ++slot)
                slotOf[tree->item(slot)] = slot;
        });
    }
};

MovingTrianglePairs::MovingTrianglePairs(
    std::span<const std::array<double, 3>> points, std::vector<CornerIds> triangles)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    const std::size_t n = triangles.size();
    s.triangles = std::move(triangles);
    s.boxes.resize(n);
    s.searched.resize(n);
    s.inTree.resize(n);
    s.slotOf.resize(n);
    s.kept.resize(n);
    const auto pointCount = static_cast<std::int64_t>(points.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 12), [&](const auto& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c) {
            const TriangleBox kind = boxOfTriangle(points, pointCount, s.triangles[c], s.boxes[c]);
            s.searched[c] = kind == TriangleBox::Searched;
            s.inTree[c] = kind != TriangleBox::OutOfRange && finiteBox(s.boxes[c]);
            s.kept[c] = 1;
        }
    });
    s.plant();
}

MovingTrianglePairs::~MovingTrianglePairs() = default;

const std::vector<CornerIds>& MovingTrianglePairs::triangles() const { return m_state->triangles; }

void MovingTrianglePairs::keepOnly(const std::vector<char>& keep)
{
    State& s = *m_state;
    for (std::size_t t = 0; t < s.triangles.size(); ++t)
        if (t >= keep.size() || !keep[t])
            s.kept[t] = s.searched[t] = 0;
}

void MovingTrianglePairs::moveAll(std::span<const std::array<double, 3>> points)
{
    State& s = *m_state;
    const std::size_t n = s.triangles.size();
    const auto pointCount = static_cast<std::int64_t>(points.size());
    std::atomic<bool> replant {false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 12), [&](const auto& range) {
        for (std::size_t c = range.begin(); c != range.end(); ++c) {
            const TriangleBox kind = boxOfTriangle(points, pointCount, s.triangles[c], s.boxes[c]);
            s.searched[c] = s.kept[c] && kind == TriangleBox::Searched;
            const char inTree = kind != TriangleBox::OutOfRange && finiteBox(s.boxes[c]);
            if (inTree != s.inTree[c]) {
                s.inTree[c] = inTree;
                replant.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (replant.load()) {
        s.plant();
        return;
    }
    std::vector<std::uint32_t> every(s.tree->itemCount());
    for (std::uint32_t slot = 0; slot < every.size(); ++slot)
        every[slot] = slot;
    if (!every.empty())
        s.tree->refit(s.boxes.data(), every);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> MovingTrianglePairs::pairs(
    std::span<const std::array<double, 3>> points, const std::vector<char>& asked, std::size_t enough)
{
    using Pair = std::pair<std::uint32_t, std::uint32_t>;
    State& s = *m_state;
    const std::size_t n = std::min(s.triangles.size(), asked.size());
    const auto pointCount = static_cast<std::int64_t>(points.size());
    std::vector<std::uint32_t> ask;
    for (std::size_t t = 0; t < n; ++t)
        if (asked[t] && s.kept[t])
            ask.push_back(std::uint32_t(t));
    // The asked triangles' boxes and verdicts as their corners are now.
    std::vector<char> inTreeNow(ask.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ask.size(), 1 << 10), [&](const auto& range) {
        for (std::size_t k = range.begin(); k != range.end(); ++k) {
            const std::uint32_t t = ask[k];
            const TriangleBox kind = boxOfTriangle(points, pointCount, s.triangles[t], s.boxes[t]);
            s.searched[t] = kind == TriangleBox::Searched;
            inTreeNow[k] = kind != TriangleBox::OutOfRange && finiteBox(s.boxes[t]);
        }
    });
    bool replant = false;
    std::vector<std::uint32_t> changed;
    for (std::size_t k = 0; k < ask.size(); ++k) {
        const std::uint32_t t = ask[k];
        if (inTreeNow[k] != s.inTree[t]) {
            s.inTree[t] = inTreeNow[k];
            replant = true;
        } else if (s.inTree[t]) {
            changed.push_back(s.slotOf[t]);
        }
    }
    if (replant)
        s.plant();
    else if (!changed.empty())
        s.tree->refit(s.boxes.data(), changed);
    tbb::enumerable_thread_specific<std::vector<Pair>> found;
    // Pairs found so far, over all threads: at `enough` no more are tested.
    std::atomic<std::size_t> foundCount {0};
    const auto test = [&](std::uint32_t i, const double* const (&a)[3], const TriangleBoxTree::Box* ownBox,
                          const geom::exact::TrianglePlane& ownPlane, std::uint32_t j,
                          const TriangleBoxTree::Box* otherBox, std::vector<Pair>& into) {
        if (foundCount.load(std::memory_order_relaxed) >= enough)
            return;
        const double* b[3];
        cornersOf(points, s.triangles[j], b);
        if (neighboursOrTrianglesMeet(a, b, ownBox, otherBox, &ownPlane)) {
            into.emplace_back(std::min(i, j), std::max(i, j));
            foundCount.fetch_add(1, std::memory_order_relaxed);
        }
    };
    if (asked.empty()) {
        const TriangleBoxTree& tree = *s.tree;
        geom::UnfilledVector<SlotCorners> corners;
        const auto searched = [&s](std::uint32_t t) { return s.searched[t] != 0; };
        gatherSlotCorners(tree, points, s.triangles, searched, corners);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tree.leafCount(), 16), [&](const auto& range) {
            std::vector<Pair>& mine = found.local();
            everyPairFromLeaves(tree, corners.data(), range,
                [&](std::uint32_t own, std::uint32_t other, const geom::exact::TrianglePlane& ownPlane) {
                if (foundCount.load(std::memory_order_relaxed) >= enough)
                    return;
                if (neighboursOrTrianglesMeet(corners[own].corner, corners[other].corner, &tree.itemBox(own),
                        &tree.itemBox(other), &ownPlane)) {
                    const std::uint32_t i = tree.item(own), j = tree.item(other);
                    mine.emplace_back(std::min(i, j), std::max(i, j));
                    foundCount.fetch_add(1, std::memory_order_relaxed);
                }
            });
        });
    }
    // From each asked triangle to the triangles around it: each pair once,
    // with its asked triangle (the lower one where both are) as `own`, as
    // meetingTrianglePairs tests it. Boxes that do not overlap hold
    // triangles without a common point, so looking from the asked side
    // finds the same pairs. A searched triangle is in the tree, so the
    // asked ones are found leaf by leaf: each leaf with any asks the tree
    // once, with the box around their widened boxes, and each keeps the
    // candidates its own widened box overlaps, as its own query would give.
    if (!ask.empty())
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, s.tree->leafCount(), 32), [&](const auto& range) {
                std::vector<std::uint32_t> candidates, kept;
                std::vector<Pair>& mine = found.local();
                for (std::size_t leaf = range.begin(); leaf != range.end(); ++leaf) {
                    const auto [first, count] = s.tree->leafSlots(leaf);
                    std::uint32_t own[TriangleBoxTree::kLeafItems];
                    TriangleBoxTree::Box widened[TriangleBoxTree::kLeafItems];
                    std::uint32_t owned = 0;
                    for (std::uint32_t k = 0; k < count; ++k) {
                        const std::uint32_t i = s.tree->item(first + k);
                        if (i < n && asked[i] && s.kept[i] && s.searched[i]) {
                            own[owned] = i;
                            widened[owned++] = widenedBox(s.boxes[i]);
                        }
                    }
                    if (owned == 0)
                        continue;
                    TriangleBoxTree::Box around = widened[0];
                    for (std::uint32_t k = 1; k < owned; ++k)
                        for (std::size_t e = 0; e < 6; e += 2) {
                            around[e] = std::min(around[e], widened[k][e]);
                            around[e + 1] = std::max(around[e + 1], widened[k][e + 1]);
                        }
                    s.tree->querySlots(around, candidates);
                    for (std::uint32_t k = 0; k < owned; ++k) {
                        const std::uint32_t i = own[k];
                        const double* a[3];
                        cornersOf(points, s.triangles[i], a);
                        const geom::exact::TrianglePlane plane = geom::exact::planeOf(a);
                        forOverlapping(*s.tree, candidates, widened[k], 0, kept, [&](std::uint32_t slot) {
                            const std::uint32_t j = s.tree->item(slot);
                            if (j != i && s.searched[j] && !(j < i && asked[j]))
                                test(i, a, &s.boxes[i], plane, j, &s.tree->itemBox(slot), mine);
                        });
                    }
                }
            });
    std::vector<Pair> out;
    for (const std::vector<Pair>& part : found)
        out.insert(out.end(), part.begin(), part.end());
    if (out.size() < enough)
        std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> MovingTrianglePairs::pairsAfterMoves(
    std::span<const std::array<double, 3>> points, std::vector<std::pair<std::uint32_t, std::uint32_t>> before,
    const std::vector<char>& asked)
{
    const auto isAsked = [&](std::uint32_t t) { return t < asked.size() && asked[t]; };
    std::erase_if(before, [&](const auto& p) { return isAsked(p.first) || isAsked(p.second); });
    const auto fresh = pairs(points, asked);
    const auto kept = static_cast<std::ptrdiff_t>(before.size());
    before.insert(before.end(), fresh.begin(), fresh.end());
    std::inplace_merge(before.begin(), before.begin() + kept, before.end());
    return before;
}

SelfIntersectionReport MeshLoadService::detectSelfIntersections(vtkPolyData* polyData,
                                                                std::function<void(int)> progress,
                                                                const std::atomic<bool>* cancel) const
{
    SelfIntersectionReport report;
    if (!polyData || polyData->GetNumberOfCells() == 0)
        return report;
    if (!polyData->GetPoints())
        return report;

    const auto start = std::chrono::steady_clock::now();
    TriangleTable table;
    readTriangles(polyData, table); // the input is only read, so it needs no private copy
    setAsideUnsearchable(table);
    const TriangleBoxTree tree(
        table.boxes.data(), table.searched.data(), table.searched.size(), TriangleBoxTree::Order::Fast);

    SharedCounters counters;
    // Triangles left out of the search are processed as they stand.
    counters.processed = std::count_if(table.ids.begin(), table.ids.end(), [&](const auto& tri) {
        return tri[0] >= 0 && !table.searched[std::size_t(&tri - table.ids.data())];
    });
    const std::size_t leaves = tree.leafCount();
    const std::size_t threads = std::size_t(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t grain = std::max<std::size_t>(1, leaves / (16 * threads));
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, leaves, grain),
        LeafRangeTester(table, tree, counters, progress, cancel));
    if (cancel && cancel->load())
        return {};

    report.intersectingPairs = counters.intersecting.load();
    report.testedPairs = counters.tested.load();
    report.processedTriangles = counters.processed.load();
    report.degenerateTriangles = table.degenerate;
    report.repeatedTriangles = table.repeated;
    report.hasIntersections = report.intersectingPairs > 0;
    report.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (progress)
        progress(100);
    return report;
}

vtkSmartPointer<vtkPolyData> MeshLoadService::repairSelfIntersectionsVoxel(vtkPolyData* polyData)
{
    lastError.clear();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        lastError = translated("sys_mesh_repair_empty");
        return nullptr;
    }
    double b[6];
    polyData->GetBounds(b);
    const double longest = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    if (!(longest > 0.0) || !std::isfinite(longest)) {
        lastError = translated("sys_mesh_voxel_invalid_bounds");
        return nullptr;
    }

    // Unsigned distance on the grid, then the surface half a voxel out.
    vtkSmartPointer<vtkImageData> field = unsignedDistanceField(trianglesOf(polyData), repairGrid(b, longest));
    if (!field) {
        lastError = translated("sys_mesh_voxel_invalid_bounds");
        return nullptr;
    }
    auto contour = vtkSmartPointer<vtkContourFilter>::New();
    contour->SetInputData(field);
    contour->SetValue(0, 0.5 * longest / kVoxelsPerLongestEdge);
    contour->Update();
    // A closed input gives an outer and an inner sheet; the outer one is larger.
    vtkSmartPointer<vtkPolyData> result = cleanTriangulate(
        contour->GetOutput(), {.largestRegionOnly = true, .normals = true, .autoOrientNormals = true});
    if (result->GetNumberOfCells() > 0)
        return result;
    lastError = translated("sys_mesh_voxel_result_empty");
    return nullptr;
}

} // namespace mesh
