#pragma once

#include <string>

/// The flatten panel's Generate: flatten the helmet's inner surface into a
/// 1:1 template with these drawing settings.
struct HsdFlattenGenerateRequestedEvent {
    double marginMm = 10.0; ///< page margin, 0 to 50 mm
    double lineWidthMm = 0.4; ///< contour line width, 0.1 to 3 mm
    double contourSmoothMm = 0.4; ///< largest contour smoothing displacement, 0 to 2 mm
    int iterations = 40; ///< refinement iterations, 5 to 200
    /// Caption in the current language with its unit placeholder filled
    /// (UTF-8); %1 width, %2 height, %3 mean and %4 peak distortion, %5 holes.
    /// Empty: no caption.
    std::string captionFormat;
};
