#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <optional>
#include <vector>

class vtkActor;
class vtkRenderer;

namespace splint {

/// The world point of the surface under display pixel (x, y): a cell picker
/// of tolerance 0.005; nothing without a renderer or a hit cell, for a pixel
/// that is not finite or a hit point that is not.
std::optional<std::array<double, 3>> pickSurfacePoint(vtkRenderer* renderer, double x, double y);

/// Adds a yellow, unpickable joint sphere (resolution 24) at `centre` to
/// `renderer` and to `markers`; nothing without a renderer, for a radius not
/// within 0 … geom::kMaxExtentMm or a centre that is not finite.
void addJointMarker(std::vector<vtkSmartPointer<vtkActor>>& markers, vtkRenderer* renderer,
    const std::array<double, 3>& centre, double radius);

/// Removes the markers from `renderer` (when given) and empties the list.
void removeJointMarkers(std::vector<vtkSmartPointer<vtkActor>>& markers, vtkRenderer* renderer);

} // namespace splint
