#pragma once

/// The densify tool started (busy true) or ended (busy false) a job;
/// succeeded is true only when a changed surface was applied and recorded.
struct DensifyBusyEvent {
    bool busy = false;
    bool succeeded = false;
};
