#pragma once

/// Scene handler of the planes drawn on the scene.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class PlaneHandler {
};
