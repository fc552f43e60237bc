#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

class vtkPolyData;

namespace geom {

/// True when the triangles of `patch` cover exactly a loop of `loopSize`
/// points stored first in the patch (patch ids 0..loopSize-1 in loop order):
/// every loop edge (i, i + 1 mod loopSize) is used by one triangle, every other
/// edge by two, and no triangle has a corner below `minAngleDeg` degrees. A
/// patch that passes closes its hole completely once merged.
bool patchSpansLoop(vtkPolyData* patch, std::size_t loopSize, double minAngleDeg);

/// A patch for a hole bounded by `loop` (3D points in loop order, first not
/// repeated) that always spans the loop exactly, after Liepa ("Filling holes
/// in meshes", 2003): the loop is triangulated without new points by dynamic
/// programming, maximising the smallest corner angle (ties: least area), then
/// refined by splitting triangles at their centroids where the local edge
/// length of the rim allows, each split followed by Delaunay edge flips. Loops
/// longer than 1500 points start from a fan around their centroid instead.
///
/// Patch layout as geom::fillHole: the loop points first (patch id i = loop
/// position i), then the new interior points; point array "hole_fill_interior"
/// 0 for loop points, 1 for interior ones. At most `budget` (>= 1) interior
/// points are added. Null for fewer than 3 points.
///
/// `forbidden` lists pairs of loop positions that the patch must never join
/// by an edge (pairs out of range are ignored): chords of the hole that the
/// surrounding surface already has, which would leave an edge of three or
/// more triangles once the patch is merged. Neither the triangulation nor a
/// flip uses them; when every triangulation of the loop's corners would, the
/// loop is fanned around its centroid before refinement.
vtkSmartPointer<vtkPolyData> triangulateHoleLoop(const std::vector<std::array<double, 3>>& loop, int budget,
    const std::vector<std::pair<int, int>>& forbidden = {});

} // namespace geom
