#pragma once

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace polydata_cells {

/// Calls visit(npts, pts) for every cell of `mesh` in cell id order (verts,
/// lines, polys, strips). Reads through private iterators, never through the
/// polydata's shared cell buffer, so it is safe on a worker while the main
/// thread only reads the same polydata.
template <typename Visit>
void forEachCell(vtkPolyData* mesh, Visit&& visit)
{
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0)
            continue;
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            visit(npts, pts);
        }
    }
}

} // namespace polydata_cells
