#pragma once

/// Scene handler of the head layers: the tubes marking the slices of a head scan.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class HeadLayerHandler {
};
