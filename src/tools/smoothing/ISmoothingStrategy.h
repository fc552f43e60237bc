#pragma once

#include "tools/smoothing/SmoothingService.h"

#include <string>

/// Smoothing level chosen in a panel ("smoothing_level_low" … "smoothing_level_max").
enum class SmoothingLevel : int { Low = 0, Medium = 1, High = 2, Max = 3 };

/// Turns a smoothing level into a complete parameter record for the
/// measurement-preserving smoother; one strategy per kind of scan.
class ISmoothingStrategy {
public:
    virtual ~ISmoothingStrategy() = default;
    /// The preset row of `level` (0 Low … 3 Max); any other value, negative
    /// ones included, gives the Medium row. Every field is set.
    virtual SmoothingParameters parametersForLevel(int level) const = 0;
    /// The Medium row.
    virtual SmoothingParameters defaultParameters() const { return parametersForLevel(1); }
    /// "Cranial", "Leg" or "Standard".
    virtual std::string name() const = 0;
};
