/*
 * Checks that both label functions give C7 for level 0, then T1 to T12, L1 to L5 and S1 for 18,
 * and clamp levels outside that range.
 */
#include "tools/scoliosis/geometry/VertebraLabel.h"

#include <gtest/gtest.h>

#include <climits>

TEST(VertebraLabelTest, NamesEveryLevelAndClampsBeyondTheSpine)
{
    const std::pair<int, const char*> cases[] = {{INT_MIN, "C7"}, {-1, "C7"}, {0, "C7"}, {1, "T1"}, {8, "T8"},
        {12, "T12"}, {13, "L1"}, {17, "L5"}, {18, "S1"}, {19, "S1"}, {INT_MAX, "S1"}};
    for (const auto& [level, name] : cases) {
        EXPECT_EQ(scoliosis::vertebraLabel(level), name) << level;
        EXPECT_EQ(scoliosis::vertebraLabelText(level), QString::fromLatin1(name)) << level;
    }
}
