#pragma once

#include <string>

/// The hole tool's Apply ended, also when it was refused. `ok` is true only
/// when the holes were cut into the mesh.
struct HsdHoleApplyFinishedEvent {
    bool ok = false;
    std::string statusKey; ///< translation key of the outcome
};
