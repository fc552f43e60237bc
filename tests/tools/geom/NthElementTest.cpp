#include "tools/geom/NthElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace {

/// An element as a tree's split moves it: a key and who it is.
struct Keyed {
    double key;
    int id;
};

std::vector<Keyed> keyed(const std::vector<double>& keys)
{
    std::vector<Keyed> out(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        out[i] = {keys[i], static_cast<int>(i)};
    return out;
}

/// Keys that make the GNU library's introselect pick a poor pivot every
/// round, found by its own comparisons (McIlroy's adversary): every key
/// starts undecided; where two undecided keys are compared, one of them is
/// decided, the least key not yet given, and the other stays the pivot's
/// candidate. Replayed with those keys, the selection takes the same steps
/// and runs out of rounds into its heap selection.
std::vector<double> keysAgainstMedianOfThree(std::size_t n, std::size_t nth)
{
    const double undecided = static_cast<double>(n);
    std::vector<double> key(n, undecided);
    double next = 0.0;
    std::ptrdiff_t candidate = -1;
    std::vector<std::ptrdiff_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::ptrdiff_t>(i);
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(nth), order.end(),
        [&](std::ptrdiff_t x, std::ptrdiff_t y) {
            auto& kx = key[static_cast<std::size_t>(x)];
            auto& ky = key[static_cast<std::size_t>(y)];
            if (kx == undecided && ky == undecided) {
                if (x == candidate)
                    kx = next++;
                else
                    ky = next++;
            }
            if (kx == undecided)
                candidate = x;
            else if (ky == undecided)
                candidate = y;
            return kx < ky;
        });
    return key;
}

} // namespace

// The selection leaves every element where std::nth_element of the GNU
// library leaves it (the order a tree's triangles take from their splits):
// for short ranges, which its insertion sort finishes; for ranges partitioned
// a block at a time and for those too long for that; with many equal keys,
// which both scans stop at; keys in order, reversed, in rising and falling
// runs, at random; and keys against its median of three, which drive it into
// its heap selection; the median and both ends selected.
TEST(NthElement, MovesEachElementAsTheGnuLibrarysSelection)
{
#if !defined(__GLIBCXX__)
    GTEST_SKIP() << "the selection is the GNU library's";
#else
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto patterned = [&](const std::string& pattern, std::size_t n) {
        std::vector<double> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<double>(i);
            if (pattern == "random")
                keys[i] = uniform(random);
            else if (pattern == "few values")
                keys[i] = static_cast<double>(random() % 4);
            else if (pattern == "all equal")
                keys[i] = 0.5;
            else if (pattern == "ascending")
                keys[i] = x;
            else if (pattern == "descending")
                keys[i] = -x;
            else if (pattern == "organ pipe")
                keys[i] = std::min(x, static_cast<double>(n) - x);
            else if (pattern == "sawtooth")
                keys[i] = static_cast<double>(i % 37);
        }
        return keys;
    };
    const std::vector<std::size_t> sizes {0, 1, 2, 3, 4, 5, 9, 63, 64, 65, 127, 128, 129, 200, 1000, 8192, 8193, 30000};
    for (const std::string pattern :
        {"random", "few values", "all equal", "ascending", "descending", "organ pipe", "sawtooth", "adversary"})
        for (const std::size_t n : sizes)
            for (const std::size_t nth : {std::size_t {0}, n / 2, n > 0 ? n - 1 : 0}) {
                SCOPED_TRACE(pattern + " of " + std::to_string(n) + ", nth " + std::to_string(nth));
                const std::vector<double> keys
                    = pattern == "adversary" ? keysAgainstMedianOfThree(n, nth) : patterned(pattern, n);
                std::vector<Keyed> expected = keyed(keys);
                std::vector<Keyed> got = expected;
                const auto byKey = [](const Keyed& a, const Keyed& b) { return a.key < b.key; };
                std::nth_element(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(nth),
                    expected.end(), byKey);
                geom::nthElementByKey(got.data(), got.data() + nth, got.data() + n,
                    [](const Keyed& e) { return e.key; });
                for (std::size_t i = 0; i < n; ++i)
                    ASSERT_EQ(got[i].id, expected[i].id) << "at " << i;
            }
#endif
}
