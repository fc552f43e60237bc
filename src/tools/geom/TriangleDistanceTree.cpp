#include "tools/geom/TriangleDistanceTree.h"

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>

namespace geom {

namespace {

using TreePoint = TriangleDistanceTree::Point;

constexpr int kTreeLeafSize = 4;

/// Subtrees of more triangles than this are split on one thread and their
/// halves built in parallel; smaller ones are built whole by one task.
constexpr int kParallelSubtree = 16384;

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

TreePoint segmentClosest(const TreePoint& p, const TreePoint& a, const TreePoint& b)
{
    const TreePoint ab = treeSub(b, a);
    const double len2 = treeLength2(ab);
    double t = len2 > 0.0 ? std::clamp(treeDot(treeSub(p, a), ab) / len2, 0.0, 1.0) : 0.0;
    return {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
}

/// Closest point of triangle abc to p by its Voronoi regions (Ericson,
/// Real-Time Collision Detection, 5.1.5).
TreePoint pointTriangleClosest(const TreePoint& p, const TreePoint& a, const TreePoint& b, const TreePoint& c)
{
    const TreePoint ab = treeSub(b, a);
    const TreePoint ac = treeSub(c, a);
    const TreePoint ap = treeSub(p, a);
    const double d1 = treeDot(ab, ap);
    const double d2 = treeDot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0)
        return a;
    const TreePoint bp = treeSub(p, b);
    const double d3 = treeDot(ab, bp);
    const double d4 = treeDot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3)
        return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        return segmentClosest(p, a, b);
    const TreePoint cp = treeSub(p, c);
    const double d5 = treeDot(ab, cp);
    const double d6 = treeDot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6)
        return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        return segmentClosest(p, a, c);
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return segmentClosest(p, b, c);
    const double sum = va + vb + vc;
    if (!(sum > 0.0)) { // degenerate triangle: the nearest of its edges
        TreePoint best = segmentClosest(p, a, b);
        for (const TreePoint& q : {segmentClosest(p, b, c), segmentClosest(p, a, c)})
            if (treeLength2(treeSub(q, p)) < treeLength2(treeSub(best, p)))
                best = q;
        return best;
    }
    const double v = vb / sum;
    const double w = vc / sum;
    return {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
}

} // namespace

/// A subtree built on its own: either split here with both halves built
/// apart (`left`, `right`), or whole in `nodes` with its root first and the
/// children numbered from 1 as the serial build numbers them.
struct TriangleDistanceTree::Part {
    Node box;
    std::vector<Node> nodes;
    std::unique_ptr<Part> left, right;
    int nodeCount = 0;
};

template <typename Id, typename T>
void TriangleDistanceTree::appendTriangles(
    const Id* offsets, const Id* conn, std::size_t cells, const T* xyz, bool strip)
{
    // Where each cell's triangles start: n - 2 of them for n >= 3 corners.
    std::vector<std::size_t> start(cells + 1, triangles_.size());
    for (std::size_t c = 0; c < cells; ++c) {
        const auto n = static_cast<std::size_t>(offsets[c + 1] - offsets[c]);
        start[c + 1] = start[c] + (n >= 3 ? n - 2 : 0);
    }
    triangles_.resize(start[cells]);
    const auto corner = [xyz](Id id) {
        const T* q = xyz + 3 * static_cast<std::size_t>(id);
        return TreePoint {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
    };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, cells, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t c = r.begin(); c != r.end(); ++c) {
                const Id* ids = conn + offsets[c];
                std::size_t t = start[c];
                for (std::size_t k = 0; t < start[c + 1]; ++k, ++t)
                    triangles_[t] = strip
                        ? std::array {corner(ids[k]), corner(ids[k + 1]), corner(ids[k + 2])}
                        : std::array {corner(ids[0]), corner(ids[k + 1]), corner(ids[k + 2])};
            }
        });
}

TriangleDistanceTree::TriangleDistanceTree(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints())
        return;
    polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        // Polygons as fans, then strips: one slot per triangle, filled in parallel.
        for (const bool strip : {false, true}) {
            vtkCellArray* cells = strip ? surface->GetStrips() : surface->GetPolys();
            if (polydata_cells::noCells(cells))
                continue;
            polydata_cells::withCellArrays(
                cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
                    appendTriangles(offsets, conn, static_cast<std::size_t>(count), xyz, strip);
                });
        }
    });
    if (triangles_.empty())
        return;
    std::vector<TreePoint> centroids(triangles_.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles_.size(), 8192),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t t = range.begin(); t != range.end(); ++t)
                for (int k = 0; k < 3; ++k)
                    centroids[t][k] = (triangles_[t][0][k] + triangles_[t][1][k] + triangles_[t][2][k]) / 3.0;
        });
    order_.resize(triangles_.size());
    std::iota(order_.begin(), order_.end(), 0);
    Part root = buildParallel(0, static_cast<int>(triangles_.size()), centroids);
    nodes_.resize(static_cast<std::size_t>(root.nodeCount));
    int next = 1;
    place(root, 0, next);
}

TriangleDistanceTree::Node TriangleDistanceTree::boxOf(
    int first, int count, const std::vector<Point>& centroids, int& axis) const
{
    // The box of the corners and that of the centroids; minima and maxima
    // are exact, so large ranges are bounded in parallel to the same values.
    struct Bounds {
        double lo[3], hi[3], clo[3], chi[3];
    };
    const auto empty = [] {
        Bounds b;
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = b.clo[k] = std::numeric_limits<double>::infinity();
            b.hi[k] = b.chi[k] = -std::numeric_limits<double>::infinity();
        }
        return b;
    };
    const auto bound = [&](int from, int to, Bounds b) {
        for (int i = from; i < to; ++i) {
            const auto t = static_cast<size_t>(order_[static_cast<size_t>(i)]);
            for (const Point& corner : triangles_[t])
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = std::min(b.lo[k], corner[k]);
                    b.hi[k] = std::max(b.hi[k], corner[k]);
                }
            for (int k = 0; k < 3; ++k) {
                b.clo[k] = std::min(b.clo[k], centroids[t][k]);
                b.chi[k] = std::max(b.chi[k], centroids[t][k]);
            }
        }
        return b;
    };
    const auto joined = [](Bounds a, const Bounds& b) {
        for (int k = 0; k < 3; ++k) {
            a.lo[k] = std::min(a.lo[k], b.lo[k]);
            a.hi[k] = std::max(a.hi[k], b.hi[k]);
            a.clo[k] = std::min(a.clo[k], b.clo[k]);
            a.chi[k] = std::max(a.chi[k], b.chi[k]);
        }
        return a;
    };
    const Bounds b = count > kParallelSubtree
        ? tbb::parallel_reduce(
            tbb::blocked_range<int>(first, first + count, 8192), empty(),
            [&](const tbb::blocked_range<int>& r, Bounds part) { return bound(r.begin(), r.end(), part); },
            joined)
        : bound(first, first + count, empty());
    Node box;
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = b.lo[k];
        box.hi[k] = b.hi[k];
    }
    axis = 0;
    for (int k = 1; k < 3; ++k)
        if (b.chi[k] - b.clo[k] > b.chi[axis] - b.clo[axis])
            axis = k;
    if (count <= kTreeLeafSize || !(b.chi[axis] > b.clo[axis])) {
        box.first = first;
        box.count = count;
        axis = -1;
    }
    return box;
}

void TriangleDistanceTree::splitAt(int first, int count, int axis, const std::vector<Point>& centroids)
{
    auto begin = order_.begin() + first;
    std::nth_element(begin, begin + count / 2, begin + count, [&](std::int32_t a, std::int32_t b) {
        return centroids[static_cast<size_t>(a)][axis] < centroids[static_cast<size_t>(b)][axis];
    });
}

void TriangleDistanceTree::buildSerial(
    std::vector<Node>& nodes, int node, int first, int count, const std::vector<Point>& centroids)
{
    int axis = -1;
    Node box = boxOf(first, count, centroids, axis);
    if (axis < 0) {
        nodes[static_cast<size_t>(node)] = box;
        return;
    }
    splitAt(first, count, axis, centroids);
    const int half = count / 2;
    box.first = static_cast<std::int32_t>(nodes.size());
    box.count = 0;
    nodes[static_cast<size_t>(node)] = box;
    nodes.emplace_back();
    nodes.emplace_back();
    buildSerial(nodes, box.first, first, half, centroids);
    buildSerial(nodes, box.first + 1, first + half, count - half, centroids);
}

TriangleDistanceTree::Part TriangleDistanceTree::buildParallel(
    int first, int count, const std::vector<Point>& centroids)
{
    Part part;
    int axis = -1;
    if (count > kParallelSubtree)
        part.box = boxOf(first, count, centroids, axis);
    if (axis < 0) {
        part.nodes.reserve(4 * static_cast<std::size_t>(count) / kTreeLeafSize + 2);
        part.nodes.emplace_back();
        buildSerial(part.nodes, 0, first, count, centroids);
        part.nodeCount = static_cast<int>(part.nodes.size());
        return part;
    }
    splitAt(first, count, axis, centroids);
    const int half = count / 2;
    tbb::parallel_invoke([&] { part.left = std::make_unique<Part>(buildParallel(first, half, centroids)); },
        [&] { part.right = std::make_unique<Part>(buildParallel(first + half, count - half, centroids)); });
    part.nodeCount = 1 + part.left->nodeCount + part.right->nodeCount;
    return part;
}

void TriangleDistanceTree::place(Part& part, int node, int& next)
{
    if (!part.left) {
        // Local child ids 1.. become next..; the root goes to `node`.
        const int shift = next - 1;
        for (std::size_t j = 0; j < part.nodes.size(); ++j) {
            Node n = part.nodes[j];
            if (n.count == 0)
                n.first += shift;
            nodes_[j == 0 ? static_cast<size_t>(node) : j + static_cast<size_t>(shift)] = n;
        }
        next += static_cast<int>(part.nodes.size()) - 1;
        std::vector<Node>().swap(part.nodes);
        return;
    }
    Node box = part.box;
    box.first = next;
    box.count = 0;
    nodes_[static_cast<size_t>(node)] = box;
    next += 2;
    place(*part.left, box.first, next);
    place(*part.right, box.first + 1, next);
}

double TriangleDistanceTree::boxDistance2(const Node& node, const Point& p) const
{
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double below = node.lo[k] - p[k];
        const double above = p[k] - node.hi[k];
        const double d = below > 0.0 ? below : (above > 0.0 ? above : 0.0);
        d2 += d * d;
    }
    return d2;
}

double TriangleDistanceTree::triangleDistance2(std::int64_t t, const Point& p) const
{
    return treeLength2(treeSub(triangleClosest(t, p), p));
}

TriangleDistanceTree::Point TriangleDistanceTree::triangleClosest(std::int64_t t, const Point& p) const
{
    const auto& tri = triangles_[static_cast<size_t>(t)];
    return pointTriangleClosest(p, tri[0], tri[1], tri[2]);
}

TriangleDistanceTree::Point TriangleDistanceTree::closestPoint(const Point& p, std::int64_t& hint) const
{
    closestDistance2(p, hint);
    return hint >= 0 ? triangleClosest(hint, p) : p;
}

double TriangleDistanceTree::closestDistance2(const Point& p, std::int64_t& hint) const
{
    double best = std::numeric_limits<double>::infinity();
    if (triangles_.empty()) {
        hint = -1;
        return best;
    }
    std::int64_t bestTriangle = -1;
    if (hint >= 0 && hint < static_cast<std::int64_t>(triangles_.size())) {
        best = triangleDistance2(hint, p);
        bestTriangle = hint;
    }
    struct Pending {
        std::int32_t node;
        double d2;
    };
    // Depth is about log2(triangles / leaf size); each level leaves at most one node behind.
    Pending stack[128];
    int top = 0;
    stack[top++] = {0, boxDistance2(nodes_[0], p)};
    while (top > 0) {
        const Pending next = stack[--top];
        if (next.d2 >= best)
            continue;
        const Node& node = nodes_[static_cast<size_t>(next.node)];
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i) {
                const std::int64_t t = order_[static_cast<size_t>(i)];
                const double d2 = triangleDistance2(t, p);
                if (d2 < best) {
                    best = d2;
                    bestTriangle = t;
                }
            }
            continue;
        }
        const double left = boxDistance2(nodes_[static_cast<size_t>(node.first)], p);
        const double right = boxDistance2(nodes_[static_cast<size_t>(node.first + 1)], p);
        const bool leftFirst = left <= right;
        const Pending nearer {leftFirst ? node.first : node.first + 1, leftFirst ? left : right};
        const Pending farther {leftFirst ? node.first + 1 : node.first, leftFirst ? right : left};
        if (farther.d2 < best)
            stack[top++] = farther;
        if (nearer.d2 < best)
            stack[top++] = nearer;
    }
    hint = bestTriangle;
    return best;
}

} // namespace geom
