#pragma once

#include <string>
#include <vector>

/// The limb lengthening tool: cuts the limb model at a height and inserts a
/// gap, applied through ApplyLimbLengtheningCommand.
///
/// So far only the refresh that the command calls exists; it records its
/// calls in `calls`. The gap preview and height range come with the tool
/// panel. Main thread only.
class LimbLengtheningHandler {
public:
    LimbLengtheningHandler() = default;
    virtual ~LimbLengtheningHandler() = default;

    LimbLengtheningHandler(const LimbLengtheningHandler&) = delete;
    LimbLengtheningHandler& operator=(const LimbLengtheningHandler&) = delete;

    /// Drops the gap preview and brings the tool's state in line with the
    /// changed default mesh.
    void refreshAfterMeshChange();

    std::vector<std::string> calls; ///< names of the operations called, oldest first
};
