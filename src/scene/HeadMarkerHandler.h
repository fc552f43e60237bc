#pragma once

/// Scene handler of the head landmarks (ears, orbitale and further head points).
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class HeadMarkerHandler {
};
