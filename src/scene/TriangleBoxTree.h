#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace mesh {

/// A static bounding-volume hierarchy over triangle boxes for overlap queries
/// (the candidate search of the self-intersection test).
///
/// Built once by median splits along the longest axis of the box centres, with
/// at most four triangles per leaf (large subtrees on several threads), then
/// read concurrently by any number of threads. A query visits only the nodes whose box overlaps the query
/// box, so its cost follows the number of overlapping triangles: a crowd of tiny or huge triangles in one
/// place costs what it really overlaps, never a scan of all triangles in a cell of a grid.
class TriangleBoxTree {
public:
    using Box = std::array<double, 6>; ///< x min, x max, y min, y max, z min, z max

    /// `boxes[i]` is triangle i's box; triangles with `included[i]` false are
    /// left out. At most 2^32 - 1 triangles.
    TriangleBoxTree(const std::vector<Box>& boxes, const std::vector<char>& included);

    /// Replaces `out` with the ids of the included triangles whose box
    /// overlaps `box` (closed boxes: touching counts), in no particular order.
    void query(const Box& box, std::vector<std::uint32_t>& out) const;

private:
    struct Node {
        Box box;
        std::uint32_t first = 0; ///< leaf: first item; inner node: left child (right is first + 1)
        std::uint32_t count = 0; ///< leaf: number of items; 0 for an inner node
    };

    void build(const std::vector<Box>& boxes, std::uint32_t node, std::uint32_t begin, std::uint32_t end,
        std::uint32_t free);

    std::vector<Node> m_nodes;
    std::vector<std::uint32_t> m_items; ///< triangle ids, leaves hold consecutive ranges
    std::vector<Box> m_itemBoxes;       ///< the box of each item, in m_items order
};

} // namespace mesh
