#pragma once

#include "tools/geom/KeyGroups.h"
#include "tools/geom/LargeVector.h"

#include <vtkType.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

class vtkCellArray;

namespace geom {

/// The polygons and edges around every point of a polygon surface, built once
/// from the connectivity and shared by the kernels that walk point rings
/// (neighbour lists, point normals, feature edges, smoothing stencils).
/// Depends on the connectivity only, so it stays valid while points move.
struct PointRings {
    /// One edge (a, b) as seen from its end a.
    struct Edge {
        std::uint32_t neighbour; ///< b
        std::uint32_t uses; ///< number of polygon sides a-b (1 on a boundary, 2 inside a manifold)
        std::uint32_t firstCell; ///< lowest polygon id with side a-b
        std::uint32_t secondCell; ///< the next one (firstCell when uses is 1)
    };
    /// One polygon at a point: the point's neighbours in it.
    struct Corner {
        std::uint32_t next; ///< the corner after the point in the polygon
        std::uint32_t previous; ///< the corner before it
        bool opens; ///< the point is the polygon's first corner
    };
    /// Polygons around point i, ascending: cells[cellStart[i] .. cellStart[i + 1]).
    LargeVector<std::size_t> cellStart;
    LargeBuffer<std::uint32_t> cells;
    /// The corner of point i in each of those polygons, in the same order.
    LargeBuffer<Corner> corners;
    /// Distinct edges of point i, by ascending neighbour: edges[edgeStart[i] .. edgeStart[i + 1]).
    LargeVector<std::size_t> edgeStart;
    LargeBuffer<Edge> edges;
    /// No point leaves towards, or is entered from, the same neighbour twice:
    /// the surface is manifold along its edges and consistently oriented.
    bool oriented = false;

    std::size_t pointCount() const { return cellStart.empty() ? 0 : cellStart.size() - 1; }
    std::span<const std::uint32_t> cellsOf(std::size_t i) const
    {
        return {cells.data() + cellStart[i], cellStart[i + 1] - cellStart[i]};
    }
    std::span<const Edge> edgesOf(std::size_t i) const
    {
        return {edges.data() + edgeStart[i], edgeStart[i + 1] - edgeStart[i]};
    }
};

/// True when the polygon has at least three ids, all valid (below `n`) and
/// distinct; `sorted` is scratch space.
template <typename Id>
bool validPolygon(vtkIdType npts, const Id* ids, vtkIdType n, std::vector<vtkIdType>& sorted)
{
    if (npts < 3 || std::any_of(ids, ids + npts, [n](Id id) { return id < 0 || vtkIdType(id) >= n; }))
        return false;
    if (npts == 3)
        return ids[0] != ids[1] && ids[0] != ids[2] && ids[1] != ids[2];
    sorted.assign(ids, ids + npts);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

/// True when `polys` (may be null) holds valid polygons only (validPolygon
/// over `pointCount` points), what buildPointRings asks. Parallel; reads only.
bool allPolygonsValid(vtkCellArray* polys, vtkIdType pointCount);

/// Builds `out` from `polys` over `pointCount` points. Every polygon must
/// have at least three ids, all valid and pairwise distinct. False (and `out`
/// empty) when the point count or the connectivity does not fit 32-bit ids.
/// Parallel; reads only.
bool buildPointRings(vtkCellArray* polys, vtkIdType pointCount, PointRings& out);

} // namespace geom
