#pragma once

#include <map>
#include <memory>

#include <vtkPlaneSource.h>
#include <vtkSmartPointer.h>

class Mesh;

/// A plane drawn on the scene: its source and the mesh that shows it.
struct ScenePlane {
    vtkSmartPointer<vtkPlaneSource> source;
    std::shared_ptr<Mesh> mesh;
};

/// Scene handler of the planes drawn on the scene, by index (plane 0 is the
/// cutting plane drawn with Alt in drawing-plane mode).
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class PlaneHandler {
public:
    std::map<int, std::shared_ptr<ScenePlane>> planes;
};
