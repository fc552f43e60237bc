#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkCellArray;
class vtkFloatArray;
class vtkPolyData;

namespace geom {

/// True when every edge of `polys` (over `pointCount` points) is used at most
/// twice, and twice only in opposite directions: the surface is manifold along
/// its edges and consistently oriented, so vtkPolyDataNormals' consistency
/// pass would reorder nothing. Ids must be valid. Parallel; reads only.
bool isOrientedManifold(vtkCellArray* polys, vtkIdType pointCount);

/// Point normals as vtkPolyDataNormals gives them (splitting off) when its
/// consistency pass changes nothing: per point the sum of the unit normals of
/// the polygons around it, added in cell order, normalised; a float array
/// named "Normals" with one tuple per point (zero for unused points).
vtkSmartPointer<vtkFloatArray> summedPolygonNormals(vtkPolyData* surface);

} // namespace geom
