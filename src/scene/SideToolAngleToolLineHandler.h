#pragma once

#include <array>
#include <memory>
#include <vector>

class Mesh;

/// One leg of the angle side tool: a line drawn over the surface it lies on.
class AngleToolLine {
public:
    AngleToolLine(const std::array<double, 3>& p, const std::array<double, 3>& q);
    std::shared_ptr<Mesh> mesh; ///< the line's polydata, mapper and actor
};

/// Scene handler of the lines drawn by the angle side tool.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class SideToolAngleToolLineHandler {
public:
    /// Appends a leg from p to q.
    void addLine(const std::array<double, 3>& p, const std::array<double, 3>& q);

    std::vector<std::shared_ptr<AngleToolLine>> lines; ///< insertion order
};
