/*
 * Checks that geom::parallelForSlots runs each index once and never lets two bodies hold one slot
 * number at the same time.
 */
#include "tools/geom/ParallelSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(ParallelSlotsTest, EveryIndexRunsOnceAndNoSlotIsShared)
{
    const int slots = 3;
    const std::int64_t n = 20000;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(n));
    std::vector<std::atomic<int>> busy(slots);
    std::atomic<bool> shared {false};
    geom::parallelForSlots(0, n, slots, [&](int slot, std::int64_t i) {
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, slots);
        // A count already above zero means another body is inside this slot now.
        if (busy[static_cast<std::size_t>(slot)].fetch_add(1) != 0)
            shared = true;
        runs[static_cast<std::size_t>(i)].fetch_add(1);
        busy[static_cast<std::size_t>(slot)].fetch_sub(1);
    });
    EXPECT_FALSE(shared);
    for (const auto& r : runs)
        ASSERT_EQ(r.load(), 1);

    int calls = 0;
    geom::parallelForSlots(5, 5, 4, [&](int, std::int64_t) { ++calls; });
    // Zero slots must still run all three indices on slot 0, giving 3 x 1.
    geom::parallelForSlots(0, 3, 0, [&](int slot, std::int64_t) { calls += slot == 0 ? 1 : 100; });
    EXPECT_EQ(calls, 3);
}

} // namespace
