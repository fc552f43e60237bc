// Band cells and side labels: which mesh cells a cut passes through, and on
// which side of it every other cell lies.
#include "tools/cut/CutBandService.h"

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

using Vec3 = CutBandService::Vec3;

/// Reads cell points without allocating per call; empty for deleted cells.
class CellReader {
public:
    explicit CellReader(vtkPolyData* mesh)
        : mesh_(mesh)
    {
    }
    // The returned list belongs to the reader and is refilled by the next call, so finish with one
    // cell before asking for another.
    vtkIdList* points(vtkIdType cellId)
    {
        if (mesh_->GetCellType(cellId) == VTK_EMPTY_CELL)
            ids_->Reset();
        else
            mesh_->GetCellPoints(cellId, ids_);
        return ids_;
    }

private:
    vtkPolyData* mesh_;
    vtkSmartPointer<vtkIdList> ids_ = vtkSmartPointer<vtkIdList>::New();
};

/// A shallow copy of `mesh` with its cells (and links) built, so that reading
/// cells never builds them lazily on the caller's mesh.
vtkSmartPointer<vtkPolyData> readableCopy(vtkPolyData* mesh, bool links)
{
    // The shallow copy shares the point and cell data, while the lookup structures are built on
    // the copy. Links are needed for GetCellEdgeNeighbors; callers that only read cell points
    // leave them out.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->ShallowCopy(mesh);
    copy->BuildCells();
    if (links)
        copy->BuildLinks();
    return copy;
}

// An id past the end of the list reads as 0.0, which the sign tests below count as the positive
// side.
double distanceAt(const std::vector<double>& distances, vtkIdType pointId)
{
    const auto i = static_cast<std::size_t>(pointId);
    return i < distances.size() ? distances[i] : 0.0;
}

/// Calls `visit` for every cell that shares an edge of `cellId`.
template <typename Visit>
void forEachEdgeNeighbour(vtkPolyData* mesh, vtkIdList* cellPoints, vtkIdType cellId, vtkIdList* scratch, Visit visit)
{
    // The modulo closes the polygon, so a triangle gives the edges 0-1, 1-2 and 2-0. A neighbour
    // sharing two edges is visited twice, so `visit` has to tolerate repeats. It must also leave
    // `cellPoints` and `scratch` alone, since both are still being read. The mesh needs its links
    // built.
    const vtkIdType n = cellPoints->GetNumberOfIds();
    for (vtkIdType k = 0; k < n; ++k) {
        mesh->GetCellEdgeNeighbors(cellId, cellPoints->GetId(k), cellPoints->GetId((k + 1) % n), scratch);
        for (vtkIdType j = 0; j < scratch->GetNumberOfIds(); ++j)
            visit(scratch->GetId(j));
    }
}

/// Squared distance from v to the segment a-b (projection clamped to its ends).
double segmentDistance2(const double v[3], const Vec3& a, const Vec3& b)
{
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double av[3] = {v[0] - a[0], v[1] - a[1], v[2] - a[2]};
    const double len2 = vtkMath::Dot(ab, ab);
    // A segment of zero length takes t = 0 and measures to a. For a = (0,0,0), b = (10,0,0) and v
    // = (13,4,0), t is 1.3, clamped to 1, and the result is 3*3 + 4*4 = 25.
    double t = len2 > 0.0 ? vtkMath::Dot(av, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double d[3] = {av[0] - t * ab[0], av[1] - t * ab[1], av[2] - t * ab[2]};
    return vtkMath::Dot(d, d);
}

/// Whether one vertex of the cell lies within the trim's limit past an end of
/// the curve (or no end is its closest part at all).
bool passesEndTest(vtkPolyData* mesh, vtkIdList* cellPoints, const CutBandService::EndTrim& trim)
{
    // Fewer than two points define no end to trim at, so every cell passes.
    const std::size_t count = trim.points.size();
    if (count < 2)
        return true;
    const Vec3& first = trim.points.front();
    const Vec3& last = trim.points.back();
    for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
        double v[3];
        mesh->GetPoint(cellPoints->GetId(k), v);
        const double toFirst[3] = {v[0] - first[0], v[1] - first[1], v[2] - first[2]};
        const double toLast[3] = {v[0] - last[0], v[1] - last[1], v[2] - last[2]};
        // How far a vertex reaches past an end is at most its reach along the
        // end's direction: a vertex within the limit there passes without the
        // search for its closest part of the curve.
        if (vtkMath::Dot(toFirst, trim.startDirection.data()) <= trim.limit
            && vtkMath::Dot(toLast, trim.endDirection.data()) <= trim.limit)
            return true;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t s = 0; s + 1 < count; ++s)
            best = std::min(best, segmentDistance2(v, trim.points[s], trim.points[s + 1]));
        // The same squared distance is computed in two ways here, so a small relative and absolute
        // slack keeps rounding from hiding that an end point is the closest part.
        const double guard = best + best * 1e-9 + 1e-30;
        // Stays 0 when the interior of the curve is closest. For a curve from (0,0,0) to (10,0,0)
        // and a limit of 0.5, the vertex (11,0,0) has the last point as its closest part and
        // reaches 1 past it, so it fails.
        double past = 0.0;
        if (vtkMath::Dot(toFirst, toFirst) <= guard)
            past = std::max(0.0, vtkMath::Dot(toFirst, trim.startDirection.data()));
        if (vtkMath::Dot(toLast, toLast) <= guard)
            past = std::max(past, vtkMath::Dot(toLast, trim.endDirection.data()));
        // One passing vertex is enough, so a cell lying across the limit is kept whole.
        if (past <= trim.limit)
            return true;
    }
    return false;
}

/// Sign of the distance at the cell's vertex of largest magnitude (the later
/// vertex wins a tie); +1 for a deleted or empty cell.
signed char seedLabel(vtkIdList* cellPoints, const std::vector<double>& distances)
{
    // Starting below zero lets a vertex at distance 0 be taken. Distances 0.2, -0.9, 0.1 select
    // -0.9 and give -1; the tie -0.5, 0.5 goes to the later value and gives +1.
    double best = -1.0, value = 0.0;
    for (vtkIdType k = 0; k < cellPoints->GetNumberOfIds(); ++k) {
        const double d = distanceAt(distances, cellPoints->GetId(k));
        if (std::abs(d) >= best) {
            best = std::abs(d);
            value = d;
        }
    }
    return value >= 0.0 ? 1 : -1;
}

} // namespace

// Copies the curve and finds the unit direction pointing out of it at each end, which
// passesEndTest uses to measure how far a vertex reaches past that end. A null curve gives no
// points, so the test lets every cell through.
CutBandService::EndTrim CutBandService::makeEndTrim(vtkPoints* curvePoints, double limit)
{
    EndTrim trim;
    trim.limit = limit;
    if (!curvePoints)
        return trim;
    const vtkIdType n = curvePoints->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        curvePoints->GetPoint(i, p.data());
        trim.points.push_back(p);
    }
    if (n < 2)
        return trim;
    // Walks inward until a point differs from the end, because coincident points have no
    // direction. For (0,0,0), (0,0,0), (2,0,0) the start direction is (-1,0,0). If all points
    // coincide the direction is zero and no reach is ever measured.
    auto direction = [&](std::size_t end, int step) {
        const Vec3& e = trim.points[end];
        for (auto k = static_cast<long long>(end) + step; k >= 0 && k < static_cast<long long>(n); k += step) {
            const Vec3& q = trim.points[static_cast<std::size_t>(k)];
            const double len = std::sqrt(vtkMath::Distance2BetweenPoints(e.data(), q.data()));
            if (len > 0.0)
                return Vec3 {(e[0] - q[0]) / len, (e[1] - q[1]) / len, (e[2] - q[2]) / len};
        }
        return Vec3 {0.0, 0.0, 0.0};
    };
    trim.startDirection = direction(0, 1);
    trim.endDirection = direction(static_cast<std::size_t>(n - 1), -1);
    return trim;
}

// Reads each cell once and stores what floodBandMask asks about it, together with a linked copy of
// the mesh, so one index can serve several masks over the same distances.
CutBandService::CellIndex CutBandService::indexCells(vtkPolyData* mesh, const std::vector<double>& distances)
{
    CellIndex index;
    if (!mesh)
        return index;
    index.mesh = readableCopy(mesh, true);
    const vtkIdType cellCount = index.mesh->GetNumberOfCells();
    index.straddles.assign(static_cast<std::size_t>(cellCount), 0);
    // Deleted cells keep infinity, so no finite tolerance ever makes them near.
    index.nearest.assign(static_cast<std::size_t>(cellCount), std::numeric_limits<double>::infinity());
    CellReader reader(index.mesh);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdList* pts = reader.points(c);
        bool positive = false, negative = false;
        double nearest = std::numeric_limits<double>::infinity();
        for (vtkIdType k = 0; k < pts->GetNumberOfIds(); ++k) {
            const double d = distanceAt(distances, pts->GetId(k));
            (d >= 0.0 ? positive : negative) = true;
            nearest = std::min(nearest, std::abs(d));
        }
        // Zero counts as positive: distances 0, 0.3, 0.5 do not straddle, while 0, -0.3, -0.5 do.
        // Vertex and line cells never straddle, as at least three points are required.
        index.straddles[static_cast<std::size_t>(c)] = pts->GetNumberOfIds() >= 3 && positive && negative;
        index.nearest[static_cast<std::size_t>(c)] = nearest;
    }
    return index;
}

// Untrimmed form. A near tolerance of 0 switches the near test off, because no absolute distance
// is below it, leaving only straddling cells.
std::vector<char> CutBandService::bandCellMask(
    vtkPolyData* mesh, const std::vector<double>& distances, const std::vector<vtkIdType>& seedCells)
{
    return floodBandMask(indexCells(mesh, distances), seedCells, nullptr, nullptr, 0.0);
}

std::vector<char> CutBandService::trimmedBandCellMask(vtkPolyData* mesh, const std::vector<double>& distances,
    const std::vector<vtkIdType>& seedCells, vtkPoints* curvePoints, const std::vector<char>* nearMask, double limit)
{
    const EndTrim trim = makeEndTrim(curvePoints, limit);
    return floodBandMask(indexCells(mesh, distances), seedCells, &trim, nearMask, 0.0);
}

// Takes nearness from the distances stored in the index instead of a separate mask, so another
// tolerance or limit needs no new pass over the cells.
std::vector<char> CutBandService::trimmedBandCellMask(const CellIndex& index,
    const std::vector<vtkIdType>& seedCells, vtkPoints* curvePoints, double nearTolerance, double limit)
{
    const EndTrim trim = makeEndTrim(curvePoints, limit);
    return floodBandMask(index, seedCells, &trim, nullptr, nearTolerance);
}

// Marks cells by distance alone, whether or not they connect to the curve; the flood adds that
// condition. The comparison is strict, so a tolerance of 0 marks nothing. Only cell points are
// read, hence a copy without links.
std::vector<char> CutBandService::nearBandCellMask(
    vtkPolyData* mesh, const std::vector<double>& distances, double tolerance)
{
    if (!mesh)
        return {};
    const vtkSmartPointer<vtkPolyData> readable = readableCopy(mesh, false);
    const vtkIdType cellCount = readable->GetNumberOfCells();
    std::vector<char> near(static_cast<std::size_t>(cellCount), 0);
    CellReader reader(readable);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdList* pts = reader.points(c);
        for (vtkIdType k = 0; k < pts->GetNumberOfIds(); ++k)
            if (std::abs(distanceAt(distances, pts->GetId(k))) < tolerance) {
                near[static_cast<std::size_t>(c)] = 1;
                break;
            }
    }
    return near;
}

// Spreads breadth-first from the seed cells across shared edges, through admissible cells that
// pass the end test. Cells whose distances change sign elsewhere on the mesh stay out unless a
// chain of such cells links them to a seed. Returns 1 for reached cells, or an empty mask when the
// index has no mesh.
std::vector<char> CutBandService::floodBandMask(const CellIndex& index,
    const std::vector<vtkIdType>& seedCells, const EndTrim* trim, const std::vector<char>* nearMask,
    double nearTolerance)
{
    vtkPolyData* mesh = index.mesh;
    if (!mesh)
        return {};
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    std::vector<char> mask(static_cast<std::size_t>(cellCount), 0);
    CellReader reader(mesh);

    // 0 untested, 1 passes, 2 fails: each cell meets the end test once.
    std::vector<char> endVerdict(trim ? static_cast<std::size_t>(cellCount) : 0, 0);
    // A cell may join by straddling the blade, by lying within the tolerance, or by being set in
    // the caller's mask; cells beyond the end of a short mask count as not near.
    auto admissible = [&](vtkIdType c) {
        const auto i = static_cast<std::size_t>(c);
        return index.straddles[i] || index.nearest[i] < nearTolerance
            || (nearMask && i < nearMask->size() && (*nearMask)[i]);
    };
    std::deque<vtkIdType> queue;
    // The range check drops seeds of -1, meaning no cell under that curve point. A cell is marked
    // as it is queued, so it enters the queue once and the flood ends.
    auto visit = [&](vtkIdType c) {
        if (c < 0 || c >= cellCount || !admissible(c) || mask[static_cast<std::size_t>(c)])
            return;
        if (trim) {
            char& verdict = endVerdict[static_cast<std::size_t>(c)];
            if (verdict == 0)
                verdict = passesEndTest(mesh, reader.points(c), *trim) ? 1 : 2;
            if (verdict == 2)
                return;
        }
        mask[static_cast<std::size_t>(c)] = 1;
        queue.push_back(c);
    };
    // The cell being expanded needs a list of its own: `visit` may call reader.points, which would
    // overwrite the reader's list in the middle of the edge loop.
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    auto expand = [&](vtkIdType c) {
        mesh->GetCellPoints(c, cellPoints);
        forEachEdgeNeighbour(mesh, cellPoints, c, neighbours, visit);
    };
    for (vtkIdType seed : seedCells) {
        visit(seed);
        // A curve point can sit in a cell that is not itself admissible, for example when the
        // blade only grazes it. Such a seed stays unmarked, but its neighbours are tried so the
        // flood can still start.
        if (seed >= 0 && seed < cellCount && !admissible(seed) && mesh->GetCellType(seed) != VTK_EMPTY_CELL)
            expand(seed);
    }
    while (!queue.empty()) {
        const vtkIdType c = queue.front();
        queue.pop_front();
        expand(c);
    }
    return mask;
}

// Gives each cell outside the band +1 or -1 and leaves band cells at 0. The distance sign is read
// only where a region starts, and the rest of the region inherits it, because the sign is
// meaningful next to the curve but may flip farther away.
std::vector<signed char> CutBandService::labelWholeSides(
    vtkPolyData* mesh, const std::vector<double>& distances, const std::vector<char>& bandMask)
{
    if (!mesh)
        return {};
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    std::vector<signed char> labels(static_cast<std::size_t>(cellCount), 0);
    auto inBand = [&](vtkIdType c) {
        const auto i = static_cast<std::size_t>(c);
        return i < bandMask.size() && bandMask[i] != 0;
    };
    const vtkSmartPointer<vtkPolyData> linked = readableCopy(mesh, true);
    mesh = linked;
    CellReader reader(mesh);
    auto cellPoints = vtkSmartPointer<vtkIdList>::New();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    std::deque<vtkIdType> queue;
    auto neighboursOf = [&](vtkIdType c, auto&& visit) {
        if (mesh->GetCellType(c) == VTK_EMPTY_CELL)
            return;
        mesh->GetCellPoints(c, cellPoints);
        forEachEdgeNeighbour(mesh, cellPoints, c, neighbours, visit);
    };
    // Passes a cell's label on to unlabelled neighbours outside the band. The first label to
    // arrive stays, and band cells stop the spread, which keeps the two sides apart.
    auto flood = [&]() {
        while (!queue.empty()) {
            const vtkIdType c = queue.front();
            queue.pop_front();
            const signed char label = labels[static_cast<std::size_t>(c)];
            neighboursOf(c, [&](vtkIdType nb) {
                if (!inBand(nb) && labels[static_cast<std::size_t>(nb)] == 0) {
                    labels[static_cast<std::size_t>(nb)] = label;
                    queue.push_back(nb);
                }
            });
        }
    };

    // Every cell bordering the band takes its own sign before any label spreads. Flooding inside
    // this loop could let a label from elsewhere reach such a cell first.
    for (vtkIdType b = 0; b < cellCount; ++b) {
        if (!inBand(b))
            continue;
        neighboursOf(b, [&](vtkIdType nb) {
            if (!inBand(nb) && labels[static_cast<std::size_t>(nb)] == 0) {
                labels[static_cast<std::size_t>(nb)] = seedLabel(reader.points(nb), distances);
                queue.push_back(nb);
            }
        });
    }
    flood();
    // What is left touches no band cell by an edge, such as a separate shell. Flooding after each
    // pick gives the whole piece the sign of its first cell. Deleted cells end up as +1.
    for (vtkIdType c = 0; c < cellCount; ++c) {
        if (inBand(c) || labels[static_cast<std::size_t>(c)] != 0)
            continue;
        labels[static_cast<std::size_t>(c)] = seedLabel(reader.points(c), distances);
        queue.push_back(c);
        flood();
    }
    return labels;
}
