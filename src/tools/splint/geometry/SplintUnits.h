#pragma once

class vtkPolyData;

namespace splint {

/// Model units per millimetre, chosen from the largest bounding-box extent e
/// of a model: 0.001 below 10 (metres), 0.01 from 10 to below 100
/// (centimetres-as-tenths models), 1.0 from 100 up and when e is not
/// positive. `bounds` is xmin, xmax, ymin, ymax, zmin, zmax.
double unitFactorForBounds(const double bounds[6]);

/// unitFactorForBounds of the mesh's bounds; 1.0 for a null or empty mesh.
double unitFactorForMesh(vtkPolyData* mesh);

} // namespace splint
