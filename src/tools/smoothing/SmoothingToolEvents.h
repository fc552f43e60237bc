#pragma once

#include "tools/smoothing/MeshNeighbourhood.h"

/// Result of the background noise analysis of the scan. An all-zero report
/// withdraws a smoothing recommendation shown before (published when an
/// analysis starts); the real report follows when the newest analysis ends.
struct MeshSmoothingAnalysisCompletedEvent {
    MeshNoiseReport report;
};

/// The smoothing tool started (busy true) or ended (busy false) a smoothing of
/// the scan; applied is true only when the smoothed surface replaced the scan
/// and entered the history.
struct SmoothingBusyEvent {
    bool busy = false;
    bool applied = false;
};
