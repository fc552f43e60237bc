#pragma once

#include <cstdint>

/// Published by the import and export panels' binders when the user applies
/// whole-surface smoothing.
struct SmoothingRequestedEvent {
    int iterations = 0;
    double factor = 0.0; ///< the panel's smoothing factor
    int level = 0;       ///< the panel's strength preset
};

/// Published by the import panel's binder when the user asks to densify or
/// resample the scan (level 0, edge length 1.2 mm and the panel's vertex count).
struct DensifyRequestedEvent {
    int level = 0;                       ///< > 0: linear subdivision levels; <= 0: resample
    double targetEdgeLength = 1.2;       ///< mm
    std::int64_t targetVertexCount = 0;  ///< > 0: resample to this many vertices
};

/// Published by the import panel's binder when the user asks for evenly sized triangles.
struct UniformRemeshRequestedEvent {};

/// Published by the crop panel's connector when the user asks to remesh and
/// smooth the helmet surface.
struct HelmetSmoothRequestedEvent {};
