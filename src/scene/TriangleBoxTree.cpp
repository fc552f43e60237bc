#include "scene/TriangleBoxTree.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <initializer_list>

namespace mesh {

namespace {

constexpr std::uint32_t kLeafSize = 4;

bool overlaps(const TriangleBoxTree::Box& a, const TriangleBoxTree::Box& b)
{
    return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] && b[4] <= a[5];
}

double centre(const TriangleBoxTree::Box& b, int axis) { return b[std::size_t(2 * axis)] + b[std::size_t(2 * axis + 1)]; }

} // namespace

namespace {

/// Nodes of the tree over `n` items: halving is fixed, so the count is too.
/// The sizes met while halving are at most two per level, so it is counted
/// level by level.
std::uint32_t nodeCount(std::uint32_t n)
{
    // At each level the subtrees hold `small` or `small + 1` items.
    std::uint64_t small = n, ofSmall = 1, ofLarge = 0, nodes = 0;
    while (ofSmall + ofLarge > 0) {
        const std::uint64_t large = small + 1;
        std::uint64_t nextSmallCount = 0, nextLargeCount = 0;
        const std::uint64_t nextSmall = small / 2;
        const auto split = [&](std::uint64_t size, std::uint64_t count) {
            nodes += count;
            if (count == 0 || size <= kLeafSize)
                return;
            for (const std::uint64_t half : {size / 2, size - size / 2})
                (half == nextSmall ? nextSmallCount : nextLargeCount) += count;
        };
        split(small, ofSmall);
        split(large, ofLarge);
        small = nextSmall;
        ofSmall = nextSmallCount;
        ofLarge = nextLargeCount;
    }
    return std::uint32_t(nodes);
}

/// Below this many items a subtree is built on the calling thread.
constexpr std::uint32_t kParallelItems = 1u << 15;

} // namespace

/// Builds the subtree of `node` over m_items[begin, end), its children at
/// `free` and `free + 1` and their descendants after them (left first). Every
/// node's place follows from the item counts alone, so the two halves of a
/// large subtree are built at once on their own threads, and the tree is the
/// same whatever the threads do.
void TriangleBoxTree::build(const std::vector<Box>& boxes, std::uint32_t node, std::uint32_t begin,
    std::uint32_t end, std::uint32_t free)
{
    Box box {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    Box centres {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
    const auto widen = [&](Box& into, Box& centreInto, std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t k = from; k < to; ++k) {
            const Box& b = boxes[m_items[k]];
            for (int a = 0; a < 3; ++a) {
                into[std::size_t(2 * a)] = std::min(into[std::size_t(2 * a)], b[std::size_t(2 * a)]);
                into[std::size_t(2 * a + 1)]
                    = std::max(into[std::size_t(2 * a + 1)], b[std::size_t(2 * a + 1)]);
                centreInto[std::size_t(2 * a)] = std::min(centreInto[std::size_t(2 * a)], centre(b, a));
                centreInto[std::size_t(2 * a + 1)]
                    = std::max(centreInto[std::size_t(2 * a + 1)], centre(b, a));
            }
        }
    };
    if (end - begin < kParallelItems) {
        widen(box, centres, begin, end);
    } else {
        struct Bounds {
            Box box {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
            Box centres {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};
        };
        const Bounds all = tbb::parallel_reduce(
            tbb::blocked_range<std::uint32_t>(begin, end, 1u << 13), Bounds {},
            [&](const tbb::blocked_range<std::uint32_t>& r, Bounds b) {
                widen(b.box, b.centres, r.begin(), r.end());
                return b;
            },
            [](Bounds l, const Bounds& r) {
                for (std::size_t k = 0; k < 6; k += 2) {
                    l.box[k] = std::min(l.box[k], r.box[k]);
                    l.box[k + 1] = std::max(l.box[k + 1], r.box[k + 1]);
                    l.centres[k] = std::min(l.centres[k], r.centres[k]);
                    l.centres[k + 1] = std::max(l.centres[k + 1], r.centres[k + 1]);
                }
                return l;
            });
        box = all.box;
        centres = all.centres;
    }
    m_nodes[node].box = box;
    if (end - begin <= kLeafSize) {
        m_nodes[node].first = begin;
        m_nodes[node].count = end - begin;
        return;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a) {
        if (centres[std::size_t(2 * a + 1)] - centres[std::size_t(2 * a)]
            > centres[std::size_t(2 * axis + 1)] - centres[std::size_t(2 * axis)])
            axis = a;
    }
    // Equal centres still split in half, so the depth stays logarithmic.
    const std::uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(m_items.begin() + begin, m_items.begin() + middle, m_items.begin() + end,
        [&](std::uint32_t a, std::uint32_t b) { return centre(boxes[a], axis) < centre(boxes[b], axis); });
    m_nodes[node].first = free;
    m_nodes[node].count = 0;
    const std::uint32_t leftFree = free + 2;
    const std::uint32_t rightFree = leftFree + nodeCount(middle - begin) - 1;
    if (end - begin < kParallelItems) {
        build(boxes, free, begin, middle, leftFree);
        build(boxes, free + 1, middle, end, rightFree);
    } else {
        tbb::parallel_invoke([&] { build(boxes, free, begin, middle, leftFree); },
            [&] { build(boxes, free + 1, middle, end, rightFree); });
    }
}

TriangleBoxTree::TriangleBoxTree(const std::vector<Box>& boxes, const std::vector<char>& included)
{
    for (std::size_t t = 0; t < boxes.size(); ++t) {
        if (included[t])
            m_items.push_back(std::uint32_t(t));
    }
    if (m_items.empty())
        return;
    const auto count = std::uint32_t(m_items.size());
    m_nodes.resize(nodeCount(count));
    build(boxes, 0, 0, count, 1);
    m_itemBoxes.resize(m_items.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m_items.size(), 1 << 14),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t k = r.begin(); k != r.end(); ++k)
                m_itemBoxes[k] = boxes[m_items[k]];
        });
}

void TriangleBoxTree::query(const Box& box, std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (m_nodes.empty())
        return;
    std::uint32_t stack[128];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        if (!overlaps(node.box, box))
            continue;
        if (node.count > 0) {
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                if (overlaps(m_itemBoxes[k], box))
                    out.push_back(m_items[k]);
            }
            continue;
        }
        stack[top++] = node.first;
        stack[top++] = node.first + 1;
    }
}

} // namespace mesh
