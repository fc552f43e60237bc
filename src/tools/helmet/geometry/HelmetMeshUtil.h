#pragma once

#include <vtkSmartPointer.h>

#include <string>

class vtkDataArray;
class vtkPolyData;

/// Small mesh helpers shared by the helmet geometry kernels.
namespace helmet {

/// Adds `array` to the mesh's point data, replacing an array of the same name.
void replacePointArray(vtkPolyData* mesh, vtkDataArray* array);

/// The boundary edges of `mesh` (edges used by one polygon) as line cells,
/// from a feature-edge extraction with only boundary edges on (no colouring).
vtkSmartPointer<vtkPolyData> boundaryEdgeLines(vtkPolyData* mesh);

/// The non-manifold edges of `mesh` (edges used by three or more polygons) as
/// line cells, extracted the same way.
vtkSmartPointer<vtkPolyData> nonManifoldEdgeLines(vtkPolyData* mesh);

/// Why `mesh` (named `what` in the line) cannot be worked on: a Turkish
/// warning line for a non-finite point or coordinates out of scale
/// (geom::pointsUsable), empty when it is usable or null.
std::string unusableGeometryWarning(const vtkPolyData* mesh, const std::string& what);

/// The Turkish warning line for a parameter that is not a number or infinite.
std::string invalidParameterWarning(const std::string& name);

/// The Turkish warning line saying that `count` loose shells beside the head
/// (debris, a second scan) were set aside and the largest shell was used.
std::string setAsideShellsWarning(int count);

} // namespace helmet
