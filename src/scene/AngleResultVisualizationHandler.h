#pragma once

#include "scene/IMeshHandler.h"

/// Scene handler of the overlay that shows a measured angle.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class AngleResultVisualizationHandler : public IMeshHandler {
};
