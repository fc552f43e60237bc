#pragma once

#include <string>

/// The volume tool's apply ended (once per accepted apply). `success` is true
/// only when the new surface was put into the scene.
struct VolumeApplyFinishedEvent {
    bool success = false;
    std::string message; ///< status text, UTF-8
};
