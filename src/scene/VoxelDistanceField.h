#pragma once

#include <vtkSmartPointer.h>

class vtkImageData;
class vtkPolyData;

namespace mesh {

/// Sampling of an unsigned distance field on a regular grid.
struct DistanceFieldGrid {
    double bounds[6] = {0, 0, 0, 0, 0, 0}; ///< x min, x max, y min, y max, z min, z max of the grid (mm)
    int dimensions[3] = {8, 8, 8};         ///< samples per axis (each ≥ 2); the samples span the bounds
    double reach = 1.0;                    ///< mm; distances are exact up to this, farther samples hold it
};

/// Unsigned distance (mm) from every grid sample to the nearest triangle of
/// `triangles` (other cell kinds are ignored), as float point scalars of a
/// new image. Samples farther than `reach`, and every sample of the grid's
/// outer boundary (capping, so every iso-surface below `reach` closes), hold
/// `reach`. Work is proportional to the triangles times the samples within
/// `reach` of each, and runs in parallel over z-slices. Null for a null mesh
/// or unusable grid. Any thread; the input is only read.
vtkSmartPointer<vtkImageData> unsignedDistanceField(vtkPolyData* triangles, const DistanceFieldGrid& grid);

} // namespace mesh
