#pragma once

#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace polydata_cells {

/// Calls visit(npts, pts) for every cell of `cells` (may be null) in order,
/// through a private iterator, never through the array's shared traversal
/// state, so it is safe on a worker while the main thread only reads it.
template <typename Visit>
void forEachCellIn(vtkCellArray* cells, Visit&& visit)
{
    if (!cells || cells->GetNumberOfCells() == 0)
        return;
    auto it = vtk::TakeSmartPointer(cells->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        visit(npts, pts);
    }
}

/// Calls visit(npts, pts) for every cell of `mesh` in cell id order (verts,
/// lines, polys, strips), with forEachCellIn's thread safety.
template <typename Visit>
void forEachCell(vtkPolyData* mesh, Visit&& visit)
{
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()})
        forEachCellIn(cells, visit);
}

/// Calls visit(npts, pts) for every polygon (the polys array only) of `mesh`.
template <typename Visit>
void forEachPolygon(vtkPolyData* mesh, Visit&& visit)
{
    forEachCellIn(mesh->GetPolys(), visit);
}

/// Calls visit(offsets, connectivity, cellCount) with the raw arrays of
/// `cells` as they are stored (32 or 64-bit ids; offsets has cellCount + 1
/// entries) and returns what it returns. Reads only, safe on any thread.
template <typename Visit>
decltype(auto) withCellArrays(vtkCellArray* cells, Visit&& visit)
{
    if (cells->IsStorage64Bit())
        return visit(cells->GetOffsetsArray64()->GetPointer(0), cells->GetConnectivityArray64()->GetPointer(0),
            cells->GetNumberOfCells());
    return visit(cells->GetOffsetsArray32()->GetPointer(0), cells->GetConnectivityArray32()->GetPointer(0),
        cells->GetNumberOfCells());
}

/// Calls visit(xyz) with the interleaved coordinates of `points` (not null)
/// as stored, a const float* or const double*; points of another type are
/// first copied into doubles. Returns what visit returns. Reads only.
template <typename Visit> decltype(auto) withPointCoordinates(vtkPoints* points, Visit&& visit)
{
    vtkDataArray* data = points->GetData();
    if (auto* d = vtkDoubleArray::FastDownCast(data))
        return visit(static_cast<const double*>(d->GetPointer(0)));
    if (auto* f = vtkFloatArray::FastDownCast(data))
        return visit(static_cast<const float*>(f->GetPointer(0)));
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<double> copy(static_cast<std::size_t>(n) * 3);
    for (vtkIdType i = 0; i < n; ++i)
        data->GetTuple(i, copy.data() + 3 * i);
    return visit(static_cast<const double*>(copy.data()));
}

/// Calls visit(npts, pts) for every cell that uses point `v` of `mesh`. The
/// caller has built the mesh's point-to-cell links (BuildLinks).
template <typename Visit>
void forEachPointCell(vtkPolyData* mesh, vtkIdType v, Visit&& visit)
{
    vtkIdType cellCount = 0;
    vtkIdType* cells = nullptr;
    mesh->GetPointCells(v, cellCount, cells);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        mesh->GetCellPoints(cells[c], npts, pts);
        visit(npts, pts);
    }
}

/// A new mesh that reads the same points, cells and attribute arrays as
/// `mesh` (nothing is copied) but has cell-array objects, a cell map and
/// links of its own. VTK filters walk a cell array through its built-in
/// traversal cursor and build a mesh's cell map on first use, so two threads
/// that run filters on one mesh object corrupt each other's walk; each gives
/// its filters its own view instead. Null for a null mesh. The view must not
/// be modified in place (its arrays are the caller's).
inline vtkSmartPointer<vtkPolyData> ownReadingView(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    auto view = vtkSmartPointer<vtkPolyData>::New();
    view->SetPoints(mesh->GetPoints());
    auto own = [](vtkCellArray* cells) {
        auto copy = vtkSmartPointer<vtkCellArray>::New();
        if (cells)
            copy->ShallowCopy(cells);
        return copy;
    };
    view->SetVerts(own(mesh->GetVerts()));
    view->SetLines(own(mesh->GetLines()));
    view->SetPolys(own(mesh->GetPolys()));
    view->SetStrips(own(mesh->GetStrips()));
    view->GetPointData()->ShallowCopy(mesh->GetPointData());
    view->GetCellData()->ShallowCopy(mesh->GetCellData());
    view->GetFieldData()->ShallowCopy(mesh->GetFieldData());
    return view;
}

/// True when `cells` is null or holds no cell.
inline bool noCells(vtkCellArray* cells)
{
    return !cells || cells->GetNumberOfCells() == 0;
}

/// Why a kernel that walks the cells of `mesh` refuses it: no mesh or no
/// points, a cell naming a point the mesh lacks, or coordinates that are not
/// finite or out of scale (geom::pointsUsable). Empty when the mesh is usable.
inline const char* meshRefusal(vtkPolyData* mesh);

/// True when every cell of `mesh` names only points it has (0 .. n-1).
inline bool cellIdsInRange(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells || cells->GetNumberOfCells() == 0)
            continue;
        const bool ok = withCellArrays(cells, [n](const auto* offsets, const auto* conn, vtkIdType count) {
            // In parallel, blocks of ids at a time: a negative id, widened and
            // taken unsigned, lies above every point count.
            const auto ids = static_cast<std::size_t>(offsets[count]);
            return tbb::parallel_reduce(
                tbb::blocked_range<std::size_t>(0, ids, 1 << 16), true,
                [&](const tbb::blocked_range<std::size_t>& r, bool all) {
                    if (!all)
                        return false;
                    std::uint64_t highest = 0;
                    for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        const auto id = static_cast<std::uint64_t>(static_cast<std::int64_t>(conn[i]));
                        highest = std::max(highest, id);
                    }
                    return highest < static_cast<std::uint64_t>(n);
                },
                [](bool a, bool b) { return a && b; });
        });
        if (!ok)
            return false;
    }
    return true;
}

inline const char* meshRefusal(vtkPolyData* mesh)
{
    if (mesh == nullptr || mesh->GetPoints() == nullptr)
        return "no mesh";
    if (!cellIdsInRange(mesh))
        return "a cell names a point the mesh does not have";
    if (!geom::pointsUsable(mesh))
        return "coordinates not finite or out of scale";
    return "";
}

} // namespace polydata_cells
