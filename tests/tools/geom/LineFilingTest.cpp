#include "tools/geom/LineFiling.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Wide {
    std::uint32_t key;
    std::uint32_t other;
    double value[3];
    bool operator==(const Wide&) const = default;
};

Wide entryAt(std::size_t i, Wide*) { return Wide {static_cast<std::uint32_t>(i), 7u, {0.5 * i, -1.0, 3.0}}; }
std::uint32_t entryAt(std::size_t i, std::uint32_t*) { return static_cast<std::uint32_t>(3 * i + 1); }

/// Files the stretches [first, last), several at once and interleaved as a
/// block files its ranges, through LineFiling into a buffer that holds a
/// marker elsewhere; every slot must end as a plain store would leave it.
template <typename Entry> void expectFiledAsStored(const std::vector<std::pair<std::size_t, std::size_t>>& stretches)
{
    std::size_t size = 0;
    for (const auto& [first, last] : stretches)
        size = std::max(size, last);
    std::vector<Entry> room(size + geom::LineFiling<Entry>::kPerLine);
    Entry* filed = geom::lineAligned(room.data());
    const Entry marker = entryAt(999999, static_cast<Entry*>(nullptr));
    std::fill(filed, filed + size, marker);
    {
        geom::LineFiling<Entry> lines(filed, stretches.size());
        std::vector<std::size_t> at;
        for (const auto& stretch : stretches)
            at.push_back(stretch.first);
        for (bool any = true; any;) {
            any = false;
            for (std::size_t s = 0; s < stretches.size(); ++s) {
                if (at[s] == stretches[s].second)
                    continue;
                lines.put(s, at[s], stretches[s].first, stretches[s].second, entryAt(at[s], static_cast<Entry*>(nullptr)));
                ++at[s];
                any = true;
            }
        }
    }
    std::vector<char> inside(size, 0);
    for (const auto& [first, last] : stretches)
        for (std::size_t i = first; i < last; ++i)
            inside[i] = 1;
    for (std::size_t i = 0; i < size; ++i)
        EXPECT_TRUE(filed[i] == (inside[i] ? entryAt(i, static_cast<Entry*>(nullptr)) : marker)) << "slot " << i;
}

// Stretches empty, shorter than a line, starting or ending inside a line,
// sharing a line with their neighbours, and spanning several whole lines.
const std::vector<std::vector<std::pair<std::size_t, std::size_t>>> kLayouts = {
    {{0, 0}, {0, 1}, {1, 2}, {2, 5}},
    {{0, 16}, {16, 17}, {17, 40}, {40, 64}},
    {{3, 3}, {5, 37}, {37, 38}, {40, 96}, {96, 131}},
    {{1, 15}, {15, 33}, {33, 34}, {34, 200}},
};

TEST(LineFilingTest, LeavesEveryStretchAsPlainStoresWouldForNarrowAndWideEntries)
{
    for (const auto& layout : kLayouts) {
        expectFiledAsStored<std::uint32_t>(layout);
        expectFiledAsStored<Wide>(layout);
    }
}

} // namespace
