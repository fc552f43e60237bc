#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

/// Cuts `regionCells` out of a triangle mesh and closes the opening with a
/// refined, faired patch (CGAL Polygon Mesh Processing: triangulate, refine
/// and fair the hole, Liepa 2003 style), so that a removed bump is replaced by
/// a surface continuing the curvature around it.
///
/// Only the mesh's points and its triangles take part; other cells are
/// dropped. After the cut the soup is repaired and oriented, and of all open
/// boundaries only the one nearest to the removed region's rim is filled;
/// holes that were already in the scan stay open. The patch and its rim are
/// then smoothed (5 Taubin iterations, lambda 0.5, mu -0.53) and point normals
/// are computed (no splitting).
///
/// `fairingContinuity` is clamped to [0, 2]: 0 positional, 1 tangent,
/// 2 curvature continuity at the hole boundary.
///
/// Returns a new polydata (float points, triangles, point normals; no other
/// arrays of the input), or null on any failure: null mesh, no points, points
/// that are not usable (geom::pointsUsable: a NaN or infinite coordinate, one
/// beyond 10 km, a box over 10 m), empty region, nothing left after the cut,
/// no rim point, no boundary cycle, an exception inside. Region ids that are
/// no cell of the mesh are ignored. The input is never modified. Keeps no state; runs on the
/// caller's worker thread on a mesh no other thread writes.
vtkSmartPointer<vtkPolyData> defeatureRegion(
    vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells, int fairingContinuity);
