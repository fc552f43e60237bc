#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

/// Name of the per-point raise (float, millimetres) the mould writes and shows.
inline constexpr const char* kMoldDepthArrayName = "MoldDepth";

/// Raises one side of a closed loop on a scan outward for the positive mould.
///
/// Returns null for a null mesh, otherwise a deep copy without any earlier
/// "MoldDepth" array. When the loop is not empty, `depthMm` is not 0, the
/// region is not empty and point normals can be computed, every point of the
/// cells `regionCells` (ids outside the mesh are ignored) moves along its
/// outward normal by depth x smoothstep(distance to the loop / band)
/// (the full depth when `bandMm` <= 1e-6; points on the loop stay), the
/// transition band is then relaxed `smoothingPasses` times toward its
/// neighbours (half a step per pass, all at once), and the copy carries
/// "MoldDepth" (the raise along the outward normal, never negative, 0 outside
/// the region) as its active scalars. Outward is decided by the point
/// farthest from the bounds centre, so inward-facing normals are handled.
/// `loop` is closed implicitly. Pure: the input is only read; safe on a
/// worker thread over data nobody else touches. Throws only what VTK or the
/// allocator throws.
vtkSmartPointer<vtkPolyData> computeMoldDepth(vtkPolyData* mesh, const std::vector<vtkIdType>& regionCells,
    const std::vector<std::array<double, 3>>& loop, int smoothingPasses, double depthMm, double bandMm);
