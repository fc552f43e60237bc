// The box tree of the pair searches: a query from a slot on gives the
// slots from there on of a plain query, which gives every included box
// that overlaps, near the origin and far from it (where the nodes' float
// boxes are rounded outward).
#include "scene/TriangleBoxTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

namespace {

using mesh::TriangleBoxTree;
using Box = TriangleBoxTree::Box;

TEST(TriangleBoxTreeTest, QueriesFromASlotOnGiveThePlainQuerysSlotsFromThereOn)
{
    for (const double far : {0.0, 10000.0}) {
        SCOPED_TRACE(far);
        // Small boxes scattered through a 40 mm cube, some touching exactly,
        // every seventh left out of the tree.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> place(0.0, 40.0), size(0.0, 2.0);
        std::vector<Box> boxes;
        for (int i = 0; i < 3000; ++i) {
            Box b;
            for (std::size_t a = 0; a < 3; ++a) {
                b[2 * a] = far + std::round(place(random) * 16) / 16;
                b[2 * a + 1] = b[2 * a] + std::round(size(random) * 16) / 16;
            }
            boxes.push_back(b);
        }
        std::vector<char> included(boxes.size(), 1);
        for (std::size_t i = 0; i < included.size(); i += 7)
            included[i] = 0;
        const TriangleBoxTree tree(boxes.data(), included.data(), boxes.size());
        ASSERT_GT(tree.leafCount(), 100u);

        std::vector<Box> queries;
        for (int q = 0; q < 40; ++q) {
            Box b;
            for (std::size_t a = 0; a < 3; ++a) {
                b[2 * a] = far + std::round(place(random) * 16) / 16;
                b[2 * a + 1] = b[2 * a] + std::round(4.0 * size(random) * 16) / 16;
            }
            queries.push_back(b);
        }
        // The box around one leaf's items, as the pair searches ask, and
        // one that touches an item's box at a corner only.
        const auto [first, count] = tree.leafSlots(tree.leafCount() / 2);
        Box around = tree.itemBox(first);
        for (std::uint32_t k = 1; k < count; ++k)
            for (std::size_t e = 0; e < 6; e += 2) {
                around[e] = std::min(around[e], tree.itemBox(first + k)[e]);
                around[e + 1] = std::max(around[e + 1], tree.itemBox(first + k)[e + 1]);
            }
        queries.push_back(around);
        const Box& touched = tree.itemBox(first);
        queries.push_back({touched[1], touched[1] + 1, touched[3], touched[3] + 1, touched[5], touched[5] + 1});

        const std::uint32_t items = tree.itemCount();
        std::vector<std::uint32_t> froms {0, 1, first, first + 1, first + count, items / 3, items - 1, items};
        for (const Box& query : queries) {
            std::vector<std::uint32_t> every;
            for (std::uint32_t slot = 0; slot < items; ++slot)
                if (TriangleBoxTree::overlap(tree.itemBox(slot), query))
                    every.push_back(slot);
            std::vector<std::uint32_t> plain;
            tree.querySlots(query, plain);
            std::sort(plain.begin(), plain.end());
            EXPECT_EQ(plain, every);
            EXPECT_EQ(tree.overlapsAny(query), !every.empty());
            for (const std::uint32_t from : froms) {
                SCOPED_TRACE(from);
                std::vector<std::uint32_t> expected;
                std::copy_if(every.begin(), every.end(), std::back_inserter(expected),
                    [from](std::uint32_t slot) { return slot >= from; });
                std::vector<std::uint32_t> fromOn;
                tree.querySlotsFrom(query, from, fromOn);
                std::sort(fromOn.begin(), fromOn.end());
                EXPECT_EQ(fromOn, expected);
            }
        }
    }
}

/// The triangle ids of the slots of `tree` that `query` gives, ascending.
std::vector<std::uint32_t> idsOverlapping(const TriangleBoxTree& tree, const Box& query)
{
    std::vector<std::uint32_t> found;
    tree.querySlots(query, found);
    std::vector<std::uint32_t> ids;
    for (const std::uint32_t slot : found)
        ids.push_back(tree.item(slot));
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST(TriangleBoxTreeTest, FastOrderBuildsATreeOfTheSameShapeWithTheSameAnswers)
{
    // Scattered boxes on a 1/16 mm lattice (many equal centres), one box
    // repeated thousands of times (every centre equal), a thin row (one
    // axis only) and 70,000 boxes (halved along the curve above 32,768
    // items, on several threads) far from the origin.
    struct Case {
        const char* name;
        int count;
        double spread;
        double far;
        int distinctEvery; ///< every box but each n-th one is the first box
        bool row;
    };
    const Case cases[] = {
        {"lattice", 5000, 40.0, 0.0, 1, false},
        {"one box repeated", 4000, 40.0, 0.0, 1000, false},
        {"row", 3000, 40.0, 0.0, 1, true},
        {"large far away", 70000, 200.0, 10000.0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> place(0.0, c.spread), size(0.0, 2.0);
        std::vector<Box> boxes;
        for (int i = 0; i < c.count; ++i) {
            Box b;
            for (std::size_t a = 0; a < 3; ++a) {
                const bool flat = c.row && a > 0;
                b[2 * a] = c.far + (flat ? 1.0 : std::round(place(random) * 16) / 16);
                b[2 * a + 1] = b[2 * a] + std::round(size(random) * 16) / 16;
            }
            boxes.push_back(i % c.distinctEvery == 0 || boxes.empty() ? b : boxes.front());
        }
        std::vector<char> included(boxes.size(), 1);
        for (std::size_t i = 3; i < included.size(); i += 7)
            included[i] = 0;
        const TriangleBoxTree kept(boxes.data(), included.data(), boxes.size());
        const TriangleBoxTree fast(boxes.data(), included.data(), boxes.size(), TriangleBoxTree::Order::Fast);

        // The same leaves, item counts and all: the halving follows the counts alone.
        ASSERT_EQ(fast.itemCount(), kept.itemCount());
        ASSERT_EQ(fast.leafCount(), kept.leafCount());
        std::vector<std::uint32_t> ids;
        for (std::size_t leaf = 0; leaf < fast.leafCount(); ++leaf) {
            EXPECT_EQ(fast.leafSlots(leaf), kept.leafSlots(leaf));
            const auto [first, count] = fast.leafSlots(leaf);
            for (std::uint32_t slot = first; slot < first + count; ++slot) {
                ids.push_back(fast.item(slot));
                EXPECT_EQ(fast.itemBox(slot), boxes[fast.item(slot)]);
            }
        }
        // Every included box once.
        std::sort(ids.begin(), ids.end());
        std::vector<std::uint32_t> every;
        for (std::uint32_t i = 0; i < included.size(); ++i)
            if (included[i])
                every.push_back(i);
        EXPECT_EQ(ids, every);

        // Each query finds the same triangles, those a scan over all finds.
        for (int q = 0; q < 60; ++q) {
            Box query;
            for (std::size_t a = 0; a < 3; ++a) {
                query[2 * a] = c.far + std::round(place(random) * 16) / 16;
                query[2 * a + 1] = query[2 * a] + std::round(4.0 * size(random) * 16) / 16;
            }
            if (q == 0)
                query = boxes.front();
            std::vector<std::uint32_t> scanned;
            for (std::uint32_t i = 0; i < boxes.size(); ++i)
                if (included[i] && TriangleBoxTree::overlap(boxes[i], query))
                    scanned.push_back(i);
            EXPECT_EQ(idsOverlapping(fast, query), scanned);
            EXPECT_EQ(idsOverlapping(kept, query), scanned);
            EXPECT_EQ(fast.overlapsAny(query), !scanned.empty());
        }
    }
}

} // namespace
