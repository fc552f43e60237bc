/*
 * Compares the smoothing presets with literal rows and checks which strategy each factory hands
 * out. Levels -1 to 4 run through all three strategies, so both the valid rows and the fallback
 * are covered. The Standard strategy's defaults are then tied to those of a fresh
 * MeasurementPreservingSmoother, which keeps two separately defined sets of numbers in step. The
 * factories are checked by the name of the strategy they return.
 */
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fields in which the presets differ by level. The feature angle is passed separately because
// it depends on the strategy alone.
struct Row {
    int iterations;
    float passBand;
    float maxNormalDisplacement;
    int laplacianIterations;
    double laplacianRelaxation;
};

void expectRow(const SmoothingParameters& p, const Row& row, double featureAngle)
{
    // Equality is exact for the floats too, so a preset must hold the same float as the literal in
    // the row; a value computed with another rounding fails.
    EXPECT_EQ(p.iterations, row.iterations);
    EXPECT_EQ(p.passBand, row.passBand);
    EXPECT_EQ(p.maxNormalDisplacement, row.maxNormalDisplacement);
    EXPECT_EQ(p.laplacianIterations, row.laplacianIterations);
    EXPECT_EQ(p.laplacianRelaxation, row.laplacianRelaxation);
    EXPECT_EQ(p.featureAngle, featureAngle);
    EXPECT_TRUE(p.featureEdgeSmoothing);
    EXPECT_TRUE(p.restoreDimensions);
    EXPECT_TRUE(p.removeSpikes);
}

TEST(SmoothingStrategiesTest, PresetTable)
{
    // Cranial and Standard share these rows and never run Laplacian iterations; the leg rows add
    // them from level 1 on.
    const Row shapeKeeping[4] = {{15, 0.13f, 0.4f, 0, 0.1}, {30, 0.10f, 0.6f, 0, 0.1},
        {50, 0.07f, 0.8f, 0, 0.1}, {80, 0.05f, 1.0f, 0, 0.1}};
    const Row leg[4] = {{40, 0.08f, 1.0f, 0, 0.2}, {120, 0.02f, 4.0f, 50, 0.2}, {160, 0.018f, 5.5f, 80, 0.25},
        {200, 0.015f, 7.0f, 120, 0.3}};
    const CranialSmoothingStrategy cranial;
    const StandardSmoothingStrategy standard;
    const LegSmoothingStrategy legs;
    // Levels outside 0..3, negative ones included, give the Medium row.
    for (int level : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        // Level 2 picks row 2, while -1 and 4 both pick row 1.
        const int row = level >= 0 && level <= 3 ? level : 1;
        expectRow(cranial.parametersForLevel(level), shapeKeeping[row], 90.0);
        expectRow(standard.parametersForLevel(level), shapeKeeping[row], 90.0);
        expectRow(legs.parametersForLevel(level), leg[row], 130.0);
    }
    for (const ISmoothingStrategy* s :
        {static_cast<const ISmoothingStrategy*>(&cranial), static_cast<const ISmoothingStrategy*>(&standard),
            static_cast<const ISmoothingStrategy*>(&legs)}) {
        const auto d = s->defaultParameters();
        const auto m = s->parametersForLevel(static_cast<int>(SmoothingLevel::Medium));
        EXPECT_EQ(d.iterations, m.iterations);
        EXPECT_EQ(d.passBand, m.passBand);
        EXPECT_EQ(d.laplacianIterations, m.laplacianIterations);
    }
}

TEST(SmoothingStrategiesTest, MediumRowEqualsTheSmootherDefaults)
{
    const auto medium = StandardSmoothingStrategy().defaultParameters();
    const auto defaults = MeasurementPreservingSmoother().parameters();
    EXPECT_EQ(medium.iterations, defaults.iterations);
    EXPECT_EQ(medium.passBand, defaults.passBand);
    EXPECT_EQ(medium.maxNormalDisplacement, defaults.maxNormalDisplacement);
    EXPECT_EQ(medium.featureAngle, defaults.featureAngle);
    EXPECT_EQ(medium.laplacianIterations, defaults.laplacianIterations);
    EXPECT_EQ(medium.laplacianRelaxation, defaults.laplacianRelaxation);

    // The leg row for level 3 differs from the defaults in both checked fields (200 against 30,
    // 120 against 0), so a setter that did nothing would show.
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(LegSmoothingStrategy().parametersForLevel(3));
    EXPECT_EQ(smoother.parameters().iterations, 200);
    EXPECT_EQ(smoother.parameters().laplacianIterations, 120);
}

TEST(SmoothingStrategiesTest, FactoriesByKindAndWorkspaceName)
{
    const std::pair<int, const char*> kinds[]
        = {{0, "Standard"}, {1, "Cranial"}, {2, "Leg"}, {3, "Standard"}, {-1, "Standard"}};
    for (const auto& [kind, name] : kinds)
        EXPECT_EQ(createSmoothingStrategy(kind)->name(), name) << kind;

    // The name must match as a whole but not in case: "lower EXTREMITY" gives Leg, while one
    // trailing space already falls back to Standard.
    const std::pair<const char*, const char*> workspaces[] = {
        {"Lower Extremity", "Leg"},
        {"lower EXTREMITY", "Leg"},
        {"Lower Extremity ", "Standard"},
        {"LE", "Standard"},
        {"Head Socket Analyses", "Cranial"},
        {"Head Socket Design", "Cranial"},
        {"Upper Extremity", "Standard"},
        {"AFO", "Standard"},
        {"Splint", "Standard"},
        {"Insoles", "Standard"},
        {"Scoliosis", "Standard"},
        {"Selection", "Standard"},
        {"", "Standard"},
    };
    for (const auto& [workspace, name] : workspaces)
        EXPECT_EQ(createSmoothingStrategyForWorkspace(workspace)->name(), name) << '"' << workspace << '"';
}

} // namespace
