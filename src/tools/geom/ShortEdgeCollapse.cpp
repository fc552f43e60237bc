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

constexpr int kMaxCollapseRounds = 8;

/// Triangles around each point of the triangles still in use, as offsets into one list.
struct CollapsePointTriangles {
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
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
            return x.length < y.length || (x.length == y.length && (x.a < y.a || (x.a == y.a && x.b < y.b)));
        });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                             [](const Candidate& x, const Candidate& y) { return x.a == y.a && x.b == y.b; }),
            candidates.end());
        const CollapsePointTriangles around(all, alive, pointCount);
        std::vector<char> touched(pointCount, 0);
        vtkIdType collapsed = 0, kept = 0;
        for (const Candidate& c : candidates) {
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
            std::size_t common = 0;
            for (const auto& [q, uses] : ringA)
                if (q != c.b
                    && std::any_of(ringB.begin(), ringB.end(), [q = q](const auto& e) { return e.first == q; }))
                    ++common;
            const bool manifoldEdge = edgeTriangles == 1 || edgeTriangles == 2;
            const bool pinches = edgeTriangles == 2 && rimA && rimB;
            if (!manifoldEdge || pinches || common != far.size()
                || std::any_of(ringA.begin(), ringA.end(), [](const auto& e) { return e.second > 2; })
                || std::any_of(ringB.begin(), ringB.end(), [](const auto& e) { return e.second > 2; })) {
                ++kept;
                continue;
            }
            // b joins a; a takes b's position when only b is on the rim.
            if (rimB && !rimA) {
                double p[3];
                points->GetPoint(c.b, p);
                points->SetPoint(c.a, p);
            }
            const auto bt = static_cast<std::size_t>(c.b);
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
            touched[static_cast<std::size_t>(c.a)] = touched[bt] = 1;
            for (const auto& [q, uses] : ringA)
                touched[static_cast<std::size_t>(q)] = 1;
            for (const auto& [q, uses] : ringB)
                touched[static_cast<std::size_t>(q)] = 1;
            ++collapsed;
        }
        result.collapsedEdges += collapsed;
        result.keptShortEdges = kept;
        if (collapsed == 0)
            break;
    }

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
