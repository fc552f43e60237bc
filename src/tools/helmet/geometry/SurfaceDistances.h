#pragma once

#include <array>
#include <vector>

class vtkPolyData;

namespace helmet::validation {

/// Signed distance of every point of `points` to `surface` (VTK implicit
/// polydata distance: negative inside a closed surface). One distance
/// function per slot of geom::parallelForSlots (as many as there are worker
/// threads), each with its own copy of the surface, so the values do not
/// depend on the scheduling (fewer functions when there are few points for
/// a large surface). One zero per point when the surface is null or
/// has no points; empty for a null point mesh.
std::vector<double> signedPointSurfaceDistances(vtkPolyData* points, vtkPolyData* surface);

/// The same for loose positions.
std::vector<double> signedSurfaceDistances(const std::vector<std::array<double, 3>>& positions, vtkPolyData* surface);

} // namespace helmet::validation
