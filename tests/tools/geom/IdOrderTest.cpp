#include "tools/geom/IdOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<vtkIdType>;

/// The test as its definition reads, one id after another.
bool inIdOrderOneByOne(const Ids& ids, vtkIdType pointCount)
{
    vtkIdType largest = -1;
    for (const vtkIdType id : ids) {
        if (id < 0 || id > largest + 1)
            return false;
        largest = std::max(largest, id);
    }
    return largest == pointCount - 1;
}

bool inIdOrder(const Ids& ids, vtkIdType pointCount)
{
    return geom::usesPointsInIdOrder(
        ids.size(), pointCount, [&ids](std::size_t i) { return std::array<vtkIdType, 1> {ids[i]}; });
}

/// Ids numbered by first use over `count` uses: mostly a point met before
/// (a few hundred back), now and then the next new one.
Ids firstUseIds(std::size_t count, vtkIdType& points)
{
    Ids ids;
    std::uint32_t state = 12345u;
    points = 0;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        if (points == 0 || state % 3 == 0) {
            ids.push_back(points++);
        } else {
            const vtkIdType back = static_cast<vtkIdType>(state >> 8) % std::min<vtkIdType>(points, 300);
            ids.push_back(points - 1 - back);
        }
    }
    return ids;
}

TEST(IdOrderTest, UsesPointsInIdOrderAgreesWithTheOneByOneTestAcrossBlocks)
{
    constexpr std::size_t kBlock = std::size_t(1) << 15; // the test's parallel blocks
    vtkIdType points = 0;
    const Ids ordered = firstUseIds(3 * kBlock + 1000, points);
    ASSERT_TRUE(inIdOrderOneByOne(ordered, points));

    struct Case {
        const char* name;
        std::size_t at;
        int change; ///< 0: set to the next new id + 1; 1: set negative
    };
    const Case cases[] = {
        {"a jump of two at a block's first id", kBlock, 0},
        {"a jump of two inside a block", kBlock + 17, 0},
        {"a jump of two at the first id", 0, 0},
        {"a jump of two at the last id", ordered.size() - 1, 0},
        {"a negative id in the last block", 3 * kBlock + 5, 1},
    };
    EXPECT_TRUE(inIdOrder(ordered, points));
    EXPECT_FALSE(inIdOrder(ordered, points + 1)) << "an unused last point";
    for (const Case& c : cases) {
        Ids ids = ordered;
        vtkIdType largestBefore = -1;
        for (std::size_t i = 0; i < c.at; ++i)
            largestBefore = std::max(largestBefore, ids[i]);
        ids[c.at] = c.change == 0 ? largestBefore + 2 : -1;
        ASSERT_FALSE(inIdOrderOneByOne(ids, points)) << c.name;
        EXPECT_FALSE(inIdOrder(ids, points)) << c.name;
    }

    // A block that opens on ids met only in blocks before it, then goes on
    // with the next new one: in order.
    Ids reused = ordered;
    vtkIdType largestBefore = -1;
    for (std::size_t i = 0; i < 2 * kBlock; ++i)
        largestBefore = std::max(largestBefore, reused[i]);
    for (std::size_t i = 2 * kBlock; i < 2 * kBlock + 100; ++i)
        reused[i] = largestBefore - static_cast<vtkIdType>(i % 7);
    reused[2 * kBlock + 100] = largestBefore + 1;
    EXPECT_EQ(inIdOrder(reused, points), inIdOrderOneByOne(reused, points));

    EXPECT_TRUE(inIdOrder({}, 0));
    EXPECT_FALSE(inIdOrder({}, 1));
}

} // namespace
