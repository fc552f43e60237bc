#pragma once

#include "scene/ProductMeshCheck.h"
#include "tools/scoliosis/geometry/BraceShell.h"

#include <atomic>

class vtkPolyData;

namespace scoliosis {

/// Turns the trimmed brace surface (features already cut) into the closed
/// brace shell, in five reported stages: cleanup (10), densification (35),
/// wall offset (65), rim closing (90), validation (100).
///
/// - Cleanup: triangles only, coincident points merged (1e-6 mm), edges
///   shorter than 0.05 mm collapsed where the surface stays manifold
///   (geom::collapseShortEdges), no attribute data; `inputTriangles` and
///   `boundaryLoops` come from it. The corners of its rims (where the
///   opening's edge meets a trim line, turning by more than about 50 degrees
///   over 3 mm) are rounded (volume::pipeline::rimsSmoothed): their rim
///   points move half-way towards their rim neighbours three times (none
///   where a triangle beside it would turn by more than 60 degrees), as the
///   rim strip of a sharp corner runs through the triangles inside it.
/// - Densification: the target edge e = max(sqrt(8 area / R), minEdgeLength)
///   with R = max(targetTriangles, 10,000); only a surface whose mean edge is
///   above 1.15 e is subdivided, at e, 1.6 e, 1.6² e, 1.6³ e until a result has
///   fewer than R + R/2 triangles and keeps the number of rims. When no
///   attempt is accepted the cleaned surface goes on unchanged.
/// - Offset: the volume builder's wall of max(wall, 0.2) mm, easing to
///   `edgeWall` at the rims over `edgeFalloff` when that is thinner. When the
///   offset face lies nearer the torso axis than the surface (mean horizontal
///   distance from the centre of the x-y bounds, at most ~20,000 points per
///   face) it is rebuilt once with its directions turned outwards.
/// - Rim: both faces joined by a strip of max(rimRows, 2) rows. The outer
///   face is then lifted, away from the surface, where its triangles pass
///   nearer the surface than the wall by more than 0.08 mm (over the bumps
///   of a noisy scan, beside the holes), farther than a wall from the rims.
/// - When faces of that shell still cross (beside a rim a cut through a
///   noisy scan left ragged), densification, offset and rim are made once
///   more on the cleaned surface with all its rim points moved half-way towards
///   their rim neighbours three times (none where a triangle beside it would
///   turn by more than 60 degrees), and that shell is kept where fewer of its
///   faces cross; the progress is not told again.
///
/// - The shell states with itself (mesh::stateThinnerTowardsRims) where its
///   wall eases to `edgeWall`: within `edgeFalloff` and a wall of the rim
///   points the thickness eases from, no thinner than `edgeWall` less
///   kBraceWallToleranceMm.
///
/// Failure: `error` holds a key (scs_shell_err_empty, _no_triangles,
/// _offset, _offset_dir, _rim, or scs_scan_not_usable for non-finite or
/// out-of-scale points) and `shell` stays null; the counts gathered so far
/// stay set. `cancel` (may be null; only read) is checked after every stage,
/// between densification attempts and inside the density and volume filters;
/// once set, `error` is "iptal" and there is no shell. Never throws.
///
/// Threading: runs on the caller's thread (a worker); `progress` is called
/// there too. The input is only read.
ShellResult runShellPipeline(vtkPolyData* surface, const ShellParams& params,
    const ShellProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

/// What the brace's wall may read under what it is built to (mm): the wall
/// measure's tolerance.
inline constexpr double kBraceWallToleranceMm = 0.1;

/// The product check of a finished brace: one closed shell whose faces cross
/// nowhere (embossed text is a second, small body on its wall, counted apart
/// from the parts, whose letters' own walls are not judged), its wall nowhere under `wallMm` less
/// kBraceWallToleranceMm, except beside the rims `shell` states it eases
/// towards (runShellPipeline), where the stated edge minimum holds.
mesh::ProductMeshCheckParams braceProductCheck(double wallMm, vtkPolyData* shell);

} // namespace scoliosis
