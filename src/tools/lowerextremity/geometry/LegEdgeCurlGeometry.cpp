/*
 * Turns the open rims of a leg mesh into per-vertex curl weights, directions and angle factors.
 * extractRimLoops and computeLegFrame supply the rim and the axis; computeCurlBand then builds a
 * segment profile, has buildCurlField fill or reuse the caller's CurlField, and looks up each band
 * vertex in the profile by its arc position. The field holds what depends on rim and band limit,
 * so a change of angles alone costs just the final loop. Inside the field, a zero normal means
 * that no direction reached the vertex, and later steps skip such vertices.
 */
#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"
#include "tools/lowerextremity/geometry/LegEdgeVec.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace legedge {

using namespace vec;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

Vec3 matVec(const double c[3][3], const Vec3& v)
{
    return {c[0][0] * v[0] + c[0][1] * v[1] + c[0][2] * v[2],
        c[1][0] * v[0] + c[1][1] * v[1] + c[1][2] * v[2], c[2][0] * v[0] + c[2][1] * v[1] + c[2][2] * v[2]};
}

// Multiplies and renormalises until the direction settles, which converges to the eigenvector of
// the largest eigenvalue present in the start vector. A unit start gives a unit result, also on an
// early exit.
Vec3 powerIteration(const double c[3][3], Vec3 v)
{
    for (int i = 0; i < 128; ++i) {
        const Vec3 cv = matVec(c, v);
        const double n = norm(cv);
        // A product this short has no usable direction, as when all points coincide and the matrix
        // is zero. The current vector is returned unchanged.
        if (n <= 1e-12)
            break;
        const Vec3 next = scale(cv, 1.0 / n);
        const double moved = norm(sub(next, v));
        v = next;
        if (moved < 1e-13)
            break;
    }
    return v;
}

/// Area-weighted vertex normal from the incident triangles; zero when degenerate.
Vec3 rimVertexNormal(const MeshView& view, const VertexTriangles& adj, int v)
{
    Vec3 sum {0.0, 0.0, 0.0};
    for (int o = adj.offsets[v]; o < adj.offsets[v + 1]; ++o) {
        const int* t = view.triangles + 3 * adj.triangleIds[o];
        if (!view.validId(t[0]) || !view.validId(t[1]) || !view.validId(t[2]))
            continue;
        const Vec3 a = view.point(t[0]);
        // The cross product is twice as long as the triangle's area, so adding it unnormalised
        // provides the area weighting. The sign follows the triangle's winding.
        sum = add(sum, cross(sub(view.point(t[1]), a), sub(view.point(t[2]), a)));
    }
    return unitOr(sum, 1e-12, {0.0, 0.0, 0.0});
}

/// Each vector becomes normalise(prev + 2 self + next) of the unsmoothed values.
void smoothAlongRim(std::vector<Vec3>& vectors, bool closed)
{
    const int n = int(vectors.size());
    if (n < 3)
        return;
    // The copy keeps the filter symmetric: without it, vector k would mix in the already smoothed
    // k - 1.
    const std::vector<Vec3> old = vectors;
    for (int k = 0; k < n; ++k) {
        // A loop wraps round, while an open rim repeats its end vertex. At k = 0 of an open rim
        // the sum is therefore 3 old[0] + old[1].
        const int prev = closed ? (k + n - 1) % n : std::max(k - 1, 0);
        const int next = closed ? (k + 1) % n : std::min(k + 1, n - 1);
        const Vec3 sum = add(add(old[prev], scale(old[k], 2.0)), old[next]);
        // Neighbours that cancel the vector leave no direction, so the unsmoothed one is kept.
        vectors[k] = unitOr(sum, 1e-12, old[k]);
    }
}

// Folds in a whole 64-bit word at a time. The multiplication after each XOR makes the result
// depend on the order of the values.
void mixHash(std::uint64_t& h, std::uint64_t value)
{
    h = (h ^ value) * kFnvPrime;
}

bool fieldKeyMatches(const CurlField& field, const MeshView& view, const RimSelection& sel, double limit)
{
    const std::size_t n = sel.rimIds.size();
    // The cheap comparisons come first, so the hash over the rim runs just when everything else
    // agrees. A valid field was built from at least two rim ids, so the count check also
    // guarantees that front() and back() exist.
    return field.valid && limit == field.keyBand && n == field.keyRimCount
        && sel.rimIds.front() == field.keyFirstId && sel.rimIds.back() == field.keyLastId
        && sel.extraSeeds.size() == field.keySeedCount && field.seedNearestRim.size() == sel.extraSeeds.size()
        && rimSelectionHash(view, sel.rimIds, sel.extraSeeds) == field.keyHash;
}

/// Outward and normal directions of every rim vertex (steps: tangents and
/// normals, smoothing, orientation away from the axis, off-edge direction).
void computeRimDirections(const MeshView& view, const VertexTriangles& adj, const RimSelection& sel,
    const LegFrame& frame, CurlField& field)
{
    const std::vector<int>& rim = sel.rimIds;
    const int n = int(rim.size());
    std::vector<Vec3> tangents(n), normals(n);
    for (int k = 0; k < n; ++k) {
        const int prev = sel.closed ? (k + n - 1) % n : std::max(k - 1, 0);
        const int next = sel.closed ? (k + 1) % n : std::min(k + 1, n - 1);
        const bool ok = view.validId(rim[k]) && view.validId(rim[prev]) && view.validId(rim[next]);
        // The central difference between both neighbours serves as tangent. If one of the three
        // ids is invalid, a fixed x direction stands in, so the smoothing below gets a full list.
        tangents[k] = ok ? unitOr(sub(view.point(rim[next]), view.point(rim[prev])), 1e-12, {1.0, 0.0, 0.0})
                         : Vec3 {1.0, 0.0, 0.0};
        normals[k] = view.validId(rim[k]) ? rimVertexNormal(view, adj, rim[k]) : Vec3 {0.0, 0.0, 0.0};
    }
    smoothAlongRim(tangents, sel.closed);
    smoothAlongRim(normals, sel.closed);
    // One sign is chosen for the whole rim from the summed agreement between normals and radial
    // directions. Deciding per vertex could flip single normals where the surface is nearly
    // perpendicular to the radius and tear the band apart.
    double orientation = 0.0;
    for (int k = 0; k < n; ++k) {
        if (view.validId(rim[k]))
            orientation += dot(radialDirection(frame, view.point(rim[k])), normals[k]);
    }
    const double sigma = orientation < 0.0 ? -1.0 : 1.0;
    field.rimOutward.assign(n, {0.0, 0.0, 0.0});
    field.rimNormal.assign(n, {0.0, 0.0, 0.0});
    for (int k = 0; k < n; ++k) {
        const Vec3 normal = scale(normals[k], sigma);
        field.rimNormal[k] = normal;
        // Perpendicular to both rim and normal, but whether it points off the edge or into the
        // surface depends on the direction in which the rim is walked. The neighbours settle that
        // below.
        Vec3 d = cross(tangents[k], normal);
        if (view.validId(rim[k]) && adj.offsets[rim[k]] < adj.offsets[rim[k] + 1]) {
            // The mean of the surrounding vertices lies on the surface side of the rim, so the
            // vector from it to the rim vertex points off the edge. A neighbour shared by two
            // triangles counts twice, which is acceptable because just the sign of the dot product
            // is used.
            Vec3 mean {0.0, 0.0, 0.0};
            int count = 0;
            for (int o = adj.offsets[rim[k]]; o < adj.offsets[rim[k] + 1]; ++o) {
                const int* t = view.triangles + 3 * adj.triangleIds[o];
                for (int c = 0; c < 3; ++c) {
                    if (t[c] != rim[k] && view.validId(t[c])) {
                        mean = add(mean, view.point(t[c]));
                        ++count;
                    }
                }
            }
            if (count > 0 && dot(sub(view.point(rim[k]), scale(mean, 1.0 / count)), d) < 0.0)
                d = scale(d, -1.0);
        }
        d = sub(d, scale(normal, dot(d, normal)));
        // With a zero normal the cross product is zero too, and the tangent takes its place, so
        // rimOutward still holds a direction while rimNormal marks the vertex as unusable.
        field.rimOutward[k] = unitOr(d, 1e-12, tangents[k]);
    }
}

/// Carries the rim's directions and arc positions into the band, in ascending
/// distance, from the neighbours nearer to the rim.
void propagateDirections(const MeshView& view, const VertexTriangles& adj, CurlField& field,
    const std::vector<unsigned char>& marked)
{
    // The ascending order is essential: when a vertex is reached, its nearer neighbours have
    // already been given their directions, so one pass is enough.
    const std::vector<int> order = field.bandIds;
    std::vector<int> neighbours;
    neighbours.reserve(32);
    for (int v : order) {
        // Rim vertices and extra seeds already carry directly assigned directions and act as the
        // sources; averaging would dilute them.
        if (marked[v] || !std::isfinite(field.distance[v]))
            continue;
        neighbours.clear();
        for (int o = adj.offsets[v]; o < adj.offsets[v + 1] && neighbours.size() < 32; ++o) {
            const int* t = view.triangles + 3 * adj.triangleIds[o];
            for (int c = 0; c < 3 && neighbours.size() < 32; ++c) {
                const int u = t[c];
                // Adjacent triangles share vertices, so without this search such neighbours would
                // enter the average twice. The list stops at 32 entries, which bounds the cost at
                // vertices with very many triangles.
                if (u != v && view.validId(u)
                    && std::find(neighbours.begin(), neighbours.end(), u) == neighbours.end())
                    neighbours.push_back(u);
            }
        }
        const Vec3 pv = view.point(v);
        Vec3 nSum {0.0, 0.0, 0.0}, oSum {0.0, 0.0, 0.0}, aSum {0.0, 0.0, 0.0};
        double wSum = 0.0;
        for (int u : neighbours) {
            const double du = field.distance[u];
            // Takes just strictly nearer neighbours that have a direction. Normals are either unit
            // length or zero, so 0.5 separates the two cases.
            if (!std::isfinite(du) || !(du < field.distance[v]) || norm(field.normal[u]) < 0.5)
                continue;
            const double len = norm(sub(pv, view.point(u)));
            if (len <= 1e-12)
                continue;
            // The weight is the drop in distance per millimetre of edge, so edges that run
            // straight toward the rim dominate. With distances 3 and 2 and an edge of 1.25 mm it
            // is 0.8; an edge almost parallel to the rim gets nearly 0.
            const double w = (field.distance[v] - du) / len;
            nSum = add(nSum, scale(field.normal[u], w));
            oSum = add(oSum, scale(field.outward[u], w));
            // Arc positions are averaged as points on a circle, which keeps the seam at the rim's
            // first vertex harmless: 350° and 10° average to 0°, where plain numbers would give
            // 180°.
            aSum = add(aSum, scale({field.arcPosition[u][0], field.arcPosition[u][1], 0.0}, w));
            wSum += w;
        }
        if (wSum <= 0.0 || norm(nSum) <= 1e-12)
            continue;
        const Vec3 nn = scale(nSum, 1.0 / norm(nSum));
        // The averages of normal and outward are no longer exactly perpendicular, so the normal
        // part is removed before normalising.
        const Vec3 o = sub(oSum, scale(nn, dot(oSum, nn)));
        if (norm(o) <= 1e-12)
            continue;
        field.normal[v] = nn;
        field.outward[v] = scale(o, 1.0 / norm(o));
        // Opposite arc positions can cancel out. The entry then stays zero, and computeCurlBand
        // uses the profile's means for that vertex.
        if (norm(aSum) > 1e-9)
            field.arcPosition[v] = scale(aSum, 1.0 / norm(aSum));
    }
}

bool finiteSegments(const CurlSegments& segments, const SegmentShape& shape)
{
    const auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(segments.starts.begin(), segments.starts.end(), finite)
        && std::all_of(segments.values.begin(), segments.values.end(),
            [](const SegmentValue& v) { return std::isfinite(v.angle) && std::isfinite(v.band); })
        && std::isfinite(shape.falloff) && std::isfinite(shape.peakPosition);
}

} // namespace

bool pointsUsable(const MeshView& view)
{
    if (!view.usable())
        return false;
    double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < view.pointCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double v = view.points[3 * i + c];
            if (!geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm))
                return false;
            // The first vertex initialises the box. Starting from the zeros above would stretch it
            // to the coordinate origin and reject small models that lie far away from it.
            lo[c] = i == 0 ? v : std::min(lo[c], v);
            hi[c] = i == 0 ? v : std::max(hi[c], v);
        }
    }
    return hi[0] - lo[0] <= geom::kMaxExtentMm && hi[1] - lo[1] <= geom::kMaxExtentMm
        && hi[2] - lo[2] <= geom::kMaxExtentMm;
}

double smootherstep(double x)
{
    return helmet::smootherstep(x);
}

Vec3 radialDirection(const LegFrame& frame, const Vec3& p)
{
    Vec3 v = sub(p, frame.origin);
    // Removing the part along the axis leaves the offset across it; this relies on the axis having
    // unit length.
    v = sub(v, scale(frame.axis, dot(v, frame.axis)));
    return unitOr(v, 1e-6, frame.reference);
}

LegFrame computeLegFrame(const MeshView& view, const std::vector<int>& rimIds)
{
    LegFrame frame;
    if (!pointsUsable(view))
        return frame;
    const int n = view.pointCount;
    Vec3 origin {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i)
        origin = add(origin, view.point(i));
    origin = scale(origin, 1.0 / n);
    double c[3][3] = {};
    for (int i = 0; i < n; ++i) {
        // Offsets from the mean are accumulated into the covariance matrix, whose dominant
        // eigenvector is the direction in which the vertices spread most.
        const Vec3 d = sub(view.point(i), origin);
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s)
                c[r][s] += d[r] * d[s];
    }
    for (auto& row : c)
        for (double& value : row)
            value /= n;
    // A start perpendicular to the principal axis would converge to a lesser one. Three different
    // starts are tried, and the result with the largest quotient v·Cv, the variance along v, wins.
    const Vec3 starts[3] = {
        {1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0), 1.0 / std::sqrt(3.0)}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}};
    Vec3 best {0.0, 0.0, 0.0};
    double bestQuotient = -std::numeric_limits<double>::infinity();
    for (const Vec3& start : starts) {
        const Vec3 v = powerIteration(c, start);
        const double q = dot(v, matVec(c, v));
        if (q > bestQuotient) {
            bestQuotient = q;
            best = v;
        }
    }
    const bool degenerate = norm(best) <= 1e-12;
    Vec3 axis = degenerate ? Vec3 {0.0, 0.0, 1.0} : scale(best, 1.0 / norm(best));

    Vec3 rimCentre {0.0, 0.0, 0.0};
    int valid = 0;
    for (int id : rimIds) {
        if (view.validId(id)) {
            rimCentre = add(rimCentre, view.point(id));
            ++valid;
        }
    }
    rimCentre = valid > 0 ? scale(rimCentre, 1.0 / valid) : origin;
    // An eigenvector has no preferred sign, so the axis is turned to the side on which the rim's
    // centre lies.
    if (dot(sub(rimCentre, origin), axis) < 0.0)
        axis = scale(axis, -1.0);

    Vec3 reference {0.0, 0.0, 0.0};
    for (int id : rimIds) {
        if (!view.validId(id))
            continue;
        const Vec3 d = sub(view.point(id), origin);
        // Each rim offset loses its axial part before it is added, so the sum is perpendicular to
        // the axis.
        reference = add(reference, sub(d, scale(axis, dot(d, axis))));
    }
    if (norm(reference) > 1e-12) {
        reference = scale(reference, 1.0 / norm(reference));
    } else {
        // Without a usable rim offset a coordinate axis is projected instead. The y axis replaces
        // x once the leg axis is within about 26° of x, since the projection of x would become
        // short and inaccurate.
        Vec3 r = (degenerate || std::abs(axis[0]) < 0.9) ? Vec3 {1.0, 0.0, 0.0} : Vec3 {0.0, 1.0, 0.0};
        r = sub(r, scale(axis, dot(r, axis)));
        reference = unitOr(r, 1e-12, {1.0, 0.0, 0.0});
    }
    frame.origin = origin;
    frame.axis = axis;
    frame.reference = reference;
    return frame;
}

std::vector<RimLoop> extractRimLoops(const MeshView& view)
{
    std::vector<RimLoop> loops;
    if (!pointsUsable(view))
        return loops;
    geom::PolygonEdges edges(view.pointCount);
    edges.edges.reserve(std::size_t(view.triangleCount) * 3);
    for (int t = 0; t < view.triangleCount; ++t) {
        const vtkIdType ids[3]
            = {view.triangles[3 * t], view.triangles[3 * t + 1], view.triangles[3 * t + 2]};
        edges.addPolygon(ids, 3);
    }
    const auto chained = geom::chainBoundaryEdges(geom::boundaryEdges(edges, true), view.pointCount);
    for (const auto& ids : geom::selectClosedLoops(chained, 3)) {
        RimLoop loop;
        loop.vertexIds.assign(ids.begin(), ids.end());
        const std::size_t n = loop.vertexIds.size();
        loop.edgeLengths.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The modulo closes the loop: the last entry measures from the last vertex back to the
            // first, so the perimeter covers the full circuit.
            loop.edgeLengths[i]
                = norm(sub(view.point(loop.vertexIds[(i + 1) % n]), view.point(loop.vertexIds[i])));
            loop.perimeter += loop.edgeLengths[i];
        }
        loops.push_back(std::move(loop));
    }
    // The stable sort keeps loops of equal perimeter in the order found, so their indices are
    // repeatable for the same mesh.
    std::stable_sort(loops.begin(), loops.end(),
        [](const RimLoop& a, const RimLoop& b) { return a.perimeter > b.perimeter; });
    return loops;
}

std::vector<int> collectNearbyBoundaryVertices(const MeshView& view, const std::vector<RimLoop>& loops,
    int skip, const std::vector<int>& rimIds, bool closed, double radius)
{
    std::vector<int> result;
    if (!view.usable() || !(radius > 0.0) || rimIds.size() < 2)
        return result;
    std::vector<std::pair<Vec3, Vec3>> segments;
    const std::size_t n = rimIds.size();
    // Four ids give four segments when closed, the last from id 3 back to id 0, and three when
    // open.
    for (std::size_t i = 0; i + 1 < n + (closed ? 1 : 0); ++i) {
        const int a = rimIds[i], b = rimIds[(i + 1) % n];
        if (view.validId(a) && view.validId(b))
            segments.emplace_back(view.point(a), view.point(b));
    }
    for (std::size_t l = 0; l < loops.size(); ++l) {
        if (int(l) == skip)
            continue;
        for (int id : loops[l].vertexIds) {
            if (!view.validId(id))
                continue;
            const Vec3 q = view.point(id);
            for (const auto& [a, b] : segments) {
                const Vec3 ab = sub(b, a);
                const double len2 = dot(ab, ab);
                Vec3 closest = a;
                // Projects q onto the segment and clamps to its ends: on a 10 mm segment, a
                // projection at 12 mm gives 1.2, clamped to 1, the end point b. Segments of
                // practically no length keep point a, which avoids the division by zero.
                if (len2 > 1e-18)
                    closest = add(a, scale(ab, std::clamp(dot(sub(q, a), ab) / len2, 0.0, 1.0)));
                if (norm(sub(q, closest)) <= radius) {
                    result.push_back(id);
                    // One segment within reach is enough; going on would list the same vertex
                    // again for the next segment.
                    break;
                }
            }
        }
    }
    return result;
}

void prepareSegmentProfile(SegmentProfile& profile, const CurlSegments& segments, const SegmentShape& shape,
    double period, double transitionWidth)
{
    // Resetting first means that every early return leaves a period of 0 and no values, which is
    // how computeCurlBand and profileValueAt recognise an empty profile.
    profile = SegmentProfile {};
    const bool usable = (segments.starts.empty() && segments.values.size() == 1)
        || (!segments.starts.empty() && segments.starts.size() == segments.values.size());
    if (!(period > 0.0) || !std::isfinite(period) || !std::isfinite(transitionWidth) || !usable
        || !finiteSegments(segments, shape))
        return;
    profile.starts = segments.starts;
    profile.values = segments.values;
    profile.falloff = shape.falloff;
    profile.peakPosition = shape.peakPosition;
    profile.period = period;
    const std::size_t n = segments.values.size();
    for (double s : segments.starts)
        profile.wrappedStarts.push_back(wrapInto(s, period));
    if (profile.wrappedStarts.empty())
        profile.wrappedStarts.push_back(0.0);
    // These defaults are final for a single segment: it spans the whole rim and has no boundary to
    // blend.
    profile.spans.assign(n, period);
    profile.blends.assign(n, 0.0);
    if (n > 1) {
        for (std::size_t i = 0; i < n; ++i) {
            const double next = profile.wrappedStarts[(i + 1) % n];
            // Each span runs to the next start in list order, across the seam if needed. With a
            // period of 100 and starts 10, 40 and 90 the spans are 30, 50 and 20. Coinciding
            // starts would give 0, and the lower bound keeps the division in segmentValueAt
            // defined.
            profile.spans[i] = std::max(std::fmod(next - profile.wrappedStarts[i] + period, period), 1e-9);
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double shorter = std::min(profile.spans[i], profile.spans[(i + n - 1) % n]);
            // At most 0.45 of the shorter neighbouring span, so the blends from both ends of a
            // segment cannot meet. For spans 30, 50 and 20 and a transition width of 20, the half
            // widths are 9, 10 and 9.
            profile.blends[i] = std::min(0.45 * shorter, std::max(transitionWidth, 0.0) * 0.5);
        }
    }
    double minPositive = std::numeric_limits<double>::infinity();
    double spanSum = 0.0, angleSum = 0.0, bandSum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const SegmentValue& v = segments.values[i];
        profile.maxAbsAngle = std::max(profile.maxAbsAngle, std::abs(v.angle));
        profile.maxBand = std::max(profile.maxBand, v.band);
        if (v.band > 0.0)
            minPositive = std::min(minPositive, v.band);
        // Weighting by span makes the means independent of how finely a rim is split: 30 mm at 10°
        // and 10 mm at 50° average to 20°.
        spanSum += profile.spans[i];
        angleSum += profile.spans[i] * v.angle;
        bandSum += profile.spans[i] * v.band;
    }
    profile.minPositiveBand = std::isinf(minPositive) ? profile.maxBand : minPositive;
    if (spanSum > 0.0) {
        profile.meanAngle = angleSum / spanSum;
        profile.meanBand = bandSum / spanSum;
    }
}

double segmentValueAt(const SegmentProfile& profile, int index, ProfileValue which, double s)
{
    if (index < 0 || index >= int(profile.values.size()))
        return 0.0;
    const SegmentValue& v = profile.values[index];
    // The band width is constant within a segment; falloff shapes just the angle.
    if (which == ProfileValue::Band)
        return v.band;
    if (profile.values.size() < 2 || profile.falloff < 1e-9)
        return v.angle;
    const double p = profile.period;
    // Fraction of the way through the segment. A position just past the end clamps to 1, so
    // profileValueAt can still ask the previous segment for its end value while blending.
    const double d
        = std::clamp(std::fmod(s - profile.wrappedStarts[index] + p, p) / profile.spans[index], 0.0, 1.0);
    double e = profile.peakPosition;
    double g = 0.0;
    // A negative peak position means a one-sided falloff: full angle at the start, dropping all
    // the way to the end.
    if (e < 0.0) {
        g = d;
    } else {
        e = std::min(e, 1.0);
        // Scales the distance from the peak separately on each side, so g is 0 at the peak and 1
        // at an end. With the peak at 0.25, both d = 0.1 and d = 0.7 give 0.6. The guards avoid
        // dividing by zero when the peak sits on an end.
        if (d <= e)
            g = e <= 1e-9 ? 0.0 : (e - d) / e;
        else
            g = e >= 0.999999999 ? 0.0 : (d - e) / (1.0 - e);
    }
    // Falloff sets how much is lost where g is 1: an angle of 40° with falloff 0.5 drops to 20°.
    return v.angle * (1.0 - std::min(profile.falloff, 1.0) * smootherstep(g));
}

double profileValueAt(const SegmentProfile& profile, double s, ProfileValue which)
{
    const int n = int(profile.values.size());
    if (n == 0 || !(profile.period > 0.0))
        return 0.0;
    const double p = profile.period;
    s = wrapInto(s, p);
    if (n == 1)
        return segmentValueAt(profile, 0, which, s);
    // Segment 0 is the fallback if rounding leaves s outside every span.
    int e = 0;
    double b = std::fmod(s - profile.wrappedStarts[0] + p, p);
    for (int i = 0; i < n; ++i) {
        const double off = std::fmod(s - profile.wrappedStarts[i] + p, p);
        if (off < profile.spans[i]) {
            e = i;
            b = off;
            break;
        }
    }
    const int prev = (e + n - 1) % n;
    const int next = (e + 1) % n;
    if (profile.blends[e] > 1e-9 && b < profile.blends[e]) {
        // Second half of the blend, just after a start: t rises from 0.5 at the boundary to 1 at
        // the half width. Between values 10 and 30, the boundary itself yields 20.
        const double t = smootherstep(0.5 + 0.5 * b / profile.blends[e]);
        return t * segmentValueAt(profile, e, which, s) + (1.0 - t) * segmentValueAt(profile, prev, which, s);
    }
    const double m = profile.blends[next];
    if (m > 1e-9 && profile.spans[e] - b < m) {
        // First half of the blend, before the next start: t rises from 0 at the half width to 0.5
        // at the boundary, where the branch above continues.
        const double t = smootherstep(0.5 - 0.5 * (profile.spans[e] - b) / m);
        return t * segmentValueAt(profile, next, which, s) + (1.0 - t) * segmentValueAt(profile, e, which, s);
    }
    return segmentValueAt(profile, e, which, s);
}

std::uint64_t rimSelectionHash(
    const MeshView& view, const std::vector<int>& rimIds, const std::vector<int>& seedIds)
{
    std::uint64_t h = 0x14650fb0739d0383ULL;
    for (int id : rimIds) {
        mixHash(h, std::uint32_t(id));
        if (id >= 0 && id < view.pointCount && view.points) {
            for (int c = 0; c < 3; ++c) {
                std::uint64_t bits = 0;
                // Hashes the exact bit pattern, so even the smallest change of a rim coordinate
                // counts as a change. memcpy reads the bits without breaking the aliasing rules.
                std::memcpy(&bits, view.points + 3 * id + c, sizeof bits);
                mixHash(h, bits);
            }
        }
    }
    // Separates the two lists, so moving an id from the end of the rim to the front of the seeds
    // changes the sequence that is hashed.
    mixHash(h, 0xa5a5a5a5a5a5a5a5ULL);
    for (int id : seedIds)
        mixHash(h, std::uint32_t(id));
    return h;
}

void buildCurlField(const MeshView& view, const VertexTriangles& adjacency, const RimSelection& selection,
    const LegFrame& frame, CurlField& field, double limit)
{
    const int n = int(selection.rimIds.size());
    if (n < 2)
        return;
    if (fieldKeyMatches(field, view, selection, limit))
        return;
    // The reset also clears the valid flag, so a return on an empty band below cannot leave an old
    // key looking current.
    field = CurlField {};
    computeBandDistances(adjacency, selection, field.distance, field.bandIds, limit);
    if (field.bandIds.empty())
        return;
    computeRimDirections(view, adjacency, selection, frame, field);

    const std::vector<int>& rim = selection.rimIds;
    // Stores positions in the rim list, not mesh ids, because take() uses them to index
    // rimOutward, rimNormal and arc.
    field.seedNearestRim.assign(selection.extraSeeds.size(), -1);
    for (std::size_t s = 0; s < selection.extraSeeds.size(); ++s) {
        const int id = selection.extraSeeds[s];
        if (!view.validId(id))
            continue;
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k < n; ++k) {
            if (!view.validId(rim[k]))
                continue;
            const double d = norm(sub(view.point(rim[k]), view.point(id)));
            if (d < best) {
                best = d;
                field.seedNearestRim[s] = k;
            }
        }
    }
    const std::size_t count = std::size_t(view.pointCount);
    field.outward.assign(count, {0.0, 0.0, 0.0});
    field.normal.assign(count, {0.0, 0.0, 0.0});
    field.arcPosition.assign(count, {0.0, 0.0, 0.0});

    std::vector<double> arc(n, 0.0);
    double total = 0.0;
    for (int k = 0; k < n; ++k) {
        // Stored before the edge is added, so arc[0] is 0 and total ends as the full length
        // including the closing edge. Edges with an invalid id add nothing.
        arc[k] = total;
        const int a = rim[k], b = rim[(k + 1) % n];
        if (view.validId(a) && view.validId(b))
            total += norm(sub(view.point(b), view.point(a)));
    }
    std::vector<unsigned char> marked(count, 0);
    auto take = [&](int id, int k) {
        field.outward[id] = field.rimOutward[k];
        field.normal[id] = field.rimNormal[k];
        // Maps the arc length to an angle on the unit circle: 50 mm along a 200 mm rim becomes (0,
        // 1, 0). A rim without length puts every vertex at angle 0.
        field.arcPosition[id] = total > 1e-12
            ? Vec3 {std::cos(2.0 * kPi * arc[k] / total), std::sin(2.0 * kPi * arc[k] / total), 0.0}
            : Vec3 {1.0, 0.0, 0.0};
        marked[id] = 1;
    };
    for (int k = 0; k < n; ++k) {
        if (view.validId(rim[k]))
            take(rim[k], k);
    }
    for (std::size_t s = 0; s < selection.extraSeeds.size(); ++s) {
        // A seed takes over the direction and arc position of its nearest rim vertex, so it moves
        // together with that part of the rim.
        if (view.validId(selection.extraSeeds[s]) && field.seedNearestRim[s] >= 0)
            take(selection.extraSeeds[s], field.seedNearestRim[s]);
    }
    // Must follow the assignments above, since the rim and seed values are what it spreads.
    propagateDirections(view, adjacency, field, marked);

    field.keyBand = limit;
    field.keyRimCount = std::uint64_t(n);
    field.keyFirstId = rim.front();
    field.keyLastId = rim.back();
    field.keySeedCount = selection.extraSeeds.size();
    field.keyHash = rimSelectionHash(view, rim, selection.extraSeeds);
    field.valid = true;
}

void computeCurlBand(const MeshView& view, const VertexTriangles& adjacency, const RimLoop& rim,
    const std::vector<int>& seeds, const LegFrame& frame, const CurlSegments& segments,
    double transitionWidth, const SegmentShape& shape, CurlWeights& weights, CurlBand& band, CurlField& field)
{
    weights = CurlWeights {};
    band = CurlBand {};
    if (!view.usable() || rim.vertexIds.size() < 2)
        return;
    SegmentProfile profile;
    prepareSegmentProfile(profile, segments, shape, rim.perimeter, transitionWidth);
    if (!(profile.period > 0.0) || profile.values.empty())
        return;
    weights.maxBand = band.fallbackBand = profile.maxBand;
    // Sized before the next return, so a rim with zero band width still yields one zero weight per
    // vertex.
    weights.weight.assign(std::size_t(view.pointCount), 0.0f);
    if (!(profile.maxBand > 0.0) || !adjacency.valid)
        return;
    // The widest band serves as limit, so the field covers every segment; narrower ones are cut
    // off by their own width in the loop below.
    buildCurlField(view, adjacency, RimSelection {rim.vertexIds, true, seeds}, frame, field, profile.maxBand);
    if (!field.valid || field.bandIds.empty() || int(field.normal.size()) != view.pointCount)
        return;
    band.maxAngle = profile.maxAbsAngle;
    const bool arcLookup = int(field.arcPosition.size()) == view.pointCount;
    for (int g : field.bandIds) {
        const double h = field.distance[g];
        if (!std::isfinite(h) || norm(field.normal[g]) < 0.5)
            continue;
        double angle = profile.meanAngle;
        double width = profile.meanBand;
        if (arcLookup) {
            const Vec3& a = field.arcPosition[g];
            // Set arc positions have unit length and missing ones are zero, so this tests whether
            // one exists. Otherwise the mean angle and width stay in use.
            if (a[0] * a[0] + a[1] * a[1] > 0.25) {
                double phi = std::atan2(a[1], a[0]);
                // atan2 returns negative angles for the second half of the rim. On a 200 mm rim,
                // (0, -1) gives -90°, becomes 270° and maps to 150 mm.
                if (phi < 0.0)
                    phi += 2.0 * kPi;
                const double s = phi * rim.perimeter / (2.0 * kPi);
                width = profileValueAt(profile, s, ProfileValue::Band);
                angle = profileValueAt(profile, s, ProfileValue::Angle);
            }
        }
        if (!(width > 0.0))
            continue;
        // Falls from 1 at the rim to 0 at the strip's inner end. With a width of 8 mm and a
        // distance of 2 mm, w is 0.75, the eased weight about 0.896 and the hinge distance 6 mm.
        const double w = 1.0 - h / width;
        if (!(w > 0.0))
            continue;
        const double weight = w >= 1.0 ? 1.0 : smootherstep(w);
        if (!(weight > 0.0))
            continue;
        // From here on nothing may skip the vertex: bandIds and the arrays in band are parallel,
        // and a partial entry would shift all that follow.
        weights.weight[g] = float(weight);
        weights.bandIds.push_back(g);
        band.hingeDistance.push_back(float(std::clamp(width - h, 0.0, width)));
        band.band.push_back(float(width));
        // Stored relative to the largest absolute angle with its sign kept: -20° with a maximum of
        // 40° gives -0.5.
        band.angleFactor.push_back(band.maxAngle <= 1e-9 ? 0.0f : float(angle / band.maxAngle));
        for (int c = 0; c < 3; ++c)
            band.outward.push_back(float(field.outward[g][c]));
        for (int c = 0; c < 3; ++c)
            band.normal.push_back(float(field.normal[g][c]));
    }
    if (!weights.bandIds.empty())
        weights.maxWeightSlope
            = 1.875 / (profile.minPositiveBand > 1e-6 ? profile.minPositiveBand : profile.maxBand);
}

} // namespace legedge
