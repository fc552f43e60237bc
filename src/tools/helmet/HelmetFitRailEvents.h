#pragma once

#include "tools/helmet/geometry/FitAnalysis.h"

#include <string>

/// Answers of the helmet pipeline's fit validation and rail measurement.
/// Published on the main thread; the validation panel consumes them.

/// The fit check of the foam contact surface against the scan ended, or was
/// refused (`skipped`, with the translation key in `error`).
struct FitValidationFinishedEvent {
    std::string requestId;
    helmet::validation::FitReport report;
    bool skipped = false;
    std::string error;
};

/// The rail measurement of the finished product ended; its figures are in the
/// helmet session. `error` is a translation key, empty on success.
struct RailShellMeasureFinishedEvent {
    bool ok = false;
    std::string error;
};
