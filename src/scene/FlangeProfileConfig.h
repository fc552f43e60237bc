#pragma once

#include <cstdint>

/// The global flange settings that travel with the flange regions from the
/// flange panel to the flange logic. The five per-region values here are
/// replaced by each run's own; they are also the defaults of a new region.
/// A value type, copied freely.
struct FlangeProfileConfig {
    double edgeAngleDeg = 35.0;       ///< edge angle; the open edge is detected again when it changes
    double flareAngleDeg = 30.0;      ///< degrees
    double curveAngleDeg = 45.0;      ///< degrees the flange curls from base to tip
    double extensionLengthMm = 6.0;   ///< mm from the rim to the tip
    std::int32_t rows = 12;           ///< intervals across the flange (detail level)
    double taperFraction = 0.04;      ///< fraction of a run over which a free end fades out
    double wallThicknessMm = 1.2;     ///< mm
    double chamferRadiusMm = 0.6;     ///< mm, reach of the rounded tip
    std::int32_t chamferSegments = 6; ///< intervals around the rounded tip
    std::int32_t normalSmoothingPasses = 3;
};
