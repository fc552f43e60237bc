#pragma once

#include <string>

/// The hinge tool's Apply ended, also when it was refused. `ok` is true only
/// when the hinge was cut into the mesh.
struct HsdHingeApplyFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};
