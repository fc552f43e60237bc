/*
 * Removes edges shorter than a tolerance from a triangle mesh by merging their two ends, as long
 * as the connectivity tests hold and no triangle turns over. It works on a private copy of the
 * points and a triangle list whose entries are flagged dead, not erased, so indices stay valid.
 * Each round sorts the short edges by length and takes a snapshot of the triangles around each
 * point; a collapse then locks its neighbourhood, where the snapshot is out of date until the next
 * round. At the end the live triangles are packed into a new mesh.
 */
#include "tools/geom/ShortEdgeCollapse.h"

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace geom {

namespace {

using CollapseTriangle = std::array<vtkIdType, 3>;

// Upper limit of the rounds; the loop ends earlier once a round finds no short edge or collapses
// none.
constexpr int kMaxCollapseRounds = 8;

/// Triangles around each point of the triangles still in use, as offsets into one list.
struct CollapsePointTriangles {
    // Point p owns triangles[first[p]] up to, but not including, triangles[first[p + 1]].
    std::vector<std::size_t> first;
    std::vector<std::size_t> triangles;

    CollapsePointTriangles(const std::vector<CollapseTriangle>& all, const std::vector<char>& alive, std::size_t points)
        : first(points + 1, 0)
    {
        for (std::size_t t = 0; t < all.size(); ++t)
            if (alive[t])
                for (const vtkIdType p : all[t])
                    ++first[static_cast<std::size_t>(p) + 1];
        for (std::size_t p = 0; p < points; ++p)
            first[p + 1] += first[p];
        triangles.resize(first.back());
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t t = 0; t < all.size(); ++t)
            if (alive[t])
                for (const vtkIdType p : all[t])
                    triangles[next[static_cast<std::size_t>(p)]++] = t;
    }
};

/// The ring of `p`: each neighbour with the number of triangles its edge to `p` has.
void collapseRingOf(vtkIdType p, const CollapsePointTriangles& around, const std::vector<CollapseTriangle>& all,
    std::vector<std::pair<vtkIdType, int>>& ring)
{
    ring.clear();
    const auto at = static_cast<std::size_t>(p);
    for (std::size_t k = around.first[at]; k < around.first[at + 1]; ++k)
        for (const vtkIdType q : all[around.triangles[k]]) {
            if (q == p)
                continue;
            // A triangle has three different corners, so it adds exactly one to each of its two
            // edges at p: a count of 1 marks a rim edge, 2 an inner one, more a non-manifold one.
            auto it = std::find_if(ring.begin(), ring.end(), [q](const auto& e) { return e.first == q; });
            if (it == ring.end())
                ring.emplace_back(q, 1);
            else
                ++it->second;
        }
}

bool ringOnRim(const std::vector<std::pair<vtkIdType, int>>& ring)
{
    return std::any_of(ring.begin(), ring.end(), [](const auto& e) { return e.second == 1; });
}

double collapseEdgeLength(vtkPoints* points, vtkIdType a, vtkIdType b)
{
    double p[3], q[3];
    points->GetPoint(a, p);
    points->GetPoint(b, q);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

/// Twice the area vector of triangle `t` with point `moved` at `at` instead
/// (any other point where it is).
std::array<double, 3> collapseAreaVector(
    vtkPoints* points, const CollapseTriangle& t, vtkIdType moved, const double* at)
{
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
        if (t[k] == moved)
            std::copy(at, at + 3, p[k]);
        else
            points->GetPoint(t[k], p[k]);
    }
    // The cross product's direction follows the corner order, so a triangle turned over gives a
    // vector pointing the other way.
    const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double collapseDot(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// Whether joining `from` into `to`'s corner at `at` turns one of the
/// triangles that keep a corner at either over: its side against the one it
/// had, or against the side of the surface around the edge (the sum of the
/// triangles around both ends as they are), which also judges a triangle that
/// had no area. A fold the cut's slivers would otherwise leave turns an ear of
/// a rim back over its neighbour, and a wall built on it crosses itself there.
bool collapseTurnsOver(vtkPoints* points, const CollapsePointTriangles& around,
    const std::vector<CollapseTriangle>& all, vtkIdType a, vtkIdType b, const double* at)
{
    std::array<double, 3> side {0.0, 0.0, 0.0};
    for (const vtkIdType end : {a, b})
        for (std::size_t k = around.first[static_cast<std::size_t>(end)];
             k < around.first[static_cast<std::size_t>(end) + 1]; ++k) {
            const CollapseTriangle& t = all[around.triangles[k]];
            if (end == b && std::find(t.begin(), t.end(), a) != t.end())
                continue; // counted from a
            // No point has id -1, so this is the triangle as it stands and the position in `at` is
            // not used.
            const auto n = collapseAreaVector(points, t, -1, at);
            for (int i = 0; i < 3; ++i)
                side[static_cast<std::size_t>(i)] += n[static_cast<std::size_t>(i)];
        }
    for (const vtkIdType end : {a, b})
        for (std::size_t k = around.first[static_cast<std::size_t>(end)];
             k < around.first[static_cast<std::size_t>(end) + 1]; ++k) {
            CollapseTriangle t = all[around.triangles[k]];
            if (std::find(t.begin(), t.end(), a) != t.end() && std::find(t.begin(), t.end(), b) != t.end())
                continue; // goes with the edge
            const auto before = collapseAreaVector(points, t, -1, at);
            // Both ends become one corner at `at`.
            const auto after = collapseAreaVector(points, t, end, at);
            // A negative dot product means a turn of more than 90 degrees: (0,0,2) before and
            // (0,0,-1) after give -2. A triangle without area before gives 0 in the first test, so
            // the second one decides; exactly 0 passes both.
            if (collapseDot(after, before) < 0.0 || collapseDot(after, side) < 0.0)
                return true;
        }
    return false;
}

} // namespace

ShortEdgeCollapseResult collapseShortEdges(vtkPolyData* mesh, double tolerance)
{
    ShortEdgeCollapseResult result;
    if (mesh == nullptr || !(tolerance > 0.0) || !std::isfinite(tolerance))
        return result;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    if (mesh->GetPoints() != nullptr)
        points->DeepCopy(mesh->GetPoints());
    std::vector<CollapseTriangle> all;
    all.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    polydata_cells::forEachCellIn(mesh->GetPolys(), [&all](vtkIdType n, const vtkIdType* ids) {
        // The ring counts and the renaming of corners rely on three different ids per triangle.
        if (n == 3 && ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2])
            all.push_back({ids[0], ids[1], ids[2]});
    });
    std::vector<char> alive(all.size(), 1);
    const auto pointCount = static_cast<std::size_t>(points->GetNumberOfPoints());

    struct Candidate {
        double length;
        vtkIdType a, b;
    };
    std::vector<Candidate> candidates;
    std::vector<std::pair<vtkIdType, int>> ringA, ringB;
    std::vector<vtkIdType> far;
    for (int round = 0; round < kMaxCollapseRounds; ++round) {
        candidates.clear();
        for (std::size_t t = 0; t < all.size(); ++t) {
            if (!alive[t])
                continue;
            for (int k = 0; k < 3; ++k) {
                const vtkIdType a = all[t][k], b = all[t][(k + 1) % 3];
                if (a < b) { // each edge once from a triangle that has it that way round (the rest below)
                    const double l = collapseEdgeLength(points, a, b);
                    if (l < tolerance)
                        candidates.push_back({l, a, b});
                } else {
                    // Smaller id first here too, so both triangles of an edge yield the same
                    // entry.
                    const double l = collapseEdgeLength(points, b, a);
                    if (l < tolerance)
                        candidates.push_back({l, b, a});
                }
            }
        }
        if (candidates.empty()) {
            result.keptShortEdges = 0;
            break;
        }
        // Ties are broken by ids, which makes the order reproducible and puts the copies of one
        // edge side by side, as std::unique needs.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
            return x.length < y.length || (x.length == y.length && (x.a < y.a || (x.a == y.a && x.b < y.b)));
        });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                             [](const Candidate& x, const Candidate& y) { return x.a == y.a && x.b == y.b; }),
            candidates.end());
        // Built once per round and not updated by the collapses in it; the touched flags keep
        // later candidates away from points whose entries no longer hold.
        const CollapsePointTriangles around(all, alive, pointCount);
        std::vector<char> touched(pointCount, 0);
        vtkIdType collapsed = 0, kept = 0;
        for (const Candidate& c : candidates) {
            // A skipped edge is not counted as kept: if it is still short, a following round lists
            // it again, with its new corner ids.
            if (touched[static_cast<std::size_t>(c.a)] || touched[static_cast<std::size_t>(c.b)])
                continue;
            collapseRingOf(c.a, around, all, ringA);
            collapseRingOf(c.b, around, all, ringB);
            const auto edge = std::find_if(ringA.begin(), ringA.end(), [&c](const auto& e) { return e.first == c.b; });
            if (edge == ringA.end()) {
                ++kept;
                continue;
            }
            const int edgeTriangles = edge->second;
            const bool rimA = ringOnRim(ringA), rimB = ringOnRim(ringB);
            // The far corners of the edge's triangles.
            far.clear();
            const auto at = static_cast<std::size_t>(c.a);
            for (std::size_t k = around.first[at]; k < around.first[at + 1]; ++k) {
                const CollapseTriangle& t = all[around.triangles[k]];
                if (std::find(t.begin(), t.end(), c.b) == t.end())
                    continue;
                for (const vtkIdType q : t)
                    if (q != c.a && q != c.b)
                        far.push_back(q);
            }
            // Points next to both ends must be just the far corners. With two edge triangles, far
            // has 2 entries; a third shared neighbour gives common = 3, and the collapse would lay
            // two separate edges to that point on top of each other.
            std::size_t common = 0;
            for (const auto& [q, uses] : ringA)
                if (q != c.b
                    && std::any_of(ringB.begin(), ringB.end(), [q = q](const auto& e) { return e.first == q; }))
                    ++common;
            const bool manifoldEdge = edgeTriangles == 1 || edgeTriangles == 2;
            // The edge runs through the inside yet both ends lie on the rim, so merging them would
            // make the rim touch itself at one point. A rim edge has one triangle and may
            // collapse.
            const bool pinches = edgeTriangles == 2 && rimA && rimB;
            if (!manifoldEdge || pinches || common != far.size()
                || std::any_of(ringA.begin(), ringA.end(), [](const auto& e) { return e.second > 2; })
                || std::any_of(ringB.begin(), ringB.end(), [](const auto& e) { return e.second > 2; })) {
                ++kept;
                continue;
            }
            // b joins a; a takes b's position when only b is on the rim.
            double joined[3];
            // The id that survives is a's, the smaller one, wherever the corner ends up: with a =
            // 3 inside and b = 7 on the rim, point 3 moves to where 7 is.
            points->GetPoint(rimB && !rimA ? c.b : c.a, joined);
            // Has to run before SetPoint, as it compares with the sides at the old positions.
            if (collapseTurnsOver(points, around, all, c.a, c.b, joined)) {
                ++kept;
                continue;
            }
            points->SetPoint(c.a, joined);
            const auto bt = static_cast<std::size_t>(c.b);
            // Triangles of b that also hold a lose their area and die; the others take a in b's
            // place, and since they did not hold a before, their corners stay different.
            for (std::size_t k = around.first[bt]; k < around.first[bt + 1]; ++k) {
                const std::size_t t = around.triangles[k];
                CollapseTriangle& tri = all[t];
                if (std::find(tri.begin(), tri.end(), c.a) != tri.end()) {
                    alive[t] = 0;
                    continue;
                }
                for (vtkIdType& q : tri)
                    if (q == c.b)
                        q = c.a;
            }
            // Locks both ends and their rings. A triangle of a point left unlocked has neither a
            // nor b as a corner, so this collapse changed neither its ids nor its positions.
            touched[static_cast<std::size_t>(c.a)] = touched[bt] = 1;
            for (const auto& [q, uses] : ringA)
                touched[static_cast<std::size_t>(q)] = 1;
            for (const auto& [q, uses] : ringB)
                touched[static_cast<std::size_t>(q)] = 1;
            ++collapsed;
        }
        result.collapsedEdges += collapsed;
        // Replaced, not summed: an edge refused in two rounds would otherwise count twice.
        result.keptShortEdges = kept;
        // Nothing changed, so another round would find the same edges and refuse them again.
        if (collapsed == 0)
            break;
    }

    // Maps old to new ids, filled on first use: triangles (5,2,7) and (2,5,9) become (0,1,2) and
    // (1,0,3). Points merged away or used by no live triangle never get an id and are left out.
    std::vector<vtkIdType> newId(pointCount, -1);
    auto used = vtkSmartPointer<vtkPoints>::New();
    used->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(static_cast<vtkIdType>(all.size()), 3);
    for (std::size_t t = 0; t < all.size(); ++t) {
        if (!alive[t])
            continue;
        vtkIdType ids[3];
        for (int k = 0; k < 3; ++k) {
            vtkIdType& id = newId[static_cast<std::size_t>(all[t][k])];
            if (id < 0)
                id = used->InsertNextPoint(points->GetPoint(all[t][k]));
            ids[k] = id;
        }
        polys->InsertNextCell(3, ids);
    }
    result.mesh = vtkSmartPointer<vtkPolyData>::New();
    result.mesh->SetPoints(used);
    result.mesh->SetPolys(polys);
    return result;
}

} // namespace geom
