#pragma once

/// Scene handler of the straight lines drawn on the scene.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class LineHandler {
};
