#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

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

/// The points of a triangle surface that VTK's windowed-sinc filter keeps in
/// place because of feature edges (feature-edge smoothing at
/// `featureAngleDegrees`, edge angle `edgeAngleDegrees`): a feature edge is
/// one shared by exactly two triangles whose unit normals (as vtkPolygon
/// computes them) have a dot product at or below the feature angle's cosine;
/// a point on one or more than two of them, or on feature edges and boundary
/// or non-manifold edges, is held, as is a point on exactly two that turn by
/// more than the edge angle. Returns false, and the caller must let the filter
/// classify itself, when the surface is not all triangles, when some point
/// would slide along two feature edges, or when a value lies within 1e-9 of a
/// threshold. `held` is in ascending order. Ids must be valid. Parallel;
/// reads only.
bool pointsHeldByFeatureEdges(
    vtkPolyData* surface, double featureAngleDegrees, double edgeAngleDegrees, std::vector<vtkIdType>& held);

} // namespace geom
