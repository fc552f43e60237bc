/*
 * Runs a table of workspace names through createCropCutStrategy() and compares the kind and the
 * circle support of each result.
 */
#include "tools/crop/CropCutStrategy.h"

#include <gtest/gtest.h>

TEST(CropCutStrategy, ChosenByTheWholeWorkspaceNameIgnoringCase)
{
    struct Case {
        const char* name;
        CropCutKind kind;
        bool circle;
    };
    // A trailing space or a missing letter is no match and falls back to Standard, and so does the
    // empty name.
    const Case cases[] = {
        {"INSOLES", CropCutKind::Insoles, false},      {"Insoles", CropCutKind::Insoles, false},
        {"insoles", CropCutKind::Insoles, false},      {"Insoles ", CropCutKind::Standard, false},
        {"insole", CropCutKind::Standard, false},      {"Head Socket Design", CropCutKind::Hsd, true},
        {"HSD", CropCutKind::Standard, false},         {"", CropCutKind::Standard, false},
    };
    for (const Case& c : cases) {
        auto strategy = createCropCutStrategy(c.name);
        ASSERT_NE(strategy, nullptr) << c.name;
        EXPECT_EQ(strategy->kind(), c.kind) << '"' << c.name << '"';
        EXPECT_EQ(strategy->supportsCircleCut(), c.circle) << c.name;
    }
}
