#include "tools/geom/TriangleDistanceTree.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <limits>
#include <numeric>

namespace geom {

namespace {

using TreePoint = TriangleDistanceTree::Point;

constexpr int kTreeLeafSize = 4;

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

TriangleDistanceTree::TriangleDistanceTree(vtkPolyData* surface)
{
    if (!surface || !surface->GetPoints())
        return;
    vtkPoints* points = surface->GetPoints();
    auto corner = [points](vtkIdType id) {
        TreePoint q;
        points->GetPoint(id, q.data());
        return q;
    };
    auto ids = vtkSmartPointer<vtkIdList>::New();
    if (vtkCellArray* polys = surface->GetPolys()) {
        for (polys->InitTraversal(); polys->GetNextCell(ids);) {
            for (vtkIdType k = 1; k + 1 < ids->GetNumberOfIds(); ++k)
                triangles_.push_back(
                    {corner(ids->GetId(0)), corner(ids->GetId(k)), corner(ids->GetId(k + 1))});
        }
    }
    if (vtkCellArray* strips = surface->GetStrips()) {
        for (strips->InitTraversal(); strips->GetNextCell(ids);) {
            for (vtkIdType k = 0; k + 2 < ids->GetNumberOfIds(); ++k)
                triangles_.push_back(
                    {corner(ids->GetId(k)), corner(ids->GetId(k + 1)), corner(ids->GetId(k + 2))});
        }
    }
    if (triangles_.empty())
        return;
    std::vector<TreePoint> centroids(triangles_.size());
    for (size_t t = 0; t < triangles_.size(); ++t)
        for (int k = 0; k < 3; ++k)
            centroids[t][k] = (triangles_[t][0][k] + triangles_[t][1][k] + triangles_[t][2][k]) / 3.0;
    order_.resize(triangles_.size());
    std::iota(order_.begin(), order_.end(), 0);
    nodes_.reserve(4 * triangles_.size() / kTreeLeafSize + 2);
    nodes_.emplace_back();
    build(0, 0, static_cast<int>(triangles_.size()), centroids);
}

void TriangleDistanceTree::build(int node, int first, int count, const std::vector<Point>& centroids)
{
    Node box;
    double clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        box.lo[k] = clo[k] = std::numeric_limits<double>::infinity();
        box.hi[k] = chi[k] = -std::numeric_limits<double>::infinity();
    }
    for (int i = first; i < first + count; ++i) {
        const auto t = static_cast<size_t>(order_[static_cast<size_t>(i)]);
        for (const Point& corner : triangles_[t])
            for (int k = 0; k < 3; ++k) {
                box.lo[k] = std::min(box.lo[k], corner[k]);
                box.hi[k] = std::max(box.hi[k], corner[k]);
            }
        for (int k = 0; k < 3; ++k) {
            clo[k] = std::min(clo[k], centroids[t][k]);
            chi[k] = std::max(chi[k], centroids[t][k]);
        }
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis])
            axis = k;
    if (count <= kTreeLeafSize || !(chi[axis] > clo[axis])) {
        box.first = first;
        box.count = count;
        nodes_[static_cast<size_t>(node)] = box;
        return;
    }
    const int half = count / 2;
    auto begin = order_.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](std::int32_t a, std::int32_t b) {
        return centroids[static_cast<size_t>(a)][axis] < centroids[static_cast<size_t>(b)][axis];
    });
    box.first = static_cast<std::int32_t>(nodes_.size());
    box.count = 0;
    nodes_[static_cast<size_t>(node)] = box;
    nodes_.emplace_back();
    nodes_.emplace_back();
    build(box.first, first, half, centroids);
    build(box.first + 1, first + half, count - half, centroids);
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
