#pragma once

#include "tools/smoothing/ISmoothingStrategy.h"

#include <memory>
#include <string>

/// Light, shape-keeping presets for head scans (same values as the standard ones).
class CranialSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParameters parametersForLevel(int level) const override;
    std::string name() const override { return "Cranial"; }
};

/// Leg scans: many more iterations, a Laplacian pre-pass and a much larger
/// allowance along the normal.
class LegSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParameters parametersForLevel(int level) const override;
    std::string name() const override { return "Leg"; }
};

/// Every other workspace.
class StandardSmoothingStrategy : public ISmoothingStrategy {
public:
    SmoothingParameters parametersForLevel(int level) const override;
    std::string name() const override { return "Standard"; }
};

/// 1 gives the cranial strategy, 2 the leg strategy, every other kind the standard one.
std::unique_ptr<ISmoothingStrategy> createSmoothingStrategy(int kind);

/// By workspace display name, compared whole after lower-casing byte by byte:
/// "lower extremity" gives the leg strategy, "head socket analyses" and
/// "head socket design" the cranial one, anything else the standard one.
std::unique_ptr<ISmoothingStrategy> createSmoothingStrategyForWorkspace(const std::string& workspaceName);
