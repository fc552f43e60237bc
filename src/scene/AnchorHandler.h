#pragma once

#include "scene/IMeshHandler.h"

/// Scene handler of the anchor blocks placed on the scan.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class AnchorHandler : public IMeshHandler {
public:
    /// Anchors subscribe nothing of their own.
    void subscribeToMeshEvents() override {}
};
