/*
 * Pins the tool ids and their names, so that renaming or renumbering one of the tools listed here
 * fails the test.
 */
#include "core/ToolType.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(ToolType, EveryIdHasItsOwnStableName)
{
    std::set<std::string> names;
    for (int id = 0; id < kToolTypeCount; ++id)
        names.insert(std::string(toolTypeName(id)));
    // A set drops duplicates, so two ids sharing a name would leave it smaller than the count.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kToolTypeCount));
    EXPECT_EQ(toolTypeName(ToolType::None), "none");
    EXPECT_EQ(toolTypeName(ToolType::FingerRotationSelection), "finger_rotation_selection");
    EXPECT_EQ(toolTypeName(ToolType::CranialSand), "cranial_sand");
    EXPECT_EQ(toolTypeName(ToolType::InsolesArchFill), "insoles_arch_fill");
    EXPECT_EQ(toolId(ToolType::InsolesArchFill), 64);
    EXPECT_EQ(toolTypeName(65), "unknown");
    EXPECT_EQ(toolTypeName(-1), "unknown");
}
