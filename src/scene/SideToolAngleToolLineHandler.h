#pragma once

/// Scene handler of the lines drawn by the angle side tool.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class SideToolAngleToolLineHandler {
};
