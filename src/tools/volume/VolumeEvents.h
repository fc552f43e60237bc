#pragma once

#include <string>

/// The volume tool started an accepted apply.
struct VolumeApplyStartedEvent {};

/// Progress of the running volume apply.
struct VolumeApplyProgressEvent {
    int percentage = 0; ///< 0..100
    std::string text;   ///< status text, UTF-8; may be empty
};

/// The volume tool's apply ended (once per accepted apply). `success` is true
/// only when the new surface was put into the scene.
struct VolumeApplyFinishedEvent {
    bool success = false;
    std::string message; ///< status text, UTF-8
    /// The wall that was built, mm (the uniform thickness, or the thickest
    /// of a graded wall); 0 unless `success`.
    double wallMm = 0.0;
    /// What the user should know of a shell that was put into the scene
    /// (scan points left out of it, a wall that is not yet a printable
    /// solid), UTF-8, in the user's language; empty when there is nothing
    /// to tell, and always unless `success`.
    std::string notice;
};
