#include "tools/geom/BoundaryLoops.h"

#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace geom {

namespace {

/// An undirected edge key with the direction it was seen in.
struct EdgeKey {
    vtkIdType lo;
    vtkIdType hi;
    bool forward;
};

/// Compressed per-vertex edge lists (outgoing or incoming), in edge order.
struct VertexEdgeLists {
    std::vector<std::size_t> offsets; ///< n + 1 entries
    std::vector<std::size_t> edgeIds; ///< kept-edge indices grouped by vertex

    std::size_t degree(vtkIdType v) const { return offsets[v + 1] - offsets[v]; }
};

VertexEdgeLists buildLists(const std::vector<DirectedEdge>& edges, vtkIdType n, bool byStart)
{
    VertexEdgeLists lists;
    lists.offsets.assign(static_cast<std::size_t>(n) + 1, 0);
    for (const auto& e : edges)
        ++lists.offsets[static_cast<std::size_t>(byStart ? e.first : e.second) + 1];
    for (std::size_t v = 1; v < lists.offsets.size(); ++v)
        lists.offsets[v] += lists.offsets[v - 1];
    lists.edgeIds.resize(edges.size());
    std::vector<std::size_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i)
        lists.edgeIds[fill[static_cast<std::size_t>(byStart ? edges[i].first : edges[i].second)]++] = i;
    return lists;
}

/// The walking state of chainBoundaryEdges: degrees, walked flags and a
/// cursor per vertex list that skips edges already walked (walked edges never
/// come back, so the cursors only move forward).
class TrailWalker {
public:
    TrailWalker(const std::vector<DirectedEdge>& edges, vtkIdType n)
        : edges_(edges), out_(buildLists(edges, n, true)), in_(buildLists(edges, n, false)),
          outCursor_(out_.offsets.begin(), out_.offsets.end() - 1),
          inCursor_(in_.offsets.begin(), in_.offsets.end() - 1), walked_(edges.size(), 0),
          degree_(static_cast<std::size_t>(n))
    {
        for (vtkIdType v = 0; v < n; ++v)
            degree_[v] = out_.degree(v) + in_.degree(v);
    }

    std::size_t remaining(vtkIdType v) const { return degree_[v]; }
    std::size_t outDegree(vtkIdType v) const { return out_.degree(v); }
    std::size_t inDegree(vtkIdType v) const { return in_.degree(v); }

    /// Walks from s until no unwalked edge is left at the current vertex or,
    /// with stopAtStart, until the walk comes back to s (s is not repeated).
    std::vector<vtkIdType> trace(vtkIdType s, bool stopAtStart)
    {
        std::vector<vtkIdType> trail{s};
        vtkIdType c = s;
        while (true) {
            vtkIdType next = step(c);
            if (next < 0)
                break;
            if (stopAtStart && next == s)
                break;
            trail.push_back(next);
            c = next;
        }
        return trail;
    }

private:
    /// Takes the first unwalked edge at c (outgoing first) and returns the
    /// vertex at its other end, or -1 when c has none left.
    vtkIdType step(vtkIdType c)
    {
        if (std::size_t e; takeFirst(out_, outCursor_, c, e))
            return walk(e, edges_[e].second);
        if (std::size_t e; takeFirst(in_, inCursor_, c, e))
            return walk(e, edges_[e].first);
        return -1;
    }

    bool takeFirst(const VertexEdgeLists& lists, std::vector<std::size_t>& cursor, vtkIdType c, std::size_t& e)
    {
        std::size_t& pos = cursor[static_cast<std::size_t>(c)];
        const std::size_t end = lists.offsets[static_cast<std::size_t>(c) + 1];
        while (pos < end && walked_[lists.edgeIds[pos]])
            ++pos;
        if (pos == end)
            return false;
        e = lists.edgeIds[pos];
        return true;
    }

    vtkIdType walk(std::size_t e, vtkIdType to)
    {
        walked_[e] = 1;
        --degree_[edges_[e].first];
        --degree_[edges_[e].second];
        return to;
    }

    const std::vector<DirectedEdge>& edges_;
    VertexEdgeLists out_;
    VertexEdgeLists in_;
    std::vector<std::size_t> outCursor_;
    std::vector<std::size_t> inCursor_;
    std::vector<char> walked_;
    std::vector<std::size_t> degree_;
};

/// Cuts trails into simple cycles (and, for open trails, the open rest).
class TrailSplitter {
public:
    explicit TrailSplitter(vtkIdType n) : position_(static_cast<std::size_t>(n), -1) {}

    void split(const std::vector<vtkIdType>& trail, bool closed, std::vector<BoundaryLoop>& closedLoops,
               std::vector<BoundaryLoop>& openLoops)
    {
        for (vtkIdType v : trail)
            feed(v, closedLoops);
        if (closed && !trail.empty())
            feed(trail.front(), closedLoops);
        if (!closed && stack_.size() >= 2)
            openLoops.push_back(BoundaryLoop{stack_, false});
        for (vtkIdType v : stack_)
            position_[v] = -1;
        stack_.clear();
    }

private:
    void feed(vtkIdType v, std::vector<BoundaryLoop>& closedLoops)
    {
        const std::ptrdiff_t p = position_[v];
        if (p < 0) {
            position_[v] = static_cast<std::ptrdiff_t>(stack_.size());
            stack_.push_back(v);
            return;
        }
        if (stack_.size() - static_cast<std::size_t>(p) >= 3)
            closedLoops.push_back(BoundaryLoop{{stack_.begin() + p, stack_.end()}, true});
        for (std::size_t i = static_cast<std::size_t>(p) + 1; i < stack_.size(); ++i)
            position_[stack_[i]] = -1;
        stack_.resize(static_cast<std::size_t>(p) + 1);
    }

    std::vector<std::ptrdiff_t> position_;
    std::vector<vtkIdType> stack_;
};

/// Undirected edges grouped by their smaller id: bucket v holds, sorted, one
/// entry (larger id << 1 | forward) per directed edge whose smaller id is v.
/// Built in linear time by counting; needs every id inside [0, pointCount).
struct EdgeBuckets {
    LargeVector<std::size_t> start; ///< pointCount + 1 offsets into packed
    LargeBuffer<std::uint64_t> packed;
};

/// `visitEdges(fn)` must call fn(from, to) for every directed edge, the same
/// edges on both of its calls; it may call fn from several threads at once. Each bucket is sorted, so the order
/// of the calls does not matter.
template <typename VisitEdges> EdgeBuckets bucketEdges(vtkIdType pointCount, VisitEdges&& visitEdges)
{
    EdgeBuckets buckets;
    groupByKey<std::uint64_t>(
        static_cast<std::size_t>(pointCount),
        [&](auto&& emit) {
            visitEdges([&](vtkIdType a, vtkIdType b) {
                emit(static_cast<std::size_t>(std::min(a, b)),
                    (static_cast<std::uint64_t>(std::max(a, b)) << 1) | (a < b ? 1u : 0u));
            });
        },
        buckets.start,
        [&](std::size_t total) {
            buckets.packed = LargeBuffer<std::uint64_t>(total);
            return buckets.packed.data();
        });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, static_cast<std::size_t>(pointCount), 4096),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t v = range.begin(); v != range.end(); ++v)
                std::sort(
                    buckets.packed.data() + buckets.start[v], buckets.packed.data() + buckets.start[v + 1]);
        });
    return buckets;
}

/// Appends what one run of equal (lo, hi) keys contributes to the boundary.
void emitRun(vtkIdType lo, vtkIdType hi, std::size_t forward, std::size_t run, bool orientationAware,
             std::vector<DirectedEdge>& result)
{
    const std::size_t backward = run - forward;
    if (!orientationAware) {
        if (run == 1)
            result.push_back(forward == 1 ? DirectedEdge{lo, hi} : DirectedEdge{hi, lo});
    } else if (forward > backward) {
        result.insert(result.end(), forward - backward, DirectedEdge{lo, hi});
    } else if (backward > forward) {
        result.insert(result.end(), backward - forward, DirectedEdge{hi, lo});
    }
}

bool hasRepeatedId(const vtkIdType* ids, std::size_t count)
{
    if (count <= 16) {
        for (std::size_t i = 1; i < count; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (ids[i] == ids[j])
                    return true;
        return false;
    }
    std::vector<vtkIdType> sorted(ids, ids + count);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

/// The lists one after another.
std::vector<DirectedEdge> joined(const std::vector<std::vector<DirectedEdge>>& parts)
{
    std::size_t total = 0;
    for (const auto& part : parts)
        total += part.size();
    std::vector<DirectedEdge> result;
    result.reserve(total);
    for (const auto& part : parts)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}

/// Appends what the sides of bucket v (entries larger id << 1 | forward, in
/// any order) contribute to the boundary, in ascending order of the larger
/// id. A point's bucket holds a handful of sides: sorted by insertion in a
/// copy of its own, without std::sort's set-up per call.
template <typename Value>
void emitBucket(vtkIdType v, const Value* first, const Value* last, bool orientationAware,
    std::vector<DirectedEdge>& result)
{
    const auto m = static_cast<std::size_t>(last - first);
    std::array<Value, 16> few;
    std::vector<Value> many;
    Value* sorted = few.data();
    if (m > few.size()) {
        many.assign(first, last);
        std::sort(many.begin(), many.end());
        sorted = many.data();
    } else {
        for (std::size_t i = 0; i < m; ++i) {
            const Value value = first[i];
            std::size_t j = i;
            for (; j > 0 && sorted[j - 1] > value; --j)
                sorted[j] = sorted[j - 1];
            sorted[j] = value;
        }
    }
    for (std::size_t i = 0; i < m;) {
        const Value hi = sorted[i] >> 1;
        std::size_t j = i;
        std::size_t forward = 0;
        while (j < m && (sorted[j] >> 1) == hi)
            forward += sorted[j++] & 1u;
        emitRun(v, static_cast<vtkIdType>(hi), forward, j - i, orientationAware, result);
        i = j;
    }
}

std::vector<DirectedEdge> boundaryFromBuckets(const EdgeBuckets& buckets, bool orientationAware)
{
    // Blocks of buckets in parallel, each into its own list; the lists are
    // joined in bucket order.
    constexpr std::size_t kBlock = 16384;
    const std::size_t bucketCount = buckets.start.size() - 1;
    std::vector<std::vector<DirectedEdge>> parts((bucketCount + kBlock - 1) / kBlock);
    tbb::parallel_for(std::size_t(0), parts.size(), [&](std::size_t part) {
        for (std::size_t v = part * kBlock; v < std::min(bucketCount, (part + 1) * kBlock); ++v)
            emitBucket(static_cast<vtkIdType>(v), buckets.packed.data() + buckets.start[v],
                buckets.packed.data() + buckets.start[v + 1], orientationAware, parts[part]);
    });
    return joined(parts);
}

/// Edges with ids outside [0, pointCount): keyed and sorted as a whole.
std::vector<DirectedEdge> boundaryBySorting(const std::vector<DirectedEdge>& edges, bool orientationAware)
{
    std::vector<EdgeKey> keys(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const auto [a, b] = edges[i];
        keys[i] = EdgeKey{std::min(a, b), std::max(a, b), a < b};
    }
    tbb::parallel_sort(keys.begin(), keys.end(), [](const EdgeKey& x, const EdgeKey& y) {
        return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi;
    });
    std::vector<DirectedEdge> result;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        std::size_t forward = 0;
        while (j < keys.size() && keys[j].lo == keys[i].lo && keys[j].hi == keys[i].hi)
            forward += keys[j++].forward ? 1 : 0;
        emitRun(keys[i].lo, keys[i].hi, forward, j - i, orientationAware, result);
        i = j;
    }
    return result;
}

/// Whether addPolygon accepts the polygon: at least 3 ids, all in range, none twice.
bool acceptable(const vtkIdType* ids, std::size_t count, vtkIdType pointCount)
{
    if (ids == nullptr || count < 3)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (ids[i] < 0 || ids[i] >= pointCount)
            return false;
    return !hasRepeatedId(ids, count);
}

/// Calls fn(ids, count) for every polygon of the polys array in cell order,
/// then for every triangle of every strip (alternating winding).
template <typename Fn>
void forEachPolygon(vtkPolyData* mesh, Fn&& fn)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    if (vtkCellArray* polys = mesh->GetPolys(); polys != nullptr && polys->GetNumberOfCells() > 0) {
        auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            it->GetCurrentCell(npts, pts);
            fn(pts, static_cast<std::size_t>(npts));
        }
    }
    if (vtkCellArray* strips = mesh->GetStrips(); strips != nullptr && strips->GetNumberOfCells() > 0) {
        auto it = vtkSmartPointer<vtkCellArrayIterator>::Take(strips->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            it->GetCurrentCell(npts, pts);
            for (vtkIdType i = 2; i < npts; ++i) {
                const bool even = i % 2 == 0;
                const vtkIdType tri[3] = {even ? pts[i - 2] : pts[i - 1], even ? pts[i - 1] : pts[i - 2], pts[i]};
                fn(tri, 3);
            }
        }
    }
}

/// Calls edge(from, to) for every side of the cells [begin, end) of a polys
/// array that addPolygon accepts; `ids` is scratch room.
template <typename Offset, typename Id, typename Edge>
void forEachAcceptedSide(const Offset* offsets, const Id* conn, vtkIdType begin, vtkIdType end,
    vtkIdType pointCount, std::vector<vtkIdType>& ids, Edge&& edge)
{
    for (vtkIdType c = begin; c < end; ++c) {
        if (offsets[c + 1] - offsets[c] == 3) { // most cells: checked in place
            const vtkIdType t[3] = {static_cast<vtkIdType>(conn[offsets[c]]),
                static_cast<vtkIdType>(conn[offsets[c] + 1]), static_cast<vtkIdType>(conn[offsets[c] + 2])};
            if (t[0] >= 0 && t[0] < pointCount && t[1] >= 0 && t[1] < pointCount && t[2] >= 0
                && t[2] < pointCount && t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) {
                edge(t[0], t[1]);
                edge(t[1], t[2]);
                edge(t[2], t[0]);
            }
            continue;
        }
        ids.assign(conn + offsets[c], conn + offsets[c + 1]);
        if (!acceptable(ids.data(), ids.size(), pointCount))
            continue;
        for (std::size_t i = 0; i < ids.size(); ++i)
            edge(ids[i], ids[(i + 1) % ids.size()]);
    }
}

/// Calls edge(from, to) for every side of every polygon of the polys array
/// that addPolygon accepts, from parallel blocks of cells.
template <typename Edge>
void forEachAcceptedPolygonSide(vtkCellArray* polys, vtkIdType pointCount, Edge&& edge)
{
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, cells, 8192), [&](const tbb::blocked_range<vtkIdType>& r) {
                std::vector<vtkIdType> ids;
                forEachAcceptedSide(offsets, conn, r.begin(), r.end(), pointCount, ids, edge);
            });
    });
}

/// Appends the sides of one range of points, entries as
/// polygonBoundarySidesAs files them, whose (smaller, larger) ids no other
/// side of the range has, in ascending order of those ids: what emitBucket
/// gives for them point by point. `grouped` holds the range's `sides`
/// entries grouped so that a side and its match always fall in one group,
/// with kUnmatchedReach entries of room before them and kUnmatchedReach +
/// 16 bytes after; group g ends at end[g] and starts where group g - 1 ends.
///
/// Each side is compared with the kUnmatchedReach entries on either side of
/// it, a vector of sides at a time, which takes no branch: a side of a group
/// of at most kUnmatchedReach + 1 sides has its match, if any, within reach.
/// A side without one from a larger group is checked against its whole
/// group. Nothing is sorted but the few sides found.
constexpr std::ptrdiff_t kUnmatchedReach = 7;

template <typename Entry, typename GroupOf>
void appendUnmatched(Entry* grouped, std::size_t sides, std::size_t base, const std::uint32_t* end,
    const GroupOf& groupOf, std::vector<DirectedEdge>& result)
{
    typedef Entry Lanes __attribute__((vector_size(16)));
    constexpr auto kLanes = static_cast<std::ptrdiff_t>(16 / sizeof(Entry));
    constexpr int kBelow = 8 * sizeof(Entry) - 12;
    // The key of a side with equal ends, which no side has.
    const auto none = static_cast<Entry>(base << 1);
    std::fill(grouped - kUnmatchedReach, grouped, none);
    std::fill(grouped + sides, grouped + sides + kUnmatchedReach + kLanes, none);
    const auto keysAt = [grouped](std::ptrdiff_t i) {
        Lanes lanes;
        std::memcpy(&lanes, grouped + i, sizeof lanes);
        return lanes | 1;
    };
    const auto sameKey = [](Entry a, Entry b) { return (a | 1) == (b | 1); };
    std::vector<Entry> unmatched;
    const auto count = static_cast<std::ptrdiff_t>(sides);
    for (std::ptrdiff_t p = 0; p < count; p += kLanes) {
        const Lanes keys = keysAt(p);
        decltype(keys == keys) matched {};
        for (std::ptrdiff_t d = 1; d <= kUnmatchedReach; ++d)
            matched |= (keysAt(p + d) == keys) | (keysAt(p - d) == keys);
        auto all = matched[0];
        for (std::ptrdiff_t k = 1; k < kLanes; ++k)
            all &= matched[k];
        if (all != 0)
            continue;
        for (std::ptrdiff_t k = 0; k < kLanes && p + k < count; ++k) {
            if (matched[k] != 0)
                continue;
            const Entry e = grouped[p + k];
            const std::size_t g = groupOf(e);
            const std::uint32_t first = g == 0 ? 0 : end[g - 1];
            if (end[g] - first > kUnmatchedReach + 1
                && std::count_if(grouped + first, grouped + end[g], [&](Entry x) { return sameKey(x, e); })
                    != 1)
                continue;
            unmatched.push_back(e);
        }
    }
    std::sort(unmatched.begin(), unmatched.end());
    constexpr Entry kLow = (Entry(1) << kBelow) - 1;
    for (const Entry e : unmatched) {
        const auto lo = static_cast<vtkIdType>(base + (e >> kBelow));
        const auto hi = static_cast<vtkIdType>((e & kLow) >> 1);
        result.push_back((e & 1u) != 0 ? DirectedEdge {lo, hi} : DirectedEdge {hi, lo});
    }
}

/// boundaryFromBuckets over the accepted sides of a polys array, for fewer
/// than 2^31 points and 2^32 connectivity entries. The sides are first filed
/// by ranges of kSpan points, each block of cells writing them range by
/// range into a stretch of its own (counted per block, so no counter is
/// shared, and the block's cells read from memory once); each range is then
/// grouped within its own cache-sized table and gives its boundary sides at
/// once (appendUnmatched, or emitBucket per point when orientation counts).
/// Nothing is looked up by point id across the whole surface, which on a
/// scan numbered in no spatial order is a cache miss per look-up. The sides
/// are those boundaryFromBuckets gives, in its order.
///
/// An entry holds the smaller id less its range's first point in its top 12
/// bits, the larger id << 1 | forward below, as the buckets hold it: in 32
/// bits for fewer than 2^19 points (half the bytes to file), else in 64.
template <typename Entry>
std::vector<DirectedEdge> polygonBoundarySidesAs(vtkCellArray* polys, vtkIdType pointCount, bool orientationAware)
{
    constexpr std::size_t kSpan = kFilingKeySpan;
    constexpr auto kBlock = static_cast<vtkIdType>(kFilingBlock);
    const auto n = static_cast<std::size_t>(pointCount);
    const std::size_t ranges = (n + kSpan - 1) / kSpan;
    std::vector<std::vector<DirectedEdge>> parts(ranges);
    polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        const auto blockCells = [&](std::size_t b, auto&& edge) {
            std::vector<vtkIdType> ids;
            const auto begin = static_cast<vtkIdType>(b) * kBlock;
            forEachAcceptedSide(offsets, conn, begin, std::min(cells, begin + kBlock), pointCount, ids, edge);
        };
        constexpr int kBelow = 8 * sizeof(Entry) - 12;
        static_assert(kSpan == 4096);
        // Each block of cells counts its sides per range, then files them
        // range by range into its own stretch of the connectivity's length
        // (an accepted side per connectivity entry at most), reading its
        // cells a second time while they are still in the cache: the cells
        // are read from memory once. segment[b * (ranges + 1) + r] is where
        // block b's sides of range r start; the one after range r, where
        // they end.
        const auto blocks = static_cast<std::size_t>((cells + kBlock - 1) / kBlock);
        std::vector<std::size_t> segment(blocks * (ranges + 1));
        ScratchBuffer<Entry> filing(static_cast<std::size_t>(offsets[cells] - offsets[0]));
        Entry* const filedAt = filing.data();
        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
            std::vector<std::size_t> at(ranges + 1, 0);
            blockCells(b, [&](vtkIdType a, vtkIdType c) { ++at[static_cast<std::size_t>(std::min(a, c)) / kSpan]; });
            std::size_t next = static_cast<std::size_t>(offsets[static_cast<vtkIdType>(b) * kBlock] - offsets[0]);
            for (std::size_t r = 0; r <= ranges; ++r) {
                const std::size_t here = at[r];
                segment[b * (ranges + 1) + r] = at[r] = next;
                next += here;
            }
            // The ends ordered by masks, not by a branch: which way a side
            // runs follows no pattern a branch could learn.
            blockCells(b, [&](vtkIdType a, vtkIdType c) {
                const auto forward = static_cast<Entry>(a < c);
                const auto lo = static_cast<Entry>(c ^ ((a ^ c) & -static_cast<vtkIdType>(forward)));
                const auto hi = static_cast<Entry>(a ^ c ^ lo);
                filedAt[at[lo / kSpan]++]
                    = static_cast<Entry>(((lo % kSpan) << kBelow) | (hi << 1) | forward);
            });
        });
        const Entry* filed = filedAt;
        constexpr Entry kLow = (Entry(1) << kBelow) - 1;
        tbb::parallel_for(std::size_t(0), ranges, [&](std::size_t r) {
            // Range r's sides, block by block in the order each block filed them.
            const auto forEachFiled = [&](auto&& visit) {
                for (std::size_t b = 0; b < blocks; ++b)
                    for (std::size_t i = segment[b * (ranges + 1) + r]; i < segment[b * (ranges + 1) + r + 1]; ++i)
                        visit(filed[i]);
            };
            std::size_t sides = 0;
            for (std::size_t b = 0; b < blocks; ++b)
                sides += segment[b * (ranges + 1) + r + 1] - segment[b * (ranges + 1) + r];
            const std::size_t base = r * kSpan;
            const std::size_t count = std::min(n, base + kSpan) - base;
            // Grouped by point or, for the unmatched sides alone, by point
            // and the lowest bit of the larger id: a side and its match fall
            // in one group either way, a group of fewer sides in the second.
            const int split = orientationAware ? 0 : 1;
            const auto groupOf = [split](Entry e) {
                return (static_cast<std::size_t>(e >> kBelow) << split)
                    | (static_cast<std::size_t>(e >> 1) & split);
            };
            const Entry kept = orientationAware ? kLow : ~Entry(0);
            // Each thread groups in tables of its own, kept from one range and
            // one call to the next: a range's table freed and taken again is
            // mapped afresh by the allocator, whose page faults then cost
            // more than the grouping. A table for an uncommonly large range
            // is not kept.
            struct Tables {
                std::vector<std::uint32_t> end;
                UnfilledVector<Entry> grouped;
            };
            thread_local Tables threadTables;
            Tables own;
            constexpr std::size_t kKeptEntries = std::size_t(1) << 16;
            Tables& mine = sides <= kKeptEntries ? threadTables : own;
            std::vector<std::uint32_t>& end = mine.end;
            end.assign(count << split, 0);
            forEachFiled([&](Entry e) { ++end[groupOf(e)]; });
            exclusiveScan(end);
            const std::size_t room = sides + 2 * kUnmatchedReach + 16 / sizeof(Entry);
            if (mine.grouped.size() < room)
                mine.grouped.resize(room);
            Entry* const grouped = mine.grouped.data() + kUnmatchedReach;
            forEachFiled([&](Entry e) { grouped[end[groupOf(e)]++] = e & kept; });
            if (!orientationAware)
                return appendUnmatched(grouped, sides, base, end.data(), groupOf, parts[r]);
            for (std::size_t i = 0; i < count; ++i)
                emitBucket(static_cast<vtkIdType>(base + i), grouped + (i == 0 ? 0 : end[i - 1]),
                    grouped + end[i], true, parts[r]);
        });
    });
    return joined(parts);
}

std::vector<DirectedEdge> polygonBoundarySides(vtkCellArray* polys, vtkIdType pointCount, bool orientationAware)
{
    if (pointCount <= (vtkIdType(1) << 19))
        return polygonBoundarySidesAs<std::uint32_t>(polys, pointCount, orientationAware);
    return polygonBoundarySidesAs<std::uint64_t>(polys, pointCount, orientationAware);
}

/// boundaryEdges(collectPolygonEdges(mesh)) without materialising the edge list.
std::vector<DirectedEdge> meshBoundaryEdges(vtkPolyData* mesh, bool orientationAware, vtkIdType& pointCount)
{
    pointCount = mesh != nullptr ? mesh->GetNumberOfPoints() : 0;
    if (pointCount == 0)
        return {};
    const vtkIdType n = pointCount;
    const bool polysOnly = polydata_cells::noCells(mesh->GetStrips());
    if (polysOnly && n < (vtkIdType(1) << 31)) {
        if (polydata_cells::noCells(mesh->GetPolys()))
            return {};
        if (mesh->GetPolys()->GetNumberOfConnectivityIds() < (vtkIdType(1) << 32))
            return polygonBoundarySides(mesh->GetPolys(), n, orientationAware);
    }
    const EdgeBuckets buckets = bucketEdges(n, [mesh, n, polysOnly](auto&& edge) {
        if (polysOnly) {
            if (!polydata_cells::noCells(mesh->GetPolys()))
                forEachAcceptedPolygonSide(mesh->GetPolys(), n, edge);
            return;
        }
        forEachPolygon(mesh, [&](const vtkIdType* ids, std::size_t count) {
            if (!acceptable(ids, count, n))
                return;
            for (std::size_t i = 0; i < count; ++i)
                edge(ids[i], ids[(i + 1) % count]);
        });
    });
    return boundaryFromBuckets(buckets, orientationAware);
}

std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

} // namespace

PolygonEdges::PolygonEdges(vtkIdType count) : pointCount(std::max<vtkIdType>(count, 0)) {}

bool PolygonEdges::addPolygon(const vtkIdType* ids, std::size_t count)
{
    if (!acceptable(ids, count, pointCount))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        edges.emplace_back(ids[i], ids[(i + 1) % count]);
    return true;
}

PolygonEdges collectPolygonEdges(vtkPolyData* mesh)
{
    if (mesh == nullptr)
        return PolygonEdges(0);
    PolygonEdges result(mesh->GetNumberOfPoints());
    if (result.pointCount == 0)
        return result;
    if (vtkCellArray* polys = mesh->GetPolys())
        result.edges.reserve(static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()));
    forEachPolygon(mesh, [&result](const vtkIdType* ids, std::size_t count) { result.addPolygon(ids, count); });
    return result;
}

std::vector<DirectedEdge> boundaryEdges(const PolygonEdges& polygonEdges, bool orientationAware)
{
    const auto& edges = polygonEdges.edges;
    if (edges.empty())
        return {};
    // Only the forward/backward counts of a run of equal (min, max) keys
    // matter, never the order inside it, so any grouping by key gives the
    // result of a stable sort.
    const vtkIdType n = polygonEdges.pointCount;
    const bool inRange = std::all_of(edges.begin(), edges.end(), [n](const DirectedEdge& e) {
        return e.first >= 0 && e.first < n && e.second >= 0 && e.second < n;
    });
    if (!inRange)
        return boundaryBySorting(edges, orientationAware);
    const EdgeBuckets buckets = bucketEdges(n, [&edges](auto&& edge) {
        for (const auto& [a, b] : edges)
            edge(a, b);
    });
    return boundaryFromBuckets(buckets, orientationAware);
}

namespace {

/// chainBoundaryEdges over edges whose ids are all valid and whose ends differ.
std::vector<BoundaryLoop> chainValidEdges(const std::vector<DirectedEdge>& kept, vtkIdType n)
{
    TrailWalker walker(kept, n);
    TrailSplitter splitter(n);
    std::vector<BoundaryLoop> closedLoops;
    std::vector<BoundaryLoop> openLoops;

    for (vtkIdType s = 0; s < n; ++s)
        if (walker.remaining(s) % 2 == 1 && walker.outDegree(s) > walker.inDegree(s))
            splitter.split(walker.trace(s, false), false, closedLoops, openLoops);
    for (vtkIdType s = 0; s < n; ++s)
        if (walker.remaining(s) % 2 == 1)
            splitter.split(walker.trace(s, false), false, closedLoops, openLoops);
    for (vtkIdType s = 0; s < n; ++s)
        while (walker.remaining(s) > 0)
            splitter.split(walker.trace(s, true), true, closedLoops, openLoops);

    for (auto& loop : closedLoops)
        std::rotate(loop.ids.begin(), std::min_element(loop.ids.begin(), loop.ids.end()), loop.ids.end());
    const auto byIds = [](const BoundaryLoop& a, const BoundaryLoop& b) { return a.ids < b.ids; };
    std::sort(closedLoops.begin(), closedLoops.end(), byIds);
    std::sort(openLoops.begin(), openLoops.end(), byIds);
    closedLoops.insert(closedLoops.end(), std::make_move_iterator(openLoops.begin()),
                       std::make_move_iterator(openLoops.end()));
    return closedLoops;
}

} // namespace

std::vector<BoundaryLoop> chainBoundaryEdges(const std::vector<DirectedEdge>& edges, vtkIdType n)
{
    if (n < 1 || edges.empty())
        return {};
    std::vector<DirectedEdge> kept;
    kept.reserve(edges.size());
    for (const auto& e : edges)
        if (e.first >= 0 && e.first < n && e.second >= 0 && e.second < n && e.first != e.second)
            kept.push_back(e);
    if (kept.empty())
        return {};
    if (2 * kept.size() >= static_cast<std::size_t>(n))
        return chainValidEdges(kept, n);

    // Few boundary edges on a large mesh: the walk depends only on the order
    // of the ids, so it runs over the boundary's own points renumbered in
    // increasing order, and the loops are mapped back.
    std::vector<vtkIdType> ids;
    ids.reserve(2 * kept.size());
    for (const auto& [a, b] : kept) {
        ids.push_back(a);
        ids.push_back(b);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const auto compact = [&ids](vtkIdType id) {
        return static_cast<vtkIdType>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    };
    for (auto& [a, b] : kept) {
        a = compact(a);
        b = compact(b);
    }
    std::vector<BoundaryLoop> loops = chainValidEdges(kept, static_cast<vtkIdType>(ids.size()));
    for (auto& loop : loops)
        for (vtkIdType& id : loop.ids)
            id = ids[static_cast<std::size_t>(id)];
    return loops;
}

std::vector<DirectedEdge> extractBoundaryEdges(vtkPolyData* mesh, bool orientationAware)
{
    vtkIdType pointCount = 0;
    return meshBoundaryEdges(mesh, orientationAware, pointCount);
}

std::vector<BoundaryLoop> extractBoundaryLoops(vtkPolyData* mesh, bool orientationAware)
{
    if (mesh == nullptr)
        return {};
    vtkIdType pointCount = 0;
    const std::vector<DirectedEdge> edges = meshBoundaryEdges(mesh, orientationAware, pointCount);
    return chainBoundaryEdges(edges, pointCount);
}

std::vector<std::vector<vtkIdType>> selectClosedLoops(const std::vector<BoundaryLoop>& loops,
                                                      std::size_t minimumCount)
{
    std::vector<std::vector<vtkIdType>> result;
    for (const auto& loop : loops)
        if (loop.closed && loop.ids.size() >= minimumCount)
            result.push_back(loop.ids);
    return result;
}

std::vector<std::vector<vtkIdType>> findBoundaryLoops(vtkPolyData* mesh, bool orientationAware,
                                                      std::size_t minimumCount)
{
    return selectClosedLoops(extractBoundaryLoops(mesh, orientationAware), minimumCount);
}

std::vector<LoopGroup> groupLoopsSharingVertices(const std::vector<BoundaryLoop>& loops)
{
    std::vector<std::size_t> parent(loops.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    std::unordered_map<vtkIdType, std::size_t> firstLoop;
    for (std::size_t j = 0; j < loops.size(); ++j) {
        for (vtkIdType id : loops[j].ids) {
            auto [it, inserted] = firstLoop.emplace(id, j);
            if (inserted || it->second == j)
                continue;
            const std::size_t a = findRoot(parent, it->second);
            const std::size_t b = findRoot(parent, j);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }

    std::vector<LoopGroup> groups;
    std::unordered_map<std::size_t, std::size_t> groupOfRoot;
    for (std::size_t j = 0; j < loops.size(); ++j) {
        const std::size_t root = findRoot(parent, j);
        auto [it, inserted] = groupOfRoot.emplace(root, groups.size());
        if (inserted)
            groups.emplace_back();
        LoopGroup& group = groups[it->second];
        group.loopIndices.push_back(j);
        group.vertexIds.insert(group.vertexIds.end(), loops[j].ids.begin(), loops[j].ids.end());
    }
    for (auto& group : groups) {
        std::sort(group.vertexIds.begin(), group.vertexIds.end());
        group.vertexIds.erase(std::unique(group.vertexIds.begin(), group.vertexIds.end()), group.vertexIds.end());
        group.singleClosedLoop = group.loopIndices.size() == 1 && loops[group.loopIndices.front()].closed;
    }
    return groups;
}

double loopLength(vtkPolyData* mesh, const std::vector<vtkIdType>& ids, bool closed)
{
    if (mesh == nullptr || ids.size() < 2 || mesh->GetPoints() == nullptr)
        return 0.0;
    vtkPoints* points = mesh->GetPoints();
    const auto distance = [points](vtkIdType a, vtkIdType b) {
        double p[3];
        double q[3];
        points->GetPoint(a, p);
        points->GetPoint(b, q);
        return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
    };
    double length = 0.0;
    for (std::size_t i = 1; i < ids.size(); ++i)
        length += distance(ids[i - 1], ids[i]);
    if (closed)
        length += distance(ids.back(), ids.front());
    return length;
}

vtkSmartPointer<vtkPolyData> boundaryEdgePolyData(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    vtkSmartPointer<vtkPolyData> out = edges->GetOutput();
    return out;
}

} // namespace geom
