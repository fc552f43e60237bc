#pragma once

#include <map>
#include <memory>
#include <string>

#include "scene/Anchor.h"
#include "scene/IMeshHandler.h"

/// Scene handler of the anchor blocks placed on the scan, by name.
/// Created and owned by the mesh module for the life of a workspace.
/// Threading: main thread only.
class AnchorHandler : public IMeshHandler {
public:
    /// Anchors subscribe nothing of their own.
    void subscribeToMeshEvents() override {}

    std::map<std::string, std::shared_ptr<Anchor>> anchors; ///< name -> anchor; empty at construction
};
