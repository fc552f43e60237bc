#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkAbstractCellLocator;
class vtkCellArray;
class vtkDataSet;
class vtkPointSet;
class vtkPoints;
class vtkPolyData;

/// Curves draped on a surface and subsets of a mesh's cells: the small
/// geometry functions the cut services rest on. All coordinates are scan
/// millimetres; ids are vtkIdType. Stateless; each function reads its inputs
/// and returns new objects. Safe on worker threads as long as nobody modifies
/// the inputs meanwhile (VTK may build cell caches on a polydata it reads).
namespace geom {

/// A curve projected point by point onto a surface.
struct SurfaceCurve {
    vtkSmartPointer<vtkPoints> points;     ///< projected points in curve order (double); null when not run
    std::vector<vtkIdType> cellIds;        ///< surface cell holding each point; -1 where none was found
    vtkSmartPointer<vtkPolyData> polyline; ///< `points` joined into one polyline (closed: last id is 0 again)
    bool closed = false;                   ///< the ends meet (gap below half the mean spacing)
};

/// Projects every curve point to its closest surface point (no resampling).
/// The curve is closed when its end gap is below half the mean point spacing;
/// a closed curve of more than three points whose gap is below a quarter of
/// the spacing drops its last point as a duplicate of the first.
/// Builds a vtkCellLocator on `mesh`. Empty for a missing or cell-less mesh or curve, or a
/// curve of fewer than 3 points.
SurfaceCurve projectCurveToSurface(vtkDataSet* mesh, vtkPointSet* curve);
/// The same with a locator the caller built on `mesh` (reused across calls).
/// Empty when any argument is missing, the mesh has no cells, or the curve
/// has fewer than 3 points or a non-finite one.
SurfaceCurve projectCurveToSurface(vtkDataSet* mesh, vtkPointSet* curve, vtkAbstractCellLocator* locator);

/// sqrt(2 A / T) over the triangulated mesh (area A, T cells): the leg of a
/// right isosceles triangle of the mean triangle area, in mm. 1.0 for a
/// missing, cell-less or zero-area mesh.
double typicalEdgeLength(vtkDataSet* mesh);

/// Collects, in id order, the polygon cells (3 points or more, not deleted)
/// whose mask byte is non-zero. `cells` is replaced by a new array whose point
/// ids still refer to `mesh`'s points; `cellIds` receives the mesh cell ids.
/// Mask entries past its end count as 0.
void collectMaskedPolys(vtkPolyData* mesh, const std::vector<char>& mask, vtkSmartPointer<vtkCellArray>& cells,
    std::vector<vtkIdType>& cellIds);

/// A polydata over `mesh`'s own points object (shared, not copied) whose polys
/// are `cells`; the point data is passed through and cell tuple k is the
/// mesh's tuple of cell `cellIds[k]`.
vtkSmartPointer<vtkPolyData> makePolySubset(
    vtkPolyData* mesh, vtkCellArray* cells, const std::vector<vtkIdType>& cellIds);

/// A copy without the points no cell uses: used points keep their order and
/// point data; every cell (deleted ones as empty cells, so cell k stays cell
/// k) becomes a poly cell with remapped ids; cell data is passed through and
/// the active point scalars keep their name. Null for a null mesh.
vtkSmartPointer<vtkPolyData> removeUnusedPoints(vtkPolyData* mesh);

/// The mesh with consistently ordered, unsplit point normals (no cell
/// normals), automatically oriented outward when `autoOrient`; the output of
/// vtkPolyDataNormals shallow-copied into a new polydata, so points keep
/// their ids. Null for a null mesh.
vtkSmartPointer<vtkPolyData> consistentPointNormals(vtkPolyData* mesh, bool autoOrient);

} // namespace geom
