#pragma once

#include "scene/PlyMeshReader.h"

#include <vtkType.h>

#include <span>

class vtkPolyData;

namespace meshio {

/// Turns the faces of a freshly read mesh into triangles, in place, so that
/// no usable face is lost.
///
/// Consecutive repeated corners are removed first. A face left with fewer
/// than three distinct corners and a polygon of more than three corners that
/// all lie on one line are unusable: they are dropped and counted in
/// `adjustments.skippedFaces`. A triangle of three distinct corners on one
/// line (a sliver) is kept for repairLoadedSurface, which folds it onto its
/// longest edge without opening the surface. A quadrilateral is split along the diagonal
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

/// Replaces the cell data of `mesh` for a new cell order: its first
/// `keptCells` cells (vertices and lines) as before, then one tuple per
/// triangle t copied from cell `origin[t]` of the old order.
void remapLoadedCellData(vtkPolyData* mesh, vtkIdType keptCells, std::span<const vtkIdType> origin);

} // namespace meshio
