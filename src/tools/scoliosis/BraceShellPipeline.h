#pragma once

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
///   `boundaryLoops` come from it.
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
/// - Rim: both faces joined by a strip of max(rimRows, 2) rows.
/// - When faces of that shell still cross (beside a rim a cut through a
///   noisy scan left ragged), densification, offset and rim are made once
///   more on the cleaned surface with its rim points moved half-way towards
///   their rim neighbours three times (none where a triangle beside it would
///   turn by more than 60 degrees), and that shell is kept where fewer of its
///   faces cross; the progress is not told again.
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

} // namespace scoliosis
