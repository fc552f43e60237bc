#pragma once

namespace insoles {

/// Foot measurements in mm, each with its own presence flag. Heights are
/// signed distances along the frame's `up` from the heel landmark.
struct FootMeasurements {
    double footLength = 0.0;
    bool footLengthPresent = false;
    bool footLengthEstimated = false; ///< from the scan extent, not from landmarks
    double metatarsalWidth = 0.0;
    bool metatarsalWidthPresent = false;
    double heelWidth = 0.0;
    bool heelWidthPresent = false;
    double archHeight = 0.0; ///< medial arch height at the navicular
    bool archHeightPresent = false;
    double medialMalleolusHeight = 0.0;
    bool medialMalleolusHeightPresent = false;
    double lateralMalleolusHeight = 0.0;
    bool lateralMalleolusHeightPresent = false;
    double medialMalleolusGirth = 0.0;
    bool medialMalleolusGirthPresent = false;
    double lateralMalleolusGirth = 0.0;
    bool lateralMalleolusGirthPresent = false;
    double ankleGirth = 0.0; ///< narrowest girth above the malleoli
    bool ankleGirthPresent = false;
    double ankleGirthHeight = 0.0; ///< height at which the ankle girth was found
    bool ankleGirthHeightPresent = false;
};

/// Insole values suggested from the measurements (shown for reference only).
struct SuggestedInsoleValues {
    double metatarsalPadPosition = 0.0; ///< posterior heel point to pad centre, mm
    bool metatarsalPadPositionPresent = false;
    double heelCupWidth = 0.0;
    bool heelCupWidthPresent = false;
    double insoleLength = 0.0;
    bool insoleLengthPresent = false;
};

} // namespace insoles
