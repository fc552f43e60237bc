#pragma once

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>

#include <vector>

class vtkPoints;

/// Linear-time topology scans shared by the shell analysis and the
/// self-intersection detection. Read-only on their input; any thread.
namespace mesh {

/// Calls `fn(cellId, pointCount, pointIds)` for every cell of `mesh` in cell-id
/// order: vertices, lines, polygons, strips.
template <typename Fn>
void forEachPolyDataCell(vtkPolyData* mesh, Fn&& fn)
{
    vtkIdType cellId = 0;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            it->GetCurrentCell(n, ids);
            fn(cellId++, n, ids);
        }
    }
}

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

/// For every point, the lowest id of a point with exactly the same
/// coordinates (itself when it has no twin); -0 and +0 count as equal. This
/// is the merge vtkCleanPolyData does with its default zero tolerance.
/// Empty for a null input.
std::vector<vtkIdType> coincidentPointIds(vtkPoints* points);

} // namespace mesh
