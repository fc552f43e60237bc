#pragma once

#include <array>
#include <vector>

class vtkPolyData;

namespace splint {

/// The closed curve through the palmar cut handles, pulled onto the surface:
/// a closed Kochanek spline (tension, bias and continuity 0) through the
/// handles sampled at 400 steps, each handle's nearest sample pinned to the
/// handle's closest surface point, the other samples drawn towards the surface
/// and smoothed ten times. A sample is drawn to the nearest point of a face
/// that faces within about 70 degrees (either winding) of the way the faces
/// of the handles either side face, blended along the curve between them,
/// looked for within three times its distance to the nearest face, and to
/// the nearest point of any face where none is found (or where those two
/// handles' faces face apart). Empty without cells, with fewer than 3 handles or
/// when the spline gives 7 samples or fewer, and for mesh points that are not
/// finite or out of scale (splint::pointsRefusal) or a handle that is not
/// finite or beyond ±geom::kMaxCoordinateMm. Main thread.
std::vector<std::array<double, 3>> sampleHandleCurve(
    vtkPolyData* mesh, const std::vector<std::array<double, 3>>& handles);

} // namespace splint
