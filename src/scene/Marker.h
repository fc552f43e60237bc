#pragma once

#include <memory>

#include <vtkCubeSource.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

class Mesh;

/// A marker point placed on the scene: a small sphere or cube around its
/// position. The actor of `mesh` is the marker's visual; the marker's shown
/// position is the centre of that actor's bounds.
///
/// Threading: main thread only. Held by std::shared_ptr in MarkerHandler.
class Marker {
public:
    /// A marker at (x, y, z) mm. Shape kind 1 gives a cube of edge 2 × size;
    /// any other kind a sphere of radius size (mm). The source is updated at
    /// once and its output becomes the polydata of a new Mesh (new mapper and
    /// actor).
    Marker(int shapeKind, double x, double y, double z, double size);

    std::shared_ptr<Mesh> mesh;                   ///< the visual; never null after construction
    double size = 0.0;                            ///< sphere radius or half the cube edge, mm
    vtkSmartPointer<vtkSphereSource> sphereSource; ///< set for spheres, else null
    vtkSmartPointer<vtkCubeSource> cubeSource;     ///< set for cubes, else null
};
