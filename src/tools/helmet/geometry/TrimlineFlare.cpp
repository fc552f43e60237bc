/*
 * Bends the strip of a surface beside its open border outwards, like the flared edge of a bell.
 * The border is found as the longest chain of edges used by a single polygon. Each of its points
 * then gets a normal and a tangent pointing off the rim, and both are smoothed along the loop. A
 * distance field tells each vertex its nearest loop segment and the place on it, and a tabulated
 * bend profile turns that distance into a shift along the blended tangent and normal. One index
 * ties the parts together: loop point j, frame j and field segment j (from point j to the next)
 * belong to each other, so the order of the loop must not change in between.
 */
#include "tools/helmet/geometry/TrimlineFlare.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace helmet::shell {

namespace {

// Arc length between two entries of the profile table. flareProfile builds the table with it and
// applyTrimlineFlare turns distances into table positions with it, so both must use the same
// value.
constexpr double kProfileStepMm = 0.01;

using Edge = std::pair<vtkIdType, vtkIdType>;

double dot(const Point3& a, const Point3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Point3& a)
{
    return std::sqrt(dot(a, a));
}
Point3 add(const Point3& a, const Point3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Point3 sub(const Point3& a, const Point3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point3 scale(const Point3& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}
bool finite(const Point3& a)
{
    return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}
Point3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Point3 p;
    mesh->GetPoint(id, p.data());
    return p;
}
/// a minus its component along the unit vector n.
Point3 reject(const Point3& a, const Point3& n)
{
    return sub(a, scale(n, dot(a, n)));
}

/// Edges used by exactly one polygon (polygons of at least 3 points; cyclic
/// pairs of distinct ids), keyed (smaller id, larger id), sorted.
std::vector<Edge> boundaryEdgesOf(vtkPolyData* mesh)
{
    std::vector<Edge> edges;
    edges.reserve(static_cast<std::size_t>(mesh->GetPolys()->GetNumberOfConnectivityIds()));
    polydata_cells::forEachPolygon(mesh, [&](vtkIdType n, const vtkIdType* ids) {
        if (n < 3)
            return;
        for (vtkIdType k = 0; k < n; ++k) {
            const vtkIdType a = ids[k];
            const vtkIdType b = ids[(k + 1) % n];
            if (a != b)
                edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    });
    // Sorting puts equal edges side by side, so the length of a run is the number of polygons
    // using that edge. Triangles (0, 1, 2) and (2, 1, 3) give (1, 2) twice, which is dropped, and
    // four edges once, which are kept. Edges shared by three or more polygons are dropped as well.
    // The result stays sorted, which the binary search in walkBoundaryChains needs.
    std::sort(edges.begin(), edges.end());
    std::vector<Edge> boundary;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i + 1;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        if (j - i == 1)
            boundary.push_back(edges[i]);
        i = j;
    }
    return boundary;
}

bool hasPolygons(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0 && mesh->GetPolys() && mesh->GetPolys()->GetNumberOfCells() > 0;
}

// The wrap-around index adds the segment from the last point back to the first, also for a chain
// whose walk did not return to its start. An empty list gives 0.
double closedPerimeter(const std::vector<Point3>& points)
{
    double length = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
        length += norm(sub(points[(i + 1) % points.size()], points[i]));
    return length;
}

/// Boundary chains of at least 3 points, walked by the lowest free neighbour.
std::vector<std::vector<vtkIdType>> walkBoundaryChains(const std::vector<Edge>& boundary, vtkIdType pointCount)
{
    // Indexed by point id, so `pointCount` has to be larger than any id in `boundary`.
    std::vector<std::vector<vtkIdType>> adjacency(static_cast<std::size_t>(pointCount));
    std::vector<vtkIdType> vertices;
    for (const auto& [a, b] : boundary) {
        adjacency[static_cast<std::size_t>(a)].push_back(b);
        adjacency[static_cast<std::size_t>(b)].push_back(a);
        vertices.push_back(a);
        vertices.push_back(b);
    }
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    // Ascending neighbours make nextFree return the lowest free id, so the same mesh gives the
    // same chains in the same order.
    for (const vtkIdType v : vertices)
        std::sort(adjacency[static_cast<std::size_t>(v)].begin(), adjacency[static_cast<std::size_t>(v)].end());

    // `boundary` is sorted and free of repeats: an edge's index is its position.
    std::vector<char> walked(boundary.size(), 0);
    // Valid only for pairs that are in `boundary`; for another pair lower_bound would give the
    // position of a different edge. The callers take their pairs from `adjacency`, which holds
    // just these. With the edges (0,1), (0,3), (1,2), (2,3), the pair 3, 0 becomes (0,3) and gives
    // index 1.
    auto edgeIndex = [&](vtkIdType a, vtkIdType b) {
        const Edge key {std::min(a, b), std::max(a, b)};
        return static_cast<std::size_t>(std::lower_bound(boundary.begin(), boundary.end(), key) - boundary.begin());
    };
    auto isWalked = [&](vtkIdType a, vtkIdType b) { return walked[edgeIndex(a, b)] != 0; };
    auto markWalked = [&](vtkIdType a, vtkIdType b) { walked[edgeIndex(a, b)] = 1; };
    auto nextFree = [&](vtkIdType v) -> vtkIdType {
        for (const vtkIdType nb : adjacency[static_cast<std::size_t>(v)])
            if (!isWalked(v, nb))
                return nb;
        return -1;
    };

    std::vector<std::vector<vtkIdType>> chains;
    // A step uses up one edge, so a walk also ends by running out of edges. Where no vertex has
    // more than two boundary edges, it needs at most `pointCount` steps, half of this cap.
    const std::int64_t maxSteps = 2 * static_cast<std::int64_t>(pointCount);
    for (const vtkIdType start : vertices) {
        // A vertex where several borders touch can start more than one chain, hence a loop and not
        // a single test. It ends because each pass marks at least one edge as walked.
        while (nextFree(start) >= 0) {
            std::vector<vtkIdType> chain {start};
            vtkIdType current = start;
            for (std::int64_t step = 0; step < maxSteps; ++step) {
                const vtkIdType nb = nextFree(current);
                if (nb < 0)
                    break;
                markWalked(current, nb);
                // The closing edge is marked but the start is not added again: a square hole gives
                // 0, 1, 2, 3. Code that uses the chain closes it by wrapping the index.
                if (nb == start)
                    break;
                chain.push_back(nb);
                current = nb;
            }
            // Shorter chains are dropped, but their edges stay marked, so they are not walked
            // again from another vertex.
            if (chain.size() >= 3)
                chains.push_back(std::move(chain));
        }
    }
    return chains;
}

double lerp(double a, double b, double f)
{
    return (1.0 - f) * a + f * b;
}

/// Outward normal and rim-pointing tangent per loop point.
struct LoopFrames {
    // Entry j belongs to loop point j.
    std::vector<Point3> n;
    // As loopFrames builds it, a unit vector perpendicular to the normal, or zero where no
    // direction could be found.
    std::vector<Point3> t;
};

// Two passes of 1-2-1 averaging around the closed loop; scaling to unit length takes the place of
// dividing by 4. Normals (1,0,0), (1,0,0), (0,1,0) in a row sum to (3,1,0) for the middle point,
// which becomes about (0.95, 0.32, 0).
void smoothFramesAlongLoop(LoopFrames& frames)
{
    const std::size_t count = frames.n.size();
    for (int pass = 0; pass < 2; ++pass) {
        // The pass reads from this copy, so a point does not see neighbours already changed in the
        // same pass and the result does not depend on where the loop starts.
        const LoopFrames previous = frames;
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t before = (j + count - 1) % count;
            const std::size_t after = (j + 1) % count;
            const Point3 nSum = add(add(previous.n[before], scale(previous.n[j], 2.0)), previous.n[after]);
            const double nLength = norm(nSum);
            if (nLength >= 1e-12)
                frames.n[j] = scale(nSum, 1.0 / nLength);
            // Projected against the normal smoothed just above, so the pair stays perpendicular. A
            // zero tangent can take its direction from its neighbours here, while a sum that
            // cancels out leaves the old vector in place.
            const Point3 tSum
                = reject(add(add(previous.t[before], scale(previous.t[j], 2.0)), previous.t[after]), frames.n[j]);
            const double tLength = norm(tSum);
            if (tLength >= 1e-12)
                frames.t[j] = scale(tSum, 1.0 / tLength);
        }
    }
}

/// Point normals of the input as the flare needs them (no splitting, no
/// automatic orientation); null when they cannot be computed.
vtkSmartPointer<vtkDataArray> flareNormals(vtkPolyData* input)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(input);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, and the loop's point ids would no longer
    // index the normals. The point count is compared below for the same reason.
    normals->SplittingOff();
    normals->ConsistencyOn();
    // Consistent winding makes the normals agree with one another but leaves open whether they
    // face in or out; orientationSign settles that afterwards.
    normals->AutoOrientNormalsOff();
    normals->NonManifoldTraversalOn();
    normals->Update();
    vtkPolyData* out = normals->GetOutput();
    if (!out || out->GetNumberOfPoints() != input->GetNumberOfPoints() || !out->GetPointData()->GetNormals())
        return nullptr;
    // The returned smart pointer holds its own reference, so the array outlives the filter that
    // made it.
    return out->GetPointData()->GetNormals();
}

/// Frames at the loop points: the oriented normal (radial from the box centre
/// where it vanishes) and the tangent away from the interior neighbours' mean
/// (or from the loop centre), projected into the tangent plane.
LoopFrames loopFrames(vtkPolyData* mesh, const TrimlineLoop& loop, vtkDataArray* normals, double sigma)
{
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    // Marks the points of all borders, not only of the given loop, so the neighbour means below
    // are taken from interior points alone.
    std::vector<char> onBoundary(static_cast<std::size_t>(pointCount), 0);
    for (const auto& [a, b] : boundaryEdgesOf(mesh)) {
        onBoundary[static_cast<std::size_t>(a)] = 1;
        onBoundary[static_cast<std::size_t>(b)] = 1;
    }
    // Neighbour sums are kept per point; a point walked twice shares them.
    std::vector<int> slot(static_cast<std::size_t>(pointCount), -1);
    // Maps a point id to its first position in the loop. Every loop id gets a slot, so the lookup
    // further down cannot yield -1.
    for (std::size_t j = 0; j < loop.ids.size(); ++j)
        if (slot[static_cast<std::size_t>(loop.ids[j])] < 0)
            slot[static_cast<std::size_t>(loop.ids[j])] = static_cast<int>(j);
    std::vector<Point3> sums(loop.ids.size(), Point3 {0.0, 0.0, 0.0});
    std::vector<int> counts(loop.ids.size(), 0);
    polydata_cells::forEachPolygon(mesh, [&](vtkIdType n, const vtkIdType* ids) {
        if (n < 3)
            return;
        for (vtkIdType a = 0; a < n; ++a) {
            const int s = slot[static_cast<std::size_t>(ids[a])];
            if (s < 0)
                continue;
            // All other corners of the polygon count as neighbours, including those across a
            // diagonal. An interior point shared by two polygons is added twice and weighs double
            // in the mean.
            for (vtkIdType b = 0; b < n; ++b) {
                if (b == a || onBoundary[static_cast<std::size_t>(ids[b])])
                    continue;
                sums[static_cast<std::size_t>(s)] = add(sums[static_cast<std::size_t>(s)], pointOf(mesh, ids[b]));
                ++counts[static_cast<std::size_t>(s)];
            }
        }
    });

    double bounds[6];
    mesh->GetBounds(bounds);
    const Point3 centre {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const Point3 loopCentre = loopCentroid(loop.points);
    LoopFrames frames;
    frames.n.resize(loop.ids.size());
    frames.t.resize(loop.ids.size());
    for (std::size_t j = 0; j < loop.ids.size(); ++j) {
        const Point3 p = loop.points[j];
        Point3 raw;
        normals->GetTuple(loop.ids[j], raw.data());
        Point3 n = scale(raw, sigma);
        const double length = norm(n);
        if (length >= 1e-12)
            n = scale(n, 1.0 / length);
        // The length is either about 1 or almost 0 at this point, so 0.5 separates the two cases;
        // the negated comparison also catches NaN. The last resort, +z, is for a point lying on
        // the box centre itself.
        if (!(norm(n) >= 0.5)) {
            const Point3 radial = sub(p, centre);
            const double r = norm(radial);
            n = r < 1e-12 ? Point3 {0.0, 0.0, 1.0} : scale(radial, 1.0 / r);
        }
        const int s = slot[static_cast<std::size_t>(loop.ids[j])];
        // Points from the interior neighbours to the rim point, thus off the surface: a rim point
        // at z = 10 whose neighbours average z = 8 gets +2 in z. The loop centre stands in when
        // all neighbours lie on a border.
        const Point3 q = counts[static_cast<std::size_t>(s)] > 0
            ? sub(p, scale(sums[static_cast<std::size_t>(s)], 1.0 / counts[static_cast<std::size_t>(s)]))
            : sub(p, loopCentre);
        const Point3 t = reject(q, n);
        const double tLength = norm(t);
        frames.n[j] = n;
        // Zero marks a tangent that could not be found. Smoothing may still fill it; otherwise
        // applyTrimlineFlare gives up with an error.
        frames.t[j] = tLength < 1e-12 ? Point3 {0.0, 0.0, 0.0} : scale(t, 1.0 / tLength);
    }
    return frames;
}

/// −1 when the normals point, on the whole, towards the bounding-box centre.
double orientationSign(vtkPolyData* mesh, vtkDataArray* normals)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    const Point3 centre {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    // Sums the outward part of the normals over all points, with points far from the centre
    // weighing more. On a sphere of radius 100 with inward normals each point adds -100, so the
    // result is -1. A sum of exactly zero keeps the normals as they are.
    double sum = 0.0;
    for (vtkIdType k = 0; k < mesh->GetNumberOfPoints(); ++k) {
        Point3 n;
        normals->GetTuple(k, n.data());
        sum += dot(sub(pointOf(mesh, k), centre), n);
    }
    return sum < 0.0 ? -1.0 : 1.0;
}

/// Unit blend of two frame vectors at `f`; `fallback` when degenerate.
Point3 blendUnit(const Point3& a, const Point3& b, double f, const Point3* along, const Point3& fallback)
{
    // Opposite vectors cancel at f = 0.5 and leave no direction, which is when `fallback` is used;
    // non-finite input ends there too. With `along` set, the result is made perpendicular to it
    // before scaling.
    Point3 v {lerp(a[0], b[0], f), lerp(a[1], b[1], f), lerp(a[2], b[2], f)};
    if (along)
        v = reject(v, *along);
    const double length = norm(v);
    return length < 1e-12 || !std::isfinite(length) ? fallback : scale(v, 1.0 / length);
}

} // namespace

TrimlineLoop extractTrimlineLoop(vtkPolyData* mesh)
{
    TrimlineLoop loop;
    if (!hasPolygons(mesh))
        return loop;
    const std::vector<Edge> boundary = boundaryEdgesOf(mesh);
    loop.boundaryEdgeCount = static_cast<int>(boundary.size());
    const auto chains = walkBoundaryChains(boundary, mesh->GetNumberOfPoints());
    loop.loopCount = static_cast<int>(chains.size());
    // Starting below zero lets even a chain of zero length be accepted. The strict comparison
    // keeps the first of equally long chains. Without any chain the ids stay empty, which
    // applyTrimlineFlare reports as an error.
    double best = -1.0;
    for (const auto& chain : chains) {
        std::vector<Point3> points;
        points.reserve(chain.size());
        for (const vtkIdType id : chain)
            points.push_back(pointOf(mesh, id));
        const double perimeter = closedPerimeter(points);
        if (perimeter > best) {
            best = perimeter;
            loop.ids = chain;
            loop.points = std::move(points);
            loop.perimeterMm = perimeter;
        }
    }
    return loop;
}

Point3 loopCentroid(const std::vector<Point3>& points)
{
    if (points.empty())
        return {0.0, 0.0, 0.0};
    if (points.size() == 1)
        return points.front();
    // Averages the segment midpoints weighted by segment length, so densely spaced points do not
    // pull the centre towards them. A square of side 2 with an extra point halfway along its
    // bottom edge gives y = 1, where the plain mean of its five points gives 0.8.
    Point3 sum {0.0, 0.0, 0.0};
    double total = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point3& a = points[i];
        const Point3& b = points[(i + 1) % points.size()];
        const double length = norm(sub(b, a));
        sum = add(sum, scale(add(a, b), length / 2.0));
        total += length;
    }
    return total <= 1e-12 ? points.front() : scale(sum, 1.0 / total);
}

// Builds a closed polyline whose cell j runs from point j to point j + 1, so the cell ids found by
// the locators' searches are loop indices. With fewer than two points nothing is built and
// hasLines() is false.
SolidTrimlineField::SolidTrimlineField(const std::vector<Point3>& loopPoints, double maxDistanceMm)
    : maxDistanceMm_(std::max(maxDistanceMm, 0.0))
{
    if (loopPoints.size() < 2)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the loop and shift the distances.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(loopPoints.size()));
    for (std::size_t j = 0; j < loopPoints.size(); ++j)
        points->SetPoint(static_cast<vtkIdType>(j), loopPoints[j].data());
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const auto count = static_cast<vtkIdType>(loopPoints.size());
    for (vtkIdType j = 0; j < count; ++j) {
        // The modulo closes the loop: with 4 points the last segment is {3, 0}.
        const vtkIdType segment[2] = {j, (j + 1) % count};
        lines->InsertNextCell(2, segment);
    }
    polyline_ = vtkSmartPointer<vtkPolyData>::New();
    polyline_->SetPoints(points);
    polyline_->SetLines(lines);
    cellLocator_ = vtkSmartPointer<vtkCellLocator>::New();
    cellLocator_->SetDataSet(polyline_);
    cellLocator_->BuildLocator();
    pointLocator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
    pointLocator_->SetDataSet(polyline_);
    pointLocator_->BuildLocator();
    cell_ = vtkSmartPointer<vtkGenericCell>::New();
    polyline_->GetBounds(bounds_);
}

SolidTrimlineField::~SolidTrimlineField() = default;

bool SolidTrimlineField::hasLines() const
{
    return polyline_ && polyline_->GetNumberOfLines() > 0;
}

// Within the radius this is the distance to the nearest segment; farther out it is the distance to
// the nearest loop point, which can be larger than that to the segment. `cell_` is scratch space
// written during the search, so one field should serve one thread at a time.
double SolidTrimlineField::distance(const double p[3], vtkIdType* segment, double* parameter) const
{
    // Both outputs are set before the first return, so they are defined on every path.
    if (segment)
        *segment = -1;
    if (parameter)
        *parameter = 0.0;
    if (!hasLines())
        return 1e30;
    double point[3] = {p[0], p[1], p[2]};
    // Farther than the radius from the polyline's box: no segment can be
    // within it, and the segment search would only scan empty buckets.
    double outside2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        // Zero inside the box's range on this axis, else the distance to the nearer side: for a
        // range of 0 to 10, p = 13 gives max(-13, 3, 0) = 3.
        const double gap = std::max({bounds_[2 * k] - p[k], p[k] - bounds_[2 * k + 1], 0.0});
        outside2 += gap * gap;
    }
    if (maxDistanceMm_ > 0.0 && outside2 <= maxDistanceMm_ * maxDistanceMm_) {
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double dist2 = 0.0;
        const vtkIdType found
            = cellLocator_->FindClosestPointWithinRadius(point, maxDistanceMm_, closest, cell_, cellId, subId, dist2);
        if (found && cellId >= 0) {
            if (segment)
                *segment = cellId;
            if (parameter) {
                // The parameter is the place of the closest point along the segment, 0 at its
                // start and 1 at its end. From (0,0,0) to (4,0,0) with the closest point at
                // (1,0,0) it is 4 / 16 = 0.25. Two coincident loop points make a segment without
                // length, which gives 0.
                const vtkIdType count = polyline_->GetNumberOfPoints();
                const Point3 a = pointOf(polyline_, cellId);
                const Point3 b = pointOf(polyline_, (cellId + 1) % count);
                const Point3 ab = sub(b, a);
                const double length2 = dot(ab, ab);
                const Point3 ac = sub(Point3 {closest[0], closest[1], closest[2]}, a);
                *parameter = length2 < 1e-18 ? 0.0 : std::clamp(dot(ac, ab) / length2, 0.0, 1.0);
            }
            return std::sqrt(std::max(dist2, 0.0));
        }
    }
    // The index of the nearest point is also that of the segment starting there, so with
    // `parameter` left at 0 the two outputs still name that point.
    const vtkIdType nearest = pointLocator_->FindClosestPoint(point);
    if (nearest < 0)
        return 1e30;
    if (segment)
        *segment = nearest;
    const Point3 q = pointOf(polyline_, nearest);
    return norm(sub(Point3 {p[0], p[1], p[2]}, q));
}

FlareProfile flareProfile(double bandMm, double rampMm, double angleDeg)
{
    FlareProfile table;
    // Written as a negated comparison so that a NaN band returns the empty table too.
    if (!(bandMm > 1e-9))
        return table;
    // Rounded up, so the table reaches the end of the band: 0.025 mm gives 3 steps and 4 entries.
    const auto steps = static_cast<std::size_t>(std::ceil(bandMm / kProfileStepMm));
    const double theta = angleDeg * std::numbers::pi / 180.0;
    // The angle by which the surface is turned at arc length s from the inner edge of the band.
    // Without a ramp the full angle applies from the start.
    auto phi = [&](double s) { return rampMm <= 1e-9 ? theta : theta * smoothstep(s / rampMm); };
    table.u.assign(steps + 1, 0.0);
    table.v.assign(steps + 1, 0.0);
    // Trapezoid sums of cos(phi) - 1 and sin(phi): u is the shift along the tangent against the
    // flat surface, v the rise along the normal. Bending in this way keeps the arc length instead
    // of stretching the band. With no ramp, 30 degrees and a 10 mm band, the rim ends at u = -1.34
    // and v = 5.
    for (std::size_t k = 1; k <= steps; ++k) {
        const double s0 = static_cast<double>(k - 1) * kProfileStepMm;
        // The last step is cut off at the band's end; for 0.025 mm it runs from 0.02 to 0.025.
        const double s1 = std::min(static_cast<double>(k) * kProfileStepMm, bandMm);
        const double half = (s1 - s0) / 2.0;
        table.u[k] = table.u[k - 1] + ((std::cos(phi(s0)) - 1.0) + (std::cos(phi(s1)) - 1.0)) * half;
        table.v[k] = table.v[k - 1] + (std::sin(phi(s0)) + std::sin(phi(s1))) * half;
    }
    return table;
}

FlareResult applyTrimlineFlare(vtkPolyData* liner, const TrimlineLoop& loop, const FlareParams& params)
{
    FlareResult result;
    if (!liner || liner->GetNumberOfPoints() == 0) {
        result.error = "Flare: boş giriş";
        return result;
    }
    result.mesh = vtkSmartPointer<vtkPolyData>::New();
    // All work is done on this copy, so `liner` stays as it was. Points are moved only after the
    // last check, so the error returns below hand back an unmoved copy.
    result.mesh->DeepCopy(liner);
    const double ramp = std::max(params.flareBlendMm, 0.0);
    // The ramp, where the angle builds up, lies on the inner side and the lip at the rim. Negative
    // widths count as 0.
    const double band = std::max(params.flareLipMm, 0.0) + ramp;
    result.bandMm = band;
    const vtkIdType pointCount = liner->GetNumberOfPoints();
    if (loop.ids.size() < 3) {
        result.error = "Flare: trimline döngüsü yok";
        return result;
    }
    // No angle or no band is a request for no flare and not an error, so no text is set. A NaN
    // passes this test and is caught by the next one.
    if (params.flareAngleDeg <= 0.0 || band <= 1e-9)
        return result;
    // The profile table holds one entry per 0.01 mm of band: a band metres wide is no flare.
    if (!(band <= kMaxFlareBandMm) || !std::isfinite(params.flareAngleDeg)) {
        result.error = "Flare: bant genişliği ya da açı ölçek dışı";
        return result;
    }
    // The ids index the arrays and points of this mesh; a loop taken from another mesh could reach
    // past their end.
    if (loop.points.size() != loop.ids.size()
        || std::any_of(loop.ids.begin(), loop.ids.end(), [&](vtkIdType id) { return id < 0 || id >= pointCount; })) {
        result.error = "Flare: trimline id'leri mesh ile uyumsuz";
        return result;
    }
    vtkSmartPointer<vtkDataArray> normals = flareNormals(liner);
    if (!normals) {
        result.error = "Flare: normal hesaplanamadı";
        return result;
    }
    vtkPolyData* mesh = result.mesh;
    // The sign comes from the same normals the frames are built from. Frames are checked only
    // after smoothing, which can repair a single missing tangent.
    LoopFrames frames = loopFrames(mesh, loop, normals, orientationSign(mesh, normals));
    smoothFramesAlongLoop(frames);
    for (std::size_t j = 0; j < frames.n.size(); ++j) {
        // Tangents are unit or zero vectors here, so 0.5 tells them apart. One bad frame stops the
        // whole flare, because the vertices near it would blend it into their shift.
        if (!(norm(frames.t[j]) >= 0.5) || !finite(frames.n[j]) || !finite(frames.t[j])) {
            result.error = "Flare: trimline çerçevesi dejenere";
            return result;
        }
    }
    const FlareProfile table = flareProfile(band, ramp, params.flareAngleDeg);
    const std::size_t last = table.u.size() - 1;
    // The radius is 1 mm wider than the band, so vertices inside the band are answered by the
    // segment search with a real parameter, and not by the nearest-point fallback.
    const SolidTrimlineField field(loop.points, 1.0 + band);
    if (!field.hasLines()) {
        result.error = "Flare: mesafe alanı kurulamadı";
        return result;
    }

    std::vector<char> onLoop(static_cast<std::size_t>(pointCount), 0);
    for (const vtkIdType id : loop.ids)
        onLoop[static_cast<std::size_t>(id)] = 1;
    const std::size_t loopSize = loop.ids.size();
    vtkPoints* points = mesh->GetPoints();
    double rimSum = 0.0;
    int rimCount = 0;
    // Vertices can be moved while the loop runs: a shift depends on the vertex's own old position,
    // and the field holds its own copy of the loop points.
    for (vtkIdType k = 0; k < pointCount; ++k) {
        Point3 p;
        points->GetPoint(k, p.data());
        vtkIdType segment = -1;
        double parameter = 0.0;
        const double d = field.distance(p.data(), &segment, &parameter);
        // A vertex exactly at the band's inner edge would get a shift of zero, so the flared part
        // joins the untouched surface without a step.
        if (!(d < band) || segment < 0)
            continue;
        // Position in the table, counted from the inner edge: with an 8 mm band, a vertex 3 mm
        // from the rim is 5 mm in, at about entry 500. The rim itself reads the end of the table.
        const double s = (band - d) / kProfileStepMm;
        const auto j0 = static_cast<std::size_t>(segment);
        const std::size_t j1 = (j0 + 1) % loopSize;
        // The normal is blended first because the tangent is then made perpendicular to it.
        const Point3 n = blendUnit(frames.n[j0], frames.n[j1], parameter, nullptr, frames.n[j0]);
        const Point3 t = blendUnit(frames.t[j0], frames.t[j1], parameter, &n, frames.t[j0]);
        // Both indices are held at the last entry, so rounding at the rim cannot read past the
        // table. When they coincide, the interpolation gives that entry whatever f is.
        const std::size_t i = std::min(static_cast<std::size_t>(std::floor(s)), last);
        const std::size_t i1 = std::min(i + 1, last);
        const double f = s - static_cast<double>(i);
        const Point3 displacement = add(scale(t, lerp(table.u[i], table.u[i1], f)), scale(n, lerp(table.v[i], table.v[i1], f)));
        // A vertex without a finite shift stays where it is and is not counted as moved.
        if (!finite(displacement))
            continue;
        points->SetPoint(k, add(p, displacement).data());
        ++result.movedVertexCount;
        if (onLoop[static_cast<std::size_t>(k)]) {
            rimSum += norm(displacement);
            ++rimCount;
        }
    }
    // The mean covers only loop vertices that were moved; with none of them it is 0 instead of a
    // division by zero.
    result.meanRimDisplacementMm = rimCount > 0 ? rimSum / rimCount : 0.0;
    // SetPoint does not mark the data as changed, so without these calls VTK could go on using
    // bounds computed before the move.
    points->Modified();
    mesh->Modified();
    // False, without an error text, when no vertex was shifted.
    result.ok = result.movedVertexCount > 0;
    return result;
}

} // namespace helmet::shell
