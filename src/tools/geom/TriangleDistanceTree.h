#pragma once

#include "tools/geom/LargeVector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

class vtkPolyData;

namespace geom {

/// Nearest-first closest-point queries against the polygons of a surface: a
/// bounding-box tree over its triangles (polygons fan-triangulated, strips
/// split), searched best child first and pruned by the best distance found
/// so far. A query costs about log(triangles) for any point, also for points
/// far from the surface, where a binned locator visits ring after ring of
/// empty bins.
///
/// Built once; queries are const and safe from many threads at once. The
/// tree keeps its own copy of the triangles, not the polydata.
class TriangleDistanceTree {
public:
    using Point = std::array<double, 3>;

    /// Builds the tree over the polygons and strips of `surface`; empty for a
    /// null surface or one without triangles. Subtrees of many triangles are
    /// built in parallel (oneTBB); the tree is the same for any thread count.
    explicit TriangleDistanceTree(vtkPolyData* surface);

    bool empty() const { return slots_.empty(); }

    /// The same triangles, moved: `cornersOf(t)` gives triangle t's corners
    /// (t as triangleIndex numbers them, in the order its cell gives them).
    /// The tree keeps its shape and takes the new corners, boxes and planes,
    /// in parallel: the answers are exact for the moved triangles, found in
    /// a fraction of a new build's time while they move little (a tree whose
    /// triangles moved far visits more of itself per query).
    void refit(const std::function<std::array<Point, 3>(std::int64_t)>& cornersOf);

    /// Squared distance from `p` to the surface, with the tree's index of the
    /// nearest triangle written to `hint` (-1 for an empty tree). A valid
    /// `hint` from a nearby query starts the search with a tight bound; the
    /// answer does not depend on it. Infinity for an empty tree.
    double closestDistance2(const Point& p, std::int64_t& hint) const;

    /// closestDistance2 for a query that needs the distance only below a
    /// bound: the same squared distance where it is below `bound2`, else
    /// `bound2` itself (`hint` then left as it was). Nothing at or beyond the
    /// bound is searched, so far points cost little.
    double closestDistance2Below(const Point& p, double bound2, std::int64_t& hint) const;

    /// The point of the surface nearest `p`, with `hint` as for
    /// closestDistance2; `p` itself for an empty tree.
    Point closestPoint(const Point& p, std::int64_t& hint) const;

    /// closestPoint where the surface is known to come within sqrt(`within2`)
    /// of `p` (a triangle's distance found before): the same point and
    /// `hint`, ties between triangles as near taken as there, with nothing
    /// farther than that searched. Where no triangle lies that near after
    /// all, closestPoint answers.
    Point closestPointWithin(const Point& p, std::int64_t& hint, double within2) const;

    /// closestDistance2Below for `count` points side by side, each with its
    /// own bound (`bound2[i]`), into `d2[i]`: to the bit what
    /// closestDistance2Below gives for it (that answer depends on the point
    /// and the bound alone). Points near each other, eight at a time, share
    /// the walk down the tree and the float tests of its boxes; a group
    /// enters a node where it may hold an answer of any of its points.
    void closestDistances2Below(const Point* p, const double* bound2, std::size_t count, double* d2) const;

    /// What closestPointWithin finds for a point apart from its hint: the
    /// triangle it takes where no hint is given (-1 where none lies within
    /// the reach), its squared distance and its nearest point.
    struct NearestWithin {
        double distance2 = std::numeric_limits<double>::infinity();
        std::int64_t triangle = -1;
        Point point {0.0, 0.0, 0.0};
    };

    /// nearestWithin for `count` points side by side, each with its own
    /// reach (`within2[i]`), into `found[i]`, the walks shared as for
    /// closestDistances2Below.
    void nearestWithin(const Point* p, const double* within2, std::size_t count, NearestWithin* found) const;

    /// closestPointWithin(`p`, `hint`, within2) from `found`, what
    /// nearestWithin found for the same point and reach: the same point and
    /// `hint`, to the bit. The hint is measured alone: it wins where it is
    /// as near as the answer, as the single query takes it first.
    Point closestPointWithin(const Point& p, std::int64_t& hint, const NearestWithin& found) const;

    /// The corners of the triangle a query wrote to `hint` (a valid hint,
    /// not -1), in the order its polygon gave them.
    const std::array<Point, 3>& triangleCorners(std::int64_t hint) const
    {
        return slots_[static_cast<std::size_t>(hint)].corners;
    }

    /// The index of the triangle a query wrote to `hint` (a valid hint, not
    /// -1) among the surface's triangles as the tree takes them: the
    /// polygons' fans in cell order (a polygon of n corners gives n - 2),
    /// then the strips' triangles. For a surface of triangles alone it is
    /// the triangle's cell id.
    std::int64_t triangleIndex(std::int64_t hint) const
    {
        return triangleOfSlot_[static_cast<std::size_t>(hint)];
    }

private:
    /// A node of the build: its children or triangles, and its box (set
    /// once the triangles lie in leaf order).
    struct Node {
        double lo[3];
        double hi[3];
        std::int32_t first = 0; ///< leaf: its first slot; inner: left child (right = first + 1)
        std::int32_t count = 0; ///< triangles of a leaf; 0 for an inner node
    };
    /// Appends the corners' ids of the triangles of one cell array (polygons
    /// as fans from their first corner, or strips) as its cells order them.
    template <typename Id>
    void appendTriangles(const Id* offsets, const Id* conn, std::size_t cells, bool strip);
    struct Part;
    /// During the build: a triangle's centroid and its index, moved together
    /// by the splits.
    struct Sorted {
        double centroid[3];
        std::int32_t triangle;
        std::int32_t padding;
    };
    /// The axis along which sorted[first, first + count) splits (that of
    /// its centroids' largest extent), or -1 where it is a leaf.
    static int splitAxis(const Sorted* sorted, int first, int count);
    /// Sets a leaf's box: that of the corners of its slots.
    void boxLeaf(Node& leaf) const;
    /// How many branches and leaf blocks a subtree takes.
    struct Sizes {
        std::int32_t branches;
        std::int32_t blocks;
    };
    /// Sets the sizes of the subtrees of the subtree at `node` of nodes_
    /// (per node of nodes_), `depth` levels below the root (the upper
    /// levels' subtrees in parallel).
    void sizeSubtree(int node, int depth, Sizes* sizes) const;
    /// What the build's walk gives of a subtree: its box, its slots (`first`
    /// and `count` of the box) and the largest magnitude of its corners, and
    /// whether they are all finite.
    struct Filled {
        Node box;
        double largest;
        bool finite;
    };
    /// Writes the branch `branch` of inner node `node` of nodes_, and those,
    /// the leaf blocks and the slots of its subtree, its leaves' blocks from
    /// `block` on (the upper levels' subtrees in parallel), the slots from
    /// `sorted` with the corners `cornersOf` gives a triangle.
    template <typename CornersOf>
    Filled writeBranch(int node, std::int32_t branch, std::int32_t block, int depth, const Sizes* sizes,
        const Sorted* sorted, const CornersOf& cornersOf);
    /// Writes the slots of leaf `leaf` of nodes_ and its leaf blocks from
    /// block `block` on.
    template <typename CornersOf>
    Filled fillLeaf(const Node& leaf, std::int32_t block, const Sorted* sorted, const CornersOf& cornersOf);
    /// Writes the leaf blocks of leaf `leaf`, from block `first` on.
    void writeLeaf(const Node& leaf, std::int32_t first);
    /// refit's walk: the leaf of `count` triangles from leaf block `first`,
    /// or (`count` 0) branch `first` and its subtree; gives its box.
    Node refitSubtree(std::int32_t first, std::int32_t count, int depth);
    /// The box of both boxes.
    static Node joinedBoxes(const Node& a, const Node& b);
    /// Splits sorted[first, first + count) at its median along `axis`.
    static void splitAt(Sorted* sorted, int first, int count, int axis);
    /// The subtree over sorted[first, first + count) into `nodes`, its root
    /// at `node`, children appended in depth-first order.
    void buildSerial(std::vector<Node>& nodes, int node, int first, int count, Sorted* sorted);
    Part buildParallel(int first, int count, Sorted* sorted);
    /// A part built whole, its root at `node` of nodes_ and its other nodes
    /// `shift` further on than in its own numbering.
    struct Placement {
        Part* part;
        int node;
        int shift;
    };
    /// Numbers the nodes of `part` from `next` on as a depth-first walk
    /// meets them, its root at `node`: the split nodes written to nodes_,
    /// the parts built whole listed in `whole` for their copy.
    void place(Part& part, int node, int& next, std::vector<Placement>& whole);
    /// Builds the tree over `triangles` triangles, triangle t's corners as
    /// `cornersOf(t)` gives them.
    template <typename CornersOf> void build(std::size_t triangles, const CornersOf& cornersOf);
    /// The searched form of the built tree (see Branch) from nodes_, with
    /// the triangles (`triangles` of them) in leaf order from `sorted`.
    template <typename CornersOf>
    void flatten(const Sorted* sorted, std::size_t triangles, const CornersOf& cornersOf);
    static double boxDistance2(const double* lo, const double* hi, const Point& p);
    Point triangleClosest(std::int64_t t, const Point& p) const;
    /// Nearest-first search from `hint`, among triangles nearer than
    /// sqrt(`bound2`); the nearest point in `closest`.
    /// Nothing at a squared distance beyond `within2` is searched.
    double search(const Point& p, std::int64_t& hint, Point* closest,
        double bound2 = std::numeric_limits<double>::infinity(),
        double within2 = std::numeric_limits<double>::infinity()) const;

    /// A side-by-side query's best so far for one of its points (searchLanes).
    struct LaneBest;
    /// The side-by-side search of up to eight points (`lane[i]` starting from
    /// its bound and reach): each gets the nearest triangle below its bound
    /// and, with `Ties`, among those as near the one the single search
    /// without a hint takes first.
    template <bool Ties>
    void searchLanes(const Point* p, int count, LaneBest* lane) const;
    /// Whether the single search for `p` would meet triangle `a` (slot, at
    /// the end of the path `pathA` of `depthA` sides from the root) before
    /// `b`: where the paths part, the child nearer `p` by its exact box
    /// comes first; in one leaf, the lower slot.
    bool searchedBefore(const Point& p, std::int64_t a, std::uint64_t pathA, int depthA, std::int64_t b,
        std::uint64_t pathB, int depthB) const;

    /// An inner node as the search reads it, in one cache line (64 bytes,
    /// the mapped buffers of large trees aligned to them): the boxes of both
    /// children side by side (axis by axis, child 0 then 1) widened to
    /// floats, and per child either a leaf (`count` triangles, screened from
    /// leaf block `first` on) or an inner node (`count` 0, `first` its index
    /// among the branches). The float boxes bound each child's distance from
    /// below and above; where those bounds cannot decide a step of the
    /// search, the branch's exact boxes (BranchBoxes, same index) do.
    struct Branch {
        float lo[3][2];
        float hi[3][2];
        std::int32_t first[2];
        std::int32_t count[2];
    };
    /// The exact boxes of a branch's children, laid out as in Branch.
    struct BranchBoxes {
        double lo[3][2];
        double hi[3][2];
    };

    /// During the build of a surface of more than triangles: the corners'
    /// point ids of the triangles as the cells give them.
    UnfilledVector<std::array<std::int64_t, 3>> cornerIds_;
    /// A triangle as the search measures it: its corners.
    struct Slot {
        std::array<Point, 3> corners;
    };
    /// The triangles, grouped by leaf (a hint is a slot here).
    LargeBuffer<Slot> slots_;
    LargeBuffer<std::int32_t> triangleOfSlot_; ///< per slot, its triangle's index in cell order
    /// What a leaf's search screens its triangles by, four triangles side by
    /// side (lane by lane, as the leaf orders them): their boxes widened to
    /// floats (a triangle whose box lies clearly beyond the best distance so
    /// far is not measured) and their planes as floats (unit normal x y z and
    /// offset: nor is one whose plane lies clearly beyond it, or whose plane
    /// and box together do; zero for a triangle too thin to tell its plane;
    /// the screens' margins cover what floats lose against doubles). A leaf
    /// of more than four triangles takes the blocks after its first one
    /// too; `slot` is the slot of the block's first triangle. Lanes past a
    /// leaf's end are zero, and their screens go unread.
    struct LeafBlock {
        float lo[3][4];
        float hi[3][4];
        float plane[4][4];
        std::int64_t slot;
    };
    LargeBuffer<LeafBlock> leafBlocks_;
    /// The largest coordinate magnitude of the triangles, for the margin
    /// of both tests.
    double largestCoordinate_ = 0.0;
    LargeBuffer<Node> nodes_; ///< during the build: the root first, children in pairs
    LargeBuffer<Branch> branches_; ///< the root first; none when the root is a leaf
    LargeBuffer<BranchBoxes> branchBoxes_; ///< per branch, its exact boxes
    /// Whether every corner is finite and of a magnitude floats hold: else
    /// the exact boxes decide every step (a float of a box lies outside its
    /// exact value by at most one float spacing, which the search's margins
    /// cover).
    bool floatBoxes_ = false;
    /// The slabs the triangles of a branch's children lie in, laid out as
    /// in Branch (axis by axis, child 0 then 1): along a child's unit
    /// `normal` (that of the sum of its triangles' cross products) every
    /// corner's offset (normal . corner) lies in [low, high]. With a child's
    /// box it bounds the child's distance from below far more tightly than
    /// the box alone where the child is a small, nearly flat patch tilted
    /// against the axes: the search leaves such a child out (slabsBeyond).
    /// Only children of at most kSlabSubtree triangles have one; the others,
    /// and a child whose cross products cancel, have the offsets -inf and
    /// +inf, which leave nothing out.
    struct BranchSlab {
        double normal[3][2];
        double low[2];
        double high[2];
    };
    LargeBuffer<BranchSlab> branchSlabs_; ///< per branch, its children's slabs
    /// Side `side` of `slab`: that of slots [first, first + count).
    void writeSlab(BranchSlab& slab, int side, std::int32_t first, std::int32_t count) const;
    double rootLo_[3] = {0.0, 0.0, 0.0};
    double rootHi_[3] = {0.0, 0.0, 0.0};
};

} // namespace geom
