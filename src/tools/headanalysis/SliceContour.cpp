/*
 * Cuts polygon meshes with planes and turns the cuts into contours: each triangle gives a segment,
 * segment ends are welded on a grid, the segments are chained into polylines, and the loop of
 * largest area stands for its level. slicePolyDataByPlane runs the cutting and chaining for a
 * plane of any direction, and extractSliceContour applies it to a horizontal plane and picks the
 * loop. For many heights there are two routes: extractSliceContours hands the cutting to vtkCutter
 * and assigns the joined polylines to levels, while extractSliceContoursExactly uses the segment
 * code here, one task per plane. Both end in pickMainContourLoop, which marks a level without a
 * usable loop by leaving its contour not valid.
 */
#include "tools/headanalysis/SliceContour.h"

#include "scene/GeometryInputChecks.h"
#include "scene/SegmentChains.h"
#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>

namespace headanalysis {

namespace {

using P3 = std::array<double, 3>;

// The cut through one triangle before welding. The order of a and b follows the triangle's edge
// numbering, so neighbouring segments may run against each other, and both ends may be the same
// point where only a vertex touches the plane.
struct Segment {
    P3 a;
    P3 b;
    bool inPlaneEdge = false; ///< both ends are mesh vertices lying in the plane
};

/// Endpoint key on the 0.01 mm grid.
struct WeldKey {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    bool operator==(const WeldKey&) const = default;
};

struct WeldKeyHash {
    std::size_t operator()(const WeldKey& k) const noexcept
    {
        // The coordinates are widened to 64 bits before multiplying, since a key near 2e9 times
        // these factors would overflow 32-bit arithmetic.
        const std::int64_t h = (static_cast<std::int64_t>(k.x) * 73856093)
            ^ (static_cast<std::int64_t>(k.y) * 19349663) ^ (static_cast<std::int64_t>(k.z) * 83492791);
        return static_cast<std::size_t>(h);
    }
};

// Has to pass for both ends of a segment before keyOf sees them: the key scales by 100, so 2e7 mm
// becomes 2e9, just below the 32-bit limit of 2147483647.
bool weldable(const P3& p)
{
    const double r = geom::kMaxCoordinateMm;
    return geom::finiteInRange(p[0], -r, r) && geom::finiteInRange(p[1], -r, r)
        && geom::finiteInRange(p[2], -r, r);
}

// Rounds to the nearest 0.01 mm, so 1.2349 gives 123 and 1.2351 gives 124. Two points that
// straddle such a border stay separate however close they are, which is why edgeCrossing takes
// care to return identical coordinates for a shared edge.
WeldKey keyOf(const P3& p)
{
    return {static_cast<std::int32_t>(std::lround(p[0] * 100.0)),
        static_cast<std::int32_t>(std::lround(p[1] * 100.0)),
        static_cast<std::int32_t>(std::lround(p[2] * 100.0))};
}

double dot(const P3& a, const P3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Expects a unit normal, so that the result is in mm. Distances below 1e-9 become exactly 0.0, and
// the comparisons with 0.0 in edgeCrossing and intersectTriangle rely on that.
double signedDistance(const P3& p, const P3& origin, const P3& n)
{
    const double d = dot({p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]}, n);
    return std::abs(d) < 1e-9 ? 0.0 : d;
}

/// Where the plane crosses the edge u-v (u on or above it, v below). A vertex
/// on the plane is itself the crossing; otherwise the point is interpolated
/// from the lexicographically smaller end, so the two triangles of an edge
/// (and duplicated vertices of a triangle soup) give the very same point.
P3 edgeCrossing(const P3& u, double du, const P3& v, double dv)
{
    if (du == 0.0)
        return u;
    // Interpolating from a fixed end matters because u to v and v to u can differ in the last
    // bits. The distances are swapped together with the points.
    const bool uFirst = u < v;
    const P3& p = uFirst ? u : v;
    const P3& q = uFirst ? v : u;
    const double dp = uFirst ? du : dv;
    const double dq = uFirst ? dv : du;
    // The ends lie on opposite sides and du is not zero here, so the divisor cannot be zero. With
    // dp = 3 and dq = -1 the crossing is at 3 / 4 = 0.75 of the way from p to q.
    const double s = dp / (dp - dq);
    return {p[0] + (q[0] - p[0]) * s, p[1] + (q[1] - p[1]) * s, p[2] + (q[2] - p[2]) * s};
}

/// The segment the plane cuts from one triangle. A vertex on the plane
/// counts as lying above it (a symbolic shift of the plane downwards), so
/// every crossed triangle has exactly two crossed edges, an edge in the
/// plane is given by just one of its triangles where the surface passes
/// through, and a surface that only touches the plane gives nothing of length.
void intersectTriangle(const P3 (&t)[3], const P3& origin, const P3& n, std::vector<Segment>& out)
{
    const double d[3] = {signedDistance(t[0], origin, n), signedDistance(t[1], origin, n),
        signedDistance(t[2], origin, n)};
    const bool above[3] = {d[0] >= 0.0, d[1] >= 0.0, d[2] >= 0.0};
    // Covers a triangle lying wholly in the plane too: its three distances are 0.0, all count as
    // above, and it gives no segment.
    if (above[0] == above[1] && above[1] == above[2])
        return;
    P3 found[2];
    int count = 0;
    for (int e = 0; e < 3; ++e) {
        const int iu = e;
        const int iv = (e + 1) % 3;
        if (above[iu] == above[iv])
            continue;
        // The end that is above goes first, as edgeCrossing requires. Going round a triangle with
        // mixed sides the side changes exactly twice, so both entries of found are filled and
        // never more.
        found[count++]
            = above[iu] ? edgeCrossing(t[iu], d[iu], t[iv], d[iv]) : edgeCrossing(t[iv], d[iv], t[iu], d[iu]);
    }
    // The vertex that is alone on its side: for above = {true, false, true} vertices 0 and 1
    // differ, 0 and 2 agree, so it is vertex 1.
    const int lone = above[0] != above[1] ? (above[0] != above[2] ? 0 : 1) : 2;
    // Only a triangle hanging below the plane can set this. With distances {-2, 0, 0} vertex 0 is
    // alone and the segment is the edge between vertices 1 and 2; with {2, 0, 0} the function has
    // already returned.
    const bool inPlaneEdge = !above[lone] && d[(lone + 1) % 3] == 0.0 && d[(lone + 2) % 3] == 0.0;
    out.push_back({found[0], found[1], inPlaneEdge});
}

/// The segments over welded points: ends on one 0.01 mm grid key are one
/// point (the first position seen), a segment whose ends weld together is
/// dropped, and an edge in the plane given by both its triangles (the
/// surface touches the plane there from below) cancels out.
struct WeldedSegments {
    // Indexed by the ids used in segments. A point stays here even when its segments were dropped
    // or cancelled, so some may belong to no segment.
    std::vector<P3> points;
    std::vector<mesh::IdSegment> segments;
    vtkIdType pointCount() const { return static_cast<vtkIdType>(points.size()); }
};

// Gives the ends of the segments shared ids so that they can be chained. Ids are handed out in the
// order the points are first met, so the result depends on the order of the input segments. The
// ends must have passed weldable.
WeldedSegments weldSegments(const std::vector<Segment>& segments)
{
    WeldedSegments welded;
    std::unordered_map<WeldKey, vtkIdType, WeldKeyHash> ids;
    ids.reserve(2 * segments.size());
    auto idOf = [&](const P3& p) {
        // The proposed id is the index the point will get if it is new, so the push must follow
        // each insertion for ids and points to stay in step.
        const auto [it, inserted] = ids.try_emplace(keyOf(p), static_cast<vtkIdType>(welded.points.size()));
        if (inserted)
            welded.points.push_back(p);
        return it->second;
    };
    // For each edge in the plane, the positions in welded.segments of its copies. The smaller id
    // comes first in the key, so copies running in opposite directions meet under one entry.
    std::map<mesh::IdSegment, std::vector<std::size_t>> inPlane;
    welded.segments.reserve(segments.size());
    for (const Segment& s : segments) {
        const vtkIdType a = idOf(s.a);
        const vtkIdType b = idOf(s.b);
        if (a == b)
            continue;
        // The position has to be noted before the push below, while size() is still the index this
        // segment will take.
        if (s.inPlaneEdge)
            inPlane[{std::min(a, b), std::max(a, b)}].push_back(welded.segments.size());
        welded.segments.push_back({a, b});
    }
    // Remove pairs of copies: a surface crossing the plane along an edge gives
    // it once; each further pair is a touch and would add a detour of zero area.
    for (const auto& [edge, copies] : inPlane) {
        // Starting at the remainder keeps one copy of an odd number and none of an even one: 1
        // copy starts at 1 and removes nothing, 2 copies lose both, 3 keep the first. Removed
        // segments become {0, 0} rather than being erased, so the other stored positions stay
        // correct.
        for (std::size_t k = copies.size() % 2; k < copies.size(); ++k)
            welded.segments[copies[k]] = {0, 0};
    }
    return welded;
}

// Area of the polygon in either winding. The index wraps round, so the edge from the last point to
// the first is included and the loop need not repeat its first point.
double shoelaceArea(const ContourLoop& loop)
{
    double sum = 0.0;
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ContourPoint2& p = loop[i];
        const ContourPoint2& q = loop[(i + 1) % n];
        sum += p.x * q.y - p.y * q.x;
    }
    return 0.5 * std::abs(sum);
}

// Starts with the edge from the last point back to the first, then adds the others. A loop of two
// points therefore counts its distance twice, there and back.
double closedLength(const ContourLoop& loop)
{
    if (loop.size() < 2)
        return 0.0;
    double length = std::hypot(loop.front().x - loop.back().x, loop.front().y - loop.back().y);
    for (std::size_t i = 1; i < loop.size(); ++i)
        length += std::hypot(loop[i].x - loop[i - 1].x, loop[i].y - loop[i - 1].y);
    return length;
}

// Position of t between two knots, not clamped to 0..1. An interval of almost no width gives 0
// instead of a division by zero, which happens where contour points coincide.
double ratio(double t, double ta, double tb)
{
    return tb - ta > 1e-12 ? (t - ta) / (tb - ta) : 0.0;
}

ContourPoint2 lerp(const ContourPoint2& a, const ContourPoint2& b, double f)
{
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

double dist(const ContourPoint2& a, const ContourPoint2& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

/// Appends the segments cut from the triangles of `cells` (polygons as fans,
/// strips as strip triangles).
void intersectCellsWithPlane(vtkPolyData* mesh, vtkCellArray* cells, bool strips, const P3& origin,
    const P3& normal, std::vector<Segment>& out)
{
    if (!cells || cells->GetNumberOfCells() == 0)
        return;
    if (!strips && mesh->GetPoints()) {
        // Polygons as fans, read straight from the stored coordinates and
        // ids: the same corners in the same order as through the cell
        // iterator and the points' tuples.
        polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
            polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
                P3 tri[3];
                const auto corner = [&](auto id, P3& p) {
                    const auto* q = xyz + 3 * static_cast<std::size_t>(id);
                    p = {static_cast<double>(q[0]), static_cast<double>(q[1]), static_cast<double>(q[2])};
                };
                for (vtkIdType c = 0; c < count; ++c) {
                    const auto* ids = conn + offsets[c];
                    const auto n = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
                    // A quad with corners 0, 1, 2, 3 gives the triangles (0, 1, 2) and (0, 2, 3).
                    // Cells with fewer than three corners never enter the loop.
                    for (vtkIdType k = 2; k < n; ++k) {
                        corner(ids[0], tri[0]);
                        corner(ids[k - 1], tri[1]);
                        corner(ids[k], tri[2]);
                        intersectTriangle(tri, origin, normal, out);
                    }
                }
            });
        });
        return;
    }
    auto it = vtk::TakeSmartPointer(cells->NewIterator());
    P3 tri[3];
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n < 3)
            continue;
        for (vtkIdType k = 2; k < n; ++k) {
            // A strip of ids 0 to 4 gives (0, 1, 2), (1, 2, 3) and (2, 3, 4). The winding
            // alternates along a strip, which does no harm because the cut segments carry no
            // direction.
            const vtkIdType a = strips ? ids[k - 2] : ids[0];
            mesh->GetPoint(a, tri[0].data());
            mesh->GetPoint(ids[k - 1], tri[1].data());
            mesh->GetPoint(ids[k], tri[2].data());
            intersectTriangle(tri, origin, normal, out);
        }
    }
}

/// Drops a last point that repeats the first (within 1e-4 mm).
void dropRepeatedEnd(ContourLoop& loop)
{
    // Area, length and resampling all close a loop by wrapping round, so a repeated end would only
    // add an edge of almost no length. The comparison uses squared distances, hence 1e-8.
    if (loop.size() >= 2) {
        const double dx = loop.back().x - loop.front().x;
        const double dy = loop.back().y - loop.front().y;
        if (dx * dx + dy * dy <= 1e-8)
            loop.pop_back();
    }
}

/// The main loop of one plane's segments as extractSliceContour reads it
/// from slicePolyDataByPlane's polylines, whose points are stored as floats.
SliceContour contourOfSegments(std::vector<Segment> segments, double z)
{
    // Must come before welding, because keyOf cannot represent such coordinates.
    // slicePolyDataByPlane applies the same filter at the same stage.
    std::erase_if(segments, [](const Segment& s) { return !weldable(s.a) || !weldable(s.b); });
    const WeldedSegments welded = weldSegments(segments);
    std::vector<ContourLoop> loops;
    for (const mesh::IdChain& chain : mesh::chainSegments(welded.segments, welded.pointCount())) {
        if (chain.size() < 3)
            continue;
        ContourLoop loop;
        loop.reserve(chain.size());
        for (const vtkIdType id : chain) {
            const P3& p = welded.points[static_cast<std::size_t>(id)];
            // The round trip through float reproduces the precision of the points in
            // slicePolyDataByPlane's output. Keeping the doubles would make area and perimeter
            // differ slightly from those of extractSliceContour.
            loop.push_back({static_cast<double>(static_cast<float>(p[0])), static_cast<double>(static_cast<float>(p[1]))});
        }
        // Has to run before the loop is judged, since the repeated end would otherwise count
        // towards the three points a loop needs.
        dropRepeatedEnd(loop);
        loops.push_back(std::move(loop));
    }
    return pickMainContourLoop(std::move(loops), z);
}

} // namespace

// Returns an object in every case, never null. A mesh of two points or fewer, an unusable plane or
// a mesh with non-finite points gives an empty one, so callers have to check for lines and points.
vtkSmartPointer<vtkPolyData> slicePolyDataByPlane(
    const vtkSmartPointer<vtkPolyData>& mesh, const double origin[3], const double normal[3])
{
    auto output = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() <= 2)
        return output;
    const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Written as a negated comparison so that a NaN length is rejected as well as a tiny one.
    if (!(len >= 1e-12) || !std::isfinite(len) || !std::isfinite(origin[0]) || !std::isfinite(origin[1])
        || !std::isfinite(origin[2]))
        return output;
    if (!geom::allPointsFinite(mesh)) // a non-finite point never ends a chain
        return output;
    const P3 n {normal[0] / len, normal[1] / len, normal[2] / len};
    const P3 o {origin[0], origin[1], origin[2]};

    std::vector<Segment> segments;
    segments.reserve(4096);
    // Polygons go before strips. The order of the segments decides which position a welded point
    // takes and how the ids run.
    intersectCellsWithPlane(mesh, mesh->GetPolys(), false, o, n, segments);
    intersectCellsWithPlane(mesh, mesh->GetStrips(), true, o, n, segments);
    // The weld keys hold coordinates up to 2e7 mm: a piece beyond (a stray
    // vertex, a broken unit) cannot be welded and is left out.
    std::erase_if(segments, [](const Segment& s) { return !weldable(s.a) || !weldable(s.b); });

    const WeldedSegments welded = weldSegments(segments);
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    for (const mesh::IdChain& chain : mesh::chainSegments(welded.segments, welded.pointCount())) {
        lines->InsertNextCell(static_cast<vtkIdType>(chain.size()));
        // Points are written out afresh for each chain, so a point that occurs in two chains is
        // stored twice and the polylines share no ids.
        for (vtkIdType id : chain)
            lines->InsertCellPoint(
                points->InsertNextPoint(welded.points[static_cast<std::size_t>(id)].data()));
    }
    output->SetPoints(points);
    output->SetLines(lines);
    return output;
}

// Keeps x and y only, so it suits polylines from horizontal cuts. The ids must be valid for
// points; a missing array or a count of zero gives an empty loop.
ContourLoop loopFromPolyline(vtkPoints* points, const vtkIdType* ids, vtkIdType count)
{
    ContourLoop loop;
    if (!points || !ids || count <= 0)
        return loop;
    loop.reserve(static_cast<std::size_t>(count));
    double p[3];
    for (vtkIdType i = 0; i < count; ++i) {
        points->GetPoint(ids[i], p);
        loop.push_back({p[0], p[1]});
    }
    dropRepeatedEnd(loop);
    return loop;
}

// Chooses the loop with the largest enclosed area and consumes the list. The area is measured on
// the loop as cut, the perimeter on a smoothed copy. When no loop qualifies, the result carries z
// but is not valid.
SliceContour pickMainContourLoop(std::vector<ContourLoop>&& loops, double z)
{
    SliceContour result;
    result.z = z;
    // An index one past the end stands for no loop chosen yet.
    std::size_t best = loops.size();
    double bestArea = 0.0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (loops[i].size() < 3)
            continue;
        const double area = shoelaceArea(loops[i]);
        // Small loops never qualify, even when they are the only ones: a 9 by 9 mm square (81 mm²)
        // is passed over, a 10 by 10 mm one is kept.
        if (area < 100.0)
            continue;
        if (best == loops.size() || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    if (best == loops.size() || loops[best].size() < 3)
        return result;
    result.valid = true;
    result.areaMm2 = bestArea;
    result.points = std::move(loops[best]);
    // Reads result.points, so it must follow the move above. The stored points remain the original
    // ones; only the length comes from the curve resampled at 1 mm.
    result.perimeterMm = closedLength(resampleClosedContour(result.points, 1.0));
    return result;
}

// Lays a closed centripetal Catmull-Rom curve through the points, samples it densely, then walks
// the samples to place points at equal arc length. Loops of fewer than four points and a spacing
// that is not positive (NaN included) return the loop unchanged.
ContourLoop resampleClosedContour(const ContourLoop& loop, double spacingMm)
{
    if (!(spacingMm > 0.0) || loop.size() < 4)
        return loop;
    const std::size_t n = loop.size();
    ContourLoop dense;
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n before subtracting keeps the unsigned index from wrapping below zero at i = 0.
        const ContourPoint2& p0 = loop[(i + n - 1) % n];
        const ContourPoint2& p1 = loop[i];
        const ContourPoint2& p2 = loop[(i + 1) % n];
        const ContourPoint2& p3 = loop[(i + 2) % n];
        const double edge = dist(p1, p2);
        // About four samples per spacing: an edge of 2.5 mm at 1 mm spacing gets 10 steps. The cap
        // is applied while the value is still a double, so a huge edge cannot overflow the int.
        int steps = static_cast<int>(std::min(std::ceil(edge / spacingMm * 4.0), 512.0));
        // Even the shortest edge keeps two steps, which means one curve point between its ends.
        if (steps < 3)
            steps = 2;
        const double t0 = 0.0;
        // Knots advance by the square root of the point distance, which is what makes the curve
        // centripetal. The small minimum keeps them from falling back to zero steps when
        // neighbouring points coincide.
        const double t1 = t0 + std::max(1e-12, std::sqrt(dist(p0, p1)));
        const double t2 = t1 + std::max(1e-12, std::sqrt(edge));
        const double t3 = t2 + std::max(1e-12, std::sqrt(dist(p2, p3)));
        // The original point goes in as it is, so the curve passes through every input point; j
        // then starts at 1 to avoid repeating it.
        dense.push_back(p1);
        for (int j = 1; j < steps; ++j) {
            const double t = t1 + (static_cast<double>(j) / steps) * (t2 - t1);
            // Since t lies between t1 and t2, this one extrapolates beyond p1 and a3 extrapolates
            // before p2. The blends below bring them together, three points narrowing to two and
            // then to one.
            const ContourPoint2 a1 = lerp(p0, p1, t1 > 1e-12 ? (t - t0) / (t1 - t0) : 0.0);
            const ContourPoint2 a2 = lerp(p1, p2, ratio(t, t1, t2));
            const ContourPoint2 a3 = lerp(p2, p3, ratio(t, t2, t3));
            const ContourPoint2 b1 = lerp(a1, a2, ratio(t, t0, t2));
            const ContourPoint2 b2 = lerp(a2, a3, ratio(t, t1, t3));
            dense.push_back(lerp(b1, b2, ratio(t, t1, t2)));
        }
    }
    const std::size_t m = dense.size();
    if (m < 4)
        return loop;
    // Entry i is the arc length up to dense point i. The extra last entry includes the closing
    // edge, so it is the full length of the curve.
    std::vector<double> cumulative(m + 1, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        cumulative[i + 1] = cumulative[i] + dist(dense[i], dense[(i + 1) % m]);
    const double total = cumulative[m];
    if (total < 1e-12)
        return loop;
    // A loop kilometres long (a broken unit) would need more samples than memory holds.
    constexpr double kMaxSamples = 1 << 20;
    // A curve of 560.4 mm at 1 mm spacing gets 560 samples, and the real step becomes 560.4 / 560
    // mm, so the samples divide the curve evenly with no short remainder.
    long long count = std::llround(std::min(total / spacingMm, kMaxSamples));
    // A contour needs at least three points, however coarse the spacing.
    if (count < 4)
        count = 3;
    ContourLoop out;
    out.reserve(static_cast<std::size_t>(count));
    std::size_t edge = 0;
    for (long long j = 0; j < count; ++j) {
        // The last sample stays one step short of total, so the first point is not repeated at the
        // end.
        const double s = static_cast<double>(j) * total / static_cast<double>(count);
        // The search resumes from the previous edge, because s only grows; the whole walk is a
        // single pass over the dense points.
        while (edge < m && cumulative[edge + 1] < s)
            ++edge;
        if (edge >= m) {
            out.push_back(dense.back());
            continue;
        }
        const double edgeLength = cumulative[edge + 1] - cumulative[edge];
        const double f = edgeLength > 1e-12 ? (s - cumulative[edge]) / edgeLength : 0.0;
        out.push_back(lerp(dense[edge], dense[(edge + 1) % m], f));
    }
    return out;
}

SliceContour extractSliceContour(vtkPolyData* mesh, double z)
{
    SliceContour invalid;
    invalid.z = z;
    if (!mesh || mesh->GetNumberOfPoints() <= 2)
        return invalid;
    const double origin[3] = {0.0, 0.0, z};
    const double normal[3] = {0.0, 0.0, 1.0};
    const vtkSmartPointer<vtkPolyData> cut = slicePolyDataByPlane(mesh, origin, normal);
    vtkCellArray* lines = cut->GetLines();
    if (!lines || lines->GetNumberOfCells() == 0 || !cut->GetPoints())
        return invalid;
    std::vector<ContourLoop> loops;
    auto it = vtk::TakeSmartPointer(lines->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        // Nothing here asks whether a polyline is closed: an open one is treated as a loop whose
        // last point joins the first by a straight edge.
        if (n >= 3)
            loops.push_back(loopFromPolyline(cut->GetPoints(), ids, n));
    }
    return pickMainContourLoop(std::move(loops), z);
}

namespace {

/// What the cutter is given of `mesh` for planes at `heights`: its points
/// and the polygons whose heights span one of the planes (with room for
/// rounding), in their order; the mesh itself where it holds other cells
/// than polygons or cell data, or for one plane. A polygon that spans no
/// plane gives the cutter nothing, and what the others give (their points
/// and lines, in their order) does not depend on it.
vtkSmartPointer<vtkPolyData> cutterInput(vtkPolyData* mesh, std::vector<double> heights)
{
    vtkSmartPointer<vtkPolyData> input = mesh;
    vtkCellArray* polys = mesh->GetPolys();
    // Cell data would no longer match the cells once some are left out, so such a mesh goes to the
    // cutter whole.
    if (heights.size() < 2 || !polys || mesh->GetNumberOfPolys() != mesh->GetNumberOfCells()
        || mesh->GetCellData()->GetNumberOfArrays() > 0)
        return input;
    std::sort(heights.begin(), heights.end());
    constexpr double kRoom = 1e-6;
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    bool all = true;
    polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            std::vector<vtkIdType> ids;
            for (vtkIdType c = 0; c < count; ++c) {
                const auto n = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
                // The reversed infinite bounds make a cell without points span nothing, and it is
                // left out.
                double lo = std::numeric_limits<double>::infinity();
                double hi = -lo;
                ids.resize(static_cast<std::size_t>(n));
                for (vtkIdType k = 0; k < n; ++k) {
                    ids[static_cast<std::size_t>(k)] = static_cast<vtkIdType>(conn[offsets[c] + k]);
                    const auto id = static_cast<std::size_t>(ids[static_cast<std::size_t>(k)]);
                    const double z = static_cast<double>(xyz[3 * id + 2]);
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
                // Finds the lowest plane not below the polygon and checks that it is not above it.
                // With planes at 10, 20 and 30, a polygon from 12 to 18 finds 20 and is dropped,
                // while one from 12 to 21 is kept.
                const auto s = std::lower_bound(heights.begin(), heights.end(), lo - kRoom);
                if (s == heights.end() || *s > hi + kRoom) {
                    all = false;
                    continue;
                }
                kept->InsertNextCell(n, ids.data());
            }
        });
    });
    if (all)
        return input;
    input = vtkSmartPointer<vtkPolyData>::New();
    // The points are shared rather than renumbered, so the kept cells can use their old ids and
    // the point data still fits.
    input->SetPoints(mesh->GetPoints());
    input->SetPolys(kept);
    input->GetPointData()->PassData(mesh->GetPointData());
    return input;
}

} // namespace

std::vector<SliceContour> extractSliceContours(vtkPolyData* mesh, const std::vector<double>& heights)
{
    std::vector<SliceContour> result(heights.size());
    // The height is filled in first, so that a level keeps it even on an early return.
    for (std::size_t k = 0; k < heights.size(); ++k)
        result[k].z = heights[k];
    if (!mesh || mesh->GetNumberOfPoints() <= 2 || heights.empty() || !geom::allPointsFinite(mesh))
        return result;
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, 0.0, 0.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    vtkNew<vtkCutter> cutter;
    cutter->SetCutFunction(plane);
    std::vector<std::size_t> cut; // the levels that can be cut (finite heights)
    for (std::size_t k = 0; k < heights.size(); ++k) {
        if (std::isfinite(heights[k])) {
            // Values are numbered by the count of finite heights so far, so a skipped height
            // leaves no gap among them; cut leads from that number back to the index in heights.
            cutter->SetValue(static_cast<int>(cut.size()), heights[k]);
            cut.push_back(k);
        }
    }
    if (cut.empty())
        return result;
    std::vector<double> levels;
    for (const std::size_t k : cut)
        levels.push_back(heights[k]);
    cutter->SetInputData(cutterInput(mesh, levels));
    cutter->Update();
    if (cutter->GetOutput()->GetNumberOfPoints() == 0)
        return result;
    const vtkSmartPointer<vtkPolyData> joined = mesh::joinLineSegments(cutter->GetOutput());
    vtkPolyData* strips = joined;
    vtkCellArray* lines = strips->GetLines();
    if (!lines || lines->GetNumberOfCells() == 0 || !strips->GetPoints())
        return result;
    std::vector<std::vector<ContourLoop>> candidates(heights.size());
    auto it = vtk::TakeSmartPointer(lines->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n < 3)
            continue;
        // A polyline lies in one horizontal plane, so its first point tells the level. The nearest
        // height is taken because the stored z may differ slightly from the one requested.
        const double z = strips->GetPoint(ids[0])[2];
        std::size_t nearest = cut.front();
        for (const std::size_t k : cut) {
            if (std::abs(heights[k] - z) < std::abs(heights[nearest] - z))
                nearest = k;
        }
        candidates[nearest].push_back(loopFromPolyline(strips->GetPoints(), ids, n));
    }
    for (std::size_t k = 0; k < heights.size(); ++k)
        result[k] = pickMainContourLoop(std::move(candidates[k]), heights[k]);
    return result;
}

std::vector<SliceContour> extractSliceContoursExactly(vtkPolyData* mesh, const std::vector<double>& heights)
{
    std::vector<SliceContour> result(heights.size());
    for (std::size_t k = 0; k < heights.size(); ++k)
        result[k].z = heights[k];
    if (!mesh || mesh->GetNumberOfPoints() <= 2 || !mesh->GetPoints() || heights.empty()
        || !geom::allPointsFinite(mesh))
        return result;
    // Strips and non-finite heights take the slower path, one plane at a time. The sorting and
    // searching below would not work with a NaN among the heights.
    const bool plain = (!mesh->GetStrips() || mesh->GetStrips()->GetNumberOfCells() == 0)
        && std::all_of(heights.begin(), heights.end(), [](double z) { return std::isfinite(z); });
    if (!plain) {
        for (std::size_t k = 0; k < heights.size(); ++k)
            result[k] = extractSliceContour(mesh, heights[k]);
        return result;
    }
    // The planes in ascending order; each triangle is handed to the planes
    // its heights span (with room for the plane's 1e-9 snap), in cell order,
    // so every plane meets the triangles it would meet alone, in the same order.
    std::vector<std::size_t> order(heights.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Only the indices are sorted. sorted[s] belongs to heights[order[s]], and results are written
    // back through order, so the caller sees the original sequence.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return heights[a] < heights[b]; });
    std::vector<double> sorted(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        sorted[k] = heights[order[k]];
    constexpr double kRoom = 1e-6;
    std::vector<std::vector<std::array<vtkIdType, 3>>> met(order.size());
    polydata_cells::withPointCoordinates(mesh->GetPoints(), [&](const auto* xyz) {
        const auto z = [&](vtkIdType id) { return static_cast<double>(xyz[3 * static_cast<std::size_t>(id) + 2]); };
        polydata_cells::withCellArrays(mesh->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType count) {
            for (vtkIdType c = 0; c < count; ++c) {
                const auto* ids = conn + offsets[c];
                const auto n = static_cast<vtkIdType>(offsets[c + 1] - offsets[c]);
                for (vtkIdType k = 2; k < n; ++k) {
                    const std::array<vtkIdType, 3> tri {static_cast<vtkIdType>(ids[0]),
                        static_cast<vtkIdType>(ids[k - 1]), static_cast<vtkIdType>(ids[k])};
                    const double lo = std::min({z(tri[0]), z(tri[1]), z(tri[2])}) - kRoom;
                    const double hi = std::max({z(tri[0]), z(tri[1]), z(tri[2])}) + kRoom;
                    // With planes at 0, 5, 10 and 15, a triangle from z = 4 to 11 is listed for 5
                    // and 10. One listed only because of the extra room costs a call to
                    // intersectTriangle, which finds no crossing.
                    for (auto s = std::lower_bound(sorted.begin(), sorted.end(), lo);
                         s != sorted.end() && *s <= hi; ++s)
                        met[static_cast<std::size_t>(s - sorted.begin())].push_back(tri);
                }
            }
        });
    });
    vtkPoints* points = mesh->GetPoints();
    // The tasks need no lock: each reads its own list in met and writes one element of result,
    // which already has its full size.
    tbb::parallel_for(std::size_t {0}, order.size(), [&](std::size_t s) {
        const double z = sorted[s];
        std::vector<Segment> segments;
        P3 tri[3];
        for (const std::array<vtkIdType, 3>& t : met[s]) {
            // This form of GetPoint fills the task's own buffer; the one that returns a pointer
            // uses storage shared inside the points object.
            for (int c = 0; c < 3; ++c)
                points->GetPoint(t[static_cast<std::size_t>(c)], tri[c].data());
            intersectTriangle(tri, {0.0, 0.0, z}, {0.0, 0.0, 1.0}, segments);
        }
        result[order[s]] = contourOfSegments(std::move(segments), z);
    });
    return result;
}

// Samples horizontal contours over the height of the head and returns the one with the longest
// perimeter, the lowest on a tie. Without a measurable head or any valid contour the result is a
// default one, not valid.
SliceContour maxPerimeterContourAcrossLevels(vtkPolyData* mesh, int levelCount)
{
    if (!mesh || mesh->GetNumberOfPoints() < 3)
        return {};
    // The levels span the head itself, not debris or a stray vertex far from it.
    const vtkSmartPointer<vtkPolyData> head = geom::measuredHead(mesh).mesh;
    if (!head)
        return {};
    double b[6];
    head->GetBounds(b);
    const double ext = b[5] - b[4];
    if (!(ext > 0.001))
        return {};
    // At least two levels, since n - 1 divides below.
    const int n = std::clamp(levelCount, 2, kMaxContourLevels);
    std::vector<double> levels(static_cast<std::size_t>(n));
    // Levels run from 5 % to 95 % of the height, both included: for z from 0 to 200 and three
    // levels they are 10, 100 and 190.
    for (int k = 0; k < n; ++k)
        levels[static_cast<std::size_t>(k)] = b[4] + 0.05 * ext + (static_cast<double>(k) / (n - 1)) * 0.9 * ext;
    std::vector<SliceContour> contours = extractSliceContours(head, levels);
    SliceContour best;
    double bestPerimeter = 0.0;
    for (SliceContour& c : contours) {
        if (c.valid && c.perimeterMm > bestPerimeter) {
            bestPerimeter = c.perimeterMm;
            best = std::move(c);
        }
    }
    return best;
}

// Intersects the line through centre at angleRad in the xy plane with the contour's edges and
// returns the outermost crossing behind and ahead, in that order. An end with no crossing stays at
// the centre, and both ends take the centre's z.
std::pair<ChordEnd, ChordEnd> chordThroughPoint(
    const vtkSmartPointer<vtkPolyData>& contour, const double centre[3], double angleRad)
{
    const ChordEnd c {centre[0], centre[1], centre[2]};
    ChordEnd back = c;
    ChordEnd ahead = c;
    if (!contour || !contour->GetPoints() || contour->GetNumberOfPoints() == 0)
        return {back, ahead};
    vtkCellArray* lines = contour->GetLines();
    if (!lines)
        return {back, ahead};
    const double ca = std::cos(angleRad);
    const double sa = std::sin(angleRad);
    double backDist = 0.0;
    double aheadDist = 0.0;
    auto it = vtk::TakeSmartPointer(lines->NewIterator());
    double p[3];
    double q[3];
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        // Only consecutive points form edges here, so a closed contour has to repeat its first
        // point for its closing edge to be found.
        for (vtkIdType i = 0; i + 1 < n; ++i) {
            contour->GetPoint(ids[i], p);
            contour->GetPoint(ids[i + 1], q);
            // Cross product of the line's direction and the edge. Near zero the edge is parallel
            // to the line or has no length, and the divisions below would be meaningless.
            const double m = ca * (q[1] - p[1]) - sa * (q[0] - p[0]);
            if (std::abs(m) < 1e-10)
                continue;
            // t is the position along the edge, s the signed distance along the line. For the
            // centre at 0, angle 0 and an edge from (50, -10) to (50, 30), m is 40, t is 10 / 40 =
            // 0.25 and s is 2000 / 40 = 50, so the hit is (50, 0).
            const double t = ((p[0] - c[0]) * sa - (p[1] - c[1]) * ca) / m;
            if (t < 0.0 || t > 1.0)
                continue;
            const double s = ((p[0] - c[0]) * (q[1] - p[1]) - (q[0] - p[0]) * (p[1] - c[1])) / m;
            const ChordEnd hit {c[0] + s * ca, c[1] + s * sa, c[2]};
            const double along = (hit[0] - c[0]) * ca + (hit[1] - c[1]) * sa;
            const double d = std::hypot(hit[0] - c[0], hit[1] - c[1]);
            // Keeping the farthest hit makes the chord span the whole outline where a concave
            // contour is crossed several times. A hit exactly at the centre belongs to neither
            // side.
            if (along > 0.0 && d > aheadDist) {
                aheadDist = d;
                ahead = hit;
            } else if (along < 0.0 && d > backDist) {
                backDist = d;
                back = hit;
            }
        }
    }
    return {back, ahead};
}

} // namespace headanalysis
