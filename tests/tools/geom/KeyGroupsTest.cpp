#include "tools/geom/KeyGroups.h"

#include <gtest/gtest.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Entries emitted from many threads land under their own key, every one
// once: with one key, with a few thousand and with a hundred thousand, some
// of which get no entry at all.
TEST(KeyGroupsTest, EveryEntryLandsOnceUnderItsKey)
{
    for (const std::size_t keys :
        {std::size_t(1), std::size_t(4096), std::size_t(4099), std::size_t(100003)}) {
        const std::size_t entries = 7 * keys + 5;
        // Entry i goes to key (i * 7919) % keys, skipping every key divisible by 5 but 0.
        auto keyOf = [&](std::size_t i) {
            const std::size_t k = (i * 7919) % keys;
            return k % 5 == 0 ? std::size_t(0) : k;
        };
        geom::LargeVector<std::size_t> start;
        std::vector<std::uint64_t> values;
        geom::groupByKey<std::uint64_t>(
            keys,
            [&](auto&& emit) {
                tbb::parallel_for(tbb::blocked_range<std::size_t>(0, entries, 256),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i < r.end(); ++i)
                            emit(keyOf(i), i);
                    });
            },
            start,
            [&](std::size_t total) {
                values.resize(total);
                return values.data();
            });
        ASSERT_EQ(start.size(), keys + 1) << keys;
        ASSERT_EQ(start.back(), entries) << keys;
        std::vector<char> seen(entries, 0);
        for (std::size_t k = 0; k < keys; ++k) {
            ASSERT_LE(start[k], start[k + 1]) << keys << " key " << k;
            for (std::size_t j = start[k]; j < start[k + 1]; ++j) {
                ASSERT_EQ(keyOf(values[j]), k) << keys;
                ++seen[values[j]];
            }
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](char s) { return s == 1; })) << keys;
    }
}

} // namespace
