#pragma once

#include "scene/LargeVector.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <array>
#include <vector>

class vtkPoints;

/// Linear-time topology scans shared by the shell analysis and the
/// self-intersection detection. Read-only on their input; any thread.
namespace mesh {

/// Calls `visit(offsets, connectivity, cellCount)` with the raw arrays of
/// `cells` as they are stored (32 or 64-bit ids; offsets has cellCount + 1
/// entries). Reads only, safe on any thread.
template <typename Visit> void withRawCells(vtkCellArray* cells, Visit&& visit)
{
    if (cells->IsStorage64Bit())
        visit(cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0),
            cells->GetNumberOfCells());
    else
        visit(cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0),
            cells->GetNumberOfCells());
}

/// Calls `fn(cellId, pointCount, pointIds)` for every cell of `mesh` in cell-id
/// order: vertices, lines, polygons, strips.
template <typename Fn>
void forEachPolyDataCell(vtkPolyData* mesh, Fn&& fn)
{
    vtkIdType cellId = 0;
    std::vector<vtkIdType> wide;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0)
            continue;
        withRawCells(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            for (vtkIdType c = 0; c < count; ++c) {
                const auto* first = conn + offsets[c];
                const vtkIdType n = vtkIdType(offsets[c + 1] - offsets[c]);
                if constexpr (sizeof(*first) == sizeof(vtkIdType)) {
                    fn(cellId++, n, reinterpret_cast<const vtkIdType*>(first));
                } else {
                    wide.assign(first, first + n);
                    fn(cellId++, n, wide.data());
                }
            }
        });
    }
}

/// The cells of a mesh as flat arrays, copied once in bulk: cell c (in
/// cell-id order: vertices, lines, polygons, strips) has the point ids
/// ids[offsets[c] .. offsets[c+1]).
struct FlatCells {
    std::vector<vtkIdType> offsets {0};
    std::vector<vtkIdType> ids;
    std::array<vtkIdType, 4> kindEnd {}; ///< one past the last vertex, line, polygon and strip cell

    explicit FlatCells(vtkPolyData* mesh);
    /// 0 vertex, 1 line, 2 polygon, 3 strip.
    int kind(vtkIdType c) const { return c < kindEnd[0] ? 0 : c < kindEnd[1] ? 1 : c < kindEnd[2] ? 2 : 3; }
    vtkIdType size(vtkIdType c) const { return offsets[std::size_t(c) + 1] - offsets[std::size_t(c)]; }
    const vtkIdType* begin(vtkIdType c) const { return ids.data() + offsets[std::size_t(c)]; }
    vtkIdType cellCount() const { return vtkIdType(offsets.size()) - 1; }
};

/// The connected regions of a mesh, numbered as vtkPolyDataConnectivityFilter
/// numbers them: cells are joined through shared point ids, and regions are
/// numbered from 0 in the order of their lowest cell id (a cell without
/// points is a region of its own). One union-find pass, linear in the size of
/// the mesh whatever the number of regions.
struct CellRegions {
    std::vector<int> regionOfCell; ///< region number of each cell
    int regionCount = 0;
};
CellRegions labelCellRegions(vtkPolyData* mesh);
/// The same from the mesh's flat cells, over `pointCount` points.
CellRegions labelCellRegions(const FlatCells& cells, vtkIdType pointCount);

/// For every point, the lowest id of a point with exactly the same
/// coordinates (itself when it has no twin); -0 and +0 count as equal. This
/// is the merge vtkCleanPolyData does with its default zero tolerance.
/// Empty for a null input.
std::vector<vtkIdType> coincidentPointIds(vtkPoints* points);

} // namespace mesh
