#pragma once

#include "core/HsdFlattenRequestEvents.h"

#include <QImage>

#include <string>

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
    std::string reason; ///< why the file could not be written ("No space left on device"); else empty
};
