#pragma once

#include <array>
#include <vector>

class vtkPolyData;

namespace splint {

/// The closed curve through the palmar cut handles, pulled onto the surface:
/// a closed Kochanek spline (tension, bias and continuity 0) through the
/// handles sampled at 400 steps, each handle's nearest sample pinned to the
/// handle's closest surface point, the other samples drawn towards the surface
/// and smoothed ten times. Empty without cells, with fewer than 3 handles or
/// when the spline gives 7 samples or fewer, and for mesh points that are not
/// finite or out of scale (splint::pointsRefusal) or a handle that is not
/// finite or beyond ±geom::kMaxCoordinateMm. Main thread.
std::vector<std::array<double, 3>> sampleHandleCurve(
    vtkPolyData* mesh, const std::vector<std::array<double, 3>>& handles);

} // namespace splint
