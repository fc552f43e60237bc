#pragma once

#include <string>

/// A helmet target shape request ended: on success the target is the scene
/// mesh "helmetTarget"; on failure every figure is 0 and `via` is empty.
/// Published by the helmet target handler on the main thread.
struct TargetShapeGeneratedEvent {
    std::string requestId;
    double confidence = 0.0;
    bool watertight = false;
    bool success = false;
    std::string via;            ///< how the target was made; empty when unknown or failed
    double headCiPct = 0.0;
    double targetCiPct = 0.0;
    double headCvaiPct = 0.0;
    double targetCvaiPct = 0.0;
    double areaGrowthPct = 0.0;
    double maxLiftMm = 0.0;
    double shellOffsetMm = 0.0;
    double alpha = 0.0;
    bool reliefValid = false;
    double reliefMinMm = 0.0;
    double reliefMaxMm = 0.0;
};
