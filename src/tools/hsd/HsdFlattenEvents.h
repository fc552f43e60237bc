#pragma once

#include <QImage>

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

/// Save the kept template as a PNG at `path` (UTF-8), chosen by the user.
struct HsdFlattenSaveRequestedEvent {
    std::string path;
};

/// A flatten run started (main thread).
struct HsdFlattenStartedEvent { };

/// A flatten request ended. The numbers and the hole count are 0 unless `ok`.
struct HsdFlattenReadyEvent {
    bool ok = false; ///< a template was made
    QImage preview; ///< the template scaled to fit 620 x 620; null unless ok
    double widthMm = 0.0; ///< bounding rectangle of the flattened outline, mm
    double heightMm = 0.0; ///< same, mm
    double meanDistortionPct = 0.0; ///< length-weighted mean edge-length error, %
    double peakDistortionPct = 0.0; ///< 99th-percentile edge-length error, %
    int holeCount = 0; ///< hole contours of the flattened surface
    std::string statusKey; ///< translation key of the outcome
};

/// A save request ended.
struct HsdFlattenSavedEvent {
    bool ok = false; ///< the file was written
    std::string path; ///< as requested
    std::string statusKey; ///< translation key of the outcome
};
