#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

/// Name of the per-point raise (float, millimetres) the mould writes and shows.
inline constexpr const char* kMoldDepthArrayName = "MoldDepth";

/// Most relaxation passes computeMoldDepth runs (each walks the whole band).
inline constexpr int kMaxMoldSmoothingPasses = 1000;

/// Raises one side of a closed loop on a scan outward for the positive mould.
///
/// Returns null (refused) for a null mesh, a mesh with a point that is not
/// finite or outside the shared bounds (scene/GeometryInputChecks.h), a loop
/// point that is not finite or beyond kMaxCoordinateMm, a depth or band that
/// is not finite or beyond ±kMaxExtentMm, more than kMaxMoldSmoothingPasses
/// passes, or when memory runs out; otherwise a deep copy without any earlier
/// "MoldDepth" array. When the loop is not empty, `depthMm` is not 0, the
/// region is not empty and point normals can be computed, every point of the
/// cells `regionCells` (ids outside the mesh are ignored) moves along its
/// outward normal by depth x smoothstep(distance to the loop / band)
/// (the full depth when `bandMm` <= 1e-6; points on the loop stay), the
/// transition band is then relaxed `smoothingPasses` times toward its
/// neighbours (half a step per pass, all at once), and the copy carries
/// "MoldDepth" (the raise along the outward normal, never negative, 0 outside
/// the region) as its active scalars. Outward is decided by the point
/// farthest from the bounds centre, far points (a stray scanner vertex,
/// geom::withoutFarPoints) left out of both, so inward-facing normals are
/// handled. `loop` is closed implicitly. Pure: the input is only read; safe
/// on a worker thread over data nobody else touches. Never throws.
vtkSmartPointer<vtkPolyData> computeMoldDepth(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells,
    const std::vector<std::array<double, 3>>& loop, int smoothingPasses, double depthMm, double bandMm);
