#pragma once

#include "scene/HeadLayer.h"

/// Scene handler of the head layers: the tubes marking the slices of a head scan.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class HeadLayerHandler {
public:
    HeadLayerMap layers; ///< slice id -> layer
};
