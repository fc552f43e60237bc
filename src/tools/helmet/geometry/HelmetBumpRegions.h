#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkActor;
class vtkPolyData;

/// A closed loop drawn on the head around a bump the helmet must relieve.
struct BumpRegion {
    vtkSmartPointer<vtkPolyData> curve;               ///< deep copy of the loop's spline curve
    std::array<double, 3> centroid {0.0, 0.0, 0.0};   ///< mean of the marker centres: the inside seed
    std::vector<std::array<double, 3>> controlPoints; ///< marker centres in id order
    vtkSmartPointer<vtkActor> actor;                  ///< the region's line in the 3D view
};

/// The geometry of one region handed to the vertex-set collection.
struct RegionLoop {
    vtkSmartPointer<vtkPolyData> curve;               ///< a deep copy
    std::array<double, 3> centroid {0.0, 0.0, 0.0};
};

/// For each loop, the point ids of the cells of `head` on its centroid's side
/// (each id once); loops whose side has no cell or at most 2 points give no
/// set. Empty for a null head. Reads `head` only; any thread.
std::vector<std::vector<vtkIdType>> collectRegionVertexSets(vtkPolyData* head, const std::vector<RegionLoop>& loops);

/// The line actor of a finished region: width 3, purple, not pickable,
/// drawn over the surface.
vtkSmartPointer<vtkActor> makeBumpRegionActor(vtkPolyData* curve);
