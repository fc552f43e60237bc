#include "tools/geom/PointRings.h"

#include "tools/geom/KeyGroups.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace geom {

bool allPolygonsValid(vtkCellArray* polys, vtkIdType pointCount)
{
    if (!polys)
        return true;
    return polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        std::atomic<bool> valid {true};
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, cells, 1 << 14), [&](const tbb::blocked_range<vtkIdType>& r) {
                std::vector<vtkIdType> sorted;
                for (vtkIdType c = r.begin(); c < r.end() && valid.load(std::memory_order_relaxed); ++c)
                    if (!validPolygon(static_cast<vtkIdType>(offsets[c + 1] - offsets[c]), conn + offsets[c],
                            pointCount, sorted))
                        valid = false;
            });
        return valid.load();
    });
}

namespace {

/// One side of a polygon at the point being walked, as a sort key: the
/// neighbour in the upper 32 bits, then the position of the polygon among
/// the point's polygons (ascending ids), then 1 when the side leaves the point.
using RingSide = std::uint64_t;
constexpr RingSide sideKey(std::uint32_t neighbour, std::size_t position, bool leaving)
{
    return (RingSide(neighbour) << 32) | (RingSide(position) << 1) | (leaving ? 1u : 0u);
}
constexpr std::uint32_t sideNeighbour(RingSide s)
{
    return static_cast<std::uint32_t>(s >> 32);
}
constexpr std::size_t sidePosition(RingSide s)
{
    return static_cast<std::uint32_t>(s) >> 1;
}
constexpr bool sideLeaves(RingSide s)
{
    return (s & 1u) != 0;
}

/// The polygons around each point in ascending id (out.cells) with the
/// point's corner in each (out.corners), grouped in polygon order by
/// geom::groupByKeyInOrder: the sides of a point need no polygon read back
/// from the connectivity, and no group needs sorting.
template <typename Offset, typename Id>
void groupCellsByPoint(const Offset* offsets, const Id* conn, vtkIdType cellCount, PointRings& out)
{
    struct Placed {
        std::uint32_t cell;
        PointRings::Corner corner;
    };
    const std::size_t n = out.cellStart.size() - 1;
    const auto total = static_cast<std::size_t>(offsets[cellCount]);
    out.cells = LargeBuffer<std::uint32_t>(total);
    out.corners = LargeBuffer<PointRings::Corner>(total);
    groupByKeyInOrder<Placed>(
        n, static_cast<std::size_t>(cellCount),
        [&](std::size_t begin, std::size_t end, auto&& emit) {
            for (std::size_t c = begin; c < end; ++c) {
                const auto o = offsets[c];
                const auto m = offsets[c + 1] - o;
                for (auto k = decltype(m)(0); k < m; ++k)
                    emit(static_cast<std::size_t>(conn[o + k]),
                        Placed {static_cast<std::uint32_t>(c),
                            {static_cast<std::uint32_t>(conn[o + (k + 1 == m ? 0 : k + 1)]),
                                static_cast<std::uint32_t>(conn[o + (k == 0 ? m - 1 : k - 1)]), k == 0}});
            }
        },
        out.cellStart,
        [&](std::size_t at, const Placed& p) {
            out.cells[at] = p.cell;
            out.corners[at] = p.corner;
        });
}

/// The sides at point v of its polygons, sorted by neighbour, then cell.
void sidesAt(std::size_t v, const PointRings& rings, std::vector<RingSide>& sides)
{
    const std::size_t first = rings.cellStart[v];
    const std::size_t count = rings.cellStart[v + 1] - first;
    sides.resize(2 * count);
    for (std::size_t j = 0; j < count; ++j) {
        const PointRings::Corner& c = rings.corners[first + j];
        sides[2 * j] = sideKey(c.next, j, true);
        sides[2 * j + 1] = sideKey(c.previous, j, false);
    }
    std::sort(sides.begin(), sides.end());
}

/// The distinct edges at point v from its sides (sorted), appended to `edges`;
/// false when v leaves towards, or is entered from, one neighbour twice.
bool appendEdges(std::span<const std::uint32_t> cells, const std::vector<RingSide>& sides,
    std::vector<PointRings::Edge>& edges)
{
    bool oriented = true;
    for (std::size_t j = 0; j < sides.size();) {
        const std::uint32_t neighbour = sideNeighbour(sides[j]);
        std::size_t end = j;
        int leaving = 0, entering = 0;
        for (; end < sides.size() && sideNeighbour(sides[end]) == neighbour; ++end)
            (sideLeaves(sides[end]) ? leaving : entering) += 1;
        oriented = oriented && leaving <= 1 && entering <= 1;
        const auto uses = static_cast<std::uint32_t>(end - j);
        edges.push_back({neighbour, uses, cells[sidePosition(sides[j])],
            cells[sidePosition(sides[uses > 1 ? j + 1 : j])]});
        j = end;
    }
    return oriented;
}

/// The edges of every point: each block of points collects its own, then
/// the blocks are copied to their places.
void buildEdges(PointRings& out)
{
    const std::size_t n = out.pointCount();
    constexpr std::size_t kBlock = 2048;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<std::vector<PointRings::Edge>> blockEdges(blocks);
    out.edgeStart.assign(n + 1, 0);
    std::atomic<bool> oriented {true};
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::vector<RingSide> sides;
        auto& edges = blockEdges[b];
        edges.reserve(3 * (out.cellStart[std::min(n, (b + 1) * kBlock)] - out.cellStart[b * kBlock]) / 2);
        bool ok = true;
        for (std::size_t v = b * kBlock; v < std::min(n, (b + 1) * kBlock); ++v) {
            sidesAt(v, out, sides);
            const std::size_t before = edges.size();
            ok = appendEdges(out.cellsOf(v), sides, edges) && ok;
            out.edgeStart[v] = edges.size() - before;
        }
        if (!ok)
            oriented.store(false, std::memory_order_relaxed);
    });
    out.oriented = oriented.load();
    out.edgeStart[n] = exclusiveScan(out.edgeStart);
    out.edges = LargeBuffer<PointRings::Edge>(out.edgeStart[n]);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::copy(blockEdges[b].begin(), blockEdges[b].end(), out.edges.data() + out.edgeStart[b * kBlock]);
    });
}

} // namespace

bool buildPointRings(vtkCellArray* polys, vtkIdType pointCount, PointRings& out)
{
    out = PointRings {};
    if (!polys || pointCount <= 0 || pointCount >= vtkIdType(0xffffffffu))
        return false;
    return polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType cells) {
        if (static_cast<std::uint64_t>(offsets[cells]) >= 0xffffffffull) // room for every side's index
            return false;
        out.cellStart.assign(static_cast<std::size_t>(pointCount) + 1, 0);
        groupCellsByPoint(offsets, conn, cells, out);
        buildEdges(out);
        return true;
    });
}

} // namespace geom
