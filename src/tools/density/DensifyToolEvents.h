#pragma once

#include <string>

/// The densify tool started (busy true) or ended (busy false) a job;
/// succeeded is true only when a changed surface was applied and recorded.
struct DensifyBusyEvent {
    bool busy = false;
    bool succeeded = false;
    /// Translation key of a note for the panel at the end of a job that
    /// changed nothing ("densify_already_fine"); empty otherwise.
    std::string noteKey;
};
