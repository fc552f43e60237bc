#pragma once

#include "tools/smoothing/MeshNeighbourhood.h"

/// Result of the background noise analysis of the scan. An all-zero report
/// withdraws a smoothing recommendation shown before (published when an
/// analysis starts); the real report follows when the newest analysis ends.
struct MeshSmoothingAnalysisCompletedEvent {
    MeshNoiseReport report;
};
