#pragma once

#include "tools/geom/LargeVector.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <utility>
#include <span>
#include <vector>

class vtkPolyData;

/// Closing holes of a scanned surface with separate patch meshes.
///
/// A patch covers one closed boundary loop (as found by geom::findBoundaryLoops)
/// with a nearly equilateral triangulation of the loop's mean plane; relaxation
/// then bends the flat patch toward the surrounding surface. Patches carry the
/// point array "hole_fill_interior" (vtkDoubleArray, 1 component): 0 for a copy
/// of a loop point, 1 for a point created inside the hole. Relaxation moves only
/// points marked 1; callers remove the array before a mesh leaves them.
///
/// No state; any thread, each call on its own meshes. Inputs are never
/// modified except the mesh relaxHoleFillPatch is asked to relax.
namespace geom {

/// Name of the point array that marks hole-patch interior points.
inline constexpr const char* kHoleFillInteriorArray = "hole_fill_interior";

/// Median length (mm) of the cell segments of `mesh` (closing segments
/// included, shared edges counted per cell). 1.0 for a mesh without segments
/// or a median not above 1e-9. Never fails.
double referenceEdgeLength(vtkPolyData* mesh);

/// referenceEdgeLength that also gives, when `triangleNormals` is set, the
/// unit normal of every triangle of an all-triangle mesh (three values per
/// cell, in cell order, as vtkTriangle::ComputeNormal gives them over the
/// points as doubles) from the same reading of the points. Left empty for a
/// mesh with other cells or invalid ids, or one measured another way (too
/// few cells for the one-pass median, an unusual length spread, points
/// neither float nor double).
double referenceEdgeLength(vtkPolyData* mesh, LargeBuffer<double>* triangleNormals);

/// The same over the segment lengths already measured (any order, no NaN).
double referenceEdgeLengthOf(std::span<const double> lengths);

/// A new patch closing `loop` (point ids of `mesh` in loop order, first id not
/// repeated). Patch points: the n loop points first (patch id i = loop position
/// i), then interior points of a triangular lattice in the loop's Newell plane.
/// The spacing is max(sqrt(area / (budget * 0.866)), referenceLength), so
/// `budget` (>= 1) bounds the interior point count; budget <= 0 uses
/// referenceLength alone. Lattice points nearer than 0.55 x spacing to the loop
/// are left out. The plane is triangulated by constrained Delaunay with the
/// loop as constraint (geom::triangulateWithBoundary); triangles outside the
/// loop are dropped.
///
/// When that patch does not span the loop exactly (a rim edge left uncovered,
/// an edge used more than twice, a corner below 0.01 degree: the rim folds over
/// itself in the plane, so that the triangulation refuses it), the loop
/// is triangulated on the surface instead (geom::triangulateHoleLoop, same
/// layout and budget). So is a loop whose patch would join two loop points
/// that `mesh` already joins by an edge (a chord of the hole the surface has,
/// as a narrow bridge across it); the surface triangulation never uses such
/// a chord, so the merged patch leaves no edge of three triangles.
///
/// A loop of three corners on one line (no area) gets the one flat triangle
/// on its corners. Returns null when the loop has fewer than 3 ids, or more
/// than three and no area, or the plane frame cannot be built.
vtkSmartPointer<vtkPolyData> fillHole(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, int budget,
                                      double referenceLength);

/// fillHole with the loop's chords already known (existingChords(mesh,
/// loops)[i] for loops[i]): several holes of one scan are searched in one
/// pass over its polygons instead of one pass each.
vtkSmartPointer<vtkPolyData> fillHole(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, int budget,
    double referenceLength, const std::vector<std::pair<int, int>>& chords);

/// Per loop of `loops` (point ids of `mesh` in loop order), the pairs (i, j),
/// i < j, of its positions that are not neighbours on the loop and whose
/// points a polygon side of `mesh` joins, sorted, each once. One parallel pass
/// over the polygons for all loops; loops may share points; ids out of range
/// are ignored. Empty lists for a null mesh. Reads only.
std::vector<std::vector<std::pair<int, int>>> existingChords(
    vtkPolyData* mesh, const std::vector<std::vector<vtkIdType>>& loops);

/// Laplacian relaxation, in place, of the points of `mesh` whose
/// "hole_fill_interior" value exceeds 0.5 (a patch, or a mesh with patches
/// merged in). Each of `iterations` Jacobi passes moves a point by `factor`
/// toward the mean of its edge neighbours (with multiplicity); points of the
/// scan never move. `progress`, when set, is called after each pass with
/// (pass counted from 1, iterations) on the calling thread. Does nothing for
/// a null mesh or one without a vtkDoubleArray of that name.
void relaxHoleFillPatch(vtkPolyData* mesh, int iterations, const std::function<void(int, int)>& progress,
                        double factor);

} // namespace geom
