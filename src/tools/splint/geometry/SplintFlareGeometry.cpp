/*
 * Finds the open rims of a shell mesh and bends chosen stretches of them outward. computeFlare
 * walks the boundary edges into rings, builds directions per ring vertex, and lets each segment
 * record a displacement and a band weight per mesh point in one shared field. Points move after
 * all segments are recorded, so each segment measures the unbent shape. Then the order matters:
 * rim smoothing settles the rim, the carry step takes nearby points along with it, and band
 * smoothing evens out the transition. Ring vertex ids link these stages, so point numbering must
 * stay the same throughout.
 */
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ParametricFalloff.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/Smoothstep.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

namespace splint {

namespace {

using geom::vec3::Vec3;
namespace v3 = geom::vec3;

// Averaging unit vectors shortens them: two at right angles average to length 0.71. Callers
// therefore run this after each smoothing, before the vectors serve as directions again.
void normaliseAll(std::vector<RingPoint>& values)
{
    for (RingPoint& v : values)
        v = v3::unitIfLonger(v);
}

Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    Vec3 p;
    points->GetPoint(id, p.data());
    return p;
}

/// Mean of the centroids of the cells around mesh point `id`; false when no cell has a point.
bool meanCellCentroid(vtkPolyData* surface, vtkIdType id, Vec3& centre)
{
    vtkIdType cellCount = 0;
    vtkIdType* cells = nullptr;
    // Reads the cell links, so BuildLinks must have run on `surface`; computeFlare does that
    // before it asks for ring frames.
    surface->GetPointCells(id, cellCount, cells);
    Vec3 sum {0.0, 0.0, 0.0};
    int used = 0;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        surface->GetCellPoints(cells[c], count, ids);
        if (count < 1)
            continue;
        Vec3 cellSum {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < count; ++k)
            cellSum = v3::add(cellSum, pointOf(surface->GetPoints(), ids[k]));
        // Each cell contributes its own centroid with equal weight, whatever its size or number of
        // corners.
        sum = v3::add(sum, v3::scale(cellSum, 1.0 / static_cast<double>(count)));
        ++used;
    }
    if (used == 0)
        return false;
    centre = v3::scale(sum, 1.0 / used);
    return true;
}

} // namespace

std::vector<BoundaryRing> extractBoundaryRings(vtkPolyData* mesh)
{
    std::vector<BoundaryRing> rings;
    // A non-null result of pointsRefusal means the points are unusable; returning here keeps them
    // out of the edge filter and the locator.
    if (!mesh || mesh->GetNumberOfPoints() == 0 || pointsRefusal(mesh))
        return rings;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    // With the other three kinds switched off, the output holds just the edges that belong to a
    // single cell, which are the open rims.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    vtkPolyData* out = edges->GetOutput();
    if (!out || out->GetNumberOfPoints() == 0 || !out->GetLines() || out->GetLines()->GetNumberOfCells() == 0)
        return rings;

    const vtkIdType n = out->GetNumberOfPoints();
    // The filter numbers its output points afresh, so this table and `visited` are indexed by
    // filter points, not by mesh ids.
    std::vector<std::vector<vtkIdType>> adjacency(static_cast<std::size_t>(n));
    vtkCellArray* lines = out->GetLines();
    lines->InitTraversal();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    while (lines->GetNextCell(count, ids)) {
        // Handles a line cell of any length: a polyline of 4 points gives 3 links, and a cell of 0
        // or 1 points gives none. Each link is stored in both directions because the walk may
        // cross it either way.
        for (vtkIdType k = 0; k + 1 < count; ++k) {
            adjacency[static_cast<std::size_t>(ids[k])].push_back(ids[k + 1]);
            adjacency[static_cast<std::size_t>(ids[k + 1])].push_back(ids[k]);
        }
    }

    // The filter's points carry no mesh id here, so each one is matched back to the mesh by
    // position.
    auto locator = vtkSmartPointer<vtkPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    std::vector<vtkIdType> meshId(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        meshId[static_cast<std::size_t>(i)] = locator->FindClosestPoint(out->GetPoint(i));

    std::vector<char> visited(static_cast<std::size_t>(n), 0);
    // Scanning in ascending order makes ring numbering repeatable for the same mesh. This matters
    // because segments name their ring by index, and computeFlareAllRings extracts the rings
    // separately from computeFlare.
    for (vtkIdType start = 0; start < n; ++start) {
        const auto s = static_cast<std::size_t>(start);
        if (visited[s])
            continue;
        if (adjacency[s].empty()) {
            visited[s] = 1;
            continue;
        }
        BoundaryRing ring;
        std::unordered_set<vtkIdType> taken;
        vtkIdType current = start;
        vtkIdType previous = -1;
        // Marks each vertex as it is reached and stops when no unvisited neighbour remains. On a
        // simple loop 0-1-2-3 the walk ends at 3, since both its neighbours are visited; the
        // closing edge back to 0 is implied by the modulo indexing used elsewhere.
        while (!visited[static_cast<std::size_t>(current)]) {
            const auto c = static_cast<std::size_t>(current);
            visited[c] = 1;
            // Two filter points can match the same mesh point. The second is dropped from both
            // lists together, which keeps ids unique and `pointIds` aligned with `points`.
            if (taken.insert(meshId[c]).second) {
                ring.pointIds.push_back(meshId[c]);
                Vec3 p;
                out->GetPoint(current, p.data());
                ring.points.push_back(p);
            }
            vtkIdType next = -1;
            // The first unvisited neighbour wins, so the walking direction of a ring follows the
            // order in which its lines were stored.
            for (vtkIdType neighbour : adjacency[c]) {
                if (neighbour != previous && !visited[static_cast<std::size_t>(neighbour)]) {
                    next = neighbour;
                    break;
                }
            }
            if (next < 0)
                break;
            previous = current;
            current = next;
        }
        // Fewer than 3 vertices enclose nothing. The fragment takes up no ring index, and its
        // vertices stay marked, so it is not walked again.
        if (ring.points.size() < 3)
            continue;
        Vec3 sum {0.0, 0.0, 0.0};
        for (const RingPoint& p : ring.points)
            sum = v3::add(sum, p);
        ring.centroid = v3::scale(sum, 1.0 / static_cast<double>(ring.points.size()));
        rings.push_back(std::move(ring));
    }
    return rings;
}

vtkSmartPointer<vtkPolyData> computePointNormals(vtkPolyData* mesh)
{
    vtkSmartPointer<vtkPolyData> withNormals = geom::consistentPointNormals(mesh, false);
    if (!withNormals)
        return nullptr;
    // A deep copy, so that moving its points never reaches the input's arrays.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(withNormals);
    return copy;
}

void smoothClosedPolyline(std::vector<RingPoint>& values, int passes)
{
    const std::size_t n = values.size();
    if (n < 3 || passes < 1)
        return;
    std::vector<RingPoint> previous;
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads from this snapshot, so the result doesn't depend on the order of the
        // loop. The weights add up to 1: a lone value 4 among zeros becomes 1, 2, 1 after one
        // pass, with the sum unchanged.
        previous = values;
        for (std::size_t j = 0; j < n; ++j) {
            const RingPoint& a = previous[(j + n - 1) % n];
            const RingPoint& b = previous[j];
            const RingPoint& c = previous[(j + 1) % n];
            for (std::size_t k = 0; k < 3; ++k)
                values[j][k] = 0.25 * a[k] + 0.5 * b[k] + 0.25 * c[k];
        }
    }
}

RingFrame computeRingFrame(const BoundaryRing& ring, vtkPolyData* surface, vtkDataArray* pointNormals)
{
    const std::size_t n = ring.points.size();
    RingFrame frame;
    frame.tangents.assign(n, RingPoint {0.0, 0.0, 0.0});
    frame.normals.assign(n, RingPoint {0.0, 0.0, 0.0});
    frame.outward.assign(n, RingPoint {0.0, 0.0, 0.0});
    if (n < 3)
        return frame;
    const vtkIdType surfacePoints = surface ? surface->GetNumberOfPoints() : 0;
    const vtkIdType normalCount = pointNormals ? pointNormals->GetNumberOfTuples() : 0;
    for (std::size_t j = 0; j < n; ++j) {
        // Central difference across the two neighbours, wrapping at the ends: vertex 0 of a ring
        // of 10 uses vertices 1 and 9.
        frame.tangents[j] = v3::unitIfLonger(v3::sub(ring.points[(j + 1) % n], ring.points[(j + n - 1) % n]));
        const vtkIdType id = j < ring.pointIds.size() ? ring.pointIds[j] : -1;
        // A vertex without a usable normal keeps the zero vector; the smoothing below can then
        // fill it from its neighbours.
        if (id >= 0 && id < normalCount && pointNormals->GetNumberOfComponents() == 3) {
            Vec3 nv;
            pointNormals->GetTuple(id, nv.data());
            frame.normals[j] = v3::unitIfLonger(nv);
        }
    }
    // Tangents and normals must be smoothed and made unit length before the next loop: its
    // projection removes the normal part of a vector correctly only when the normal has length 1.
    smoothClosedPolyline(frame.tangents, 2);
    smoothClosedPolyline(frame.normals, 2);
    normaliseAll(frame.tangents);
    normaliseAll(frame.normals);

    for (std::size_t j = 0; j < n; ++j) {
        const vtkIdType id = j < ring.pointIds.size() ? ring.pointIds[j] : -1;
        Vec3 out {0.0, 0.0, 0.0};
        Vec3 centre;
        if (surface && id >= 0 && id < surfacePoints && meanCellCentroid(surface, id, centre)) {
            // The vector from the rim vertex to the mean centroid points into the surface.
            // Removing its normal part and reversing it gives the outward direction: v = (-1, 0,
            // 0.5) with normal (0, 0, 1) becomes (-1, 0, 0), then (1, 0, 0).
            const Vec3 v = v3::sub(centre, ring.points[j]);
            const Vec3& nv = frame.normals[j];
            out = v3::scale(v3::madd(v, -v3::dot(v, nv), nv), -1.0);
        }
        // Reached when there are no usable cells, or when the vector lies almost along the normal
        // and nothing is left after projection. The cross product is still perpendicular to both
        // the rim and the normal.
        if (v3::norm(out) < 1e-9)
            out = v3::cross(frame.tangents[j], frame.normals[j]);
        frame.outward[j] = v3::unitIfLonger(out);
    }
    // Neighbouring centroids jump with the triangulation, so the outward directions get more
    // passes than the tangents; otherwise the jumps would show up as ripples in the bend.
    smoothClosedPolyline(frame.outward, 4);
    smoothClosedPolyline(frame.normals, 3);
    normaliseAll(frame.outward);
    normaliseAll(frame.normals);
    return frame;
}

std::vector<bool> segmentVertexMask(
    std::int64_t ringSize, std::int64_t startIdx, std::int64_t endIdx, bool arcShortWay)
{
    if (ringSize <= 0)
        return {};
    std::vector<bool> mask(static_cast<std::size_t>(ringSize), false);
    // An index outside the ring selects every vertex. computeFlareAllRings relies on this by
    // passing -1 for both ends.
    if (startIdx < 0 || endIdx < 0 || startIdx >= ringSize || endIdx >= ringSize) {
        mask.assign(mask.size(), true);
        return mask;
    }
    // Adding ringSize - 1 is a step of -1 modulo the size without a negative remainder. In a ring
    // of 10 from 8 to 2, one way covers 8, 9, 0, 1, 2 and the other 8, 7, 6, 5, 4, 3, 2.
    const std::int64_t step = arcShortWay ? 1 : ringSize - 1;
    // Ends because steps of +1 or -1 reach every index and `endIdx` is in range here. Equal ends
    // mark a single vertex, which accumulateSegment then skips as too few.
    for (std::int64_t j = startIdx;; j = (j + step) % ringSize) {
        mask[static_cast<std::size_t>(j)] = true;
        if (j == endIdx)
            break;
    }
    return mask;
}

double flareFalloff(double x, double lo, double hi, double k)
{
    return geom::parametricFalloff(x, lo, hi, k);
}

void smoothFlareBand(vtkPolyData* surface, const std::vector<double>& weights, int passes)
{
    if (!surface || passes < 1 || surface->GetNumberOfPoints() == 0)
        return;
    surface->BuildLinks();
    vtkPoints* points = surface->GetPoints();
    const vtkIdType n = surface->GetNumberOfPoints();
    // Points beyond the end of a short weight list count as weight 0 and stay where they are.
    auto weightOf
        = [&](vtkIdType i) { return i < static_cast<vtkIdType>(weights.size()) ? weights[i] : 0.0; };

    // Neighbours are gathered once, since the passes change positions but not connectivity.
    // `moving` and `neighbours` are parallel lists.
    std::vector<vtkIdType> moving;
    std::vector<std::vector<vtkIdType>> neighbours;
    for (vtkIdType i = 0; i < n; ++i) {
        const double w = weightOf(i);
        // The negated test also skips a weight that is not a number. Weights from 0.999 up belong
        // to the rim, whose final shape is already set when this runs.
        if (!(w > 0.0) || w >= 0.999)
            continue;
        // A set, because neighbouring cells share points and each neighbour should count once in
        // the mean.
        std::set<vtkIdType> around;
        vtkIdType cellCount = 0;
        vtkIdType* cells = nullptr;
        surface->GetPointCells(i, cellCount, cells);
        for (vtkIdType c = 0; c < cellCount; ++c) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            surface->GetCellPoints(cells[c], count, ids);
            for (vtkIdType k = 0; k < count; ++k) {
                if (ids[k] != i)
                    around.insert(ids[k]);
            }
        }
        if (around.empty())
            continue;
        moving.push_back(i);
        neighbours.emplace_back(around.begin(), around.end());
    }

    std::vector<Vec3> copy(static_cast<std::size_t>(n));
    for (int pass = 0; pass < passes; ++pass) {
        // All points are copied, not just the moving ones, because pinned and untouched points
        // also enter their neighbours' means. Refreshing the copy per pass makes each pass
        // independent of point order.
        for (vtkIdType i = 0; i < n; ++i)
            points->GetPoint(i, copy[static_cast<std::size_t>(i)].data());
        for (std::size_t m = 0; m < moving.size(); ++m) {
            const vtkIdType i = moving[m];
            Vec3 mean {0.0, 0.0, 0.0};
            for (vtkIdType j : neighbours[m])
                mean = v3::add(mean, copy[static_cast<std::size_t>(j)]);
            mean = v3::scale(mean, 1.0 / static_cast<double>(neighbours[m].size()));
            // With weight 0.5, lambda is 0.175: a point at height 1 whose neighbours average 2
            // moves to 1.175. Points deeper in the band, with smaller weights, move less.
            const double lambda = std::clamp(0.35 * weightOf(i), 0.0, 0.35);
            const Vec3& p = copy[static_cast<std::size_t>(i)];
            const Vec3 moved = v3::add(v3::scale(p, 1.0 - lambda), v3::scale(mean, lambda));
            points->SetPoint(i, moved.data());
        }
    }
    points->Modified();
}

} // namespace splint

namespace splintFlare {

namespace {

using geom::vec3::Vec3;
namespace v3 = geom::vec3;

/// Per mesh point: the strongest displacement so far and the band weight.
struct FlareField {
    std::vector<Vec3> displacement;
    // Norm of the displacement in the same slot, updated together with it; 0 means no shift was
    // recorded.
    std::vector<double> length;
    // 1 at a selected rim vertex, falling linearly to 0 at the segment's depth; the largest value
    // over all segments is kept.
    std::vector<double> band;
};

/// Adds one segment's displacements to `field`; false when the segment has
/// fewer than 2 selected vertices (no effect).
bool accumulateSegment(vtkPolyData* work, const splint::BoundaryRing& ring, const splint::RingFrame& frame,
    const FlareSegment& segment, double depth, double k, FlareField& field)
{
    const double theta = geom::clampFinite(segment.angleDeg, 0.0, 60.0, 0.0) * M_PI / 180.0;
    const double sinT = std::sin(theta);
    const double cosT = std::cos(theta);
    const auto ringSize = static_cast<std::int64_t>(ring.points.size());
    const std::vector<bool> mask
        = splint::segmentVertexMask(ringSize, segment.startIdx, segment.endIdx, segment.arcShortWay);
    auto selectedPoints = vtkSmartPointer<vtkPoints>::New();
    // Double precision keeps the searched positions equal to those in `ring.points`, against which
    // the distances below are measured.
    selectedPoints->SetDataTypeToDouble();
    // Maps a locator id back to its ring vertex, so it must be filled in the same order as the
    // points are inserted.
    std::vector<std::size_t> selected;
    for (std::size_t j = 0; j < mask.size(); ++j) {
        if (mask[j]) {
            selectedPoints->InsertNextPoint(ring.points[j].data());
            selected.push_back(j);
        }
    }
    if (selected.size() < 2)
        return false;
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(selectedPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    // At most 4 neighbours, matching the fixed arrays `e` and `which` in the loop.
    const int m = static_cast<int>(std::min<std::size_t>(selected.size(), 4));

    vtkPoints* points = work->GetPoints();
    const vtkIdType n = work->GetNumberOfPoints();
    // Blocks can run in parallel because each point writes only its own slots of `field`, while
    // the points, locator and frames are just read. The id list is created per block because the
    // search overwrites it.
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, n, 2048), [&](const tbb::blocked_range<vtkIdType>& range) {
            auto nearest = vtkSmartPointer<vtkIdList>::New();
            for (vtkIdType i = range.begin(); i != range.end(); ++i) {
                Vec3 p;
                points->GetPoint(i, p.data());
                locator->FindClosestNPoints(m, p.data(), nearest);
                if (nearest->GetNumberOfIds() == 0)
                    continue;
                double e[4];
                std::size_t which[4];
                const int found = static_cast<int>(std::min<vtkIdType>(nearest->GetNumberOfIds(), 4));
                double d = 0.0;
                for (int q = 0; q < found; ++q) {
                    which[q] = selected[static_cast<std::size_t>(nearest->GetId(q))];
                    e[q] = v3::distance(p, ring.points[which[q]]);
                    d = q == 0 ? e[q] : std::min(d, e[q]);
                }
                // Beyond the depth there is no effect. Since `depth` is positive, passing this
                // test also makes the division below valid.
                if (!(d < depth))
                    continue;
                const double t = (depth - d) / depth;
                // The falloff expects a position that grows away from the rim, so 1 - t, which
                // equals d / depth, is passed: 0 at the rim, where the bend is full, and 1 at the
                // hinge, where it vanishes.
                const double w = splint::flareFalloff(1.0 - t, 0.0, 1.0, k);
                Vec3 nSum {0.0, 0.0, 0.0};
                Vec3 oSum {0.0, 0.0, 0.0};
                double wSum = 0.0;
                for (int q = 0; q < found; ++q) {
                    // Inverse-square weighting blends the frames of nearby rim vertices, so
                    // directions change gradually along the rim. The small constant keeps the
                    // weight finite on a rim vertex itself: distance 0 gives 1e9 against about 1
                    // at distance 1, so that vertex's own frame dominates.
                    const double wq = 1.0 / (e[q] * e[q] + 1e-9);
                    nSum = v3::madd(nSum, wq, frame.normals[which[q]]);
                    oSum = v3::madd(oSum, wq, frame.outward[which[q]]);
                    wSum += wq;
                }
                Vec3 nb {0.0, 0.0, 0.0};
                Vec3 ob {0.0, 0.0, 0.0};
                if (wSum > 0.0) {
                    nb = v3::unitIfLonger(v3::scale(nSum, 1.0 / wSum));
                    ob = v3::unitIfLonger(v3::scale(oSum, 1.0 / wSum));
                }
                // The distance from the hinge line is the lever arm of the rotation. At the rim
                // with depth 8 and 15 degrees, s is 8: the point rises 8 sin 15 = 2.07 along the
                // normal and draws back 8 (1 - cos 15) = 0.27 against the outward direction.
                const double s = (depth - d) * w;
                const Vec3 disp = v3::scale(v3::madd(v3::scale(nb, sinT), -(1.0 - cosT), ob), s);
                const double len = v3::norm(disp);
                const auto slot = static_cast<std::size_t>(i);
                // Overlapping segments compete rather than add up, so a point covered twice isn't
                // bent twice. On a tie the earlier segment stays.
                if (len > field.length[slot]) {
                    field.length[slot] = len;
                    field.displacement[slot] = disp;
                }
                // Kept separately from the displacement: at angle 0 the shift is zero, yet the
                // band weight is still filled and the later smoothing acts on it.
                if (t > field.band[slot])
                    field.band[slot] = t;
            }
        });
    return true;
}

void smoothTouchedRims(vtkPolyData* work, const std::vector<splint::BoundaryRing>& rings,
    const std::set<int>& touched, int rimPasses)
{
    if (rimPasses < 1)
        return;
    const int passes = std::min(rimPasses, 8);
    vtkPoints* points = work->GetPoints();
    for (int r : touched) {
        const splint::BoundaryRing& ring = rings[static_cast<std::size_t>(r)];
        if (ring.pointIds.size() < 3)
            continue;
        // Reads the rim after the bend and smooths the whole ring, not just the selected stretch.
        // Vertices outside a segment can therefore shift too, which evens out the step at its
        // ends.
        std::vector<splint::RingPoint> rim(ring.pointIds.size());
        for (std::size_t j = 0; j < rim.size(); ++j)
            points->GetPoint(ring.pointIds[j], rim[j].data());
        splint::smoothClosedPolyline(rim, passes);
        for (std::size_t j = 0; j < rim.size(); ++j)
            points->SetPoint(ring.pointIds[j], rim[j].data());
    }
    points->Modified();
}

/// Where the band's points lie beside the rim: per point, its distance from
/// the nearest rim edge of a touched ring and the rim's own motion there
/// (the motions of the edge's two ends, interpolated along it); no distance
/// (infinite) for a rim vertex and a point beyond every rim edge's reach.
struct RimCarry {
    std::vector<double> distance;
    std::vector<Vec3> motion;
};

/// The rim moves by its own rules (the bend at its vertices, then the
/// smoothing along it); every other point of the band by the falloff at its
/// distance from the nearest rim vertices. Between two rim vertices the two
/// differ by a fraction of a millimetre, and a triangle a cut left a few
/// thousandths of a millimetre high beside the rim turned over. So a point of
/// the band moves with the rim beside it as far as it is closer to the rim
/// than twice the difference: with the motion m of the rim there and its own
/// motion d, it moves d + (1 - smoothstep(h / 2|m - d|)) (m - d) at the
/// distance h. It then lags behind the rim by less than 0.57 h, so no
/// triangle between it and the rim turns over, and it keeps its own motion
/// where it lies farther from the rim than its motion differs from the rim's.
void carryBesideTheRim(vtkPolyData* work, const std::vector<Vec3>& before,
    const std::vector<splint::BoundaryRing>& rings, const std::set<int>& touched, const FlareField& field)
{
    vtkPoints* points = work->GetPoints();
    // Gives the current position, after bend and rim smoothing, whereas `before` holds the unbent
    // one. The difference between the two is the rim's motion.
    const auto pointOf = [points](vtkIdType id) {
        Vec3 p;
        points->GetPoint(id, p.data());
        return p;
    };
    const std::size_t n = before.size();
    std::vector<char> onRim(n, 0);
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    struct RimVertex {
        const splint::BoundaryRing* ring;
        std::size_t j;
    };
    // Filled in step with `rimPoints`, so a locator id is an index into this list.
    std::vector<RimVertex> vertices;
    // Starts as the longest unbent rim edge, closing edges included, and is widened below by the
    // motion.
    double reach = 0.0;
    for (const int r : touched) {
        const splint::BoundaryRing& ring = rings[static_cast<std::size_t>(r)];
        for (std::size_t j = 0; j < ring.pointIds.size(); ++j) {
            const auto id = static_cast<std::size_t>(ring.pointIds[j]);
            onRim[id] = 1;
            rimPoints->InsertNextPoint(before[id].data());
            vertices.push_back({&ring, j});
            const std::size_t next = static_cast<std::size_t>(ring.pointIds[(j + 1) % ring.pointIds.size()]);
            reach = std::max(reach, v3::distance(before[id], before[next]));
        }
    }
    if (vertices.empty())
        return;
    // Largest motion of any point, including what rim smoothing added. If it is 2, two motions
    // differ by at most 4 and a carried point lies within 8 of a rim edge; with a longest edge of
    // 0.5 the reach is 8.5.
    double moved = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        moved = std::max(moved, field.length[i]);
    for (const RimVertex& v : vertices) {
        const auto id = static_cast<vtkIdType>(v.ring->pointIds[v.j]);
        moved = std::max(moved, v3::distance(pointOf(id), before[static_cast<std::size_t>(id)]));
    }
    // A point carried at all lies within twice the largest difference of
    // motions (at most twice the largest motion) from a rim edge, so within
    // that plus an edge's length of one of the edge's ends.
    reach += 4.0 * moved;
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(rimPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    // The modulo lets callers pass an index one past the last vertex, as happens for the closing
    // edge.
    const auto motionOf = [&](const splint::BoundaryRing& ring, std::size_t j) {
        const auto id = static_cast<std::size_t>(ring.pointIds[j % ring.pointIds.size()]);
        return v3::sub(pointOf(static_cast<vtkIdType>(id)), before[id]);
    };
    std::vector<Vec3> carried(n);
    // One char per point rather than a bit vector, so parallel blocks writing neighbouring flags
    // don't touch the same byte.
    std::vector<char> carry(n, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 2048), [&](const tbb::blocked_range<std::size_t>& range) {
            auto near = vtkSmartPointer<vtkIdList>::New();
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                // Rim vertices already have their final position, and points outside the band are
                // not bent.
                if (onRim[i] || !(field.band[i] > 0.0))
                    continue;
                const Vec3& x = before[i];
                locator->FindClosestNPoints(2, x.data(), near);
                // Stays infinite when no rim vertex is within reach, and the test after the search
                // then leaves the point alone.
                double h = std::numeric_limits<double>::infinity();
                Vec3 rim {0.0, 0.0, 0.0};
                for (vtkIdType q = 0; q < near->GetNumberOfIds(); ++q) {
                    const RimVertex& v = vertices[static_cast<std::size_t>(near->GetId(q))];
                    const std::size_t count = v.ring->pointIds.size();
                    if (v3::distance(x, before[static_cast<std::size_t>(v.ring->pointIds[v.j])]) > reach)
                        continue;
                    // Tries the edge arriving at the vertex and the one leaving it. Adding `count`
                    // before subtracting 1 keeps the unsigned index from wrapping below zero at
                    // vertex 0.
                    for (const std::size_t a : {v.j + count - 1, v.j}) {
                        const Vec3& pa = before[static_cast<std::size_t>(v.ring->pointIds[a % count])];
                        const Vec3& pb = before[static_cast<std::size_t>(v.ring->pointIds[(a + 1) % count])];
                        const Vec3 edge = v3::sub(pb, pa);
                        const double length2 = v3::dot(edge, edge);
                        // Position of the closest point along the edge, held between its ends; an
                        // edge of zero length falls back to its first end.
                        const double u = length2 > 0.0
                            ? std::clamp(v3::dot(v3::sub(x, pa), edge) / length2, 0.0, 1.0)
                            : 0.0;
                        const double d = v3::distance(x, v3::madd(pa, u, edge));
                        if (d < h) {
                            h = d;
                            // Blends the motions of the two ends at the foot point: with u = 0.25
                            // and motions of 2 and 1, the rim there moves 1.75.
                            rim = v3::add(v3::scale(motionOf(*v.ring, a), 1.0 - u),
                                v3::scale(motionOf(*v.ring, a + 1), u));
                        }
                    }
                }
                const Vec3 own = field.length[i] > 0.0 ? field.displacement[i] : Vec3 {0.0, 0.0, 0.0};
                const double apart = v3::distance(rim, own);
                // Also leaves when both motions are equal, since h is never below 0; the division
                // by `apart` that follows therefore never sees zero.
                if (!(h < 2.0 * apart))
                    continue;
                // If the rim moves 2.0, the point 1.6 and h is 0.2, the ratio is 0.2 / 0.8 = 0.25.
                // Its smoothstep is 0.156, so the point follows by 0.844 of the 0.4 difference and
                // moves 1.94.
                const double follow = 1.0 - geom::smoothstep(h / (2.0 * apart));
                // Built from the unbent position with the point's own motion included, so it
                // replaces the bent position instead of adding to it.
                carried[i] = v3::add(x, v3::madd(own, follow, v3::sub(rim, own)));
                carry[i] = 1;
            }
        });
    // Writing after the parallel loop keeps the point array unchanged while the blocks read rim
    // motions from it.
    for (std::size_t i = 0; i < n; ++i)
        if (carry[i])
            points->SetPoint(static_cast<vtkIdType>(i), carried[i].data());
    points->Modified();
}

} // namespace

vtkSmartPointer<vtkPolyData> computeFlare(vtkPolyData* mesh, const std::vector<FlareSegment>& segments,
    const GlobalFlareParams& global, double unitFactor, std::string* errorKey)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    // Runs before the check for empty segments, so an unusable mesh is refused even when there is
    // nothing to bend.
    if (splint::refused(errorKey, splint::constructionRefusal(mesh)))
        return nullptr;
    if (segments.empty()) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(mesh);
        return copy;
    }
    // The rings come from `mesh` but are applied to `work`; this holds because the normals step
    // keeps the point ids.
    const std::vector<splint::BoundaryRing> rings = splint::extractBoundaryRings(mesh);
    if (rings.empty())
        return nullptr;
    vtkSmartPointer<vtkPolyData> normalsMesh = splint::computePointNormals(mesh);
    if (!normalsMesh || !normalsMesh->GetPointData()->GetNormals())
        return nullptr;
    auto work = vtkSmartPointer<vtkPolyData>::New();
    work->DeepCopy(normalsMesh);
    if (!work->GetPoints() || !work->GetPointData()->GetNormals())
        return nullptr;
    work->BuildLinks();
    const auto n = static_cast<std::size_t>(work->GetNumberOfPoints());

    FlareField field {
        std::vector<Vec3>(n, Vec3 {0.0, 0.0, 0.0}), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    // Several segments may lie on one ring, so its frame is computed at first use and shared. The
    // frames describe the unbent surface because `work` has not moved yet.
    std::map<int, splint::RingFrame> frames;
    std::set<int> touched;
    const double k = geom::clampFinite(global.falloffK, 0.5, 3.0, 1.0);
    const double factor = geom::finiteInRange(unitFactor, 1e-9, 1e3) ? unitFactor : 1.0;

    for (const FlareSegment& segment : segments) {
        if (segment.ringIndex < 0 || segment.ringIndex >= static_cast<int>(rings.size()))
            continue;
        const splint::BoundaryRing& ring = rings[static_cast<std::size_t>(segment.ringIndex)];
        if (ring.points.size() < 3)
            continue;
        // The clamp applies in millimetres, before conversion: with a factor of 0.001, a depth of
        // 25 is limited to 20 and becomes 0.02 model units.
        const double depth = geom::clampFinite(segment.offsetMm, 3.0, 20.0, 3.0) * factor;
        if (!(depth > 0.0))
            continue;
        auto cached = frames.find(segment.ringIndex);
        if (cached == frames.end()) {
            cached = frames
                         .emplace(segment.ringIndex,
                             splint::computeRingFrame(ring, work, work->GetPointData()->GetNormals()))
                         .first;
        }
        if (accumulateSegment(work, ring, cached->second, segment, depth, k, field))
            touched.insert(segment.ringIndex);
    }

    vtkPoints* points = work->GetPoints();
    // The carry step needs the unbent positions to measure distances to the rim and the rim's
    // motion, so they are saved before anything moves.
    std::vector<Vec3> before(n);
    for (std::size_t i = 0; i < n; ++i)
        points->GetPoint(static_cast<vtkIdType>(i), before[i].data());
    for (std::size_t i = 0; i < n; ++i) {
        if (field.length[i] > 0.0) {
            Vec3 p;
            points->GetPoint(static_cast<vtkIdType>(i), p.data());
            p = v3::add(p, field.displacement[i]);
            points->SetPoint(static_cast<vtkIdType>(i), p.data());
        }
    }
    points->Modified();
    // The carry step must follow the rim smoothing, since it copies the rim's final motion. Band
    // smoothing comes last and pins weights of 0.999 and more, so selected rim vertices keep the
    // place the band was fitted to.
    smoothTouchedRims(work, rings, touched, global.rimSmoothingPasses);
    carryBesideTheRim(work, before, rings, touched, field);
    splint::smoothFlareBand(work, field.band, std::clamp(global.smoothingPasses, 0, 6));
    work->Modified();
    return work;
}

vtkSmartPointer<vtkPolyData> computeFlareAllRings(
    vtkPolyData* mesh, const SplintFlareParameters& parameters, double unitFactor, std::string* errorKey)
{
    // A null mesh gives no rings, and computeFlare then returns null. A usable mesh without open
    // edges gives no segments, so the result is an unchanged copy.
    const std::vector<splint::BoundaryRing> rings = splint::extractBoundaryRings(mesh);
    std::vector<FlareSegment> segments;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        FlareSegment segment;
        segment.segmentId = static_cast<int>(i);
        segment.ringIndex = static_cast<int>(i);
        // Out of range on purpose: segmentVertexMask then selects the whole ring, and the walking
        // direction no longer matters.
        segment.startIdx = -1;
        segment.endIdx = -1;
        segment.arcShortWay = true;
        segment.angleDeg = parameters.angleDeg;
        segment.offsetMm = parameters.offsetMm;
        segment.colorR = 0.23;
        segment.colorG = 0.51;
        segment.colorB = 0.96;
        segments.push_back(segment);
    }
    const GlobalFlareParams global {parameters.falloffK, parameters.smoothingPasses, 3};
    return computeFlare(mesh, segments, global, unitFactor, errorKey);
}

} // namespace splintFlare
