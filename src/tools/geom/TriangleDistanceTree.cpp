#include "tools/geom/TriangleDistanceTree.h"

#include "tools/geom/NthElement.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/TriangleClosest.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORTIVEX_DISTANCE_TREE_WIDE 1
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

namespace geom {

namespace {

using TreePoint = TriangleDistanceTree::Point;

/// Most triangles of a leaf: two blocks of the leaf screens. A wall's
/// queries 3 mm off a scan-like limb of 1M triangles took 6 percent fewer
/// instructions than with leaves of four, and the build 11 percent fewer;
/// leaves of sixteen took more again.
constexpr int kTreeLeafSize = 8;

/// Subtrees of more triangles than this are split on one thread and their
/// halves built in parallel; smaller ones are built whole by one task.
constexpr int kParallelSubtree = 16384;

/// Children of at most this many triangles carry a slab (BranchSlab):
/// nearly flat patches of a scan, where the slab leaves out much of what
/// their boxes let in. On the scan-like limb of 981k triangles, queries a
/// 3 mm wall off it took 12-20 percent less time (at 245k, whose larger
/// triangles fill the ball of a wall with fewer leaves, about the same) and
/// the build 7 percent more; larger subtrees curve too much for their slabs
/// to leave much out, and cost the build more.
constexpr int kSlabSubtree = 64;

/// The boxes of the nodes this many levels below the root are made in
/// parallel, subtree by subtree.
constexpr int kParallelBoxDepth = 8;

double treeDot(const TreePoint& a, const TreePoint& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

TreePoint treeSub(const TreePoint& a, const TreePoint& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double treeLength2(const TreePoint& a)
{
    return treeDot(a, a);
}

/// The plane of a triangle: its unit normal and offset (normal . corner).
/// Zero for a triangle whose corner angle at the first corner is below a
/// thousandth of a radian (a sliver, a degenerate triangle): there the
/// rounding of the edges' cross product could turn the normal by more than
/// a thousandth of the search's margin. A zero plane never passes a
/// triangle over.
std::array<double, 4> planeOf(const std::array<TreePoint, 3>& tri)
{
    const TreePoint ab = treeSub(tri[1], tri[0]);
    const TreePoint ac = treeSub(tri[2], tri[0]);
    const TreePoint n {
        ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double len = std::sqrt(treeLength2(n));
    if (!(len > 1e-3 * std::sqrt(treeLength2(ab) * treeLength2(ac))) || !std::isfinite(len))
        return {0.0, 0.0, 0.0, 0.0};
    const TreePoint u {n[0] / len, n[1] / len, n[2] / len};
    return {u[0], u[1], u[2], treeDot(u, tri[0])};
}

/// The float next to `f` toward negative infinity (`down`) or positive
/// infinity, as std::nextafter gives it for a float that is not a NaN nor
/// the infinity it moves toward: one step of the bits' magnitude, away from
/// zero or toward it.
inline float nextFloat(float f, bool down)
{
    if (f == 0.0f)
        return down ? -std::numeric_limits<float>::denorm_min() : std::numeric_limits<float>::denorm_min();
    const auto bits = std::bit_cast<std::uint32_t>(f);
    return std::bit_cast<float>(down == std::signbit(f) ? bits + 1 : bits - 1);
}

/// `lo` and `hi` as floats rounded outward: the float interval holds the
/// double one.
inline void outwardFloats(double lo, double hi, float& flo, float& fhi)
{
    flo = static_cast<float>(lo);
    fhi = static_cast<float>(hi);
    if (static_cast<double>(flo) > lo)
        flo = nextFloat(flo, true);
    if (static_cast<double>(fhi) < hi)
        fhi = nextFloat(fhi, false);
}

} // namespace

/// A subtree built on its own: either split here with both halves built
/// apart (`left`, `right`), or whole in `nodes` with its root first and the
/// children numbered from 1 as the serial build numbers them. The build
/// gives the nodes' children and triangles only; their boxes come after.
struct TriangleDistanceTree::Part {
    std::vector<Node> nodes;
    std::unique_ptr<Part> left, right;
    int nodeCount = 0;
};

template <typename Id>
void TriangleDistanceTree::appendTriangles(const Id* offsets, const Id* conn, std::size_t cells, bool strip)
{
    // Per block of cells, where its triangles start (n - 2 of them for a
    // cell of n >= 3 corners): the blocks counted in parallel, then their
    // triangles written in parallel, each block's in its cells' order.
    constexpr std::size_t kCellBlock = 4096;
    const std::size_t blocks = (cells + kCellBlock - 1) / kCellBlock;
    const auto trianglesOf = [&](std::size_t c) {
        const auto n = static_cast<std::size_t>(offsets[c + 1] - offsets[c]);
        return n >= 3 ? n - 2 : 0;
    };
    std::vector<std::size_t> start(blocks + 1, 0);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t count = 0;
        for (std::size_t c = b * kCellBlock; c < std::min(cells, (b + 1) * kCellBlock); ++c)
            count += trianglesOf(c);
        start[b + 1] = count;
    });
    start[0] = cornerIds_.size();
    for (std::size_t b = 0; b < blocks; ++b)
        start[b + 1] += start[b];
    cornerIds_.resize(start[blocks]);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::size_t t = start[b];
        for (std::size_t c = b * kCellBlock; c < std::min(cells, (b + 1) * kCellBlock); ++c) {
            const Id* ids = conn + offsets[c];
            const std::size_t n = trianglesOf(c);
            for (std::size_t k = 0; k < n; ++k, ++t)
                cornerIds_[t] = {static_cast<std::int64_t>(ids[strip ? k : 0]), static_cast<std::int64_t>(ids[k + 1]),
                    static_cast<std::int64_t>(ids[k + 2])};
        }
    });
}

TriangleDistanceTree::TriangleDistanceTree(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints())
        return;
    vtkCellArray* polys = surface->GetPolys();
    // A surface of triangles alone (no strips, every polygon of three
    // corners) is read from its cells as they are: triangle t is cell t.
    const bool triangleCells = polydata_cells::noCells(surface->GetStrips()) && !polydata_cells::noCells(polys)
        && polydata_cells::withCellArrays(polys, [](const auto* offsets, const auto*, vtkIdType count) {
               return tbb::parallel_reduce(
                   tbb::blocked_range<vtkIdType>(0, count, 16384), true,
                   [offsets](const tbb::blocked_range<vtkIdType>& range, bool all) {
                       for (vtkIdType c = range.begin(); all && c != range.end(); ++c)
                           all = offsets[c + 1] - offsets[c] == 3;
                       return all;
                   },
                   [](bool a, bool b) { return a && b; });
           });
    polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        const auto corner = [xyz](std::int64_t id) {
            const auto* q = xyz + 3 * static_cast<std::size_t>(id);
            return TreePoint {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
        };
        if (triangleCells) {
            polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
                const auto* ids = conn + offsets[0];
                build(static_cast<std::size_t>(count), [ids, &corner](std::size_t t) {
                    const auto* c = ids + 3 * t;
                    return std::array<Point, 3> {corner(static_cast<std::int64_t>(c[0])),
                        corner(static_cast<std::int64_t>(c[1])), corner(static_cast<std::int64_t>(c[2]))};
                });
            });
            return;
        }
        // Polygons as fans, then strips: their corners' ids, filled in parallel.
        for (const bool strip : {false, true}) {
            vtkCellArray* cells = strip ? surface->GetStrips() : polys;
            if (polydata_cells::noCells(cells))
                continue;
            polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
                appendTriangles(offsets, conn, static_cast<std::size_t>(count), strip);
            });
        }
        build(cornerIds_.size(), [&](std::size_t t) {
            const std::array<std::int64_t, 3>& ids = cornerIds_[t];
            return std::array<Point, 3> {corner(ids[0]), corner(ids[1]), corner(ids[2])};
        });
        decltype(cornerIds_)().swap(cornerIds_);
    });
}

template <typename CornersOf> void TriangleDistanceTree::build(std::size_t triangles, const CornersOf& cornersOf)
{
    if (triangles == 0)
        return;
    // The split moves the triangles' centroids with their indices, side by
    // side: a split reads and swaps one contiguous range instead of looking
    // every triangle up through its index.
    LargeBuffer<Sorted> sorted(triangles);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, triangles, 8192), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t) {
                const std::array<Point, 3> tri = cornersOf(t);
                for (int k = 0; k < 3; ++k)
                    sorted[t].centroid[k] = (tri[0][k] + tri[1][k] + tri[2][k]) / 3.0;
                sorted[t].triangle = static_cast<std::int32_t>(t);
            }
        });
    Part root = buildParallel(0, static_cast<int>(triangles), sorted.data());
    // Written in parallel, a part a task: the copy also takes the page
    // faults of the fresh array.
    nodes_ = LargeBuffer<Node>(static_cast<std::size_t>(root.nodeCount));
    int next = 1;
    std::vector<Placement> whole;
    place(root, 0, next, whole);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, whole.size(), 1), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                std::vector<Node>& nodes = whole[k].part->nodes;
                const int shift = whole[k].shift;
                for (std::size_t j = 0; j < nodes.size(); ++j) {
                    Node n = nodes[j];
                    if (n.count == 0)
                        n.first += shift;
                    nodes_[j == 0 ? static_cast<size_t>(whole[k].node) : j + static_cast<size_t>(shift)] = n;
                }
                std::vector<Node>().swap(nodes);
            }
        });
    flatten(sorted.data(), triangles, cornersOf);
}

template <typename CornersOf>
void TriangleDistanceTree::flatten(const Sorted* sorted, std::size_t triangles, const CornersOf& cornersOf)
{
    // How many branches and leaf blocks each subtree takes, then the
    // triangles in leaf order (a leaf's triangles side by side), the boxes
    // and the searched form in one walk: each leaf's slots are written and
    // read for its box, its blocks and the slabs above it while they are in
    // the cache.
    UnfilledVector<Sizes> sizes(nodes_.size());
    sizeSubtree(0, 0, sizes.data());
    slots_ = LargeBuffer<Slot>(triangles);
    triangleOfSlot_ = LargeBuffer<std::int32_t>(triangles);
    branches_ = LargeBuffer<Branch>(static_cast<std::size_t>(sizes[0].branches));
    leafBlocks_ = LargeBuffer<LeafBlock>(static_cast<std::size_t>(sizes[0].blocks));
    branchBoxes_ = LargeBuffer<BranchBoxes>(static_cast<std::size_t>(sizes[0].branches));
    branchSlabs_ = LargeBuffer<BranchSlab>(static_cast<std::size_t>(sizes[0].branches));
    const Filled root = nodes_[0].count > 0 ? fillLeaf(nodes_[0], 0, sorted, cornersOf)
                                            : writeBranch(0, 0, 0, 0, sizes.data(), sorted, cornersOf);
    nodes_ = LargeBuffer<Node>();
    std::memcpy(rootLo_, root.box.lo, sizeof rootLo_);
    std::memcpy(rootHi_, root.box.hi, sizeof rootHi_);
    largestCoordinate_ = root.largest;
    // A float box's bound lies within one float spacing of the exact one.
    // Beyond floats' range the exact boxes decide.
    static_assert(sizeof(Branch) == 64);
    floatBoxes_ = root.finite && largestCoordinate_ < 1e30;
}

template <typename CornersOf>
TriangleDistanceTree::Filled TriangleDistanceTree::fillLeaf(
    const Node& leaf, std::int32_t block, const Sorted* sorted, const CornersOf& cornersOf)
{
    // The leaf's box as boxLeaf makes it, corner by corner, from the
    // corners just read.
    Filled filled {leaf, 0.0, true};
    Node& box = filled.box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::numeric_limits<double>::infinity();
        box.hi[k] = -std::numeric_limits<double>::infinity();
    }
    for (std::int32_t slot = leaf.first; slot < leaf.first + leaf.count; ++slot) {
        const auto at = static_cast<std::size_t>(slot);
        triangleOfSlot_[at] = sorted[at].triangle;
        const auto& tri = slots_[at].corners = cornersOf(static_cast<std::size_t>(sorted[at].triangle));
        for (int k = 0; k < 3; ++k) {
            const double lo = std::min({tri[0][k], tri[1][k], tri[2][k]});
            const double hi = std::max({tri[0][k], tri[1][k], tri[2][k]});
            filled.largest = std::max({filled.largest, std::abs(lo), std::abs(hi)});
            filled.finite = filled.finite && std::isfinite(lo) && std::isfinite(hi);
            for (const Point& corner : tri) {
                box.lo[k] = std::min(box.lo[k], corner[k]);
                box.hi[k] = std::max(box.hi[k], corner[k]);
            }
        }
    }
    writeLeaf(box, block);
    return filled;
}

void TriangleDistanceTree::refit(const std::function<std::array<Point, 3>(std::int64_t)>& cornersOf)
{
    if (slots_.empty())
        return;
    struct Extent {
        double largest = 0.0;
        bool finite = true;
    };
    const Extent extent = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, slots_.size(), 8192), Extent {},
        [&](const tbb::blocked_range<std::size_t>& range, Extent e) {
            for (std::size_t slot = range.begin(); slot != range.end(); ++slot) {
                const auto& tri = slots_[slot].corners = cornersOf(triangleOfSlot_[slot]);
                for (const Point& corner : tri)
                    for (const double x : corner) {
                        e.largest = std::max(e.largest, std::abs(x));
                        e.finite = e.finite && std::isfinite(x);
                    }
            }
            return e;
        },
        [](Extent a, const Extent& b) { return Extent {std::max(a.largest, b.largest), a.finite && b.finite}; });
    largestCoordinate_ = extent.largest;
    const Node root = branches_.empty() ? refitSubtree(0, static_cast<std::int32_t>(slots_.size()), 0)
                                        : refitSubtree(0, 0, 0);
    std::memcpy(rootLo_, root.lo, sizeof rootLo_);
    std::memcpy(rootHi_, root.hi, sizeof rootHi_);
    floatBoxes_ = extent.finite && largestCoordinate_ < 1e30;
}

TriangleDistanceTree::Node TriangleDistanceTree::refitSubtree(std::int32_t first, std::int32_t count, int depth)
{
    if (count > 0) {
        Node leaf;
        leaf.first = static_cast<std::int32_t>(leafBlocks_[static_cast<std::size_t>(first)].slot);
        leaf.count = count;
        writeLeaf(leaf, first);
        boxLeaf(leaf);
        return leaf;
    }
    Branch& branch = branches_[static_cast<std::size_t>(first)];
    Node child[2];
    const auto side = [&](int s) { child[s] = refitSubtree(branch.first[s], branch.count[s], depth + 1); };
    if (depth < kParallelBoxDepth)
        tbb::parallel_invoke([&] { side(0); }, [&] { side(1); });
    else {
        side(0);
        side(1);
    }
    BranchBoxes& exact = branchBoxes_[static_cast<std::size_t>(first)];
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 3; ++k) {
            exact.lo[k][s] = child[s].lo[k];
            exact.hi[k][s] = child[s].hi[k];
            outwardFloats(child[s].lo[k], child[s].hi[k], branch.lo[k][s], branch.hi[k][s]);
        }
        writeSlab(branchSlabs_[static_cast<std::size_t>(first)], s, child[s].first, child[s].count);
    }
    // The subtree's slots follow each other, the left child's first.
    Node box = joinedBoxes(child[0], child[1]);
    box.first = child[0].first;
    box.count = child[0].count + child[1].count;
    return box;
}

int TriangleDistanceTree::splitAxis(const Sorted* sorted, int first, int count)
{
    // The box of the centroids; minima and maxima are exact, so large ranges
    // are bounded in parallel to the same values.
    struct Bounds {
        double lo[3], hi[3];
    };
    const auto empty = [] {
        Bounds b;
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::numeric_limits<double>::infinity();
            b.hi[k] = -std::numeric_limits<double>::infinity();
        }
        return b;
    };
    const auto bound = [sorted](int from, int to, Bounds b) {
        // Six locals, which stay in registers (the arrays of Bounds were
        // stored back for every centroid).
        double x0 = b.lo[0], x1 = b.hi[0], y0 = b.lo[1], y1 = b.hi[1], z0 = b.lo[2], z1 = b.hi[2];
        for (int i = from; i < to; ++i) {
            const double* c = sorted[i].centroid;
            x0 = std::min(x0, c[0]);
            x1 = std::max(x1, c[0]);
            y0 = std::min(y0, c[1]);
            y1 = std::max(y1, c[1]);
            z0 = std::min(z0, c[2]);
            z1 = std::max(z1, c[2]);
        }
        return Bounds {{x0, y0, z0}, {x1, y1, z1}};
    };
    const auto joined = [](Bounds a, const Bounds& b) {
        for (int k = 0; k < 3; ++k) {
            a.lo[k] = std::min(a.lo[k], b.lo[k]);
            a.hi[k] = std::max(a.hi[k], b.hi[k]);
        }
        return a;
    };
    if (count <= kTreeLeafSize)
        return -1;
    const Bounds b = count > kParallelSubtree
        ? tbb::parallel_reduce(
            tbb::blocked_range<int>(first, first + count, 8192), empty(),
            [&](const tbb::blocked_range<int>& r, Bounds part) { return bound(r.begin(), r.end(), part); },
            joined)
        : bound(first, first + count, empty());
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (b.hi[k] - b.lo[k] > b.hi[axis] - b.lo[axis])
            axis = k;
    return b.hi[axis] > b.lo[axis] ? axis : -1;
}

void TriangleDistanceTree::boxLeaf(Node& leaf) const
{
    for (int k = 0; k < 3; ++k) {
        leaf.lo[k] = std::numeric_limits<double>::infinity();
        leaf.hi[k] = -std::numeric_limits<double>::infinity();
    }
    for (std::int32_t i = leaf.first; i < leaf.first + leaf.count; ++i)
        for (const Point& corner : slots_[static_cast<std::size_t>(i)].corners)
            for (int k = 0; k < 3; ++k) {
                leaf.lo[k] = std::min(leaf.lo[k], corner[k]);
                leaf.hi[k] = std::max(leaf.hi[k], corner[k]);
            }
}

void TriangleDistanceTree::sizeSubtree(int node, int depth, Sizes* sizes) const
{
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    Sizes& size = sizes[static_cast<std::size_t>(node)];
    if (n.count > 0) {
        size = {0, (n.count + 3) / 4};
        return;
    }
    if (depth < kParallelBoxDepth)
        tbb::parallel_invoke(
            [&] { sizeSubtree(n.first, depth + 1, sizes); }, [&] { sizeSubtree(n.first + 1, depth + 1, sizes); });
    else {
        sizeSubtree(n.first, depth + 1, sizes);
        sizeSubtree(n.first + 1, depth + 1, sizes);
    }
    const Sizes& left = sizes[static_cast<std::size_t>(n.first)];
    const Sizes& right = sizes[static_cast<std::size_t>(n.first) + 1];
    size = {1 + left.branches + right.branches, left.blocks + right.blocks};
}

void TriangleDistanceTree::writeSlab(BranchSlab& slab, int side, std::int32_t first, std::int32_t count) const
{
    for (int k = 0; k < 3; ++k)
        slab.normal[k][side] = 0.0;
    slab.low[side] = -std::numeric_limits<double>::infinity();
    slab.high[side] = std::numeric_limits<double>::infinity();
    if (count > kSlabSubtree)
        return;
    TreePoint sum {0.0, 0.0, 0.0};
    for (std::int32_t i = first; i < first + count; ++i) {
        const auto& tri = slots_[static_cast<std::size_t>(i)].corners;
        const TreePoint ab = treeSub(tri[1], tri[0]);
        const TreePoint ac = treeSub(tri[2], tri[0]);
        sum[0] += ab[1] * ac[2] - ab[2] * ac[1];
        sum[1] += ab[2] * ac[0] - ab[0] * ac[2];
        sum[2] += ab[0] * ac[1] - ab[1] * ac[0];
    }
    const double length = std::sqrt(treeLength2(sum));
    if (!(length > 0.0) || !std::isfinite(length))
        return;
    const TreePoint u {sum[0] / length, sum[1] / length, sum[2] / length};
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (std::int32_t i = first; i < first + count; ++i)
        for (const Point& corner : slots_[static_cast<std::size_t>(i)].corners) {
            const double offset = treeDot(u, corner);
            low = std::min(low, offset);
            high = std::max(high, offset);
        }
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    for (int k = 0; k < 3; ++k)
        slab.normal[k][side] = u[static_cast<std::size_t>(k)];
    slab.low[side] = low;
    slab.high[side] = high;
}

template <typename CornersOf>
TriangleDistanceTree::Filled TriangleDistanceTree::writeBranch(int node, std::int32_t branch, std::int32_t block,
    int depth, const Sizes* sizes, const Sorted* sorted, const CornersOf& cornersOf)
{
    // As a depth-first walk numbers them, the left child first: an inner
    // node takes the next branch, and as it is met, the blocks of its
    // children that are leaves, the right one first; then its inner
    // children's subtrees take theirs, the left one first.
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    std::int32_t first[2];
    for (const int side : {1, 0})
        if (nodes_[static_cast<std::size_t>(n.first + side)].count > 0) {
            first[side] = block;
            block += sizes[static_cast<std::size_t>(n.first + side)].blocks;
        }
    std::int32_t innerBlock[2] = {block, block};
    std::int32_t nextBranch = branch + 1;
    for (const int side : {0, 1})
        if (nodes_[static_cast<std::size_t>(n.first + side)].count == 0) {
            first[side] = nextBranch;
            innerBlock[side] = block;
            nextBranch += sizes[static_cast<std::size_t>(n.first + side)].branches;
            block += sizes[static_cast<std::size_t>(n.first + side)].blocks;
        }
    // The children first (their slots, boxes and extents), then the branch
    // from them.
    Filled child[2];
    const auto down = [&](int side) {
        const Node& c = nodes_[static_cast<std::size_t>(n.first + side)];
        child[side] = c.count > 0
            ? fillLeaf(c, first[side], sorted, cornersOf)
            : writeBranch(n.first + side, first[side], innerBlock[side], depth + 1, sizes, sorted, cornersOf);
    };
    if (depth < kParallelBoxDepth)
        tbb::parallel_invoke([&] { down(0); }, [&] { down(1); });
    else {
        down(0);
        down(1);
    }
    Branch& out = branches_[static_cast<std::size_t>(branch)];
    BranchBoxes& exact = branchBoxes_[static_cast<std::size_t>(branch)];
    for (int side = 0; side < 2; ++side) {
        const Node& box = child[side].box;
        for (int k = 0; k < 3; ++k) {
            exact.lo[k][side] = box.lo[k];
            exact.hi[k][side] = box.hi[k];
            outwardFloats(box.lo[k], box.hi[k], out.lo[k][side], out.hi[k][side]);
        }
        out.first[side] = first[side];
        out.count[side] = nodes_[static_cast<std::size_t>(n.first + side)].count;
        writeSlab(branchSlabs_[static_cast<std::size_t>(branch)], side, box.first, box.count);
    }
    // A box is that of its children's boxes: the same bounds as those of
    // all its corners, as minima and maxima are exact. The subtree's slots
    // follow each other, the left child's first.
    Filled all {joinedBoxes(child[0].box, child[1].box), std::max(child[0].largest, child[1].largest),
        child[0].finite && child[1].finite};
    all.box.first = child[0].box.first;
    all.box.count = child[0].box.count + child[1].box.count;
    return all;
}

void TriangleDistanceTree::writeLeaf(const Node& n, std::int32_t first)
{
    LeafBlock* block = &leafBlocks_[static_cast<std::size_t>(first)];
    for (std::int32_t i = 0; i < n.count; i += 4, ++block) {
        *block = LeafBlock {};
        block->slot = n.first + i;
        for (std::int32_t lane = 0; lane < 4 && i + lane < n.count; ++lane) {
            const auto& tri = slots_[static_cast<std::size_t>(n.first + i + lane)].corners;
            for (int a = 0; a < 3; ++a)
                outwardFloats(std::min({tri[0][a], tri[1][a], tri[2][a]}), std::max({tri[0][a], tri[1][a], tri[2][a]}),
                    block->lo[a][lane], block->hi[a][lane]);
            const std::array<double, 4> plane = planeOf(tri);
            for (int a = 0; a < 4; ++a)
                block->plane[a][lane] = static_cast<float>(plane[static_cast<std::size_t>(a)]);
        }
    }
}

TriangleDistanceTree::Node TriangleDistanceTree::joinedBoxes(const Node& a, const Node& b)
{
    Node box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = std::min(a.lo[k], b.lo[k]);
        box.hi[k] = std::max(a.hi[k], b.hi[k]);
    }
    return box;
}

void TriangleDistanceTree::splitAt(Sorted* sorted, int first, int count, int axis)
{
    // The axis a constant of each selection: its key one load at a fixed offset.
    const auto select = [&](auto along) {
        nthElementByKey(sorted + first, sorted + first + count / 2, sorted + first + count,
            [](const Sorted& s) { return s.centroid[decltype(along)::value]; });
    };
    if (axis == 0)
        select(std::integral_constant<int, 0> {});
    else if (axis == 1)
        select(std::integral_constant<int, 1> {});
    else
        select(std::integral_constant<int, 2> {});
}

void TriangleDistanceTree::buildSerial(std::vector<Node>& nodes, int node, int first, int count, Sorted* sorted)
{
    const int axis = splitAxis(sorted, first, count);
    if (axis < 0) {
        nodes[static_cast<size_t>(node)].first = first;
        nodes[static_cast<size_t>(node)].count = count;
        return;
    }
    splitAt(sorted, first, count, axis);
    const int half = count / 2;
    const auto children = static_cast<std::int32_t>(nodes.size());
    nodes.emplace_back();
    nodes.emplace_back();
    buildSerial(nodes, children, first, half, sorted);
    buildSerial(nodes, children + 1, first + half, count - half, sorted);
    nodes[static_cast<size_t>(node)].first = children;
    nodes[static_cast<size_t>(node)].count = 0;
}

TriangleDistanceTree::Part TriangleDistanceTree::buildParallel(int first, int count, Sorted* sorted)
{
    Part part;
    const int axis = count > kParallelSubtree ? splitAxis(sorted, first, count) : -1;
    if (axis < 0) {
        part.nodes.reserve(4 * static_cast<std::size_t>(count) / kTreeLeafSize + 2);
        part.nodes.emplace_back();
        buildSerial(part.nodes, 0, first, count, sorted);
        part.nodeCount = static_cast<int>(part.nodes.size());
        return part;
    }
    splitAt(sorted, first, count, axis);
    const int half = count / 2;
    tbb::parallel_invoke([&] { part.left = std::make_unique<Part>(buildParallel(first, half, sorted)); },
        [&] { part.right = std::make_unique<Part>(buildParallel(first + half, count - half, sorted)); });
    part.nodeCount = 1 + part.left->nodeCount + part.right->nodeCount;
    return part;
}

void TriangleDistanceTree::place(Part& part, int node, int& next, std::vector<Placement>& whole)
{
    if (!part.left) {
        // Local child ids 1.. become next..; the root goes to `node`.
        whole.push_back({&part, node, next - 1});
        next += static_cast<int>(part.nodes.size()) - 1;
        return;
    }
    Node& split = nodes_[static_cast<size_t>(node)];
    split.first = next;
    split.count = 0;
    next += 2;
    place(*part.left, split.first, next, whole);
    place(*part.right, split.first + 1, next, whole);
}

double TriangleDistanceTree::boxDistance2(const double* lo, const double* hi, const Point& p)
{
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double below = lo[k] - p[k];
        const double above = p[k] - hi[k];
        const double d = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
        d2 += d * d;
    }
    return d2;
}

TriangleDistanceTree::Point TriangleDistanceTree::triangleClosest(std::int64_t t, const Point& p) const
{
    const auto& tri = slots_[static_cast<size_t>(t)].corners;
    return closestOnTriangle(p, tri[0], tri[1], tri[2]).at;
}

TriangleDistanceTree::Point TriangleDistanceTree::closestPoint(const Point& p, std::int64_t& hint) const
{
    Point closest = p;
    search(p, hint, &closest);
    return closest;
}

TriangleDistanceTree::Point TriangleDistanceTree::closestPointWithin(
    const Point& p, std::int64_t& hint, double within2) const
{
    const std::int64_t given = hint;
    Point closest = p;
    if (search(p, hint, &closest, std::numeric_limits<double>::infinity(), within2) <= within2)
        return closest;
    hint = given;
    return closestPoint(p, hint);
}

double TriangleDistanceTree::closestDistance2(const Point& p, std::int64_t& hint) const
{
    return search(p, hint, nullptr);
}

double TriangleDistanceTree::closestDistance2Below(const Point& p, double bound2, std::int64_t& hint) const
{
    const std::int64_t given = hint;
    const double d2 = search(p, hint, nullptr, bound2);
    if (!(d2 < bound2)) {
        hint = given;
        return bound2;
    }
    return d2;
}

namespace {

/// Squared distances from `p` to both children's boxes of a branch (lo and
/// hi axis by axis, child 0 then 1), as boxDistance2 gives them: per axis the
/// gap beyond the box (at most one of the two is positive), squared and
/// summed in axis order.
inline void childDistances2(const double (&lo)[3][2], const double (&hi)[3][2], const TreePoint& p, double* d2)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d sum = zero;
    for (int k = 0; k < 3; ++k) {
        const __m128d at = _mm_set1_pd(p[k]);
        const __m128d below = _mm_sub_pd(_mm_load_pd(lo[k]), at);
        const __m128d above = _mm_sub_pd(at, _mm_load_pd(hi[k]));
        const __m128d gap = _mm_max_pd(_mm_max_pd(below, above), zero);
        const __m128d square = _mm_mul_pd(gap, gap);
        sum = k == 0 ? square : _mm_add_pd(sum, square);
    }
    _mm_storeu_pd(d2, sum);
#else
    for (int side = 0; side < 2; ++side) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double below = lo[k][side] - p[k];
            const double above = p[k] - hi[k][side];
            const double gap = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
            sum += gap * gap;
        }
        d2[side] = sum;
    }
#endif
}

/// Floats hold the bounds and screens of coordinates up to this magnitude:
/// the squares of their gaps stay far from overflowing, and the margins far
/// above the smallest floats.
constexpr double kFloatScreenReach = 0x1p40;

/// A query point as childDistanceBounds2 reads it, in floats, lane by lane
/// as a branch's children are bounded: the nearer bounds of both children,
/// then the farther ones. Per lane, what a signed gap is moved by (less a
/// margin for the nearer bounds, plus one for the farther), the sign that
/// turns the farther lanes' gaps around, and how the sums are scaled (shrunk
/// for the nearer, grown for the farther). A float box lies at most a float
/// spacing of the coordinates' magnitude outside its exact box, the point in
/// floats half a spacing off it, and each operation loses at most another
/// half spacing: about 8 x 2^-24 of the magnitude in all, far under the
/// margin of 2^-19; the scaling by 2^-20 is far over the rounding of the
/// few operations of a sum.
struct BranchQuery {
#if defined(__SSE2__)
    __m128 at[3];
    __m128 moved;
    __m128 flip;
    __m128 scale;
#else
    float at[3];
    float margin;
#endif
    /// For the point `p` and triangles of coordinates up to `magnitude`.
    BranchQuery(const TreePoint& p, double magnitude)
    {
        const auto margin2 = static_cast<float>(0x1p-19 * (magnitude + 0x1p-90));
#if defined(__SSE2__)
        for (int k = 0; k < 3; ++k)
            at[k] = _mm_set1_ps(static_cast<float>(p[static_cast<std::size_t>(k)]));
        moved = _mm_setr_ps(-margin2, -margin2, margin2, margin2);
        flip = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
        scale = _mm_setr_ps(1.0f - 0x1p-20f, 1.0f - 0x1p-20f, 1.0f + 0x1p-20f, 1.0f + 0x1p-20f);
#else
        for (int k = 0; k < 3; ++k)
            at[k] = static_cast<float>(p[static_cast<std::size_t>(k)]);
        margin = margin2;
#endif
    }
};

/// Bounds on the squared distances childDistances2 gives from a query point
/// to both children of a branch, from its float boxes (`lo`, `hi`, rounded
/// outward), in floats: per axis the signed gap to each box (beyond it, or
/// less than zero inside it), moved by the margin down for `below2` and up
/// for `above2` before it is clamped at zero, squared and summed, the sums
/// scaled as BranchQuery says. The bounds hold the sums childDistances2
/// computes on the exact boxes.
inline void childDistanceBounds2(
    const float (&lo)[3][2], const float (&hi)[3][2], const BranchQuery& q, double* below2, double* above2)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const auto axis = [&](int k) {
        // lo0, lo1, hi0, hi1 less the point, the last two turned around.
        const __m128 box = _mm_loadh_pi(
            _mm_loadl_pi(zero, reinterpret_cast<const __m64*>(lo[k])), reinterpret_cast<const __m64*>(hi[k]));
        const __m128 gaps = _mm_xor_ps(_mm_sub_ps(box, q.at[k]), q.flip);
        const __m128 signedGap = _mm_max_ps(gaps, _mm_shuffle_ps(gaps, gaps, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128 g = _mm_max_ps(_mm_add_ps(signedGap, q.moved), zero);
        return _mm_mul_ps(g, g);
    };
    const __m128 sum = _mm_mul_ps(_mm_add_ps(_mm_add_ps(axis(0), axis(1)), axis(2)), q.scale);
    _mm_storeu_pd(below2, _mm_cvtps_pd(sum));
    _mm_storeu_pd(above2, _mm_cvtps_pd(_mm_movehl_ps(sum, sum)));
#else
    for (int side = 0; side < 2; ++side) {
        float low = 0.0f;
        float high = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float signedGap = std::max(lo[k][side] - q.at[k], q.at[k] - hi[k][side]);
            const float near = std::max(signedGap - q.margin, 0.0f);
            const float far = std::max(signedGap + q.margin, 0.0f);
            low += near * near;
            high += far * far;
        }
        below2[side] = static_cast<double>(low * (1.0f - 0x1p-20f));
        above2[side] = static_cast<double>(high * (1.0f + 0x1p-20f));
    }
#endif
}

/// What a leaf block screens its four triangles by (squared, lane by lane),
/// each a lower bound of its value in doubles on the plane in doubles: the
/// gap from the query point to the triangle's float box, the point's height
/// over its plane, and that height with the gap from the point's foot on
/// the plane to the box. They are found in floats, four lanes at once, each
/// gap and the height less a margin over what floats lose against doubles
/// (FloatQuery), and each sum shrunk by its own rounding.
struct LeafScreen {
    float boxGap2[4];
    float height2[4];
    float footGap2[4];
};

/// A query point as the leaves' screens read it, in floats, with the
/// margins of its screens. A float holds a coordinate, a plane's normal and
/// offset to a relative 2^-24, and each of the few operations of a screen
/// loses another 2^-24 of its operands: `height` bounds what the height
/// loses (normal and offset rounded, products and sums, about 14 x 2^-24 of
/// the coordinates' magnitude, taken as 2^-19), `gap` what the gap from the
/// point or from its foot on the plane to a box loses (the foot carries the
/// height's loss along each axis: taken as 2^-18). The sums of squares are
/// shrunk by 2^-20, far over the rounding of their few operations.
struct FloatQuery {
#if defined(__SSE2__)
    __m128 at[3];
    __m128 height;
    __m128 gap;
    __m128 shrink;
#else
    float at[3];
    float height;
    float gap;
    float shrink;
#endif
    FloatQuery() = default;
    /// For the point `p` and triangles of coordinates up to `magnitude`
    /// (the sum of both magnitudes is at most twice it).
    FloatQuery(const TreePoint& p, double magnitude)
    {
        const double reach = 2.0 * magnitude + 0x1p-90;
        const auto lanes = [](float f) {
#if defined(__SSE2__)
            return _mm_set1_ps(f);
#else
            return f;
#endif
        };
        for (int k = 0; k < 3; ++k)
            at[k] = lanes(static_cast<float>(p[static_cast<std::size_t>(k)]));
        height = lanes(static_cast<float>(0x1p-19 * reach));
        gap = lanes(static_cast<float>(0x1p-18 * reach));
        shrink = lanes(1.0f - 0x1p-20f);
    }
};

/// The squared distance a search reaches given that the surface lies
/// within sqrt(`within2`): just beyond it, so that what lies at it is
/// searched.
inline double reachOf(double within2)
{
    return within2 < std::numeric_limits<double>::infinity()
        ? std::nextafter(within2, std::numeric_limits<double>::infinity())
        : within2;
}

/// The bound a triangle's screens pass it over by, over a best squared
/// distance `d2` with a margin far above the rounding of those measures on
/// coordinates up to `scale`.
inline double passOver(double d2, double scale)
{
    if (!(d2 < std::numeric_limits<double>::infinity()))
        return d2;
    const double reach = std::sqrt(d2) * (1.0 + 1e-9) + 1e-9 * scale;
    return reach * reach;
}

/// `pass` (not negative) as a float no smaller than it (infinity beyond
/// the floats): rounded, then one float up where that fell below it.
inline float passAsFloat(double pass)
{
    const float f = static_cast<float>(pass);
    return static_cast<double>(f) < pass ? std::bit_cast<float>(std::bit_cast<std::uint32_t>(f) + 1u) : f;
}

/// Bit s set where child s of a branch lies beyond `pass` (a squared
/// distance) from `p` by its slab (BranchSlab, `slab`) and its float box
/// (`lo`, `hi`) together, less `allowance` (squared) for the rounding of
/// that bound. A point q of the child's triangles lies in its box and its
/// slab; along the unit normal, p lies `gap` beyond the slab, and across it
/// p's foot f on the slab's near face (p itself inside the slab) is at least
/// its distance to the box from q, less the slab's thickness t along the
/// normal: |p - q|^2 >= gap^2 + dist(f, box)^2 - t^2. An infinite slab, and
/// NaN, leave nothing out.
template <typename Slab>
inline unsigned slabsBeyond(const Slab& slab, const float (&lo)[3][2], const float (&hi)[3][2],
    const TreePoint& p, double pass, double allowance)
{
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    __m128d height = zero;
    for (int k = 0; k < 3; ++k)
        height = _mm_add_pd(
            height, _mm_mul_pd(_mm_loadu_pd(slab.normal[k]), _mm_set1_pd(p[static_cast<std::size_t>(k)])));
    const __m128d low = _mm_loadu_pd(slab.low);
    const __m128d high = _mm_loadu_pd(slab.high);
    const __m128d gap = _mm_sub_pd(height, _mm_min_pd(_mm_max_pd(height, low), high));
    __m128d foot2 = zero;
    for (int k = 0; k < 3; ++k) {
        const __m128d f = _mm_sub_pd(
            _mm_set1_pd(p[static_cast<std::size_t>(k)]), _mm_mul_pd(gap, _mm_loadu_pd(slab.normal[k])));
        const __m128d boxLo
            = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(lo[k]))));
        const __m128d boxHi
            = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(hi[k]))));
        const __m128d d = _mm_max_pd(_mm_max_pd(_mm_sub_pd(boxLo, f), _mm_sub_pd(f, boxHi)), zero);
        foot2 = _mm_add_pd(foot2, _mm_mul_pd(d, d));
    }
    const __m128d thickness = _mm_sub_pd(high, low);
    const __m128d across2 = _mm_max_pd(_mm_sub_pd(foot2, _mm_mul_pd(thickness, thickness)), zero);
    const __m128d bound = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(gap, gap), across2), _mm_set1_pd(allowance));
    return static_cast<unsigned>(_mm_movemask_pd(_mm_cmpgt_pd(bound, _mm_set1_pd(pass))));
#else
    unsigned beyond = 0;
    for (int side = 0; side < 2; ++side) {
        double height = 0.0;
        for (int k = 0; k < 3; ++k)
            height += slab.normal[k][side] * p[static_cast<std::size_t>(k)];
        const double low = slab.low[side];
        const double high = slab.high[side];
        const double gap = height - std::min(std::max(height, low), high);
        double foot2 = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double f = p[static_cast<std::size_t>(k)] - gap * slab.normal[k][side];
            const double d
                = std::max({static_cast<double>(lo[k][side]) - f, f - static_cast<double>(hi[k][side]), 0.0});
            foot2 += d * d;
        }
        const double thickness = high - low;
        const double across2 = foot2 - thickness * thickness;
        if (gap * gap + (across2 > 0.0 ? across2 : 0.0) - allowance > pass)
            beyond |= 1u << side;
    }
    return beyond;
#endif
}

/// The screens of a leaf block's four triangles (LeafScreen), four lanes at
/// once in floats. Bit k of the answer is set where lane k's screens pass
/// its triangle over at `bound` (passAsFloat of the search's bound: one of
/// them beyond it).
template <typename Block>
inline unsigned screenLeafBlock(const Block& block, const FloatQuery& q, float bound, LeafScreen& out)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 lo0 = _mm_loadu_ps(block.lo[0]);
    const __m128 lo1 = _mm_loadu_ps(block.lo[1]);
    const __m128 lo2 = _mm_loadu_ps(block.lo[2]);
    const __m128 hi0 = _mm_loadu_ps(block.hi[0]);
    const __m128 hi1 = _mm_loadu_ps(block.hi[1]);
    const __m128 hi2 = _mm_loadu_ps(block.hi[2]);
    // Per axis the gap beyond the box less the margin, at least zero.
    const auto gap = [&](__m128 lo, __m128 hi, __m128 at) {
        const __m128 beyond = _mm_max_ps(_mm_sub_ps(lo, at), _mm_sub_ps(at, hi));
        return _mm_max_ps(_mm_sub_ps(beyond, q.gap), zero);
    };
    const auto gap2 = [&](__m128 at0, __m128 at1, __m128 at2) {
        const __m128 x = gap(lo0, hi0, at0);
        const __m128 y = gap(lo1, hi1, at1);
        const __m128 z = gap(lo2, hi2, at2);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
    };
    const __m128 boxGap2 = _mm_mul_ps(gap2(q.at[0], q.at[1], q.at[2]), q.shrink);
    const __m128 n0 = _mm_loadu_ps(block.plane[0]);
    const __m128 n1 = _mm_loadu_ps(block.plane[1]);
    const __m128 n2 = _mm_loadu_ps(block.plane[2]);
    const __m128 height = _mm_sub_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(n0, q.at[0]), _mm_mul_ps(n1, q.at[1])), _mm_mul_ps(n2, q.at[2])),
        _mm_loadu_ps(block.plane[3]));
    const __m128 low = _mm_max_ps(_mm_sub_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), height), q.height), zero);
    const __m128 low2 = _mm_mul_ps(low, low);
    const __m128 height2 = _mm_mul_ps(low2, q.shrink);
    const __m128 footGap2 = _mm_mul_ps(_mm_add_ps(low2,
                                           gap2(_mm_sub_ps(q.at[0], _mm_mul_ps(height, n0)),
                                               _mm_sub_ps(q.at[1], _mm_mul_ps(height, n1)),
                                               _mm_sub_ps(q.at[2], _mm_mul_ps(height, n2)))),
        q.shrink);
    _mm_storeu_ps(out.boxGap2, boxGap2);
    _mm_storeu_ps(out.height2, height2);
    _mm_storeu_ps(out.footGap2, footGap2);
    const __m128 limit = _mm_set1_ps(bound);
    const __m128 over = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(boxGap2, limit), _mm_cmpgt_ps(height2, limit)),
        _mm_cmpgt_ps(footGap2, limit));
    return static_cast<unsigned>(_mm_movemask_ps(over));
#else
    unsigned passed = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const auto gap2 = [&](const float* at) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) {
                const float beyond = std::max(block.lo[k][lane] - at[k], at[k] - block.hi[k][lane]);
                const float g = std::max(beyond - q.gap, 0.0f);
                sum = k == 0 ? g * g : sum + g * g;
            }
            return sum;
        };
        out.boxGap2[lane] = gap2(q.at) * q.shrink;
        const float height = block.plane[0][lane] * q.at[0] + block.plane[1][lane] * q.at[1]
            + block.plane[2][lane] * q.at[2] - block.plane[3][lane];
        const float low = std::max(std::abs(height) - q.height, 0.0f);
        out.height2[lane] = low * low * q.shrink;
        const float foot[3] = {q.at[0] - height * block.plane[0][lane], q.at[1] - height * block.plane[1][lane],
            q.at[2] - height * block.plane[2][lane]};
        out.footGap2[lane] = (low * low + gap2(foot)) * q.shrink;
        if (out.boxGap2[lane] > bound || out.height2[lane] > bound || out.footGap2[lane] > bound)
            passed |= 1u << lane;
    }
    return passed;
#endif
}

} // namespace

double TriangleDistanceTree::search(
    const Point& p, std::int64_t& hint, Point* closest, double bound2, double within2) const
{
    double best = std::numeric_limits<double>::infinity();
    if (slots_.empty()) {
        hint = -1;
        return best;
    }
    // A bound is a best distance found before the search: what lies at or
    // beyond it is pruned as a farther triangle would be.
    const bool bounded = bound2 < best;
    best = bound2;
    std::int64_t bestTriangle = -1;
    Point bestPoint = p;
    if (hint >= 0 && hint < static_cast<std::int64_t>(slots_.size())) {
        const Point atHint = triangleClosest(hint, p);
        if (const double d2 = treeLength2(treeSub(atHint, p)); !bounded || d2 < best) {
            bestPoint = atHint;
            best = d2;
            bestTriangle = hint;
        }
    }
    /// A node still to search: a leaf (`count` triangles from slot `first`)
    /// or a branch (`count` 0), with bounds on the squared distance to its
    /// box (equal where the exact distance is known) and where that box is
    /// kept exactly (side `side` of branch `parent`).
    struct Pending {
        std::int32_t first;
        std::int32_t count;
        std::int32_t parent;
        std::int32_t side;
        double below2;
        double above2;
    };
    // What is searched lies nearer than the best distance so far and, given
    // a distance the surface is known to lie within, at most that far: what
    // lies farther holds no triangle nearer than the answer, nor one as near
    // (a tie, which the first of them in the search's order takes).
    const double reach = reachOf(within2);
    double limit = std::min(best, reach);
    // The search takes the steps the exact boxes give (which child first,
    // which to leave out), the float boxes deciding where their bounds tell.
    const auto exactDistances2 = [&](std::int32_t branch, double* d2) {
        const BranchBoxes& exact = branchBoxes_[static_cast<std::size_t>(branch)];
        childDistances2(exact.lo, exact.hi, p, d2);
    };
    const auto nearerThanBest = [&](const Pending& node) {
        if (node.above2 < limit)
            return true;
        if (!(node.below2 < limit))
            return false;
        double d2[2];
        exactDistances2(node.parent, d2);
        return d2[node.side] < limit;
    };
    // The branches' bounds and the leaves' screens run in floats where
    // floats hold the coordinates (else the exact boxes decide every step,
    // and every triangle of a leaf searched is measured).
    const double magnitude = std::max({largestCoordinate_, std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
    const bool floatScreens = magnitude < kFloatScreenReach;
    // The farther bounds hold their margin, which stays far above the
    // smallest floats where the magnitude does.
    const bool floatBoxes
        = floatScreens && magnitude > 0x1p-40 && floatBoxes_;
    const BranchQuery lanes(p, magnitude);
    // A triangle is measured unless its box, its plane or both together
    // are further than the best distance so far plus a margin far above the
    // rounding of these measures: the closest point of a triangle lies in
    // its box (a convex combination of its corners, clamped) and on its
    // plane, so a triangle passed over could not have come nearer than the
    // best one.
    const double scale = 1.0 + largestCoordinate_ + std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
    const auto passBound = [scale](double d2) { return passOver(d2, scale); };
    double pass = passBound(limit);
    // What the slabs' bound loses to rounding, far over that of its few
    // operations on coordinates up to `scale` (a unit normal in doubles,
    // the float boxes holding the exact ones).
    const double slabAllowance = 0x1p-40 * scale * scale;
    const FloatQuery inFloats(p, magnitude);
    float floatPass = passAsFloat(pass);
    // Depth is about log2(triangles / leaf size); each level leaves at most one node behind.
    Pending stack[128];
    int top = 0;
    const double rootD2 = boxDistance2(rootLo_, rootHi_, p);
    stack[top++] = {0, branches_.empty() ? static_cast<std::int32_t>(slots_.size()) : 0, -1, 0, rootD2, rootD2};
    while (top > 0) {
        Pending next = stack[--top];
        // Down the nearer child, the farther one left on the stack.
        while (nearerThanBest(next)) {
            if (next.count > 0) {
                // The leaf's triangles four at a time: all screens at once,
                // then in the leaf's order each against the bound so far.
                const LeafBlock* block = &leafBlocks_[static_cast<std::size_t>(next.first)];
                for (std::int32_t left = next.count; left > 0; left -= 4, ++block) {
                    LeafScreen screen;
                    // The lanes the bound so far passes over; a nearer bound
                    // found within the block passes over at least as many.
                    unsigned passed = floatScreens ? screenLeafBlock(*block, inFloats, floatPass, screen) : 0u;
                    if (left < 4)
                        passed |= 0xfu << left;
                    const double blockPass = pass;
                    for (unsigned lanes = ~passed & 0xfu; lanes != 0; lanes &= lanes - 1) {
                        const int lane = std::countr_zero(lanes);
                        // The nearest point lies on the plane and in the box:
                        // it is at least as far as the height and the gap
                        // from p's foot on the plane to the box together (the
                        // foot is p itself for a zero plane).
                        if (floatScreens && pass != blockPass
                            && (screen.boxGap2[lane] > pass || screen.height2[lane] > pass
                                || screen.footGap2[lane] > pass))
                            continue;
                        const std::int64_t t = block->slot + lane;
                        const Point q = triangleClosest(t, p);
                        const double d2 = treeLength2(treeSub(q, p));
                        if (d2 < best) {
                            best = d2;
                            bestTriangle = t;
                            bestPoint = q;
                            limit = std::min(best, reach);
                            pass = passBound(limit);
                            floatPass = passAsFloat(pass);
                        }
                    }
                }
                break;
            }
            const std::int32_t at = next.first;
            const Branch& branch = branches_[static_cast<std::size_t>(at)];
            double below2[2];
            double above2[2];
            int nearer = 0;
            if (floatBoxes)
                childDistanceBounds2(branch.lo, branch.hi, lanes, below2, above2);
            if (floatBoxes && above2[0] <= below2[1])
                nearer = 0;
            else if (floatBoxes && above2[1] < below2[0])
                nearer = 1;
            else {
                exactDistances2(at, below2);
                above2[0] = below2[0];
                above2[1] = below2[1];
                nearer = below2[0] <= below2[1] ? 0 : 1;
            }
            const int farther = 1 - nearer;
            // A child its slab and box put beyond the bound is left out.
            const unsigned beyond = floatBoxes ? slabsBeyond(branchSlabs_[static_cast<std::size_t>(at)],
                                        branch.lo, branch.hi, p, pass, slabAllowance)
                                               : 0u;
            const Pending left {branch.first[farther], branch.count[farther], at, farther, below2[farther], above2[farther]};
            if (!(beyond >> farther & 1u) && nearerThanBest(left))
                stack[top++] = left;
            if (beyond >> nearer & 1u)
                break;
            next = {branch.first[nearer], branch.count[nearer], at, nearer, below2[nearer], above2[nearer]};
        }
    }
    hint = bestTriangle;
    if (closest != nullptr)
        *closest = bestPoint;
    return best;
}

} // namespace geom

namespace geom {

namespace {

/// Side-by-side queries take this many points at once, a float lane each
/// (in groups of four, one SSE register of floats).
constexpr int kQueryLanes = 8;
constexpr int kLaneGroups = kQueryLanes / 4;

/// Up to kQueryLanes query points as the side-by-side search bounds a
/// branch's children by, lane by lane in floats: each child's nearer bound
/// as childDistanceBounds2 gives it (the same margin, taken at the largest
/// magnitude of the lanes, and the same shrinking), a lower bound of the
/// squared distance childDistances2 gives from that lane's point.
struct LaneBoxQuery {
#if defined(__SSE2__)
    __m128 at[kLaneGroups][3];
    __m128 margin;
#else
    float at[3][kQueryLanes];
    float margin;
#endif
    LaneBoxQuery(const TreePoint* p, int count, double magnitude)
    {
        const auto margin2 = static_cast<float>(0x1p-19 * (magnitude + 0x1p-90));
        float at4[3][kQueryLanes] = {};
        for (int lane = 0; lane < count; ++lane)
            for (int k = 0; k < 3; ++k)
                at4[k][lane] = static_cast<float>(p[lane][static_cast<std::size_t>(k)]);
#if defined(__SSE2__)
        for (int g = 0; g < kLaneGroups; ++g)
            for (int k = 0; k < 3; ++k)
                at[g][k] = _mm_loadu_ps(at4[k] + 4 * g);
        margin = _mm_set1_ps(margin2);
#else
        std::memcpy(at, at4, sizeof at);
        margin = margin2;
#endif
    }
};

/// Per lane, a lower bound of the squared distance from its point to child
/// `side` of a branch (its float box `lo`, `hi`), into `below`.
inline void laneChildBelow2(
    const float (&lo)[3][2], const float (&hi)[3][2], int side, const LaneBoxQuery& q, float* below)
{
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 low[3] = {_mm_set1_ps(lo[0][side]), _mm_set1_ps(lo[1][side]), _mm_set1_ps(lo[2][side])};
    const __m128 high[3] = {_mm_set1_ps(hi[0][side]), _mm_set1_ps(hi[1][side]), _mm_set1_ps(hi[2][side])};
    for (int g = 0; g < kLaneGroups; ++g) {
        __m128 sum = zero;
        for (int k = 0; k < 3; ++k) {
            const __m128 signedGap = _mm_max_ps(_mm_sub_ps(low[k], q.at[g][k]), _mm_sub_ps(q.at[g][k], high[k]));
            const __m128 gap = _mm_max_ps(_mm_sub_ps(signedGap, q.margin), zero);
            sum = _mm_add_ps(sum, _mm_mul_ps(gap, gap));
        }
        _mm_storeu_ps(below + 4 * g, _mm_mul_ps(sum, _mm_set1_ps(1.0f - 0x1p-20f)));
    }
#else
    for (int lane = 0; lane < kQueryLanes; ++lane) {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const float signedGap = std::max(lo[k][side] - q.at[k][lane], q.at[k][lane] - hi[k][side]);
            const float g = std::max(signedGap - q.margin, 0.0f);
            sum += g * g;
        }
        below[lane] = sum * (1.0f - 0x1p-20f);
    }
#endif
}

#if defined(ORTIVEX_DISTANCE_TREE_WIDE)
/// slabsBeyond for the query points of kQueryLanes lanes at once (their
/// coordinates axis by axis in `at`, each lane's pass and allowance), four
/// lanes in each AVX2 register of doubles, for the lanes `into[side]` marks
/// of each side with a slab: bit `lane` of the answer set where child 0
/// lies beyond that lane's pass, bit 8 + `lane` where child 1 does, by the
/// same bound.
template <typename Slab>
__attribute__((target("avx2"))) unsigned laneSlabsBeyond(const Slab& slab, const float (&lo)[3][2],
    const float (&hi)[3][2], const double (&at)[3][kQueryLanes], const double* pass, const double* allowance,
    const unsigned (&into)[2])
{
    static_assert(kQueryLanes <= 8);
    unsigned beyond = 0;
    const __m256d zero = _mm256_setzero_pd();
    for (int side = 0; side < 2; ++side) {
        if (into[side] == 0 || !(slab.low[side] > -std::numeric_limits<double>::infinity()))
            continue;
        const __m256d low = _mm256_set1_pd(slab.low[side]);
        const __m256d high = _mm256_set1_pd(slab.high[side]);
        const __m256d thickness = _mm256_sub_pd(high, low);
        for (int g = 0; g < kQueryLanes / 4; ++g) {
            if ((into[side] >> (4 * g) & 0xfu) == 0)
                continue;
            __m256d p[3];
            __m256d height = zero;
            for (int k = 0; k < 3; ++k) {
                p[k] = _mm256_loadu_pd(at[k] + 4 * g);
                height = _mm256_add_pd(height, _mm256_mul_pd(_mm256_set1_pd(slab.normal[k][side]), p[k]));
            }
            const __m256d gap = _mm256_sub_pd(height, _mm256_min_pd(_mm256_max_pd(height, low), high));
            __m256d foot2 = zero;
            for (int k = 0; k < 3; ++k) {
                const __m256d f = _mm256_sub_pd(p[k], _mm256_mul_pd(gap, _mm256_set1_pd(slab.normal[k][side])));
                const __m256d boxLo = _mm256_set1_pd(static_cast<double>(lo[k][side]));
                const __m256d boxHi = _mm256_set1_pd(static_cast<double>(hi[k][side]));
                const __m256d d = _mm256_max_pd(_mm256_max_pd(_mm256_sub_pd(boxLo, f), _mm256_sub_pd(f, boxHi)), zero);
                foot2 = _mm256_add_pd(foot2, _mm256_mul_pd(d, d));
            }
            const __m256d across2
                = _mm256_max_pd(_mm256_sub_pd(foot2, _mm256_mul_pd(thickness, thickness)), zero);
            const __m256d bound = _mm256_sub_pd(
                _mm256_add_pd(_mm256_mul_pd(gap, gap), across2), _mm256_loadu_pd(allowance + 4 * g));
            const auto mask = static_cast<unsigned>(
                _mm256_movemask_pd(_mm256_cmp_pd(bound, _mm256_loadu_pd(pass + 4 * g), _CMP_GT_OQ)));
            beyond |= mask << (8 * side + 4 * g);
        }
    }
    return beyond;
}
#endif

/// The lanes (bits) whose bound `below` is at most their `pass`.
inline unsigned lanesWithin(const float* below, const float* pass)
{
#if defined(__SSE2__)
    unsigned within = 0;
    for (int g = 0; g < kLaneGroups; ++g)
        within |= static_cast<unsigned>(
                      _mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(below + 4 * g), _mm_loadu_ps(pass + 4 * g))))
            << (4 * g);
    return within;
#else
    unsigned within = 0;
    for (int lane = 0; lane < kQueryLanes; ++lane)
        within |= (below[lane] <= pass[lane] ? 1u : 0u) << lane;
    return within;
#endif
}

} // namespace

/// One point of a side-by-side search: what it searches below (`best`,
/// replaced by each nearer triangle, and `within`, as the single search's
/// bound and within2; `reach` as search() reaches from it), and the
/// triangle it found with the path to its leaf (`path`: a bit per branch
/// from the root down, the side taken, the first one highest; `depth` of
/// them).
struct TriangleDistanceTree::LaneBest {
    double best = std::numeric_limits<double>::infinity();
    double within = std::numeric_limits<double>::infinity();
    double reach = std::numeric_limits<double>::infinity();
    std::int64_t slot = -1;
    Point point {0.0, 0.0, 0.0};
    std::uint64_t path = 0;
    int depth = 0;
};

bool TriangleDistanceTree::searchedBefore(const Point& p, std::int64_t a, std::uint64_t pathA, int depthA,
    std::int64_t b, std::uint64_t pathB, int depthB) const
{
    if (pathA == pathB && depthA == depthB)
        return a < b;
    // The paths part at the first bit they differ in (no leaf lies below
    // another, so both go on past it); the branch there is found from the
    // root along their common sides.
    const int level = std::countl_zero(pathA ^ pathB);
    std::int32_t branch = 0;
    for (int l = 0; l < level; ++l)
        branch = branches_[static_cast<std::size_t>(branch)].first[pathA >> (63 - l) & 1u];
    const BranchBoxes& exact = branchBoxes_[static_cast<std::size_t>(branch)];
    double d2[2];
    childDistances2(exact.lo, exact.hi, p, d2);
    const std::uint64_t nearer = d2[0] <= d2[1] ? 0u : 1u;
    return (pathA >> (63 - level) & 1u) == nearer;
}

template <bool Ties>
void TriangleDistanceTree::searchLanes(const Point* p, int count, LaneBest* lane) const
{
    // The float tests hold where they hold for the single search; a point
    // beyond them is searched alone, as the single search would search it.
    double magnitude = largestCoordinate_;
    for (int i = 0; i < count; ++i)
        magnitude = std::max({magnitude, std::abs(p[i][0]), std::abs(p[i][1]), std::abs(p[i][2])});
    if (!(floatBoxes_ && magnitude < kFloatScreenReach && magnitude > 0x1p-40) || slots_.empty()) {
        for (int i = 0; i < count; ++i) {
            std::int64_t hint = -1;
            Point closest = p[i];
            const double d2 = search(p[i], hint, &closest, lane[i].best, lane[i].within);
            if (d2 < lane[i].best) {
                lane[i].best = d2;
                lane[i].slot = hint;
                lane[i].point = closest;
            }
        }
        return;
    }
    // Per lane as in search(): its limit, the screens' pass over it and
    // that pass as a float, its screens' query and the slabs' allowance.
    double limit[kQueryLanes];
    double pass[kQueryLanes] = {};
    float floatPass[kQueryLanes] = {};
    double scale[kQueryLanes];
    double slabAllowance[kQueryLanes] = {};
    FloatQuery inFloats[kQueryLanes];
    for (int i = 0; i < count; ++i) {
        const Point& q = p[i];
        const double own = std::max({largestCoordinate_, std::abs(q[0]), std::abs(q[1]), std::abs(q[2])});
        scale[i] = 1.0 + largestCoordinate_ + std::max({std::abs(q[0]), std::abs(q[1]), std::abs(q[2])});
        slabAllowance[i] = 0x1p-40 * scale[i] * scale[i];
        inFloats[i] = FloatQuery(q, own);
        lane[i].reach = reachOf(lane[i].within);
        limit[i] = std::min(lane[i].best, lane[i].reach);
        pass[i] = passOver(limit[i], scale[i]);
        floatPass[i] = passAsFloat(pass[i]);
    }
    const LaneBoxQuery boxes(p, count, magnitude);
    // The points axis by axis, lanes past `count` at the origin (their
    // answers go unread), for the slabs four lanes at once.
    double axes[3][kQueryLanes] = {};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            axes[k][i] = p[i][static_cast<std::size_t>(k)];
#if defined(ORTIVEX_DISTANCE_TREE_WIDE)
    static const bool wideSlabs = __builtin_cpu_supports("avx2");
#endif
    const unsigned all = (1u << count) - 1u;
    /// A node still to search for the lanes `lanes`, each with a lower
    /// bound of its box's distance, at the end of `path` (`depth` sides).
    struct Pending {
        std::int32_t first;
        std::int32_t count;
        std::int32_t depth;
        unsigned lanes;
        std::uint64_t path;
        float below[kQueryLanes];
    };
    Pending stack[128];
    int top = 0;
    stack[top++] = {0, branches_.empty() ? static_cast<std::int32_t>(slots_.size()) : 0, 0, all, 0, {}};
    while (top > 0) {
        Pending next = stack[--top];
        unsigned lanes = next.lanes & lanesWithin(next.below, floatPass);
        while (lanes != 0) {
            if (next.count > 0) {
                const LeafBlock* block = &leafBlocks_[static_cast<std::size_t>(next.first)];
                for (std::int32_t left = next.count; left > 0; left -= 4, ++block)
                    for (unsigned each = lanes; each != 0; each &= each - 1) {
                        const int i = std::countr_zero(each);
                        LaneBest& own = lane[i];
                        LeafScreen screen;
                        unsigned passed = screenLeafBlock(*block, inFloats[i], floatPass[i], screen);
                        if (left < 4)
                            passed |= 0xfu << left;
                        const double blockPass = pass[i];
                        for (unsigned tris = ~passed & 0xfu; tris != 0; tris &= tris - 1) {
                            const int k = std::countr_zero(tris);
                            if (pass[i] != blockPass
                                && (screen.boxGap2[k] > pass[i] || screen.height2[k] > pass[i]
                                    || screen.footGap2[k] > pass[i]))
                                continue;
                            const std::int64_t t = block->slot + k;
                            const Point q = triangleClosest(t, p[i]);
                            const double d2 = treeLength2(treeSub(q, p[i]));
                            if (d2 < own.best) {
                                own.best = d2;
                                own.slot = t;
                                own.point = q;
                                own.path = next.path;
                                own.depth = next.depth;
                                limit[i] = std::min(d2, own.reach);
                                pass[i] = passOver(limit[i], scale[i]);
                                floatPass[i] = passAsFloat(pass[i]);
                            } else if (Ties && d2 == own.best && own.slot >= 0
                                && searchedBefore(p[i], t, next.path, next.depth, own.slot, own.path, own.depth)) {
                                own.slot = t;
                                own.point = q;
                                own.path = next.path;
                                own.depth = next.depth;
                            }
                        }
                    }
                break;
            }
            const std::int32_t at = next.first;
            const Branch& branch = branches_[static_cast<std::size_t>(at)];
            float below[2][kQueryLanes];
            laneChildBelow2(branch.lo, branch.hi, 0, boxes, below[0]);
            laneChildBelow2(branch.lo, branch.hi, 1, boxes, below[1]);
            unsigned into[2] = {lanes & lanesWithin(below[0], floatPass), lanes & lanesWithin(below[1], floatPass)};
            // A child its slab and box put beyond a lane's bound is left out
            // for that lane (only small children have a finite slab).
            const BranchSlab& slab = branchSlabs_[static_cast<std::size_t>(at)];
            if (slab.low[0] > -std::numeric_limits<double>::infinity()
                || slab.low[1] > -std::numeric_limits<double>::infinity()) {
#if defined(ORTIVEX_DISTANCE_TREE_WIDE)
                if (wideSlabs) {
                    const unsigned beyond = laneSlabsBeyond(slab, branch.lo, branch.hi, axes, pass, slabAllowance, into);
                    into[0] &= ~(beyond & 0xffu);
                    into[1] &= ~(beyond >> 8);
                }
                else
#endif
                for (unsigned each = into[0] | into[1]; each != 0; each &= each - 1) {
                    const int i = std::countr_zero(each);
                    const unsigned beyond = slabsBeyond(slab, branch.lo, branch.hi, p[i], pass[i], slabAllowance[i]);
                    into[0] &= ~((beyond & 1u) << i);
                    into[1] &= ~((beyond >> 1 & 1u) << i);
                }
            }
            if ((into[0] | into[1]) == 0)
                break;
            // Down the child nearer the first lane that enters either, the
            // other left on the stack.
            int nearer = into[0] == 0 ? 1 : 0;
            if (into[0] != 0 && into[1] != 0) {
                const int i = std::countr_zero(into[0] | into[1]);
                nearer = below[0][i] <= below[1][i] ? 0 : 1;
            }
            const int farther = 1 - nearer;
            if (into[farther] != 0) {
                Pending& left = stack[top++];
                left = {branch.first[farther], branch.count[farther], next.depth + 1, into[farther],
                    next.path | (static_cast<std::uint64_t>(farther) << (63 - next.depth)), {}};
                std::memcpy(left.below, below[farther], sizeof left.below);
            }
            if (into[nearer] == 0)
                break;
            next.path |= static_cast<std::uint64_t>(nearer) << (63 - next.depth);
            next.depth += 1;
            next.first = branch.first[nearer];
            next.count = branch.count[nearer];
            lanes = into[nearer];
        }
    }
}

void TriangleDistanceTree::closestDistances2Below(
    const Point* p, const double* bound2, std::size_t count, double* d2) const
{
    for (std::size_t from = 0; from < count; from += kQueryLanes) {
        const int n = static_cast<int>(std::min<std::size_t>(kQueryLanes, count - from));
        LaneBest lane[kQueryLanes];
        for (int i = 0; i < n; ++i)
            lane[i].best = bound2[from + static_cast<std::size_t>(i)];
        searchLanes<false>(p + from, n, lane);
        for (int i = 0; i < n; ++i) {
            const double bound = bound2[from + static_cast<std::size_t>(i)];
            d2[from + static_cast<std::size_t>(i)] = lane[i].best < bound ? lane[i].best : bound;
        }
    }
}

void TriangleDistanceTree::nearestWithin(
    const Point* p, const double* within2, std::size_t count, NearestWithin* found) const
{
    for (std::size_t from = 0; from < count; from += kQueryLanes) {
        const int n = static_cast<int>(std::min<std::size_t>(kQueryLanes, count - from));
        LaneBest lane[kQueryLanes];
        for (int i = 0; i < n; ++i)
            lane[i].within = within2[from + static_cast<std::size_t>(i)];
        searchLanes<true>(p + from, n, lane);
        for (int i = 0; i < n; ++i) {
            NearestWithin& out = found[from + static_cast<std::size_t>(i)];
            out = {};
            if (lane[i].slot >= 0 && lane[i].best <= within2[from + static_cast<std::size_t>(i)])
                out = {lane[i].best, lane[i].slot, lane[i].point};
        }
    }
}

TriangleDistanceTree::Point TriangleDistanceTree::closestPointWithin(
    const Point& p, std::int64_t& hint, const NearestWithin& found) const
{
    // Nothing within the reach: the single query's plain search answers.
    if (found.triangle < 0)
        return closestPoint(p, hint);
    // The single query measures its hint first and keeps it against every
    // triangle as near; no triangle is nearer than the one found (which the
    // hint may be already).
    if (hint >= 0 && hint < static_cast<std::int64_t>(slots_.size()) && hint != found.triangle) {
        const Point atHint = triangleClosest(hint, p);
        if (treeLength2(treeSub(atHint, p)) == found.distance2)
            return atHint;
    }
    hint = found.triangle;
    return found.point;
}

} // namespace geom
