#pragma once

#include "scene/IMeshHandler.h"

/// Scene handler of the points picked by the angle side tool.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class SideToolAngleToolMarkerHandler : public IMeshHandler {
};
