/*
 * Turns a per-point distance field into the closed cut loop at a given level, smooths that loop
 * and writes the result back as per-point offsets. The state the steps share is the offset array:
 * a point's keep value is its base value plus its offset, and the loop runs where that value
 * crosses 0.5. relaxPalmarLevelSet is the full path: it builds a graph of edge crossings, relaxes
 * the node positions, stores them as offsets and then flips small islands. isPalmarDepthFeasible
 * uses the graph builder alone, with zero offsets. Distances and offsets must hold one entry per
 * mesh point, otherwise the functions return early and change nothing.
 */
#pragma once

// The palmar loop kernels as first written: one VTK cell visit per candidate
// cell, a locator query per candidate point and a union-find pass per class.
// Kept beside the tests as the reference the faster kernels must match
// exactly (same nodes in the same order, same offsets bit for bit).

#include "tools/splint/geometry/PalmarLoop.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace palmarref {

using splint::extractPalmarLoopPoints;
using splint::palmarBaseKeep;
using splint::palmarHalfWidth;
using splint::PalmarLoopGraph;
using splint::PalmarLoopNode;
using splint::Point3;

namespace {

// Working state of one graph build. The mesh and field pointers are borrowed from the caller, and
// edgeNodes maps a mesh edge to its node so that cells sharing the edge share the node too.
struct RefLoopBuild {
    vtkPolyData* mesh = nullptr;
    const std::vector<double>* dist = nullptr;
    const std::vector<double>* keepOffset = nullptr;
    double level = 0.0;
    PalmarLoopGraph graph;
    std::unordered_map<unsigned long long, int> edgeNodes;
};

bool fieldFits(vtkPolyData* mesh, const std::vector<double>& field)
{
    return mesh && static_cast<vtkIdType>(field.size()) == mesh->GetNumberOfPoints();
}

// An offset array of the wrong size is ignored rather than read out of range. The sum is clamped,
// so a base of 0.7 with an offset of -1 gives 0.
double loopKeepValue(
    const std::vector<double>& dist, const std::vector<double>* offset, double level, size_t i)
{
    double k = palmarBaseKeep(dist[i], level);
    if (offset && offset->size() == dist.size())
        k += (*offset)[i];
    return std::clamp(k, 0.0, 1.0);
}

Point3 loopPoint(vtkPolyData* mesh, vtkIdType id)
{
    Point3 p;
    mesh->GetPoint(id, p.data());
    return p;
}

// A vector shorter than 1e-12 is left as it is, which avoids dividing by zero.
void normaliseLoopVector(Point3& v)
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 1e-12)
        for (double& c : v)
            c /= len;
}

// Each direction is added separately. A node holds at most two neighbours and refuses duplicates,
// so where more than two segments meet, a link may exist on one side only.
void linkLoopNodes(PalmarLoopGraph& graph, int a, int b)
{
    auto add = [&graph](int from, int to) {
        PalmarLoopNode& n = graph.nodes[static_cast<size_t>(from)];
        if (n.neighbourCount >= 2 || n.neighbours[0] == to || n.neighbours[1] == to)
            return;
        n.neighbours[static_cast<size_t>(n.neighbourCount++)] = to;
    };
    add(a, b);
    add(b, a);
}

/// Union-find over point ids.
struct LoopPointSets {
    std::vector<vtkIdType> parent;
    explicit LoopPointSets(vtkIdType n)
        : parent(static_cast<size_t>(n))
    {
        std::iota(parent.begin(), parent.end(), vtkIdType {0});
    }
    vtkIdType find(vtkIdType x)
    {
        while (parent[static_cast<size_t>(x)] != x) {
            // Path halving: the point is hung on its grandparent during the walk, which keeps
            // later lookups short.
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    }
    void unite(vtkIdType a, vtkIdType b)
    {
        a = find(a);
        b = find(b);
        // The smaller id becomes the root, so a parent id is never larger than its child's and no
        // cycle can form.
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

/// Sets `value` as offset on every point of class `inside` whose component
/// (points joined by sharing a cell) is below 1 % of the class's largest.
void pruneKeepComponents(vtkPolyData* mesh, const std::vector<char>& inside, char cls,
    std::vector<double>& keepOffset, double value)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    LoopPointSets sets(n);
    // Only polygons join points; vertex and line cells do not. A point of the class that no
    // polygon uses stays a component of size one.
    vtkCellArray* polys = mesh->GetPolys();
    auto iter = vtk::TakeSmartPointer(polys->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(npts, ids);
        // All corners of the class in one cell are joined to the first such corner, even if no
        // edge runs between them.
        vtkIdType first = -1;
        for (vtkIdType k = 0; k < npts; ++k) {
            if (inside[static_cast<size_t>(ids[k])] != cls)
                continue;
            if (first < 0)
                first = ids[k];
            else
                sets.unite(first, ids[k]);
        }
    }
    std::vector<vtkIdType> size(static_cast<size_t>(n), 0);
    for (vtkIdType i = 0; i < n; ++i)
        if (inside[static_cast<size_t>(i)] == cls)
            ++size[static_cast<size_t>(sets.find(i))];
    const vtkIdType largest = n > 0 ? *std::max_element(size.begin(), size.end()) : 0;
    if (largest < 100)
        return;
    // Rounding down and the strict comparison below spare small cases: a largest component of 250
    // points gives a threshold of 2, so only single points are changed, and one of 150 gives 1,
    // which changes nothing.
    const auto threshold = static_cast<vtkIdType>(std::floor(0.01 * static_cast<double>(largest)));
    if (threshold <= 0)
        return;
    for (vtkIdType i = 0; i < n; ++i)
        if (inside[static_cast<size_t>(i)] == cls && size[static_cast<size_t>(sets.find(i))] < threshold)
            keepOffset[static_cast<size_t>(i)] = value;
}

} // namespace

// Returns the index of the node on edge a-b, creating it on the first visit. The smaller id goes
// in the upper 32 bits of the key, so edges 7-3 and 3-7 find the same node; ids must therefore fit
// in 32 bits. The first caller's corner order decides which end the interpolation starts from, and
// this can affect the last bits of the anchor.
inline int findOrAddLoopNode(RefLoopBuild& build, long long a, long long b)
{
    const auto lo = static_cast<unsigned long long>(std::min(a, b));
    const auto hi = static_cast<unsigned long long>(std::max(a, b));
    const unsigned long long key = (lo << 32U) ^ hi;
    if (auto it = build.edgeNodes.find(key); it != build.edgeNodes.end())
        return it->second;
    const std::vector<double>& dist = *build.dist;
    const double sa = loopKeepValue(dist, build.keepOffset, build.level, static_cast<size_t>(a)) - 0.5;
    const double sb = loopKeepValue(dist, build.keepOffset, build.level, static_cast<size_t>(b)) - 0.5;
    // Fraction of the way from a to b where the keep value reaches 0.5. Keep values of 0.9 and 0.3
    // give sa = 0.4 and sb = -0.2, so t is 0.4 / 0.6, about 0.67. Nearly equal values fall back to
    // the midpoint.
    const double t = std::abs(sa - sb) > 1e-20 ? sa / (sa - sb) : 0.5;
    const Point3 pa = loopPoint(build.mesh, a);
    const Point3 pb = loopPoint(build.mesh, b);
    PalmarLoopNode node;
    for (int c = 0; c < 3; ++c)
        node.anchor[static_cast<size_t>(c)]
            = pa[static_cast<size_t>(c)] + t * (pb[static_cast<size_t>(c)] - pa[static_cast<size_t>(c)]);
    // The direction points from the higher keep value to the lower, that is, out of the kept
    // region. writeLoopToKeepOffset relies on this sign.
    const bool aToB = sb < sa;
    for (int c = 0; c < 3; ++c) {
        const auto k = static_cast<size_t>(c);
        node.direction[k] = aToB ? pb[k] - pa[k] : pa[k] - pb[k];
    }
    const double len = std::sqrt(node.direction[0] * node.direction[0] + node.direction[1] * node.direction[1]
        + node.direction[2] * node.direction[2]);
    if (len > 1e-12)
        for (double& c : node.direction)
            c /= len;
    else
        node.direction = {0.0, 0.0, 0.0};
    // Relaxation moves only the position; the anchor stays on the edge and pulls the node back.
    node.position = node.anchor;
    const int index = static_cast<int>(build.graph.nodes.size());
    build.graph.nodes.push_back(node);
    build.edgeNodes.emplace(key, index);
    return index;
}

inline PalmarLoopGraph buildPalmarLoopGraph(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, const std::vector<double>& keepOffset, double level)
{
    RefLoopBuild build;
    if (!mesh || !locator || !mesh->GetPoints() || !fieldFits(mesh, dist) || !fieldFits(mesh, keepOffset))
        return build.graph;
    build.mesh = mesh;
    build.dist = &dist;
    build.keepOffset = &keepOffset;
    build.level = level;
    // The lower bound keeps the band positive, since the strict comparison below would reject
    // every point if it were zero.
    const double band = std::max(1e-9, 3.0 * palmarHalfWidth(level));
    const vtkIdType n = mesh->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i)
        if (std::abs(dist[static_cast<size_t>(i)] - level) < band)
            build.graph.candidatePointIds.push_back(i);
    if (build.graph.candidatePointIds.empty())
        return build.graph;
    if (mesh->NeedToBuildCells())
        mesh->BuildCells();
    // The list form of GetPointCells builds the links when they are missing.
    if (mesh->GetNumberOfPoints() > 0) {
        auto probe = vtkSmartPointer<vtkIdList>::New();
        mesh->GetPointCells(0, probe);
    }

    // A cell usually touches several candidate points, so it is marked on the first visit and not
    // handled again. Candidates are walked in ascending id order, which fixes the order of the
    // nodes.
    std::vector<char> seen(static_cast<size_t>(mesh->GetNumberOfCells()), 0);
    auto cellIds = vtkSmartPointer<vtkIdList>::New();
    for (long long pid : build.graph.candidatePointIds) {
        vtkIdType ncells = 0;
        vtkIdType* cells = nullptr;
        mesh->GetPointCells(pid, ncells, cells);
        for (vtkIdType c = 0; c < ncells; ++c) {
            const vtkIdType cid = cells[c];
            if (cid < 0 || static_cast<size_t>(cid) >= seen.size() || seen[static_cast<size_t>(cid)])
                continue;
            seen[static_cast<size_t>(cid)] = 1;
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            mesh->GetCellPoints(cid, npts, ids);
            if (npts < 3)
                continue;
            // Only the first three corners are read: a quad counts as its first triangle, and a
            // polyline of three points counts as a triangle.
            const vtkIdType tri[3] = {ids[0], ids[1], ids[2]};
            bool outside[3];
            for (int k = 0; k < 3; ++k)
                outside[k] = loopKeepValue(dist, &keepOffset, level, static_cast<size_t>(tri[k])) < 0.5;
            // Three corners split into two classes always give two crossed edges, and corners of
            // one class give none. A value of exactly 0.5 counts as inside.
            int crossed[2] = {-1, -1};
            int count = 0;
            for (int k = 0; k < 3; ++k) {
                const int m = (k + 1) % 3;
                if (outside[k] == outside[m])
                    continue;
                const int node = palmarref::findOrAddLoopNode(build, tri[k], tri[m]);
                if (count < 2)
                    crossed[count] = node;
                ++count;
            }
            if (count == 2)
                linkLoopNodes(build.graph, crossed[0], crossed[1]);
        }
    }
    PalmarLoopGraph& graph = build.graph;
    if (graph.nodes.empty())
        return graph;
    // Five smoothing passes with weights 1/4, 1/2, 1/4 along the loop. Results go to a separate
    // buffer so that each node reads its neighbours' directions from the previous pass. Nodes
    // without two neighbours keep their direction.
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<Point3> next(graph.nodes.size());
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const PalmarLoopNode& node = graph.nodes[i];
            if (node.neighbourCount != 2) {
                next[i] = node.direction;
                continue;
            }
            const Point3& d0 = graph.nodes[static_cast<size_t>(node.neighbours[0])].direction;
            const Point3& d1 = graph.nodes[static_cast<size_t>(node.neighbours[1])].direction;
            for (size_t c = 0; c < 3; ++c)
                next[i][c] = 0.25 * d0[c] + 0.5 * node.direction[c] + 0.25 * d1[c];
        }
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            normaliseLoopVector(next[i]);
            graph.nodes[i].direction = next[i];
        }
    }
    graph.valid = true;
    return std::move(build.graph);
}

inline void writeLoopToKeepOffset(vtkPolyData* mesh, const std::vector<double>& dist,
    std::vector<double>& keepOffset, const PalmarLoopGraph& graph, double level)
{
    if (!mesh || graph.nodes.empty() || graph.candidatePointIds.empty() || !fieldFits(mesh, dist)
        || !fieldFits(mesh, keepOffset))
        return;
    auto nodePoints = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default; rounding the positions could change which node is
    // closest.
    nodePoints->SetDataTypeToDouble();
    nodePoints->SetNumberOfPoints(static_cast<vtkIdType>(graph.nodes.size()));
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        nodePoints->SetPoint(static_cast<vtkIdType>(i), graph.nodes[i].position.data());
    auto nodeSet = vtkSmartPointer<vtkPolyData>::New();
    nodeSet->SetPoints(nodePoints);
    auto nodeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    nodeLocator->SetDataSet(nodeSet);
    nodeLocator->BuildLocator();

    // This reach is narrower than the candidate band of three half-widths, so candidates at w or
    // farther from their nearest node keep their old offset.
    const double w = 2.0 * palmarHalfWidth(level);
    for (long long pid : graph.candidatePointIds) {
        const Point3 p = loopPoint(mesh, pid);
        const vtkIdType j = nodeLocator->FindClosestPoint(p.data());
        if (j < 0)
            continue;
        const PalmarLoopNode& node = graph.nodes[static_cast<size_t>(j)];
        const Point3 d {p[0] - node.position[0], p[1] - node.position[1], p[2] - node.position[2]};
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= w * w)
            continue;
        const double b = std::clamp(
            d[0] * node.direction[0] + d[1] * node.direction[1] + d[2] * node.direction[2], -w, w);
        // Linear ramp across the loop: 0.5 on it, 0 from w/2 outside and 1 from w/2 inside. With w
        // = 2 and b = 0.5 the target is 0.25.
        const double target = std::clamp(0.5 - b / w, 0.0, 1.0);
        const double base = palmarBaseKeep(dist[static_cast<size_t>(pid)], level);
        // The offset replaces the old one and is what the base lacks to reach the target: base 0.6
        // and target 0.25 give -0.35.
        keepOffset[static_cast<size_t>(pid)] = std::clamp(target - base, -1.0, 1.0);
    }
}

// Reads keepOffset to build the loop and overwrites it near the relaxed loop at the end. Nodes
// move freely in space and are not projected back onto the mesh.
inline void relaxPalmarLoop(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, std::vector<double>& keepOffset, int iterations, double stiffness,
    double level)
{
    PalmarLoopGraph graph = palmarref::buildPalmarLoopGraph(mesh, locator, dist, keepOffset, level);
    if (!graph.valid)
        return;
    std::vector<Point3> next(graph.nodes.size());
    for (int it = 0; it < iterations; ++it) {
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const PalmarLoopNode& node = graph.nodes[i];
            if (node.neighbourCount != 2) {
                next[i] = node.position;
                continue;
            }
            // Each step goes halfway to the midpoint of the neighbours, plus a weak pull to the
            // anchor. In one coordinate, a node at its anchor 0 with neighbours at 1 and 3 moves
            // to 1; from there the pull adds -0.0008 at a stiffness of 0.0008.
            const Point3& a = graph.nodes[static_cast<size_t>(node.neighbours[0])].position;
            const Point3& b = graph.nodes[static_cast<size_t>(node.neighbours[1])].position;
            for (size_t c = 0; c < 3; ++c)
                next[i][c] = node.position[c] + 0.5 * (0.5 * (a[c] + b[c]) - node.position[c])
                    + stiffness * (node.anchor[c] - node.position[c]);
        }
        // Positions are replaced only after the whole sweep, so the result does not depend on node
        // order within an iteration.
        for (size_t i = 0; i < graph.nodes.size(); ++i)
            graph.nodes[i].position = next[i];
    }
    palmarref::writeLoopToKeepOffset(mesh, dist, keepOffset, graph, level);
}

inline void removeSmallKeepIslands(
    vtkPolyData* mesh, const std::vector<double>& dist, std::vector<double>& keepOffset, double level)
{
    if (!mesh || !mesh->GetPolys() || !fieldFits(mesh, dist) || !fieldFits(mesh, keepOffset))
        return;
    // Both passes use this one classification, taken before either writes, so points flipped by
    // the first pass are not judged again by the second. Small kept islands get -1 and small cut
    // holes get +1.
    std::vector<char> inside(dist.size(), 0);
    for (size_t i = 0; i < dist.size(); ++i)
        inside[i] = loopKeepValue(dist, &keepOffset, level, i) >= 0.5 ? 1 : 0;
    pruneKeepComponents(mesh, inside, 1, keepOffset, -1.0);
    pruneKeepComponents(mesh, inside, 0, keepOffset, 1.0);
}

inline void relaxPalmarLevelSet(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, std::vector<double>& keepOffset, double level)
{
    // Relaxation must come first: islands are judged on keep values that include its offsets, and
    // its write would overwrite island offsets near the loop.
    palmarref::relaxPalmarLoop(mesh, locator, dist, keepOffset, 2000, 0.0008, level);
    palmarref::removeSmallKeepIslands(mesh, dist, keepOffset, level);
}

inline bool isPalmarDepthFeasible(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, double level, double diagonal)
{
    // This also rejects a null mesh. A depth is feasible when the unrelaxed loop yields more than
    // two extracted points.
    if (!fieldFits(mesh, dist))
        return false;
    const std::vector<double> zero(dist.size(), 0.0);
    const PalmarLoopGraph graph = palmarref::buildPalmarLoopGraph(mesh, locator, dist, zero, level);
    return graph.valid && extractPalmarLoopPoints(graph, diagonal).size() > 2;
}

} // namespace palmarref
