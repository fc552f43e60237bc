/*
 * Turns a smoothing level into a complete parameter set by picking a row from one of two constant
 * tables and adding the settings that all levels share. The two factories choose the strategy by
 * number or by workspace name; both end in the standard one, so callers do not get null.
 */
#include "tools/smoothing/SmoothingStrategies.h"

#include <array>

namespace {

// The table rows are filled by position, so the order of these members must match the order of the
// values in each row.
struct PresetRow {
    std::int32_t iterations;
    float passBand;
    float maxNormalDisplacement;
    std::int32_t laplacianIterations;
    double laplacianRelaxation;
};

// Head and standard scans: light smoothing, no Laplacian pre-pass.
constexpr std::array<PresetRow, 4> kShapeKeepingRows {{
    {15, 0.13f, 0.4f, 0, 0.1},
    {30, 0.10f, 0.6f, 0, 0.1},
    {50, 0.07f, 0.8f, 0, 0.1},
    {80, 0.05f, 1.0f, 0, 0.1},
}};

// Leg scans: long windowed-sinc runs after a Laplacian pre-pass.
constexpr std::array<PresetRow, 4> kLegRows {{
    {40, 0.08f, 1.0f, 0, 0.2},
    {120, 0.02f, 4.0f, 50, 0.2},
    {160, 0.018f, 5.5f, 80, 0.25},
    {200, 0.015f, 7.0f, 120, 0.3},
}};

// With `kLegRows`, level 2 gives 160 iterations, pass band 0.018 and a limit of 5.5. Level 4 is
// outside the four rows and takes row 1, as does -1, which becomes 4294967295 as a 32-bit
// unsigned.
SmoothingParameters fromRow(const std::array<PresetRow, 4>& rows, int level, double featureAngle)
{
    // Compared as unsigned, so negative levels also fall back to Medium.
    const auto index = static_cast<unsigned>(level) < rows.size() ? static_cast<std::size_t>(level) : 1u;
    const PresetRow& row = rows[index];
    // Each field is assigned below, so no struct default reaches a preset; a field added later
    // keeps its default at every level until it is set here.
    SmoothingParameters p;
    p.featureAngle = featureAngle;
    p.featureEdgeSmoothing = true;
    p.restoreDimensions = true;
    p.removeSpikes = true;
    p.iterations = row.iterations;
    p.passBand = row.passBand;
    p.maxNormalDisplacement = row.maxNormalDisplacement;
    p.laplacianIterations = row.laplacianIterations;
    p.laplacianRelaxation = row.laplacianRelaxation;
    return p;
}

} // namespace

SmoothingParameters CranialSmoothingStrategy::parametersForLevel(int level) const
{
    return fromRow(kShapeKeepingRows, level, 90.0);
}

SmoothingParameters LegSmoothingStrategy::parametersForLevel(int level) const
{
    return fromRow(kLegRows, level, 130.0);
}

// Shares table and angle with the cranial strategy, so an edit to `kShapeKeepingRows` changes
// both.
SmoothingParameters StandardSmoothingStrategy::parametersForLevel(int level) const
{
    return fromRow(kShapeKeepingRows, level, 90.0);
}

std::unique_ptr<ISmoothingStrategy> createSmoothingStrategy(int kind)
{
    if (kind == 1)
        return std::make_unique<CranialSmoothingStrategy>();
    if (kind == 2)
        return std::make_unique<LegSmoothingStrategy>();
    return std::make_unique<StandardSmoothingStrategy>();
}

std::unique_ptr<ISmoothingStrategy> createSmoothingStrategyForWorkspace(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // ASCII only, independent of the process locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "lower extremity")
        return std::make_unique<LegSmoothingStrategy>();
    if (lower == "head socket analyses" || lower == "head socket design")
        return std::make_unique<CranialSmoothingStrategy>();
    return std::make_unique<StandardSmoothingStrategy>();
}
