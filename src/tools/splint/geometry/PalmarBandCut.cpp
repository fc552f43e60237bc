/*
 * Cuts a band out of a mesh, the part within a distance of its palmar surface. computePalmarCut
 * runs the whole path: it takes or extracts the palmar patch and the distances of the mesh points
 * to it, turns an optional keep value per point into a clip field, and passes that to cutBand,
 * which clips, merges points and picks the connected pieces to keep. computeLoopKeepField makes
 * such keep values from a closed loop by way of signedLoopDistance. The fields hold one value per
 * mesh point in point order, so the points must not be renumbered between the calls.
 */
#include "tools/splint/geometry/PalmarBandCut.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeshRegions.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/PointMerge.h"
#include "tools/geom/PolyDataCells.h"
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

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <queue>
#include <set>
#include <unordered_map>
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

// Both directions of an edge give one key: (7, 3) and (3, 7) both become 3 in the upper half and 7
// in the lower. The ids must fit in 32 bits, or the two halves would overlap.
unsigned long long bandEdgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<unsigned long long>(std::min(a, b));
    const auto hi = static_cast<unsigned long long>(std::max(a, b));
    return (lo << 32U) | hi;
}

// signedLoopDistance later asks for a point's cells through the pointer form of GetPointCells,
// which reads the links as they are and does not build them, so this has to run first.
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
    // std::greater puts the smallest distance on top. The queue cannot lower an entry in place, so
    // a point is pushed again when a shorter way is found, and its older, longer entry is skipped
    // below.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    // `distance` has to be infinity everywhere on entry. The function hands it back in that state,
    // which lets one array serve the whole loop without a full reset for each stretch.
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
        // A point taken from the queue has its final distance, so the search can stop here instead
        // of covering the whole mesh.
        if (p == target) {
            reached = true;
            break;
        }
        for (long long k = adj.offsets[static_cast<size_t>(p)]; k < adj.offsets[static_cast<size_t>(p) + 1];
             ++k) {
            const auto q = static_cast<vtkIdType>(adj.neighbours[static_cast<size_t>(k)]);
            const double nd = d + bandDistance(mesh, p, q);
            if (nd < distance[static_cast<size_t>(q)]) {
                // An infinite distance marks the first visit, so a point enters `touched` once
                // however often its distance is improved.
                if (distance[static_cast<size_t>(q)] == std::numeric_limits<double>::infinity())
                    touched.push_back(q);
                distance[static_cast<size_t>(q)] = nd;
                previous[static_cast<size_t>(q)] = p;
                queue.emplace(nd, q);
            }
        }
    }
    // Walks back from the target until the source, whose predecessor is -1. `previous` is not
    // reset between calls; the walk meets just the entries this call has written.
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
        // The list leaves out `cid` itself. It is empty on an open rim and can hold several cells
        // where more than two share an edge. It is scratch space overwritten for the next edge, so
        // `visit` must not hold on to it.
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
                        // A cell gets its number when it is pushed, not when it is popped, so it
                        // cannot be stacked twice.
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

// Each cell reports what lies across its own cut edges, so a shared edge is recorded for the piece
// on either side and both can count its length.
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
                // The loop may run along an edge without separating the cells beside it, as at the
                // end of a stretch walked out and back. Such an edge borders nothing.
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
    // No piece has the number -1, so this pass finds which pieces border the loop and measures no
    // lengths. The two sides have to be known before the lengths towards them can be asked for,
    // hence the second pass further down.
    const std::vector<PieceContact> met = pieceContacts(mesh, cutEdges, piece, count, {-1, -1});
    std::vector<size_t> size(static_cast<size_t>(count), 0);
    for (int p : piece)
        ++size[static_cast<size_t>(p)];
    // The largest bordering piece, then the second largest (the first found on a tie).
    int first = -1;
    int second = -1;
    // With bordering pieces of 5, 9 and 7 cells, the 5 is first, then the 9 takes its place and
    // pushes it to second, and at last the 7 replaces the 5. The strict comparisons keep the
    // earlier piece on a tie.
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
    // With no two bordering pieces, as when the loop separates nothing on a mesh of several
    // unconnected parts, each piece stands for itself and side A is the piece that holds cell 0.
    if (second < 0) {
        for (int p = 0; p < count; ++p)
            joins[static_cast<size_t>(p)] = p;
    } else {
        const std::vector<PieceContact> sides = pieceContacts(mesh, cutEdges, piece, count, {first, second});
        // A strip that shares a length of 12 with the first side and 3 with the second joins the
        // first. Equal lengths also go to the first, and so does a strip that touches neither side
        // but another strip.
        for (int p = 0; p < count; ++p) {
            const PieceContact& c = sides[static_cast<size_t>(p)];
            if (p == first || p == second)
                joins[static_cast<size_t>(p)] = p;
            else if (c.bordersLoop)
                joins[static_cast<size_t>(p)] = c.length[1] > c.length[0] ? second : first;
        }
    }
    const int sideOfCellZero = second < 0 ? piece[0] : joins[static_cast<size_t>(piece[0])];
    // `joins` is -1 for pieces the loop does not reach. The test for a side of at least 0 keeps
    // them from matching one another by that -1 when cell 0 lies in such a piece.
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
    // A point of this class that no polygon uses has no neighbours and forms a component of one,
    // so it too is overwritten once a larger component exists.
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
    // `t` is where the foot of the perpendicular falls on the segment, clamped to its ends. For a
    // = (0,0,0), b = (2,0,0) and p = (3,4,0) the raw value is 1.5, so the distance is taken to b:
    // the root of 17, about 4.12. A segment of no length leaves t at 0 and measures to a.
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
    const vtkIdType stripsFrom
        = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines() + mesh->GetNumberOfPolys();
    mesh::forEachPolyDataCell(mesh, [&](vtkIdType cell, vtkIdType n, const vtkIdType* ids) {
        // A strip's triangles join each corner to the next two only.
        const vtkIdType reach = cell >= stripsFrom ? 2 : n;
        for (vtkIdType a = 0; a < n; ++a) {
            double pa[3];
            points->GetPoint(ids[a], pa);
            // Pairs across a polygon count as well as its sides, because the clip may split the
            // polygon along such a diagonal.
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

/// The triangles vtkTriangle::Clip makes of one triangle in each case (bit k
/// set where corner k is kept), three entries a triangle: an edge (0 … 2 for
/// corners 0-1, 1-2, 2-0) or a corner (100 + k); -1 ends the list.
constexpr int kTriangleClipCases[8][7] = {{-1, -1, -1, -1, -1, -1, -1}, {0, 2, 100, -1, -1, -1, -1},
    {1, 0, 101, -1, -1, -1, -1}, {1, 2, 100, 1, 100, 101, -1}, {2, 1, 102, -1, -1, -1, -1},
    {0, 1, 102, 102, 100, 0, -1}, {0, 101, 2, 2, 101, 102, -1}, {100, 101, 102, -1, -1, -1, -1}};
constexpr int kTriangleClipEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
// Triangles made in each case; the entries have to match the triples in the table above. In case
// 3, with corners 0 and 1 kept, a four-sided part is left between the two corners and the points
// on edges 1-2 and 2-0, and it takes two triangles.
constexpr int kTriangleClipCount[8] = {0, 1, 1, 2, 1, 2, 2, 1};

/// A corner of a clipped triangle: a corner of the mesh (`from` = `to`) or
/// the point at `t` from `from` towards `to` on an edge, ordered as the clip
/// orders it (from the lower scalar).
struct ClipCorner {
    vtkIdType from;
    vtkIdType to;
    double t;
};

// Two triangles that share an edge usually name its ends in opposite order. Sorting them by scalar
// gives both the same `from`, `to` and `t`, and so the same key in edgeFirst and the same point to
// the last bit.
template <typename Id> ClipCorner clipCorner(int entry, const Id* ids, const float* scalar, double level)
{
    if (entry >= 100) {
        const auto v = static_cast<vtkIdType>(ids[entry - 100]);
        return {v, v, 0.0};
    }
    auto a = static_cast<vtkIdType>(ids[kTriangleClipEdges[entry][0]]);
    auto b = static_cast<vtkIdType>(ids[kTriangleClipEdges[entry][1]]);
    double delta = static_cast<double>(scalar[b]) - static_cast<double>(scalar[a]);
    if (!(delta > 0.0)) {
        std::swap(a, b);
        delta = -delta;
    }
    // Measured from the lower end: with scalars 2 and 6 and a level of 3, t is 0.25. An edge the
    // level crosses has ends with different scalars, and the zero test covers the division
    // otherwise.
    const double t = delta == 0.0 ? 0.0 : (level - static_cast<double>(scalar[a])) / delta;
    return {a, b, t};
}

/// The coordinates of a clip corner as the clip stores them (in the type of
/// the mesh's points).
template <typename Real> std::array<double, 3> clipCornerPoint(const ClipCorner& c, const Real* xyz)
{
    std::array<double, 3> x;
    for (size_t j = 0; j < 3; ++j) {
        const auto x1 = static_cast<double>(xyz[3 * static_cast<size_t>(c.from) + j]);
        if (c.from == c.to) {
            x[j] = x1;
            continue;
        }
        const auto x2 = static_cast<double>(xyz[3 * static_cast<size_t>(c.to) + j]);
        // The trip through `Real` rounds a float mesh's point as it will be stored, so the later
        // test for coinciding points compares stored values.
        x[j] = static_cast<double>(static_cast<Real>(x1 + c.t * (x2 - x1)));
    }
    return x;
}

/// vtkClipPolyData's inside-out clip of a mesh of triangles by `field` as
/// its point scalars (the part at or below `level`), worked out in parallel:
/// the same points in the same order, the same triangles and the same point
/// and cell data (the field itself is not among them). Like the filter it
/// takes the scalars in single precision, makes each point of the clip once
/// (the first time a triangle names it, one point for corners that coincide
/// exactly) and drops a triangle two of whose corners are one point. Null
/// where the mesh has cells other than triangles or points neither float nor
/// double.
vtkSmartPointer<vtkPolyData> clipTriangles(vtkPolyData* mesh, const std::vector<double>& field, double level)
{
    vtkCellArray* polys = mesh->GetPolys();
    vtkPoints* meshPoints = mesh->GetPoints();
    // When the polygon count equals the cell count there are no vertices, lines or strips, so
    // position c in the polygon array is also cell c in the cell data.
    if (!polys || !meshPoints || mesh->GetNumberOfPolys() != mesh->GetNumberOfCells())
        return nullptr;
    const int pointType = meshPoints->GetDataType();
    if (pointType != VTK_FLOAT && pointType != VTK_DOUBLE)
        return nullptr;
    const auto n = static_cast<size_t>(mesh->GetNumberOfPoints());
    // The comparison with the level and `t` both use these single-precision values, so an edge
    // judged as crossed also has ends that differ in them.
    std::vector<float> scalar(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 1 << 14), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i)
            scalar[i] = static_cast<float>(field[i]);
    });
    return polydata_cells::withCellArrays(polys,
        [&](const auto* offsets, const auto* conn, vtkIdType cellCount) -> vtkSmartPointer<vtkPolyData> {
            const auto cells = static_cast<size_t>(cellCount);
            // The case of each triangle and where its clipped triangles start.
            std::vector<unsigned char> caseOf(cells);
            // A range that meets another cell size sets the flag and ends; other ranges may run
            // on. The cases are then incomplete, so the flag is read after the loop, and the null
            // result sends cutBand to the VTK filter.
            std::atomic<bool> triangles {true};
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c) {
                        if (offsets[c + 1] - offsets[c] != 3) {
                            triangles.store(false, std::memory_order_relaxed);
                            return;
                        }
                        const auto* ids = conn + offsets[c];
                        // Bit k is set when corner k is at or below the level. Scalars 1, 5 and 2
                        // with a level of 3 set bits 0 and 2: case 5, two triangles.
                        int index = 0;
                        for (int k = 0; k < 3; ++k)
                            if (static_cast<double>(scalar[static_cast<size_t>(ids[k])]) <= level)
                                index |= 1 << k;
                        caseOf[c] = static_cast<unsigned char>(index);
                    }
                });
            if (!triangles.load())
                return nullptr;
            // Running sums turn counts into starts: counts of 1, 2 and 0 give 0, 1, 3, 3. They
            // give each clipped corner a fixed number, whichever thread handles its triangle, and
            // the results below rest on that order.
            std::vector<vtkIdType> firstTriangle(cells + 1, 0);
            for (size_t c = 0; c < cells; ++c)
                firstTriangle[c + 1] = firstTriangle[c] + kTriangleClipCount[caseOf[c]];

            // The first corner (in the clip's order: triangle by triangle)
            // that names each mesh point and each edge point.
            constexpr vtkIdType kUnused = std::numeric_limits<vtkIdType>::max();
            // Starts at the largest id so that whichever corner comes first is smaller. Points no
            // clipped triangle names keep this value.
            std::vector<std::atomic<vtkIdType>> pointFirst(n);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, n, 1 << 14), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t i = r.begin(); i != r.end(); ++i)
                        pointFirst[i].store(kUnused, std::memory_order_relaxed);
                });
            // Numbers corners from three times the triangle's start, in the order of the table.
            // The passes that walk corners go through this one function, so they agree on the
            // numbering.
            auto forEachCorner = [&](size_t c, auto&& visit) {
                const auto* ids = conn + offsets[c];
                const int* entry = kTriangleClipCases[caseOf[c]];
                vtkIdType corner = 3 * firstTriangle[c];
                for (; entry[0] > -1; entry += 3)
                    for (int k = 0; k < 3; ++k, ++corner)
                        visit(corner, entry[k], ids);
            };
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c)
                        forEachCorner(c, [&](vtkIdType corner, int entry, const auto* ids) {
                            if (entry < 100)
                                return;
                            std::atomic<vtkIdType>& first = pointFirst[static_cast<size_t>(ids[entry - 100])];
                            vtkIdType seen = first.load(std::memory_order_relaxed);
                            // An atomic minimum: a failed exchange reloads `seen`, and the loop
                            // ends once the stored corner is smaller or this one is in. The lowest
                            // corner wins whatever the order of the threads.
                            while (corner < seen
                                && !first.compare_exchange_weak(seen, corner, std::memory_order_relaxed)) { }
                        });
                });
            // Edge points: only triangles the level crosses make them.
            std::vector<size_t> crossed;
            for (size_t c = 0; c < cells; ++c)
                if (caseOf[c] != 0 && caseOf[c] != 7)
                    crossed.push_back(c);
            // Per edge point key: its first corner, then its made point.
            struct EdgeFirst {
                vtkIdType corner;
                vtkIdType made;
            };
            // Filled by one thread in corner order, where emplace keeps the entry already there,
            // so the stored corner is the lowest. The parallel passes after this just look entries
            // up, which needs no lock.
            std::unordered_map<unsigned long long, EdgeFirst> edgeFirst;
            auto edgeKey = [n](const ClipCorner& e) {
                // Both ids are below n, so from * n + to differs for different pairs: with n = 10,
                // the pair (3, 7) gives 37.
                return static_cast<unsigned long long>(e.from) * n + static_cast<unsigned long long>(e.to);
            };
            for (size_t c : crossed)
                forEachCorner(c, [&](vtkIdType corner, int entry, const auto* ids) {
                    if (entry < 100)
                        edgeFirst.emplace(
                            edgeKey(clipCorner(entry, ids, scalar.data(), level)), EdgeFirst {corner, 0});
                });
            auto isFirst = [&](vtkIdType corner, int entry, const auto* ids) {
                if (entry >= 100)
                    return pointFirst[static_cast<size_t>(ids[entry - 100])].load(std::memory_order_relaxed)
                        == corner;
                return edgeFirst.find(edgeKey(clipCorner(entry, ids, scalar.data(), level)))->second.corner
                    == corner;
            };

            // The clip's points in the order they are made: each corner
            // that is the first to name its point.
            std::vector<vtkIdType> madeBefore(cells + 1, 0);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c) {
                        vtkIdType count = 0;
                        forEachCorner(c, [&](vtkIdType corner, int entry, const auto* ids) {
                            count += isFirst(corner, entry, ids) ? 1 : 0;
                        });
                        madeBefore[c + 1] = count;
                    }
                });
            // After the sum, madeBefore[c] is the number of points made by the triangles before c.
            // In the next pass each triangle writes its own stretch of the arrays, so the threads
            // need no locks.
            for (size_t c = 0; c < cells; ++c)
                madeBefore[c + 1] += madeBefore[c];
            const auto made = static_cast<size_t>(madeBefore[cells]);
            std::vector<ClipCorner> madeCorner(made);
            std::vector<std::array<double, 3>> madePoint(made);
            std::vector<vtkIdType> pointMade(n);
            const bool single = pointType == VTK_FLOAT;
            const void* xyz = meshPoints->GetVoidPointer(0);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c) {
                        auto next = static_cast<size_t>(madeBefore[c]);
                        forEachCorner(c, [&](vtkIdType corner, int entry, const auto* ids) {
                            if (!isFirst(corner, entry, ids))
                                return;
                            const ClipCorner e = clipCorner(entry, ids, scalar.data(), level);
                            if (entry >= 100)
                                pointMade[static_cast<size_t>(e.from)] = static_cast<vtkIdType>(next);
                            madeCorner[next] = e;
                            madePoint[next] = single ? clipCornerPoint(e, static_cast<const float*>(xyz))
                                                     : clipCornerPoint(e, static_cast<const double*>(xyz));
                            ++next;
                        });
                    }
                });
            // Runs through `next` exactly as the parallel pass did, counting mesh corners too, so
            // an edge point gets the number under which its coordinates were stored.
            for (size_t c : crossed) {
                auto next = madeBefore[c];
                forEachCorner(c, [&](vtkIdType corner, int entry, const auto* ids) {
                    if (!isFirst(corner, entry, ids))
                        return;
                    if (entry < 100)
                        edgeFirst.find(edgeKey(clipCorner(entry, ids, scalar.data(), level)))->second.made
                            = next;
                    ++next;
                });
            }
            // Points made at exactly the same place are one point, the first.
            std::vector<vtkIdType> byPlace(made);
            std::iota(byPlace.begin(), byPlace.end(), vtkIdType {0});
            tbb::parallel_sort(byPlace.begin(), byPlace.end(), [&madePoint](vtkIdType a, vtkIdType b) {
                const auto& pa = madePoint[static_cast<size_t>(a)];
                const auto& pb = madePoint[static_cast<size_t>(b)];
                for (size_t j = 0; j < 3; ++j)
                    if (pa[j] != pb[j])
                        return pa[j] < pb[j];
                return a < b;
            });
            std::vector<vtkIdType> sameAs(made);
            // Equal places are neighbours after the sort and the lowest number leads them, so
            // passing `sameAs` along the run points its members at the first point made there.
            for (size_t k = 0; k < made; ++k) {
                const auto m = static_cast<size_t>(byPlace[k]);
                sameAs[m] = k > 0 && madePoint[static_cast<size_t>(byPlace[k - 1])] == madePoint[m]
                    ? sameAs[static_cast<size_t>(byPlace[k - 1])]
                    : static_cast<vtkIdType>(m);
            }
            std::vector<vtkIdType> pointId(made);
            vtkIdType points = 0;
            // sameAs[m] is at most m, so the id it refers to is set already. With sameAs 0, 1, 0,
            // 3 the ids are 0, 1, 0, 2 and `points` ends at 3.
            for (size_t m = 0; m < made; ++m)
                pointId[m] = sameAs[m] == static_cast<vtkIdType>(m) ? points++
                                                                    : pointId[static_cast<size_t>(sameAs[m])];

            // The triangles, without those two of whose corners are one point.
            auto forEachTriangle = [&](size_t c, auto&& visit) {
                vtkIdType tri[3];
                int k = 0;
                forEachCorner(c, [&](vtkIdType, int entry, const auto* ids) {
                    const vtkIdType m = entry >= 100
                        ? pointMade[static_cast<size_t>(ids[entry - 100])]
                        : edgeFirst.find(edgeKey(clipCorner(entry, ids, scalar.data(), level)))->second.made;
                    tri[k++] = pointId[static_cast<size_t>(m)];
                    if (k < 3)
                        return;
                    k = 0;
                    // A corner lying exactly on the level brings such triangles: with corner 0 at
                    // the level and the others beyond it, both edge points fall at t = 0 onto
                    // corner 0, and the triangle has shrunk to a point.
                    if (tri[0] != tri[1] && tri[0] != tri[2] && tri[1] != tri[2])
                        visit(tri);
                });
            };
            // Dropped triangles break the count known from the table, so the survivors are counted
            // again before the output can be sized and filled in parallel.
            std::vector<vtkIdType> keptBefore(cells + 1, 0);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c) {
                        vtkIdType count = 0;
                        forEachTriangle(c, [&count](const vtkIdType*) { ++count; });
                        keptBefore[c + 1] = count;
                    }
                });
            for (size_t c = 0; c < cells; ++c)
                keptBefore[c + 1] += keptBefore[c];
            const vtkIdType kept = keptBefore[cells];
            auto outPolys = vtkSmartPointer<vtkCellArray>::New();
            outPolys->Use64BitStorage();
            outPolys->GetOffsetsArray64()->SetNumberOfValues(kept + 1);
            outPolys->GetConnectivityArray64()->SetNumberOfValues(3 * kept);
            auto* offsetPtr = outPolys->GetOffsetsArray64()->GetPointer(0);
            auto* connPtr = outPolys->GetConnectivityArray64()->GetPointer(0);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, cells, 1 << 13), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t c = r.begin(); c != r.end(); ++c) {
                        vtkIdType next = keptBefore[c];
                        forEachTriangle(c, [&](const vtkIdType* tri) {
                            offsetPtr[next] = 3 * next;
                            std::copy(tri, tri + 3, connPtr + 3 * next);
                            ++next;
                        });
                    }
                });
            offsetPtr[kept] = 3 * kept;

            auto out = vtkSmartPointer<vtkPolyData>::New();
            auto outPoints = vtkSmartPointer<vtkPoints>::New();
            outPoints->SetDataType(pointType);
            outPoints->SetNumberOfPoints(points);
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, made, 1 << 14), [&](const tbb::blocked_range<size_t>& r) {
                    // One made point per id does the writing, so no two threads touch the same
                    // slot. The cast back to float loses nothing, as the value was rounded to
                    // float when it was made.
                    for (size_t m = r.begin(); m != r.end(); ++m)
                        if (sameAs[m] == static_cast<vtkIdType>(m)) {
                            const auto id = static_cast<size_t>(pointId[m]);
                            for (size_t j = 0; j < 3; ++j) {
                                if (single)
                                    static_cast<float*>(outPoints->GetVoidPointer(0))[3 * id + j]
                                        = static_cast<float>(madePoint[m][j]);
                                else
                                    static_cast<double*>(outPoints->GetVoidPointer(0))[3 * id + j]
                                        = madePoint[m][j];
                            }
                        }
                });
            out->SetPoints(outPoints);
            if (kept > 0)
                out->SetPolys(outPolys);
            // Point and cell data as the filter copies them, point by point
            // in the order they were made, triangle by triangle.
            vtkPointData* inPD = mesh->GetPointData();
            if (inPD->GetNumberOfArrays() > 0) {
                vtkPointData* outPD = out->GetPointData();
                outPD->InterpolateAllocate(inPD, points);
                // This loop stays on one thread because the copies insert into shared arrays. Ids
                // rise with m among the points that are kept, so the tuples go in without gaps.
                for (size_t m = 0; m < made; ++m) {
                    if (sameAs[m] != static_cast<vtkIdType>(m))
                        continue;
                    const ClipCorner& e = madeCorner[m];
                    if (e.from == e.to)
                        outPD->CopyData(inPD, e.from, pointId[m]);
                    else
                        outPD->InterpolateEdge(inPD, pointId[m], e.from, e.to, e.t);
                }
            }
            vtkCellData* inCD = mesh->GetCellData();
            if (inCD->GetNumberOfArrays() > 0) {
                vtkCellData* outCD = out->GetCellData();
                outCD->CopyAllocate(inCD, kept);
                // `next` counts the surviving triangles in the same order as the fill above, so a
                // triangle's data lands under its own cell id; the pieces of one cell share that
                // cell's data.
                vtkIdType next = 0;
                for (size_t c = 0; c < cells; ++c)
                    forEachTriangle(c,
                        [&](const vtkIdType*) { outCD->CopyData(inCD, static_cast<vtkIdType>(c), next++); });
            }
            return out;
        });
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
        // Strictly beyond, as the clip keeps what is at or below the level. Cells of fewer than
        // three corners are passed on untested.
        bool allBeyond = n >= 3;
        for (vtkIdType k = 0; k < n && allBeyond; ++k)
            allBeyond = field[static_cast<size_t>(ids[k])] > level;
        if (allBeyond)
            return;
        kept->InsertNextCell(n, ids);
        keptIds.push_back(cell);
    });
    // The points are shared and keep their numbers, so the field added by cutBand still lines up
    // with them.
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

// The neighbours of point p lie at offsets[p] up to, but not including, offsets[p + 1]. Triangles
// (0,1,2) and (0,2,3) first give point 0 the raw list 1, 2, 2, 3, as the shared edge is seen from
// both, and the sorted list without repeats is 1, 2, 3. Lines and strips add nothing.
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
    // A write position per point, advanced as its neighbours are stored; `start` stays intact for
    // the last step.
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

// Gives distances along mesh edges from the loop, positive on the side to keep, negative on the
// side to cut and 0 on the loop, limited to `cap` either way. The loop is first laid onto mesh
// edges, those edges split the cells into two sides, `dist` decides which side goes, and a second
// search measures outward. An empty result means refused input or a loop that does not split the
// surface.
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
    // The modulo joins the last loop point to the first. Stretches with an id out of range or with
    // both ends equal are passed over, while one whose ends are not connected ends the whole call,
    // as the loop would stay open.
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
        // A point whose cells lie on both sides is on the loop: with 2 of 6 cells on the cut side
        // it gets 2, with 6 of 6 it gets 1, with none 0.
        label[static_cast<size_t>(p)] = onCut == 0 ? 0 : (onCut == ncells ? 1 : 2);
    }

    using Item = std::pair<double, vtkIdType>;
    // The second search starts from the whole loop at once, so a point's distance is that to its
    // nearest loop point. It can use `distance` directly because shortestPathEdges has set it back
    // to infinity.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (vtkIdType p = 0; p < n; ++p)
        if (label[static_cast<size_t>(p)] == 2) {
            distance[static_cast<size_t>(p)] = 0.0;
            queue.emplace(0.0, p);
        }
    while (!queue.empty()) {
        const auto [d, p] = queue.top();
        queue.pop();
        // Points past the cap are not expanded, since their value is cut down to the cap anyway.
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
        // A point the search did not reach, such as one no polygon uses, counts as lying at the
        // cap.
        const double v = std::isfinite(d) ? std::min(d, cap) : cap;
        out[static_cast<size_t>(p)] = label[static_cast<size_t>(p)] == 1 ? -v : v;
    }
    return out;
}

// Gives 1 for points to keep, 0 for points to cut and a ramp through 0.5 on the curve.
// signedLoopDistance supplies the side, while near the loop the distance itself comes from
// `curve`, which does not have to follow mesh edges. An empty result means refused input, a loop
// that does not split the surface or a field that would keep everything or nothing.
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
    // Estimates the spacing as the diagonal over the root of the point count: 200 and 10000 points
    // give h = 2, so `o`, half the ramp's width, is 3 and the distances are followed up to 18.
    // Fewer than two surface points fall back to a hundredth of the diagonal.
    const double h = surfacePoints < 2 ? 0.01 * diag : diag / std::sqrt(static_cast<double>(surfacePoints));
    const double o = std::max(1e-5 * diag, 1.5 * h);
    const PointAdjacency adj = buildPointAdjacency(mesh);
    const std::vector<double> t = signedLoopDistance(mesh, adj, loopIds, dist, 6.0 * o);
    if (static_cast<vtkIdType>(t.size()) != n)
        return {};

    std::vector<int> side(static_cast<size_t>(n), 0);
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = t[i] > 0.0 ? 1 : (t[i] < 0.0 ? -1 : 0);
    // Points on the loop have no side of their own and take the side more of their neighbours
    // have, the kept one on a tie. The votes are read from `side`, not from `resolved`, so the
    // result does not depend on the order of the points.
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
    // Wraps an index either way round the closed curve. The inner remainder of a negative index is
    // negative or 0 in C++, so m is added: with m = 10, -2 becomes 8.
    auto at = [&curve, m](
                  long long j) -> const BandPoint& { return curve[static_cast<size_t>(((j % m) + m) % m)]; };
    std::vector<double> keep(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<size_t>(i);
        // Beyond this range the side alone decides and the curve is not searched. With h = 2 and o
        // = 3 the range ends at 7.
        if (std::abs(t[k]) > 2.0 * h + o) {
            keep[k] = resolved[k] > 0 ? 1.0 : 0.0;
            continue;
        }
        BandPoint p;
        mesh->GetPoint(i, p.data());
        const vtkIdType j = curveLocator->FindClosestPoint(p.data());
        double best = std::numeric_limits<double>::infinity();
        // The nearest stretch of the curve need not end at its nearest point, so the two segments
        // before that point and the two after it are measured.
        for (long long s = j - 2; s <= j + 1; ++s)
            best = std::min(best, segmentDistance(p, at(s), at(s + 1)));
        // With o = 3, a point on the curve gets 0.5, one 3 inside gets 1, and one 1.5 outside gets
        // 0.25.
        keep[k] = std::clamp(static_cast<double>(resolved[k]) * best / (2.0 * o) + 0.5, 0.0, 1.0);
    }

    std::vector<char> inside(static_cast<size_t>(n));
    for (size_t i = 0; i < inside.size(); ++i)
        inside[i] = keep[i] >= 0.5 ? 1 : 0;
    // First kept islands are cut, then cut islands are kept. Both calls read the classes from
    // before, so a point is changed by one of them at most.
    keepLargestKeepComponent(adj, inside, 1, keep, 0.0);
    keepLargestKeepComponent(adj, inside, 0, keep, 1.0);
    const auto kept = std::count_if(keep.begin(), keep.end(), [](double v) { return v >= 0.5; });
    if (kept == 0 || kept == static_cast<long>(keep.size()))
        return {};
    return keep;
}

namespace {

/// cutPalmarBand, telling in `onePiece` whether the band it gives is one
/// connected piece (it then has no fragments to drop).
vtkSmartPointer<vtkPolyData> cutBand(vtkPolyData* mesh, const std::vector<double>& clipField,
    vtkPolyData* palmarSurface, double level, bool* onePiece)
{
    *onePiece = false;
    if (!mesh || mesh->GetNumberOfPoints() == 0
        || static_cast<vtkIdType>(clipField.size()) != mesh->GetNumberOfPoints())
        return nullptr;
    if (!std::isfinite(level) || !allFinite(clipField) || pointsRefusal(mesh))
        return nullptr;
    const double diag = meshDiagonal(mesh);
    // The filter clips what the parallel clip does not take (cells other
    // than triangles).
    vtkSmartPointer<vtkPolyData> clipped = clipTriangles(mesh, clipField, level);
    if (!clipped) {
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
        clipped = clip->GetOutput();
    }
    // Slivers the clip leaves beside a point collapse in the merge: they go,
    // rather than stay in the band as loose lines and vertices (the merge
    // vtkCleanPolyData makes without cell conversion, on all threads).
    const geom::PointMergeResult merged
        = geom::mergePoints(clipped, {.tolerance = 1e-6 * diag, .toleranceIsAbsolute = true});
    // The merge tolerance follows the size of the mesh: a diagonal of 200 gives 0.0002.
    vtkSmartPointer<vtkPolyData> cleaned = merged.mesh;
    if (!cleaned || cleaned->GetNumberOfCells() == 0)
        return nullptr;
    // One piece is the band as merged (the merge's mesh is its own).
    if (cellRegionCount(cleaned) <= 1) {
        stripBandArrays(cleaned);
        *onePiece = true;
        return cleaned;
    }

    // Colouring the regions adds a RegionId array to points and cells. The point ids serve to find
    // the regions near the palmar surface, the cell ids to pick out their cells.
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
            // The reach is a quarter of the level, but at least a small part of the mesh's size:
            // level 10 and a diagonal of 200 give 2.5, and a level of 0 gives 0.02.
            const std::vector<char> near = regionsNearPalmarSurface(palmarSurface, colored->GetPoints(),
                region, regionCount, std::max(1e-4 * diag, 0.25 * level));
            for (long r = 0; r < static_cast<long>(near.size()); ++r)
                if (near[static_cast<size_t>(r)])
                    touching.insert(r);
        }
        // Pieces near the palmar surface stay, however small. With none near, or no surface given,
        // the largest piece is taken so that a band still comes out.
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

} // namespace

vtkSmartPointer<vtkPolyData> cutPalmarBand(
    vtkPolyData* mesh, const std::vector<double>& clipField, vtkPolyData* palmarSurface, double level)
{
    bool onePiece = false;
    return cutBand(mesh, clipField, palmarSurface, level, &onePiece);
}

// Hands back the band itself, not a copy, when there is nothing to drop, so the result may be the
// caller's own object. The region sizes are counted in cells.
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
    // One percent of the largest piece, rounded down: with 5000 cells, pieces under 50 go. A
    // largest piece of fewer than 100 cells gives 0, and nothing is dropped.
    const auto threshold = static_cast<vtkIdType>(std::floor(0.01 * static_cast<double>(largest)));
    // The same filter is run again with a chosen list. `sizes` belongs to the filter, so it is
    // read in full before the second Update.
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
    // The filter's output can still hold the points of the dropped pieces; the clean pass removes
    // points without cells. With merging off, distinct points at one place stay apart.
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

// Clips by a keep value per point when one is given, or by plain distance. loopKeep comes before
// keepOffset, and either counts when its size equals the number of points; another size is passed
// over without a refusal. Null comes back for refused input and for an empty band.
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
    // A field is used when it has a patch with cells and one distance per mesh point; otherwise
    // patch and distances are worked out here as if none had been given.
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
    // The relaxed keep offset reads only the base keep of a distance, which
    // is 1 within the band's near side and 0 beyond its far side: there the
    // distance itself is not needed.
    const bool fromOffset = loopKeep.size() != n && keepOffset.size() == n;
    // With level 10, half width 2 and a longest span of 3, the offset case needs distances up to
    // 12 and the plain case up to 18. The tiny enlargement keeps a distance right at the limit
    // from being lost to rounding.
    const double needed = prepared || loopKeep.size() == n ? 0.0
        : fromOffset                                       ? (level + halfWidth) * (1.0 + 1e-9) + 1e-9
                     : (level + halfWidth + 2.0 * longestCellSpan(mesh)) * (1.0 + 1e-9) + 1e-9;
    const std::vector<double> computed = prepared ? std::vector<double> {}
                                                  : distancesToPalmarSurface(patch, mesh->GetPoints(),
                                                      nullptr, needed, fromOffset ? level - halfWidth : 0.0);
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
            // Maps keep to a field around the level: with level 10 and half width 2, a keep of 1
            // becomes 8, 0.5 becomes 10 and 0 becomes 12. The clip takes what is at or below the
            // level, so a keep of 0.5 is the edge of the band.
            clip[i] = (1.0 - 2.0 * k) * halfWidth + level;
        }
        bool onePiece = false;
        band = cutBand(mesh, clip, patch, level, &onePiece);
        // A band in one piece has no fragments to drop.
        if (!onePiece)
            band = dropSmallFragments(band);
    } else {
        // The distance itself is the field here, and the pieces cutPalmarBand keeps are not
        // thinned out by size.
        band = cutPalmarBand(mesh, dist, patch, level);
    }
    if (!band || band->GetNumberOfCells() == 0)
        return nullptr;
    return band;
}

} // namespace splint
