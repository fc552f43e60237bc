#include "scene/LoadedSurfaceRepair.h"

#include "scene/ExactPredicates.h"
#include "scene/LoadedFaces.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace meshio {

namespace {

using Triangle = std::array<vtkIdType, 3>;

/// The triangles of a mesh with, for each, the cell id it came from.
struct Faces {
    std::vector<Triangle> corners;
    std::vector<vtkIdType> origin;
};

struct EdgeKey {
    vtkIdType a, b; // a < b
    bool operator==(const EdgeKey& o) const { return a == o.a && b == o.b; }
};
EdgeKey edgeKey(vtkIdType u, vtkIdType v)
{
    return u < v ? EdgeKey {u, v} : EdgeKey {v, u};
}

struct EdgeHash {
    std::size_t operator()(const EdgeKey& e) const
    {
        return std::hash<vtkIdType>()(e.a) * 0x9E3779B97F4A7C15ull ^ std::hash<vtkIdType>()(e.b);
    }
};

struct TriangleHash {
    std::size_t operator()(const Triangle& t) const
    {
        std::size_t h = 0;
        for (vtkIdType id : t)
            h = h * 0x100000001B3ull ^ std::hash<vtkIdType>()(id);
        return h;
    }
};

Faces readFaces(vtkPolyData* mesh, vtkIdType firstCellId)
{
    Faces faces;
    faces.corners.reserve(std::size_t(mesh->GetNumberOfPolys()));
    faces.origin.reserve(std::size_t(mesh->GetNumberOfPolys()));
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cellId = firstCellId;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue; // triangulateLoadedFaces leaves none
        faces.corners.push_back({ids[0], ids[1], ids[2]});
        faces.origin.push_back(cellId);
    }
    return faces;
}

/// Removes every face whose corner set repeats an earlier face's; returns how many.
std::int64_t removeDuplicates(Faces& faces)
{
    std::unordered_set<Triangle, TriangleHash> seen;
    seen.reserve(faces.corners.size());
    std::size_t kept = 0;
    for (std::size_t t = 0; t < faces.corners.size(); ++t) {
        Triangle sorted = faces.corners[t];
        std::sort(sorted.begin(), sorted.end());
        if (!seen.insert(sorted).second)
            continue;
        faces.corners[kept] = faces.corners[t];
        faces.origin[kept] = faces.origin[t];
        ++kept;
    }
    const auto removed = std::int64_t(faces.corners.size() - kept);
    faces.corners.resize(kept);
    faces.origin.resize(kept);
    return removed;
}

struct Vec {
    double x[3];
};

Vec pointOf(vtkPoints* points, vtkIdType id)
{
    Vec p;
    points->GetPoint(id, p.x);
    return p;
}

bool isSliver(vtkPoints* points, const Triangle& t)
{
    const Vec a = pointOf(points, t[0]), b = pointOf(points, t[1]), c = pointOf(points, t[2]);
    return geom::exact::collinear(a.x, b.x, c.x);
}

double squaredDistance(vtkPoints* points, vtkIdType u, vtkIdType v)
{
    const Vec a = pointOf(points, u), b = pointOf(points, v);
    double s = 0.0;
    for (int k = 0; k < 3; ++k)
        s += (a.x[k] - b.x[k]) * (a.x[k] - b.x[k]);
    return s;
}

/// Rotates `t` so that its longest edge runs from corner 0 to corner 1; the
/// corner then at 2 lies between them.
Triangle longestEdgeFirst(vtkPoints* points, Triangle t)
{
    int best = 0;
    double bestLength = -1.0;
    for (int k = 0; k < 3; ++k) {
        const double length = squaredDistance(points, t[k], t[(k + 1) % 3]);
        if (length > bestLength) {
            bestLength = length;
            best = k;
        }
    }
    std::rotate(t.begin(), t.begin() + best, t.end());
    return t;
}

/// Folds slivers onto their longest edge. Each pass collapses every sliver
/// whose longest edge has exactly one other face, a proper one untouched in
/// this pass; slivers stacked on each other need several passes. What is left
/// after the last pass is dropped.
void collapseSlivers(vtkPoints* points, Faces& faces, MeshLoadAdjustments& adjustments)
{
    std::vector<char> alive(faces.corners.size(), 1);
    for (int pass = 0; pass < 16; ++pass) {
        std::vector<std::size_t> slivers;
        for (std::size_t t = 0; t < faces.corners.size(); ++t)
            if (alive[t] && isSliver(points, faces.corners[t]))
                slivers.push_back(t);
        if (slivers.empty())
            break;
        std::unordered_map<EdgeKey, std::vector<std::size_t>, EdgeHash> across;
        for (std::size_t s : slivers) {
            const Triangle t = longestEdgeFirst(points, faces.corners[s]);
            across[edgeKey(t[0], t[1])];
        }
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!alive[t])
                continue;
            for (int k = 0; k < 3; ++k) {
                auto found = across.find(edgeKey(faces.corners[t][k], faces.corners[t][(k + 1) % 3]));
                if (found != across.end())
                    found->second.push_back(t);
            }
        }
        std::vector<char> touched(faces.corners.size(), 0);
        bool progress = false;
        for (std::size_t s : slivers) {
            const Triangle t = longestEdgeFirst(points, faces.corners[s]);
            const auto& users = across[edgeKey(t[0], t[1])];
            std::vector<std::size_t> others;
            bool changedNearby = false; // a face on this edge changed in this pass: the map is stale
            for (std::size_t u : users) {
                if (u == s)
                    continue;
                changedNearby = changedNearby || touched[u];
                if (alive[u])
                    others.push_back(u);
            }
            if (touched[s] || changedNearby || others.size() > 1)
                continue;
            if (others.size() == 1) {
                const std::size_t n = others[0];
                if (isSliver(points, faces.corners[n]))
                    continue;
                // Split the face across at the sliver's middle corner, keeping its winding.
                Triangle f = faces.corners[n];
                while (!(edgeKey(f[0], f[1]) == edgeKey(t[0], t[1])))
                    std::rotate(f.begin(), f.begin() + 1, f.end());
                const vtkIdType middle = t[2];
                faces.corners[n] = {f[0], middle, f[2]};
                faces.corners.push_back({middle, f[1], f[2]});
                faces.origin.push_back(faces.origin[n]);
                alive.push_back(1);
                touched.push_back(1);
                touched[n] = 1;
            }
            alive[s] = 0; // on an open border the sliver just goes: the border keeps its shape
            touched[s] = 1;
            ++adjustments.collapsedSlivers;
            progress = true;
        }
        if (!progress)
            break;
    }
    for (std::size_t t = 0; t < faces.corners.size(); ++t)
        if (alive[t] && isSliver(points, faces.corners[t])) {
            alive[t] = 0;
            ++adjustments.skippedFaces;
        }
    std::size_t kept = 0;
    for (std::size_t t = 0; t < faces.corners.size(); ++t) {
        if (!alive[t])
            continue;
        faces.corners[kept] = faces.corners[t];
        faces.origin[kept] = faces.origin[t];
        ++kept;
    }
    faces.corners.resize(kept);
    faces.origin.resize(kept);
}

std::size_t findRoot(std::vector<std::size_t>& parent, std::size_t i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

/// Turns outward every closed, consistently wound shell that encloses a
/// negative volume. Returns the flipped faces' marks (empty when none).
std::vector<char> orientClosedShells(vtkPoints* points, Faces& faces, MeshLoadAdjustments& adjustments)
{
    const std::size_t count = faces.corners.size();
    struct HalfEdge {
        EdgeKey key;
        std::size_t face;
        bool forward; // runs from key.a to key.b
    };
    std::vector<HalfEdge> halves;
    halves.reserve(3 * count);
    for (std::size_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const vtkIdType u = faces.corners[t][k], v = faces.corners[t][(k + 1) % 3];
            halves.push_back({edgeKey(u, v), t, u < v});
        }
    std::sort(halves.begin(), halves.end(), [](const HalfEdge& l, const HalfEdge& r) {
        return l.key.a != r.key.a ? l.key.a < r.key.a : l.key.b < r.key.b;
    });

    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    std::vector<char> open(count, 0); // the face has a border, non-manifold or reversed edge
    for (std::size_t i = 0; i < halves.size();) {
        std::size_t j = i + 1;
        while (j < halves.size() && halves[j].key == halves[i].key)
            ++j;
        const bool paired = j - i == 2 && halves[i].forward != halves[i + 1].forward;
        for (std::size_t k = i; k < j; ++k) {
            if (!paired)
                open[halves[k].face] = 1;
            parent[findRoot(parent, halves[k].face)] = findRoot(parent, halves[i].face);
        }
        i = j;
    }

    std::vector<double> volume(count, 0.0);
    std::vector<char> closed(count, 1);
    std::vector<Vec> origin(count);
    std::vector<char> hasOrigin(count, 0);
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t root = findRoot(parent, t);
        if (open[t])
            closed[root] = 0;
        if (!hasOrigin[root]) { // a point of the shell keeps the sum's terms small
            origin[root] = pointOf(points, faces.corners[t][0]);
            hasOrigin[root] = 1;
        }
        Vec p[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = pointOf(points, faces.corners[t][k]);
            for (int d = 0; d < 3; ++d)
                p[k].x[d] -= origin[root].x[d];
        }
        volume[root] += p[0].x[0] * (p[1].x[1] * p[2].x[2] - p[1].x[2] * p[2].x[1])
            - p[0].x[1] * (p[1].x[0] * p[2].x[2] - p[1].x[2] * p[2].x[0])
            + p[0].x[2] * (p[1].x[0] * p[2].x[1] - p[1].x[1] * p[2].x[0]);
    }

    std::int64_t shells = 0;
    for (std::size_t t = 0; t < count; ++t)
        shells += findRoot(parent, t) == t ? 1 : 0;
    if (shells > 1)
        adjustments.separateShells = shells;

    std::vector<char> flipped;
    for (std::size_t t = 0; t < count; ++t) {
        const std::size_t root = findRoot(parent, t);
        if (!closed[root] || !(volume[root] < 0.0))
            continue;
        if (flipped.empty())
            flipped.assign(count, 0);
        if (root == t)
            ++adjustments.flippedShells;
        flipped[t] = 1;
        std::swap(faces.corners[t][1], faces.corners[t][2]);
    }
    return flipped;
}

/// Negates the normals of the points and cells of flipped faces.
void flipNormals(vtkPolyData* mesh, const Faces& faces, const std::vector<char>& flipped)
{
    if (vtkDataArray* normals = mesh->GetPointData()->GetNormals()) {
        std::vector<char> done(std::size_t(mesh->GetNumberOfPoints()), 0);
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!flipped[t])
                continue;
            for (vtkIdType id : faces.corners[t]) {
                if (done[std::size_t(id)])
                    continue;
                done[std::size_t(id)] = 1;
                for (int c = 0; c < normals->GetNumberOfComponents(); ++c)
                    normals->SetComponent(id, c, -normals->GetComponent(id, c));
            }
        }
        normals->Modified();
    }
    if (vtkDataArray* normals = mesh->GetCellData()->GetNormals()) {
        const vtkIdType first = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
        for (std::size_t t = 0; t < faces.corners.size(); ++t) {
            if (!flipped[t])
                continue;
            const vtkIdType cell = first + vtkIdType(t);
            for (int c = 0; c < normals->GetNumberOfComponents(); ++c)
                normals->SetComponent(cell, c, -normals->GetComponent(cell, c));
        }
        normals->Modified();
    }
}

} // namespace

void repairLoadedSurface(vtkPolyData* mesh, MeshLoadAdjustments& adjustments)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPolys() == 0)
        return;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType keptCells = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
    Faces faces = readFaces(mesh, keptCells);
    const std::size_t before = faces.corners.size();
    const MeshLoadAdjustments counted = adjustments;

    adjustments.removedDuplicateFaces += removeDuplicates(faces);
    collapseSlivers(points, faces, adjustments);
    const std::vector<char> flipped = orientClosedShells(points, faces, adjustments);

    const bool changed = faces.corners.size() != before
        || adjustments.collapsedSlivers != counted.collapsedSlivers
        || adjustments.removedDuplicateFaces != counted.removedDuplicateFaces || !flipped.empty();
    if (!changed)
        return;
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateExact(vtkIdType(faces.corners.size()), 3 * vtkIdType(faces.corners.size()));
    for (const Triangle& t : faces.corners)
        triangles->InsertNextCell(3, t.data());
    remapLoadedCellData(mesh, keptCells, faces.origin);
    mesh->SetPolys(triangles);
    mesh->DeleteCells();
    if (!flipped.empty())
        flipNormals(mesh, faces, flipped);
}

} // namespace meshio
