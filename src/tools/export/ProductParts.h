#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkPolyData;

/// The connected parts of a device mesh, for an export that found more
/// parts than the device makes: what each part is, and the largest alone.
namespace product {

struct PartSummary {
    long long triangles = 0; ///< faces of the part
    std::array<double, 3> centre {0.0, 0.0, 0.0}; ///< mean of its points, mm
};

/// The parts of `mesh` (faces joined through shared points), largest first
/// (most faces; the first found on ties). Empty for a null mesh or one
/// without faces. `mesh` is only read; any thread.
std::vector<PartSummary> partsOf(vtkPolyData* mesh);

/// A new mesh with the largest part of `mesh` alone (as partsOf orders
/// them), without the points the other parts used; null for a null mesh or
/// one without faces. `mesh` is only read; any thread.
vtkSmartPointer<vtkPolyData> largestPart(vtkPolyData* mesh);

} // namespace product
