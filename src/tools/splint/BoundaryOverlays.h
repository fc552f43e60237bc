#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>

class vtkActor;
class vtkPolyData;

namespace splint {

struct BoundaryRing;

/// Overlay pieces for boundary loops, picked arcs and picked points, shared
/// by the flare and bridge tools. They only build VTK objects (every actor
/// unpickable, so picks pass through to the mesh); adding and removing them
/// is the caller's business. Sizes in model units: callers scale millimetres
/// with unitFactorForMesh. Main thread.
using OverlayColour = std::array<double, 3>; ///< red, green, blue, 0-1

/// The loop as one closed polyline (n + 1 ids, the first repeated); null for
/// fewer than 2 points.
vtkSmartPointer<vtkPolyData> makeClosedLoopPolyline(const BoundaryRing& loop);

/// The open polyline from vertex `start` to `end` inclusive, stepping +1
/// (`forward`) or -1 modulo the loop size. Null when an index is out of
/// range, the loop has fewer than 3 points or fewer than 2 vertices result.
vtkSmartPointer<vtkPolyData> makeArcPolyline(
    const BoundaryRing& loop, vtkIdType start, vtkIdType end, bool forward);

/// A line actor drawn in front of the coincident surface; null for a null polyline.
vtkSmartPointer<vtkActor> makeLineActor(vtkPolyData* polyline, const OverlayColour& colour, double width);

/// A sphere of `radius` at `centre`; null when the radius is not positive.
vtkSmartPointer<vtkActor> makeSphereMarker(
    const std::array<double, 3>& centre, const OverlayColour& colour, double radius);

} // namespace splint
