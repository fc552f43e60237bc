#pragma once

#include "scene/LargeVector.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace mesh {

/// A static bounding-volume hierarchy over triangle boxes for overlap queries
/// (the candidate search of the self-intersection test).
///
/// Built once: the triangles are sorted along a Morton curve through their box
/// centres (in parallel) and large subtrees halved in that order on several
/// threads; each smaller subtree is then split at the median along the
/// longest axis of its centres, down to at most kLeafItems triangles per leaf, its
/// halves still on several threads down to a few thousand triangles. Then it is
/// read concurrently by any number of threads. A query visits only the nodes whose box overlaps the query
/// box, so its cost follows the number of overlapping triangles: a crowd of tiny or huge triangles in one
/// place costs what it really overlaps, never a scan of all triangles in a cell of a grid. Callers that
/// look for the neighbours of every item query once per leaf, with the box around the leaf's items, and
/// sort the answer out per item: one walk down the tree serves a leaf's items.
class TriangleBoxTree {
public:
    using Box = std::array<double, 6>; ///< x min, x max, y min, y max, z min, z max

    /// Most items in one leaf. Eight rather than four: a search for every
    /// pair then walks down the tree half as often and the build halves one
    /// level less, for candidate lists of a leaf a little longer (fewer
    /// instructions in all on scans of 0.5-2M triangles).
    static constexpr std::uint32_t kLeafItems = 8;

    /// How a build orders the items within the halves it splits.
    enum class Order {
        /// The slots builds have always given these boxes: the product
        /// check's wall thickness sums over the slots in their order.
        Kept,
        /// Halved the same way, the medians found by a selection without
        /// branches on the items and the curve's keys shortened to 32 bits:
        /// a tree of the same shape and as tight, built in less time, its
        /// items in other slots (equal centres may also fall to the other
        /// half). For callers whose answers are sets of items or pairs,
        /// which no slot order changes.
        Fast,
    };

    /// `boxes[i]` is triangle i's box for i < count; triangles with
    /// `included[i]` false are left out (their boxes are not read). At most
    /// 2^32 - 1 triangles. The same boxes and order give the same tree.
    TriangleBoxTree(const Box* boxes, const char* included, std::size_t count, Order order = Order::Kept);

    /// Closed boxes overlap (touching counts).
    static bool overlap(const Box& a, const Box& b)
    {
        return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3] && a[4] <= b[5] && b[4] <= a[5];
    }

    /// Items are held in slots 0 .. itemCount() - 1, neighbours in space
    /// mostly in neighbouring slots; each leaf holds a run of at most
    /// kLeafItems.
    std::uint32_t itemCount() const { return std::uint32_t(m_items.size()); }
    std::uint32_t item(std::uint32_t slot) const { return m_items[slot]; } ///< triangle id
    const Box& itemBox(std::uint32_t slot) const { return m_itemBoxes[slot]; }

    /// Leaves, numbered 0 .. leafCount() - 1 (leaves of one subtree mostly
    /// in one run of numbers); leaf l holds the slots [first, first + count)
    /// given by leafSlots(l).
    std::size_t leafCount() const { return m_leaves.size(); }
    std::pair<std::uint32_t, std::uint32_t> leafSlots(std::size_t leaf) const
    {
        const Node& node = m_nodes[m_leaves[leaf]];
        return {node.first, node.count};
    }

    /// Replaces `out` with the slots of the included triangles whose box
    /// overlaps `box` (closed boxes: touching counts), in no particular order.
    void querySlots(const Box& box, std::vector<std::uint32_t>& out) const;

    /// querySlots' answer without the slots below `from`: subtrees whose
    /// slots all lie below it are not walked. A search for every pair that
    /// asks from each leaf for the slots after its first one meets each pair
    /// once and walks about half the tree a plain query walks.
    void querySlotsFrom(const Box& box, std::uint32_t from, std::vector<std::uint32_t>& out) const;

    /// Whether an included triangle's box overlaps `box` (closed boxes:
    /// touching counts): querySlots' answer is not empty, found without
    /// gathering it.
    bool overlapsAny(const Box& box) const;

    /// Gives the items in the slots `changed` their new boxes `boxes[item(slot)]` and
    /// widens or narrows every node around its items again. The tree keeps
    /// its shape, so it stays tight while items move a little; the answers
    /// are those of the new boxes.
    void refit(const Box* boxes, const std::vector<std::uint32_t>& changed);

private:
    /// 32 bytes, two to a cache line: the box is held in floats rounded
    /// outward, which only ever widens it; items are then tested on their
    /// exact double boxes, so the answer is the same as with double nodes.
    struct Node {
        std::array<float, 6> box;
        std::uint32_t first = 0; ///< leaf: first item; inner node: left child (right is first + 1)
        std::uint32_t count = 0; ///< leaf: number of items; 0 for an inner node
    };
    /// An item while the tree is built: its box centre (doubled, in floats:
    /// it only steers the splits) beside its id, 16 bytes, as the splits
    /// move it.
    struct Entry {
        std::array<float, 3> centre;
        std::uint32_t id;
    };

    Box build(const Box* boxes, geom::LargeBuffer<Entry>& entries, std::uint32_t node, std::uint32_t begin,
        std::uint32_t end, std::uint32_t free);
    /// Puts the entries [first, last) in an order where `nth` holds the one
    /// of its rank by centre along `axis`, those before it none greater,
    /// those after none smaller, as std::nth_element or (Order::Fast) a
    /// selection without branches on the entries.
    void selectMedian(Entry* first, Entry* nth, Entry* last, std::size_t axis) const;
    void setNode(std::uint32_t node, const Box& box, std::uint32_t first, std::uint32_t count);
    void refitNode(std::uint32_t node, int depth);
    /// Calls `hit(slot)` for each slot from `from` on whose box overlaps
    /// `box`, until one returns true; returns whether one did.
    template <class Hit> bool walk(const Box& box, std::uint32_t from, const Hit& hit) const;

    geom::LargeBuffer<Node> m_nodes;
    /// Per node, the slot after the last one of its subtree (its slots
    /// are one run ending there).
    geom::UnfilledVector<std::uint32_t> m_ends;
    geom::UnfilledVector<std::uint32_t> m_items; ///< triangle ids, leaves hold consecutive ranges
    geom::ScratchBuffer<Box> m_itemBoxes; ///< the box of each item, in m_items order
    geom::UnfilledVector<std::uint32_t>
        m_leaves; ///< node of each leaf, in node order (depth first, near neighbours near)
    Order m_order = Order::Kept;
};

} // namespace mesh
