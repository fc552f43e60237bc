#pragma once

#include "scene/PlyMeshReader.h"

#include <vtkType.h>

class vtkPolyData;

namespace meshio {

/// Turns the faces of a freshly read mesh into triangles, in place, so that
/// no usable face is lost.
///
/// Consecutive repeated corners are removed first. A face left with fewer
/// than three distinct corners, a triangle of zero area, and a polygon whose
/// corners all lie on one line are unusable: they are dropped and counted in
/// `adjustments.skippedFaces`. A quadrilateral is split along the diagonal
/// whose two triangles face the same way (the shorter diagonal when both
/// do), so twisted and concave quads stay whole. Larger polygons are ear-cut
/// in their own plane (vtkPolygon) and fanned from their first corner when
/// that gives up. Strips become triangles with alternating winding, their
/// degenerate joints dropped. Split polygons and strips are counted in
/// `adjustments.triangulatedFaces`. Vertices, lines, point data and cell data
/// (copied to every triangle of its face) are kept. A mesh whose faces are
/// all triangles of non-zero area is left untouched.
///
/// Returns the number of triangles the mesh has afterwards. Any thread, as
/// long as nobody else uses `mesh`.
vtkIdType triangulateLoadedFaces(vtkPolyData* mesh, MeshLoadAdjustments& adjustments);

} // namespace meshio
