#pragma once

/// The uniform remesh tool started (busy true) or ended (busy false) a job;
/// succeeded is true only when a changed surface was applied and recorded.
struct UniformRemeshBusyEvent {
    bool busy = false;
    bool succeeded = false;
};

/// The helmet smoothing tool started (busy true) or ended (busy false) a job;
/// applied is true when the smoothed surface replaced the scan.
struct HelmetSmoothBusyEvent {
    bool busy = false;
    bool applied = false;
};
