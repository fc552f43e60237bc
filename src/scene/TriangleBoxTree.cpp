#include "scene/TriangleBoxTree.h"

#include "scene/MortonCode.h"
#include "scene/ParallelLists.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

namespace mesh {

namespace {

constexpr std::uint32_t kLeafSize = TriangleBoxTree::kLeafItems;

template <typename Node> bool overlaps(const Node& node, const TriangleBoxTree::Box& b)
{
    const auto& a = node.box;
    return double(a[0]) <= b[1] && b[0] <= double(a[1]) && double(a[2]) <= b[3] && b[2] <= double(a[3])
        && double(a[4]) <= b[5] && b[4] <= double(a[5]);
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

/// Below this many items a subtree is split at its median rather than along
/// the curve.
constexpr std::uint32_t kParallelItems = 1u << 15;

/// Below this many items a subtree is built on the calling thread.
constexpr std::uint32_t kSerialItems = 1u << 12;

} // namespace

namespace {

/// Float bounds that hold the double value: rounded down for a minimum and up
/// for a maximum, so a node's float box always contains its double box.
float floatBelow(double v)
{
    if (v < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    if (v > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::max();
    const float f = float(v);
    return double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float floatAbove(double v)
{
    return -floatBelow(-v);
}

void include(TriangleBoxTree::Box& into, const TriangleBoxTree::Box& b)
{
    for (std::size_t k = 0; k < 6; k += 2) {
        into[k] = std::min(into[k], b[k]);
        into[k + 1] = std::max(into[k + 1], b[k + 1]);
    }
}

constexpr TriangleBoxTree::Box kEmptyBox {1e300, -1e300, 1e300, -1e300, 1e300, -1e300};


/// The place of a box's centre on a Morton curve through the box `centres`.
std::uint64_t mortonCode(const TriangleBoxTree::Box& box, const TriangleBoxTree::Box& centres)
{
    std::uint64_t code = 0;
    for (std::size_t a = 0; a < 3; ++a)
        code |= geom::mortonSpread(centre(box, int(a)), centres[2 * a], centres[2 * a + 1]) << a;
    return code;
}

/// `keys` in ascending order, where their low 32 bits are distinct and come
/// ascending: the high 32 bits sorted by a radix sort that keeps equal ones
/// in the order they came, 8 bits a pass, each pass counted and then moved
/// in blocks on several threads, each block's keys of each digit where those
/// of the blocks before it end. Four passes over 8-byte keys, where a
/// comparison sort of millions of keys takes some twenty.
void sortAboveAscendingLowBits(geom::LargeBuffer<std::uint64_t>& keys)
{
    constexpr std::size_t kDigits = 256;
    constexpr std::size_t kBlock = std::size_t(1) << 16;
    const std::size_t count = keys.size();
    const std::size_t blocks = (count + kBlock - 1) / kBlock;
    const auto blockEnd = [count](std::size_t b) { return std::min(count, (b + 1) * kBlock); };
    geom::LargeBuffer<std::uint64_t> moved(count);
    // Per block, its count of each digit, then where its first key of each goes.
    std::vector<std::size_t> at(blocks * kDigits);
    for (int shift = 32; shift < 64; shift += 8) {
        const auto digit = [shift](std::uint64_t key) { return std::size_t(key >> shift) & (kDigits - 1); };
        tbb::parallel_for(std::size_t {0}, blocks, [&](std::size_t b) {
            std::size_t* row = &at[b * kDigits];
            std::fill(row, row + kDigits, std::size_t {0});
            for (std::size_t i = b * kBlock; i < blockEnd(b); ++i)
                ++row[digit(keys[i])];
        });
        bool moves = true;
        std::size_t total = 0;
        for (std::size_t d = 0; d < kDigits; ++d)
            for (std::size_t b = 0; b < blocks; ++b) {
                const std::size_t n = std::exchange(at[b * kDigits + d], total);
                moves = moves && n < count;
                total += n;
            }
        if (!moves)
            continue; // one digit for all: they stay as they are
        tbb::parallel_for(std::size_t {0}, blocks, [&](std::size_t b) {
            std::size_t* row = &at[b * kDigits];
            for (std::size_t i = b * kBlock; i < blockEnd(b); ++i)
                moved[row[digit(keys[i])]++] = keys[i];
        });
        std::swap(keys, moved);
    }
}

} // namespace

/// Builds the subtree of `node` over entries [begin, end), its children at
/// `free` and `free + 1` and their descendants after them (left first), and
/// returns its box. The entries come in the order of their centres along a
/// space-filling curve: a large subtree is split there in half, so each half
/// is one piece of space, and the halves are built at once on their own
/// threads. A smaller subtree is split at the median along the longest axis
/// of its centres, which gives tighter boxes; its halves too are built at
/// once down to kSerialItems. Every
/// node's place follows from the item counts alone, so the tree is the same
/// whatever the threads do; boxes are gathered from the leaves up.
TriangleBoxTree::Box TriangleBoxTree::build(const Box* boxes, geom::LargeBuffer<Entry>& entries,
    std::uint32_t node, std::uint32_t begin, std::uint32_t end, std::uint32_t free)
{
    if (end - begin <= kLeafSize) {
        // The leaf's items and their boxes take their slots here, where the
        // boxes are read for the leaf's box anyway.
        Box box = kEmptyBox;
        for (std::uint32_t k = begin; k < end; ++k) {
            const std::uint32_t id = entries[k].id;
            m_items[k] = id;
            m_itemBoxes[k] = boxes[id];
            include(box, m_itemBoxes[k]);
        }
        setNode(node, box, begin, end - begin);
        m_ends[node] = end;
        return box;
    }
    const std::uint32_t middle = begin + (end - begin) / 2;
    const std::uint32_t leftFree = free + 2;
    const std::uint32_t rightFree = leftFree + nodeCount(middle - begin) - 1;
    Box left, right;
    if (end - begin >= kParallelItems) {
        tbb::parallel_invoke([&] { left = build(boxes, entries, free, begin, middle, leftFree); },
            [&] { right = build(boxes, entries, free + 1, middle, end, rightFree); });
    } else {
        // The extent in six locals, which stay in registers (an array
        // indexed by axis was stored back on every entry).
        float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
        for (std::uint32_t k = begin; k < end; ++k) {
            const std::array<float, 3>& c = entries[k].centre;
            x0 = std::min(x0, c[0]);
            x1 = std::max(x1, c[0]);
            y0 = std::min(y0, c[1]);
            y1 = std::max(y1, c[1]);
            z0 = std::min(z0, c[2]);
            z1 = std::max(z1, c[2]);
        }
        const std::array<float, 6> extent {x0, x1, y0, y1, z0, z1};
        std::size_t axis = 0;
        for (std::size_t a = 1; a < 3; ++a)
            if (extent[2 * a + 1] - extent[2 * a] > extent[2 * axis + 1] - extent[2 * axis])
                axis = a;
        // Equal centres still split in half, so the depth stays logarithmic.
        selectMedian(entries.begin() + begin, entries.begin() + middle, entries.begin() + end, axis);
        // The halves own their entries and nodes: built at once or one after
        // the other, they come out the same.
        const auto buildLeft = [&] { left = build(boxes, entries, free, begin, middle, leftFree); };
        const auto buildRight = [&] { right = build(boxes, entries, free + 1, middle, end, rightFree); };
        if (end - begin >= kSerialItems) {
            tbb::parallel_invoke(buildLeft, buildRight);
        } else {
            buildLeft();
            buildRight();
        }
    }
    include(left, right);
    setNode(node, left, free, 0);
    m_ends[node] = end;
    return left;
}

void TriangleBoxTree::selectMedian(Entry* first, Entry* nth, Entry* last, std::size_t axis) const
{
    const auto below = [axis](const Entry& a, const Entry& b) { return a.centre[axis] < b.centre[axis]; };
    if (m_order == Order::Fast) {
        // Quickselect, each round partitioned in one pass that swaps every
        // entry and advances the boundary by the comparison's verdict: which
        // entries lie below the pivot follows no pattern, and a branch on it
        // (std::nth_element's partition) would be mispredicted half the
        // time. A range of a few entries, or one the pivots keep failing to
        // halve, is left to std::nth_element.
        constexpr std::ptrdiff_t kFew = 16;
        constexpr int kRounds = 64;
        for (int round = 0; round < kRounds && last - first > kFew; ++round) {
            // The median of three medians of three spread over the range:
            // near the range's median, so that few rounds are needed.
            const auto median = [](float a, float b, float c) {
                return std::max(std::min(a, b), std::min(std::max(a, b), c));
            };
            const std::ptrdiff_t step = (last - first) / 8;
            const auto at = [&](std::ptrdiff_t k) { return first[k * step].centre[axis]; };
            const float pivot = median(median(at(0), at(1), at(2)), median(at(3), at(4), at(5)),
                median(at(6), at(7), last[-1].centre[axis]));
            // [first, split) below the pivot, [split, read) not.
            const auto partition = [&](auto goesFirst) {
                Entry* split = first;
                for (Entry* read = first; read != last; ++read) {
                    const Entry item = *read;
                    const bool front = goesFirst(item.centre[axis]);
                    *read = *split;
                    *split = item;
                    split += front;
                }
                return split;
            };
            Entry* split = partition([pivot](float v) { return v < pivot; });
            if (split == first) {
                // The pivot is the least: the entries equal to it first,
                // which hold the rank if it falls among them.
                split = partition([pivot](float v) { return !(pivot < v); });
                if (nth < split)
                    return;
            }
            (nth < split ? last : first) = split;
        }
    }
    std::nth_element(first, nth, last, below);
}

void TriangleBoxTree::setNode(std::uint32_t node, const Box& box, std::uint32_t first, std::uint32_t count)
{
    Node& n = m_nodes[node];
    for (std::size_t k = 0; k < 6; k += 2) {
        n.box[k] = floatBelow(box[k]);
        n.box[k + 1] = floatAbove(box[k + 1]);
    }
    n.first = first;
    n.count = count;
}

TriangleBoxTree::TriangleBoxTree(const Box* boxes, const char* included, std::size_t count, Order order)
    : m_order(order)
{
    const auto slot = [](std::size_t i) { return std::uint32_t(i); };
    geom::listWhere(count, [included](std::size_t t) { return included[t] != 0; }, slot, m_items);
    if (m_items.empty())
        return;
    const auto items = std::uint32_t(m_items.size());
    using Range = tbb::blocked_range<std::uint32_t>;
    const Box centres = tbb::parallel_reduce(
        Range(0, items, 1u << 13), kEmptyBox,
        [&](const Range& r, Box into) {
            for (std::uint32_t k = r.begin(); k != r.end(); ++k)
                for (std::size_t a = 0; a < 3; ++a) {
                    const double c = centre(boxes[m_items[k]], int(a));
                    into[2 * a] = std::min(into[2 * a], c);
                    into[2 * a + 1] = std::max(into[2 * a + 1], c);
                }
            return into;
        },
        [](Box l, const Box& r) {
            include(l, r);
            return l;
        });
    // Items in the order of their centres along a Morton curve, ties by id:
    // sorted as code and id alone (16 bytes, where the entry's centre would
    // make every move half as long again), then given their centres.
    struct Keyed {
        std::uint64_t code;
        std::uint32_t id;
        bool operator<(const Keyed& o) const { return code != o.code ? code < o.code : id < o.id; }
    };
    geom::LargeBuffer<Entry> entries(items);
    const auto placeEntries = [&](const auto& idAt) {
        tbb::parallel_for(Range(0, items, 1u << 14), [&](const Range& r) {
            for (std::uint32_t k = r.begin(); k != r.end(); ++k) {
                const std::uint32_t id = idAt(k);
                const Box& b = boxes[id];
                entries[k] = {{float(centre(b, 0)), float(centre(b, 1)), float(centre(b, 2))}, id};
            }
        });
    };
    if (order == Order::Fast) {
        // The curve's top 32 bits above the id, one 8-byte key: below
        // kParallelItems items the medians order them anew, so the curve
        // only needs to be right to a cell of a thousandth of the extent.
        geom::LargeBuffer<std::uint64_t> keys(items);
        tbb::parallel_for(Range(0, items, 1u << 14), [&](const Range& r) {
            for (std::uint32_t k = r.begin(); k != r.end(); ++k)
                keys[k] = (mortonCode(boxes[m_items[k]], centres) >> 31) << 32 | m_items[k];
        });
        sortAboveAscendingLowBits(keys);
        placeEntries([&keys](std::uint32_t k) { return std::uint32_t(keys[k]); });
    } else {
        geom::LargeBuffer<Keyed> keys(items);
        tbb::parallel_for(Range(0, items, 1u << 14), [&](const Range& r) {
            for (std::uint32_t k = r.begin(); k != r.end(); ++k)
                keys[k] = {mortonCode(boxes[m_items[k]], centres), m_items[k]};
        });
        tbb::parallel_sort(keys.begin(), keys.end());
        placeEntries([&keys](std::uint32_t k) { return keys[k].id; });
    }
    m_nodes = geom::LargeBuffer<Node>(nodeCount(items)); // every node is written once by build
    m_ends.resize(m_nodes.size());
    m_itemBoxes = geom::ScratchBuffer<Box>(items);
    build(boxes, entries, 0, 0, items, 1);
    geom::listWhere(
        m_nodes.size(), [this](std::size_t node) { return m_nodes[node].count > 0; }, slot, m_leaves);
}

void TriangleBoxTree::refit(const Box* boxes, const std::vector<std::uint32_t>& changed)
{
    for (const std::uint32_t slot : changed)
        m_itemBoxes[slot] = boxes[m_items[slot]];
    if (!m_nodes.empty())
        refitNode(0, 0);
}

void TriangleBoxTree::refitNode(std::uint32_t node, int depth)
{
    Node& n = m_nodes[node];
    if (n.count > 0) {
        Box box = kEmptyBox;
        for (std::uint32_t k = n.first; k < n.first + n.count; ++k)
            include(box, m_itemBoxes[k]);
        setNode(node, box, n.first, n.count);
        return;
    }
    // The top levels' halves on their own threads: the halves write only
    // their own nodes.
    if (depth < 6)
        tbb::parallel_invoke(
            [&] { refitNode(n.first, depth + 1); }, [&] { refitNode(n.first + 1, depth + 1); });
    else {
        refitNode(n.first, depth + 1);
        refitNode(n.first + 1, depth + 1);
    }
    const Node& left = m_nodes[n.first];
    const Node& right = m_nodes[n.first + 1];
    for (std::size_t k = 0; k < 6; k += 2) {
        n.box[k] = std::min(left.box[k], right.box[k]);
        n.box[k + 1] = std::max(left.box[k + 1], right.box[k + 1]);
    }
}

template <class Hit> bool TriangleBoxTree::walk(const Box& box, std::uint32_t from, const Hit& hit) const
{
    if (m_nodes.empty() || m_ends[0] <= from || !overlaps(m_nodes[0], box))
        return false;
    // The nodes are met with the box in floats widened outward, as theirs
    // are: a node it misses so misses the box itself, and the items are
    // then tested on their own double boxes, so the answer is the same.
    // Widened by a relative 2^-22 (a quarter of a micrometre at 1 m), more
    // than the half float step a conversion may round inward, where stepping
    // to the exact next float would cost a library call each side.
    const auto below = [](double v) {
        return std::abs(v) < 1e30 ? float(v - std::abs(v) * 0x1p-22 - 0x1p-126) : floatBelow(v);
    };
    const auto above = [&below](double v) { return -below(-v); };
    const std::array<float, 6> outward {
        below(box[0]), above(box[1]), below(box[2]), above(box[3]), below(box[4]), above(box[5])};
    const auto meets = [&outward](const Node& node) {
        const auto& a = node.box;
        return a[0] <= outward[1] && outward[0] <= a[1] && a[2] <= outward[3] && outward[2] <= a[3]
            && a[4] <= outward[5] && outward[4] <= a[5];
    };
    // Children are tested before they are stacked: half the nodes met are
    // then never stacked at all. A child whose slots all lie below `from`
    // is never stacked either. Only a left child can: a node is stacked only
    // with a slot from `from` on, and its right child's slots end where its own do.
    const auto wantedLeft = [&](std::uint32_t child) {
        return (from == 0 || m_ends[child] > from) && meets(m_nodes[child]);
    };
    std::uint32_t stack[128];
    int top = 0;
    if (from == 0) {
        stack[top++] = 0;
    } else {
        // Straight down to the leaf holding the slot `from`, without testing
        // the nodes on the way, whose slots run on both sides of it: a left
        // child beside the way holds slots below `from` only and is left
        // out, a right child beside it slots from `from` on only and is
        // walked as a whole where it meets the box.
        std::uint32_t at = 0;
        while (m_nodes[at].count == 0) {
            const std::uint32_t left = m_nodes[at].first;
            if (from < m_ends[left]) {
                if (meets(m_nodes[left + 1]))
                    stack[top++] = left + 1;
                at = left;
            } else {
                at = left + 1;
            }
        }
        stack[top++] = at;
    }
    while (top > 0) {
        const Node& node = m_nodes[stack[--top]];
        if (node.count > 0) {
            for (std::uint32_t k = std::max(node.first, from); k < node.first + node.count; ++k) {
                if (overlap(m_itemBoxes[k], box) && hit(k))
                    return true;
            }
            continue;
        }
        if (meets(m_nodes[node.first + 1]))
            stack[top++] = node.first + 1;
        if (wantedLeft(node.first))
            stack[top++] = node.first;
    }
    return false;
}

void TriangleBoxTree::querySlotsFrom(const Box& box, std::uint32_t from, std::vector<std::uint32_t>& out) const
{
    out.clear();
    walk(box, from, [&out](std::uint32_t slot) {
        out.push_back(slot);
        return false;
    });
}

void TriangleBoxTree::querySlots(const Box& box, std::vector<std::uint32_t>& out) const
{
    querySlotsFrom(box, 0, out);
}

bool TriangleBoxTree::overlapsAny(const Box& box) const
{
    return walk(box, 0, [](std::uint32_t) { return true; });
}

} // namespace mesh
