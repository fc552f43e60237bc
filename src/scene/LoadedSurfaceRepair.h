#pragma once

#include "scene/PlyMeshReader.h"

class vtkPolyData;

namespace meshio {

/// Mends the faults clinic scanners leave in a freshly triangulated mesh, in
/// place, and counts each change in `adjustments`:
///
/// - exact duplicate faces (the same three corners, in any order) are removed
///   but for the first (`removedDuplicateFaces`);
/// - a zero-area triangle whose three corners are distinct but lie on one
///   line (a sliver) is collapsed onto its longest edge: the face across that
///   edge is split at the middle corner, so a closed surface stays closed
///   (`collapsedSlivers`); a sliver that cannot be collapsed that way (its
///   longest edge is shared by more than one other face, or by another
///   sliver) is dropped and counted in `skippedFaces`;
/// - each closed, consistently wound shell whose faces all wind inward
///   (negative enclosed volume) is turned outward, its point and cell normals
///   with it (`flippedShells`);
/// - each open, consistently wound piece (a scan left open at the neck, the
///   wrist or a rim) is closed for the test by a cone from the middle of its
///   border; when the volume so enclosed is clearly negative the piece is
///   turned outward the same way (`flippedOpenShells`). A piece of at least
///   1,000 faces and a tenth of the mesh whose volume leans to neither side
///   (a nearly flat or saddle-shaped scan) is left as it is and counted
///   (`undecidedOpenShells`). A piece with an edge shared by more than two
///   faces or wound alike in both is never turned.
///
/// When the faces form more than one connected piece, their number is noted
/// (`separateShells`): head measurements then use the largest piece only.
///
/// Expects every polygon of `mesh` to be a triangle of three distinct
/// corners (triangulateLoadedFaces). Vertices, lines, point data and cell
/// data are kept. A mesh without these faults is left untouched. Any thread,
/// as long as nobody else uses `mesh`.
void repairLoadedSurface(vtkPolyData* mesh, MeshLoadAdjustments& adjustments);

} // namespace meshio
