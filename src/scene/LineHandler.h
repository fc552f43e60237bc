#pragma once

#include <map>
#include <memory>
#include <string>

#include <vtkLineSource.h>
#include <vtkSmartPointer.h>

class Mesh;

/// A straight segment drawn on the scene: its source (whose two end points
/// define it) and the mesh that shows the source's output.
struct SceneLine {
    vtkSmartPointer<vtkLineSource> source;
    std::shared_ptr<Mesh> mesh;
};

/// Scene handler of the straight lines drawn on the scene, by key (for
/// example "drawing_plane", the line of a plane being drawn).
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class LineHandler {
public:
    std::map<std::string, std::shared_ptr<SceneLine>> lines;
};
