#include "tools/splint/geometry/PalmarBandCut.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeshRegions.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/PointMerge.h"
#include "tools/splint/geometry/PalmarField.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <set>
#include <unordered_set>

namespace splint {

namespace {

using BandPoint = std::array<double, 3>;

double bandDistance(vtkPolyData* mesh, vtkIdType a, vtkIdType b)
{
    double pa[3];
    double pb[3];
    mesh->GetPoint(a, pa);
    mesh->GetPoint(b, pb);
    return std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
        + (pa[2] - pb[2]) * (pa[2] - pb[2]));
}

double meshDiagonal(vtkPolyData* mesh)
{
    return faceDiagonal(mesh);
}

unsigned long long bandEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<unsigned long long>(std::min(a, b));
    const auto hi = static_cast<unsigned long long>(std::max(a, b));
    return (lo << 32U) | hi;
}

void ensureCellLinks(vtkPolyData* mesh)
{
    if (mesh->NeedToBuildCells())
        mesh->BuildCells();
    // The list form of GetPointCells builds the links when they are missing.
    if (mesh->GetNumberOfPoints() > 0) {
        auto probe = vtkSmartPointer<vtkIdList>::New();
        mesh->GetPointCells(0, probe);
    }
}

/// Dijkstra between two points, reusing `distance` (reset via `touched`).
bool shortestPathEdges(vtkPolyData* mesh, const PointAdjacency& adj, vtkIdType source, vtkIdType target,
    std::vector<double>& distance, std::vector<vtkIdType>& previous, std::vector<vtkIdType>& touched,
    std::unordered_set<unsigned long long>& cutEdges)
{
    using Item = std::pair<double, vtkIdType>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    distance[static_cast<size_t>(source)] = 0.0;
    previous[static_cast<size_t>(source)] = -1;
    touched.push_back(source);
    queue.emplace(0.0, source);
    bool reached = false;
    while (!queue.empty()) {
        const auto [d, p] = queue.top();
        queue.pop();
        if (d > distance[static_cast<size_t>(p)])
            continue;
        if (p == target) {
            reached = true;
            break;
        }
        for (long long k = adj.offsets[static_cast<size_t>(p)]; k < adj.offsets[static_cast<size_t>(p) + 1];
             ++k) {
            const auto q = static_cast<vtkIdType>(adj.neighbours[static_cast<size_t>(k)]);
            const double nd = d + bandDistance(mesh, p, q);
            if (nd < distance[static_cast<size_t>(q)]) {
                if (distance[static_cast<size_t>(q)] == std::numeric_limits<double>::infinity())
                    touched.push_back(q);
                distance[static_cast<size_t>(q)] = nd;
                previous[static_cast<size_t>(q)] = p;
                queue.emplace(nd, q);
            }
        }
    }
    if (reached)
        for (vtkIdType p = target; previous[static_cast<size_t>(p)] >= 0;
             p = previous[static_cast<size_t>(p)])
            cutEdges.insert(bandEdgeKey(p, previous[static_cast<size_t>(p)]));
    for (vtkIdType t : touched)
        distance[static_cast<size_t>(t)] = std::numeric_limits<double>::infinity();
    touched.clear();
    return reached;
}

/// Calls visit(p, q, other) for every edge (p, q) of cell `cid` for which
/// wanted(p, q) holds and every other cell that shares it.
template <typename Wanted, typename Visit>
void forEachCellAcrossEdges(
    vtkPolyData* mesh, vtkIdType cid, vtkIdList* neighbours, Wanted&& wanted, Visit&& visit)
{
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cid, npts, ids);
    for (vtkIdType k = 0; k < npts; ++k) {
        const vtkIdType p = ids[k];
        const vtkIdType q = ids[(k + 1) % npts];
        if (!wanted(p, q))
            continue;
        mesh->GetCellEdgeNeighbors(cid, p, q, neighbours);
        for (vtkIdType m = 0; m < neighbours->GetNumberOfIds(); ++m)
            visit(p, q, neighbours->GetId(m));
    }
}

/// The pieces the cut edges split the cells into, each cell's piece id
/// (pieces numbered in the order of their first cell) and the count.
std::pair<std::vector<int>, int> cutPieces(
    vtkPolyData* mesh, const std::unordered_set<unsigned long long>& cutEdges)
{
    const vtkIdType cells = mesh->GetNumberOfCells();
    std::vector<int> piece(static_cast<size_t>(cells), -1);
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    std::vector<vtkIdType> stack;
    int count = 0;
    for (vtkIdType seed = 0; seed < cells; ++seed) {
        if (piece[static_cast<size_t>(seed)] >= 0)
            continue;
        piece[static_cast<size_t>(seed)] = count;
        stack.push_back(seed);
        while (!stack.empty()) {
            const vtkIdType cid = stack.back();
            stack.pop_back();
            forEachCellAcrossEdges(
                mesh, cid, neighbours,
                [&cutEdges](vtkIdType p, vtkIdType q) { return cutEdges.count(bandEdgeKey(p, q)) == 0; },
                [&](vtkIdType, vtkIdType, vtkIdType other) {
                    if (piece[static_cast<size_t>(other)] < 0) {
                        piece[static_cast<size_t>(other)] = count;
                        stack.push_back(other);
                    }
                });
        }
        ++count;
    }
    return {std::move(piece), count};
}

/// What each piece shares with others along the loop's cut edges: whether
/// it meets another piece at all, and the length it shares with `towards[0]`
/// and `towards[1]` (pieces; -1 for none).
struct PieceContact {
    bool bordersLoop = false;
    std::array<double, 2> length {0.0, 0.0};
};

std::vector<PieceContact> pieceContacts(vtkPolyData* mesh,
    const std::unordered_set<unsigned long long>& cutEdges, const std::vector<int>& piece, int count,
    std::array<int, 2> towards)
{
    std::vector<PieceContact> contact(static_cast<size_t>(count));
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cid = 0; cid < static_cast<vtkIdType>(piece.size()); ++cid) {
        const int own = piece[static_cast<size_t>(cid)];
        forEachCellAcrossEdges(
            mesh, cid, neighbours,
            [&cutEdges](vtkIdType p, vtkIdType q) { return cutEdges.count(bandEdgeKey(p, q)) > 0; },
            [&](vtkIdType p, vtkIdType q, vtkIdType other) {
                const int across = piece[static_cast<size_t>(other)];
                if (across == own)
                    return;
                PieceContact& c = contact[static_cast<size_t>(own)];
                c.bordersLoop = true;
                for (size_t t = 0; t < 2; ++t)
                    if (across == towards[t])
                        c.length[t] += bandDistance(mesh, p, q);
            });
    }
    return contact;
}

/// The two sides of the loop, per cell: 1 on the side of cell 0. The two
/// largest pieces that border the loop are its sides. Where the loop runs
/// beside an open rim, its path on the mesh may pass a row of points in from
/// the rim and meet the rim again further on: the strip between path and rim
/// is a piece of its own. It joins the side it borders along the longer
/// stretch of the loop (the side the loop's line runs beside there), never
/// the other side as a sliver along the rim. A piece the loop does not reach
/// (a separate part of the mesh) is on side B unless it holds cell 0. Empty
/// when the loop does not split the surface.
std::vector<char> loopSides(vtkPolyData* mesh, const std::unordered_set<unsigned long long>& cutEdges)
{
    const auto [piece, count] = cutPieces(mesh, cutEdges);
    if (count < 2)
        return {};
    const std::vector<PieceContact> met = pieceContacts(mesh, cutEdges, piece, count, {-1, -1});
    std::vector<size_t> size(static_cast<size_t>(count), 0);
    for (int p : piece)
        ++size[static_cast<size_t>(p)];
    // The largest bordering piece, then the second largest (the first found on a tie).
    int first = -1;
    int second = -1;
    for (int p = 0; p < count; ++p) {
        if (!met[static_cast<size_t>(p)].bordersLoop)
            continue;
        if (first < 0 || size[static_cast<size_t>(p)] > size[static_cast<size_t>(first)]) {
            second = first;
            first = p;
        } else if (second < 0 || size[static_cast<size_t>(p)] > size[static_cast<size_t>(second)]) {
            second = p;
        }
    }
    std::vector<int> joins(static_cast<size_t>(count), -1);
    if (second < 0) {
        for (int p = 0; p < count; ++p)
            joins[static_cast<size_t>(p)] = p;
    } else {
        const std::vector<PieceContact> sides = pieceContacts(mesh, cutEdges, piece, count, {first, second});
        for (int p = 0; p < count; ++p) {
            const PieceContact& c = sides[static_cast<size_t>(p)];
            if (p == first || p == second)
                joins[static_cast<size_t>(p)] = p;
            else if (c.bordersLoop)
                joins[static_cast<size_t>(p)] = c.length[1] > c.length[0] ? second : first;
        }
    }
    const int sideOfCellZero = second < 0 ? piece[0] : joins[static_cast<size_t>(piece[0])];
    std::vector<char> sideA(piece.size());
    for (size_t c = 0; c < piece.size(); ++c)
        sideA[c] = piece[c] == piece[0]
                || (sideOfCellZero >= 0 && joins[static_cast<size_t>(piece[c])] == sideOfCellZero)
            ? 1
            : 0;
    return sideA;
}

/// Components (over the adjacency) of the points whose class equals `cls`;
/// all but the largest (first found on a tie) get `value`.
void keepLargestKeepComponent(const PointAdjacency& adj, const std::vector<char>& inside, char cls,
    std::vector<double>& keep, double value)
{
    const size_t n = inside.size();
    std::vector<int> component(n, -1);
    std::vector<size_t> sizes;
    std::vector<size_t> stack;
    for (size_t seed = 0; seed < n; ++seed) {
        if (inside[seed] != cls || component[seed] >= 0)
            continue;
        const int id = static_cast<int>(sizes.size());
        size_t size = 0;
        component[seed] = id;
        stack.push_back(seed);
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            ++size;
            for (long long k = adj.offsets[p]; k < adj.offsets[p + 1]; ++k) {
                const auto q = static_cast<size_t>(adj.neighbours[static_cast<size_t>(k)]);
                if (inside[q] == cls && component[q] < 0) {
                    component[q] = id;
                    stack.push_back(q);
                }
            }
        }
        sizes.push_back(size);
    }
    if (sizes.size() < 2)
        return;
    const int largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    for (size_t i = 0; i < n; ++i)
        if (component[i] >= 0 && component[i] != largest)
            keep[i] = value;
}

double segmentDistance(const BandPoint& p, const BandPoint& a, const BandPoint& b)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    double t = 0.0;
    if (len2 > 1e-20)
        t = std::clamp(
            ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / len2, 0.0, 1.0);
    const double d[3] = {p[0] - a[0] - t * ab[0], p[1] - a[1] - t * ab[1], p[2] - a[2] - t * ab[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/// The longest distance between two corners of one cell: no cell the clip
/// cuts has an edge longer.
double longestCellSpan(vtkPolyData* mesh)
{
    double longest2 = 0.0;
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType stripsFrom = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines() + mesh->GetNumberOfPolys();
    mesh::forEachPolyDataCell(mesh, [&](vtkIdType cell, vtkIdType n, const vtkIdType* ids) {
        // A strip's triangles join each corner to the next two only.
        const vtkIdType reach = cell >= stripsFrom ? 2 : n;
        for (vtkIdType a = 0; a < n; ++a) {
            double pa[3];
            points->GetPoint(ids[a], pa);
            for (vtkIdType b = a + 1; b < n && b <= a + reach; ++b) {
                double pb[3];
                points->GetPoint(ids[b], pb);
                longest2 = std::max(longest2,
                    (pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
                        + (pa[2] - pb[2]) * (pa[2] - pb[2]));
            }
        }
    });
    return std::sqrt(longest2);
}

/// How many regions vtkPolyDataConnectivityFilter finds in `mesh`, without
/// its copy of the mesh.
int cellRegionCount(vtkPolyData* mesh)
{
    return mesh::labelCellRegions(mesh).regionCount;
}

/// The clip's input: the mesh's points (shared) and its cells, without the
/// polygons whose corners all lie beyond `level` in `field` (the clip keeps
/// nothing of them, and what it makes of the others does not depend on
/// them); the mesh's own cells where it has other cells than polygons.
vtkSmartPointer<vtkPolyData> clipInput(vtkPolyData* mesh, const std::vector<double>& field, double level)
{
    auto input = vtkSmartPointer<vtkPolyData>::New();
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys || mesh->GetNumberOfPolys() != mesh->GetNumberOfCells()) {
        input->ShallowCopy(mesh);
        return input;
    }
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> keptIds;
    mesh::forEachPolyDataCell(mesh, [&](vtkIdType cell, vtkIdType n, const vtkIdType* ids) {
        bool allBeyond = n >= 3;
        for (vtkIdType k = 0; k < n && allBeyond; ++k)
            allBeyond = field[static_cast<size_t>(ids[k])] > level;
        if (allBeyond)
            return;
        kept->InsertNextCell(n, ids);
        keptIds.push_back(cell);
    });
    input->SetPoints(mesh->GetPoints());
    input->SetPolys(kept);
    input->GetPointData()->PassData(mesh->GetPointData());
    vtkCellData* from = mesh->GetCellData();
    if (from && from->GetNumberOfArrays() > 0) {
        vtkCellData* to = input->GetCellData();
        to->CopyAllocate(from, static_cast<vtkIdType>(keptIds.size()));
        for (size_t k = 0; k < keptIds.size(); ++k)
            to->CopyData(from, keptIds[k], static_cast<vtkIdType>(k));
    }
    return input;
}

void stripBandArrays(vtkPolyData* poly)
{
    poly->GetPointData()->RemoveArray("PalmarDist");
    poly->GetPointData()->RemoveArray("RegionId");
    poly->GetPointData()->SetActiveScalars(nullptr);
    poly->GetCellData()->RemoveArray("RegionId");
}

} // namespace

PointAdjacency buildPointAdjacency(vtkPolyData* mesh)
{
    PointAdjacency adj;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return adj;
    const auto n = static_cast<size_t>(mesh->GetNumberOfPoints());
    // Count, then fill: every polygon contributes its cyclic successor and
    // predecessor to each of its points.
    std::vector<long long> counts(n + 1, 0);
    auto forEachPoly = [mesh](auto&& visit) {
        vtkCellArray* polys = mesh->GetPolys();
        if (!polys)
            return;
        auto iter = vtk::TakeSmartPointer(polys->NewIterator());
        for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            iter->GetCurrentCell(npts, ids);
            if (npts >= 2)
                visit(npts, ids);
        }
    };
    forEachPoly([&counts](vtkIdType npts, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < npts; ++k)
            counts[static_cast<size_t>(ids[k])] += 2;
    });
    std::vector<long long> start(n + 1, 0);
    for (size_t i = 0; i < n; ++i)
        start[i + 1] = start[i] + counts[i];
    std::vector<long long> raw(static_cast<size_t>(start[n]));
    std::vector<long long> fill(start.begin(), start.end() - 1);
    forEachPoly([&raw, &fill](vtkIdType npts, const vtkIdType* ids) {
        for (vtkIdType k = 0; k < npts; ++k) {
            const auto p = static_cast<size_t>(ids[k]);
            raw[static_cast<size_t>(fill[p]++)] = ids[(k + 1) % npts];
            raw[static_cast<size_t>(fill[p]++)] = ids[(k + npts - 1) % npts];
        }
    });
    adj.offsets.assign(n + 1, 0);
    adj.neighbours.reserve(raw.size());
    for (size_t i = 0; i < n; ++i) {
        auto first = raw.begin() + start[i];
        auto last = raw.begin() + start[i + 1];
        std::sort(first, last);
        last = std::unique(first, last);
        adj.neighbours.insert(adj.neighbours.end(), first, last);
        adj.offsets[i + 1] = static_cast<long long>(adj.neighbours.size());
    }
    return adj;
}

std::vector<double> signedLoopDistance(vtkPolyData* mesh, const PointAdjacency& adj,
    const std::vector<long long>& loopIds, const std::vector<double>& dist, double cap)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfCells() == 0 || adj.empty()
        || loopIds.size() < 3 || static_cast<vtkIdType>(dist.size()) != mesh->GetNumberOfPoints())
        return {};
    const vtkIdType n = mesh->GetNumberOfPoints();
    if (static_cast<vtkIdType>(adj.offsets.size()) != n + 1)
        return {};
    if (!std::isfinite(cap) || !(cap > 0.0) || !allFinite(dist) || pointsRefusal(mesh))
        return {};

    std::unordered_set<unsigned long long> cutEdges;
    std::vector<double> distance(static_cast<size_t>(n), std::numeric_limits<double>::infinity());
    std::vector<vtkIdType> previous(static_cast<size_t>(n), -1);
    std::vector<vtkIdType> touched;
    for (size_t k = 0; k < loopIds.size(); ++k) {
        const auto a = static_cast<vtkIdType>(loopIds[k]);
        const auto b = static_cast<vtkIdType>(loopIds[(k + 1) % loopIds.size()]);
        if (a < 0 || a >= n || b < 0 || b >= n || a == b)
            continue;
        if (!shortestPathEdges(mesh, adj, a, b, distance, previous, touched, cutEdges))
            return {};
    }

    ensureCellLinks(mesh);
    const std::vector<char> sideA = loopSides(mesh, cutEdges);
    if (sideA.empty())
        return {};

    // Side of each point from its first cell; the side farther from the
    // palmar surface on average is cut.
    double sum[2] = {0.0, 0.0};
    vtkIdType count[2] = {0, 0};
    std::vector<char> label(static_cast<size_t>(n), 0); // 0 keep, 1 cut, 2 boundary
    std::vector<char> pointSideA(static_cast<size_t>(n), -1);
    for (vtkIdType p = 0; p < n; ++p) {
        vtkIdType ncells = 0;
        vtkIdType* pc = nullptr;
        mesh->GetPointCells(p, ncells, pc);
        if (ncells == 0)
            continue;
        const int side = sideA[static_cast<size_t>(pc[0])] ? 0 : 1;
        pointSideA[static_cast<size_t>(p)] = static_cast<char>(side);
        sum[side] += dist[static_cast<size_t>(p)];
        ++count[side];
    }
    if (count[0] == 0 || count[1] == 0)
        return {};
    const double meanA = sum[0] / static_cast<double>(count[0]);
    const double meanB = sum[1] / static_cast<double>(count[1]);
    const char cutIsA = meanA > meanB ? 1 : 0;
    for (vtkIdType p = 0; p < n; ++p) {
        vtkIdType ncells = 0;
        vtkIdType* pc = nullptr;
        mesh->GetPointCells(p, ncells, pc);
        if (ncells == 0)
            continue;
        int onCut = 0;
        for (vtkIdType c = 0; c < ncells; ++c)
            if ((sideA[static_cast<size_t>(pc[c])] != 0) == (cutIsA != 0))
                ++onCut;
        label[static_cast<size_t>(p)] = onCut == 0 ? 0 : (onCut == ncells ? 1 : 2);
    }

    using Item = std::pair<double, vtkIdType>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (vtkIdType p = 0; p < n; ++p)
        if (label[static_cast<size_t>(p)] == 2) {
            distance[static_cast<size_t>(p)] = 0.0;
            queue.emplace(0.0, p);
        }
    while (!queue.empty()) {
        const auto [d, p] = queue.top();
        queue.pop();
        if (d > distance[static_cast<size_t>(p)] || d > cap)
            continue;
        for (long long k = adj.offsets[static_cast<size_t>(p)]; k < adj.offsets[static_cast<size_t>(p) + 1];
             ++k) {
            const auto q = static_cast<vtkIdType>(adj.neighbours[static_cast<size_t>(k)]);
            const double nd = d + bandDistance(mesh, p, q);
            if (nd < distance[static_cast<size_t>(q)]) {
                distance[static_cast<size_t>(q)] = nd;
                queue.emplace(nd, q);
            }
        }
    }
    std::vector<double> out(static_cast<size_t>(n));
    for (vtkIdType p = 0; p < n; ++p) {
        const double d = distance[static_cast<size_t>(p)];
        const double v = std::isfinite(d) ? std::min(d, cap) : cap;
        out[static_cast<size_t>(p)] = label[static_cast<size_t>(p)] == 1 ? -v : v;
    }
    return out;
}

std::vector<double> computeLoopKeepField(vtkPolyData* mesh, const std::vector<double>& dist,
    const std::vector<long long>& loopIds, const std::vector<std::array<double, 3>>& curve,
    std::string* errorKey)
{
    if (!mesh || curve.size() < 3 || static_cast<vtkIdType>(dist.size()) != mesh->GetNumberOfPoints())
        return {};
    if (refused(errorKey, pointsRefusal(mesh)))
        return {};
    if (!allFinite(dist) || !allUsable(curve)) {
        refused(errorKey, kRefusedNotFinite);
        return {};
    }
    const vtkIdType n = mesh->GetNumberOfPoints();
    const double diag = meshDiagonal(mesh);
    // The mean spacing of the surface's points: a point no face uses has no spacing.
    const std::vector<char> onFaces = pointsOnFaces(mesh);
    const auto surfacePoints = std::count(onFaces.begin(), onFaces.end(), char {1});
    const double h = surfacePoints < 2 ? 0.01 * diag : diag / std::sqrt(static_cast<double>(surfacePoints));
    const double o = std::max(1e-5 * diag, 1.5 * h);
    const PointAdjacency adj = buildPointAdjacency(mesh);
    const std::vector<double> t = signedLoopDistance(mesh, adj, loopIds, dist, 6.0 * o);
    if (static_cast<vtkIdType>(t.size()) != n)
        return {};

    std::vector<int> side(static_cast<size_t>(n), 0);
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = t[i] > 0.0 ? 1 : (t[i] < 0.0 ? -1 : 0);
    std::vector<int> resolved = side;
    for (size_t i = 0; i < side.size(); ++i) {
        if (side[i] != 0)
            continue;
        int minus = 0;
        int plus = 0;
        for (long long k = adj.offsets[i]; k < adj.offsets[i + 1]; ++k) {
            const int s = side[static_cast<size_t>(adj.neighbours[static_cast<size_t>(k)])];
            minus += s < 0 ? 1 : 0;
            plus += s > 0 ? 1 : 0;
        }
        resolved[i] = minus > plus ? -1 : 1;
    }

    auto curvePoints = vtkSmartPointer<vtkPoints>::New();
    curvePoints->SetDataTypeToDouble();
    for (const auto& c : curve)
        curvePoints->InsertNextPoint(c.data());
    auto curveSet = vtkSmartPointer<vtkPolyData>::New();
    curveSet->SetPoints(curvePoints);
    auto curveLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    curveLocator->SetDataSet(curveSet);
    curveLocator->BuildLocator();

    const auto m = static_cast<long long>(curve.size());
    auto at = [&curve, m](
                  long long j) -> const BandPoint& { return curve[static_cast<size_t>(((j % m) + m) % m)]; };
    std::vector<double> keep(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        if (std::abs(t[k]) > 2.0 * h + o) {
            keep[k] = resolved[k] > 0 ? 1.0 : 0.0;
            continue;
        }
        BandPoint p;
        mesh->GetPoint(i, p.data());
        const vtkIdType j = curveLocator->FindClosestPoint(p.data());
        double best = std::numeric_limits<double>::infinity();
        for (long long s = j - 2; s <= j + 1; ++s)
            best = std::min(best, segmentDistance(p, at(s), at(s + 1)));
        keep[k] = std::clamp(static_cast<double>(resolved[k]) * best / (2.0 * o) + 0.5, 0.0, 1.0);
    }

    std::vector<char> inside(static_cast<size_t>(n));
    for (size_t i = 0; i < inside.size(); ++i)
        inside[i] = keep[i] >= 0.5 ? 1 : 0;
    keepLargestKeepComponent(adj, inside, 1, keep, 0.0);
    keepLargestKeepComponent(adj, inside, 0, keep, 1.0);
    const auto kept = std::count_if(keep.begin(), keep.end(), [](double v) { return v >= 0.5; });
    if (kept == 0 || kept == static_cast<long>(keep.size()))
        return {};
    return keep;
}

vtkSmartPointer<vtkPolyData> cutPalmarBand(
    vtkPolyData* mesh, const std::vector<double>& clipField, vtkPolyData* palmarSurface, double level)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0
        || static_cast<vtkIdType>(clipField.size()) != mesh->GetNumberOfPoints())
        return nullptr;
    if (!std::isfinite(level) || !allFinite(clipField) || pointsRefusal(mesh))
        return nullptr;
    const double diag = meshDiagonal(mesh);
    vtkSmartPointer<vtkPolyData> copy = clipInput(mesh, clipField, level);
    auto field = vtkSmartPointer<vtkDoubleArray>::New();
    field->SetName("PalmarDist");
    field->SetNumberOfComponents(1);
    field->SetNumberOfTuples(static_cast<vtkIdType>(clipField.size()));
    for (size_t i = 0; i < clipField.size(); ++i)
        field->SetValue(static_cast<vtkIdType>(i), clipField[i]);
    copy->GetPointData()->AddArray(field);
    copy->GetPointData()->SetActiveScalars("PalmarDist");

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(copy);
    clip->SetValue(level);
    clip->InsideOutOn();
    clip->Update();
    // Slivers the clip leaves beside a point collapse in the merge: they go,
    // rather than stay in the band as loose lines and vertices (the merge
    // vtkCleanPolyData makes without cell conversion, on all threads).
    const geom::PointMergeResult merged
        = geom::mergePoints(clip->GetOutput(), {.tolerance = 1e-6 * diag, .toleranceIsAbsolute = true});
    vtkSmartPointer<vtkPolyData> cleaned = merged.mesh;
    if (!cleaned || cleaned->GetNumberOfCells() == 0)
        return nullptr;
    // One piece is the band as merged (the merge's mesh is its own).
    if (cellRegionCount(cleaned) <= 1) {
        stripBandArrays(cleaned);
        return cleaned;
    }

    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(cleaned);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    vtkPolyData* colored = regions->GetOutput();
    const int regionCount = regions->GetNumberOfExtractedRegions();
    vtkDataArray* pointRegion = colored ? colored->GetPointData()->GetArray("RegionId") : nullptr;
    vtkDataArray* cellRegion = colored ? colored->GetCellData()->GetArray("RegionId") : nullptr;

    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (pointRegion && cellRegion && regionCount > 1) {
        std::set<long> touching;
        if (palmarSurface && palmarSurface->GetNumberOfCells() > 0) {
            std::vector<long> region(static_cast<size_t>(colored->GetNumberOfPoints()));
            for (vtkIdType i = 0; i < colored->GetNumberOfPoints(); ++i)
                region[static_cast<size_t>(i)] = std::lround(pointRegion->GetComponent(i, 0));
            const std::vector<char> near = regionsNearPalmarSurface(palmarSurface, colored->GetPoints(), region,
                regionCount, std::max(1e-4 * diag, 0.25 * level));
            for (long r = 0; r < static_cast<long>(near.size()); ++r)
                if (near[static_cast<size_t>(r)])
                    touching.insert(r);
        }
        if (!touching.empty()) {
            std::vector<char> mask(static_cast<size_t>(colored->GetNumberOfCells()), 0);
            bool any = false;
            for (vtkIdType c = 0; c < colored->GetNumberOfCells(); ++c)
                if (touching.count(std::lround(cellRegion->GetComponent(c, 0)))) {
                    mask[static_cast<size_t>(c)] = 1;
                    any = true;
                }
            vtkSmartPointer<vtkCellArray> polys;
            std::vector<vtkIdType> cellIds;
            if (any)
                geom::collectMaskedPolys(colored, mask, polys, cellIds);
            if (polys && polys->GetNumberOfCells() > 0) {
                vtkSmartPointer<vtkPolyData> subset = geom::makePolySubset(colored, polys, cellIds);
                result = geom::removeUnusedPoints(subset);
            } else {
                result->DeepCopy(cleaned);
            }
        } else {
            auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
            largest->SetInputData(cleaned);
            largest->SetExtractionModeToLargestRegion();
            largest->Update();
            result->DeepCopy(largest->GetOutput());
        }
    } else {
        result->DeepCopy(cleaned);
    }
    if (!result)
        return nullptr;
    stripBandArrays(result);
    return result;
}

vtkSmartPointer<vtkPolyData> dropSmallFragments(vtkPolyData* band)
{
    vtkSmartPointer<vtkPolyData> input = band;
    if (!band || band->GetNumberOfCells() == 0 || cellRegionCount(band) <= 1)
        return input;
    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(band);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    const int count = regions->GetNumberOfExtractedRegions();
    vtkIdTypeArray* sizes = regions->GetRegionSizes();
    if (count <= 1 || !sizes || sizes->GetNumberOfTuples() != count)
        return input;
    vtkIdType largest = 0;
    for (int r = 0; r < count; ++r)
        largest = std::max(largest, sizes->GetValue(r));
    const auto threshold = static_cast<vtkIdType>(std::floor(0.01 * static_cast<double>(largest)));
    regions->SetExtractionModeToSpecifiedRegions();
    regions->InitializeSpecifiedRegionList();
    int added = 0;
    for (int r = 0; r < count; ++r)
        if (sizes->GetValue(r) >= threshold) {
            regions->AddSpecifiedRegion(r);
            ++added;
        }
    if (added == 0)
        return input;
    regions->Update();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(regions->GetOutput());
    clean->PointMergingOff();
    clean->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clean->GetOutput());
    out->GetPointData()->RemoveArray("RegionId");
    out->GetCellData()->RemoveArray("RegionId");
    return out;
}

vtkSmartPointer<vtkPolyData> computePalmarCut(vtkPolyData* mesh, const std::array<double, 3>& direction,
    const std::vector<double>& loopKeep, const std::vector<double>& keepOffset, double angleDegrees,
    double level, std::string* errorKey, const PalmarCutField* field)
{
    if (!mesh)
        return nullptr;
    if (!geom::finiteInRange(level, 0.0, geom::kMaxExtentMm) || !allFinite(loopKeep)
        || !allFinite(keepOffset)) {
        refused(errorKey, kRefusedBadValue);
        return nullptr;
    }
    const bool prepared = field && field->patch && field->patch->GetNumberOfCells() > 0
        && static_cast<vtkIdType>(field->distances.size()) == mesh->GetNumberOfPoints();
    if (prepared) {
        if (refused(errorKey, palmarSurfaceRefusal(mesh, direction, angleDegrees)))
            return nullptr;
        if (!allFinite(field->distances)) {
            refused(errorKey, kRefusedNotFinite);
            return nullptr;
        }
    }
    // Without a field, the patch refuses the mesh (and a bad direction or
    // angle) once for the whole cut; the field then only meets checked points.
    vtkSmartPointer<vtkPolyData> patch
        = prepared ? field->patch : extractPalmarSurface(mesh, direction, angleDegrees, errorKey);
    if (!patch)
        return nullptr;
    const size_t n = static_cast<size_t>(mesh->GetNumberOfPoints());
    const double halfWidth = palmarHalfWidth(level);
    // The clip reads distances only up to the band's far side: beyond it the
    // keep is 0 and no cut edge reaches (a cut edge has a corner nearer than
    // the level, and the distance grows by at most an edge along it). A
    // loop's keep needs none.
    const double needed = prepared || loopKeep.size() == n
        ? 0.0
        : (level + halfWidth + 2.0 * longestCellSpan(mesh)) * (1.0 + 1e-9) + 1e-9;
    const std::vector<double> computed
        = prepared ? std::vector<double> {} : distancesToPalmarSurface(patch, mesh->GetPoints(), nullptr, needed);
    const std::vector<double>& dist = prepared ? field->distances : computed;
    if (dist.empty())
        return nullptr;
    vtkSmartPointer<vtkPolyData> band;
    if (loopKeep.size() == n || keepOffset.size() == n) {
        std::vector<double> clip(n);
        for (size_t i = 0; i < n; ++i) {
            const double k = loopKeep.size() == n
                ? loopKeep[i]
                : std::clamp(palmarBaseKeep(dist[i], level) + keepOffset[i], 0.0, 1.0);
            clip[i] = (1.0 - 2.0 * k) * halfWidth + level;
        }
        band = dropSmallFragments(cutPalmarBand(mesh, clip, patch, level));
    } else {
        band = cutPalmarBand(mesh, dist, patch, level);
    }
    if (!band || band->GetNumberOfCells() == 0)
        return nullptr;
    return band;
}

} // namespace splint
