/*
 * Turns foot landmarks and a scan mesh into measurements in a foot frame whose axes run forward,
 * up and medial. Scan points are projected onto these axes once, and the resulting section can
 * then be cut at many heights: triangle edges give crossings, crossings are grouped into loops,
 * and the loop around the malleolus reference gives a convex hull whose perimeter is the girth.
 * The measuring entry point checks its input first, drops far scan points, refuses landmarks off
 * the sole, and then fills in the values in an order that later steps rely on. The functions keep
 * no state between calls.
 */
#include "tools/insoles/FootGeometry.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/ConvexHull2d.h"
#include "tools/geom/Vec3Math.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace insoles {

using namespace geom::vec3;

bool usableFootPoint(const FootPoint& point)
{
    for (double c : point)
        if (!geom::finiteInRange(c, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm))
            return false;
    return true;
}

bool usableFootFrame(const FootFrame& frame)
{
    if (!usableFootPoint(frame.origin))
        return false;
    // The finite test comes first because a NaN norm would make the comparison with 1e-6 false and
    // let the axis pass. Unit length matters because the plain dot products used as millimetre
    // coordinates elsewhere would otherwise be scaled.
    for (const FootPoint* axis : {&frame.forward, &frame.up, &frame.medial})
        if (!geom::finitePoint(*axis) || std::abs(norm(*axis) - 1.0) > 1e-6)
            return false;
    return true;
}

bool usableLandmarks(const FootLandmarkSnapshot& snapshot)
{
    // Landmarks that are not placed are skipped, so an empty snapshot is usable.
    for (const auto& point : snapshot.points)
        if (point && !usableFootPoint(*point))
            return false;
    return true;
}

bool frameIndicatesLeftFoot(const FootFrame& frame)
{
    // With up = z and forward = y the cross product is -x: a medial axis of -x gives +1 (right
    // foot), and +x gives -1 (left foot). A product of exactly zero counts as left.
    return dot(cross(frame.up, frame.forward), frame.medial) <= 0.0;
}

double distanceToLandmarkPlane(
    const FootPoint& a, const FootPoint& b, const FootPoint& c, const FootPoint& point)
{
    // The normal's length is twice the area of the triangle a, b, c, so a tiny value means the
    // points span no plane, and the early return avoids dividing by it.
    const Vec3 n = cross(sub(a, b), sub(c, b));
    const double length = norm(n);
    if (length < 1e-9)
        return 0.0;
    const Vec3 centroid = scale(add(add(a, b), c), 1.0 / 3.0);
    return std::abs(dot(sub(point, centroid), n) / length);
}

// Builds the rotation 2uu^T - I, then picks the translation that keeps `point` fixed. For a z axis
// through (10, 0, 0) the x row becomes -1, 0, 0, 20, so x = 12 maps to 8 and x = 10 stays at 10.
std::array<double, 16> halfTurnMatrix(const FootPoint& point, const FootPoint& direction)
{
    const double length = norm(direction);
    const Vec3 u = length < 1e-9 ? Vec3 {0, 1, 0} : scale(direction, 1.0 / length);
    std::array<double, 16> m {};
    for (int r = 0; r < 3; ++r) {
        double rp = 0.0;
        for (int c = 0; c < 3; ++c) {
            const double value = 2.0 * u[r] * u[c] - (r == c ? 1.0 : 0.0);
            m[r * 4 + c] = value;
            rp += value * point[c];
        }
        // The translation is point - R * point; `rp` holds this row's part of R * point. Without
        // it the turn would be about the origin.
        m[r * 4 + 3] = point[r] - rp;
    }
    m[15] = 1.0;
    return m;
}

double signedRearfootAngle(const FootFrame& frame, double angleDeg)
{
    // This is the same triple product as in frameIndicatesLeftFoot, with its factors cycled, so a
    // negative value belongs to a left foot. A product of zero keeps the angle's sign here.
    return dot(cross(frame.forward, frame.medial), frame.up) >= 0.0 ? angleDeg : -angleDeg;
}

std::optional<FootPoint> malleolusReference(const FootLandmarkSnapshot& snapshot)
{
    const auto& medial = snapshot[MedialMalleolus];
    const auto& lateral = snapshot[LateralMalleolus];
    if (medial && lateral)
        return scale(add(*medial, *lateral), 0.5);
    if (medial)
        return medial;
    // When neither malleolus is placed this returns the empty optional, which callers use to skip
    // the girths.
    return lateral;
}

// Projects each point onto the three axes once, so that cutting at another height needs only the
// stored numbers and no mesh access. Refused input returns before anything but the frame is
// stored; callers recognise this by the empty triangle list.
FootSection prepareFootSection(vtkPolyData* polyData, const FootFrame& frame)
{
    FootSection section;
    section.frame = frame;
    if (!polyData || !polyData->GetPoints() || !polyData->GetPolys() || !usableFootFrame(frame)
        || !geom::pointsUsable(polyData))
        return section;
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    section.heights.resize(static_cast<std::size_t>(pointCount));
    section.planeCoords.resize(static_cast<std::size_t>(pointCount));
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        const Vec3 d = sub({p[0], p[1], p[2]}, frame.origin);
        const double h = dot(d, frame.up);
        section.heights[static_cast<std::size_t>(i)] = h;
        section.planeCoords[static_cast<std::size_t>(i)] = {dot(d, frame.forward), dot(d, frame.medial)};
        // The highest point is kept because the girth search must stop short of the top of the
        // scan.
        section.maxHeight = std::max(section.maxHeight, h);
    }
    section.triangles.reserve(static_cast<std::size_t>(polyData->GetPolys()->GetNumberOfCells()));
    auto it = vtk::TakeSmartPointer(polyData->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        // A quad 0, 1, 2, 3 becomes the triangles (0, 1, 2) and (0, 2, 3). Cells with fewer than
        // three points add nothing. The ids index `heights` and `planeCoords` directly, so those
        // arrays must keep the mesh's point order.
        for (vtkIdType k = 2; k < n; ++k)
            section.triangles.push_back({ids[0], ids[k - 1], ids[k]});
    }
    return section;
}

namespace {

constexpr double kLoopJoinMm = 8.0;

// Intersects the triangle edges with the plane at `height`. A cut triangle has vertices on both
// sides, so it gives exactly two points, and an edge shared by two triangles gives its point
// twice. The result is unordered and may mix several outlines.
std::vector<SectionPoint> sectionCrossings(const FootSection& section, double height)
{
    std::vector<SectionPoint> crossings;
    for (const auto& tri : section.triangles) {
        for (int e = 0; e < 3; ++e) {
            const auto p = static_cast<std::size_t>(tri[e]);
            const auto q = static_cast<std::size_t>(tri[(e + 1) % 3]);
            const double hp = section.heights[p] - height;
            const double hq = section.heights[q] - height;
            // A vertex exactly on the plane counts as above it, so each triangle is either cut by
            // two edges or by none. Passing this test also means hp and hq differ, so the division
            // below cannot be by zero.
            if ((hp < 0.0) == (hq < 0.0))
                continue;
            // For hp = -1 and hq = 3, t = -1 / -4 = 0.25: the crossing lies a quarter of the way
            // from p to q.
            const double t = hp / (hp - hq);
            const SectionPoint& a = section.planeCoords[p];
            const SectionPoint& b = section.planeCoords[q];
            crossings.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
        }
    }
    return crossings;
}

// Finds the representative of a group, where a root is its own parent. Each step also points the
// entry at its grandparent, which shortens the chains for later lookups without changing the
// groups.
int findRoot(std::vector<int>& parent, int i)
{
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)]
            = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

// Groups points closer than 8 mm (transitively) into loops with a hash grid
// of 8 mm cells, so each point only looks at its 3 x 3 neighbouring cells.
std::vector<std::vector<SectionPoint>> clusterSectionLoops(const std::vector<SectionPoint>& points)
{
    const auto cellKey = [](std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xffffffffLL); };
    // Rounding down rather than towards zero keeps the cells equally wide around the origin: -0.5
    // goes to cell -1 and 0.5 to cell 0. The cell size must not be smaller than the join distance,
    // or the search of neighbouring cells would miss pairs.
    const auto cellOf = [](double v) { return static_cast<std::int64_t>(std::floor(v / kLoopJoinMm)); };
    std::unordered_map<std::int64_t, std::vector<int>> grid;
    grid.reserve(points.size());
    std::vector<int> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const SectionPoint& p = points[static_cast<std::size_t>(i)];
        const std::int64_t cx = cellOf(p[0]), cy = cellOf(p[1]);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto found = grid.find(cellKey(cx + dx, cy + dy));
                if (found == grid.end())
                    continue;
                for (int j : found->second) {
                    const SectionPoint& q = points[static_cast<std::size_t>(j)];
                    const double ddx = p[0] - q[0], ddy = p[1] - q[1];
                    // Only the roots are linked, which merges the whole groups of i and j, so a
                    // long outline becomes one loop although its far ends are much more than 8 mm
                    // apart.
                    if (ddx * ddx + ddy * ddy <= kLoopJoinMm * kLoopJoinMm)
                        parent[static_cast<std::size_t>(findRoot(parent, i))] = findRoot(parent, j);
                }
            }
        // The point enters the grid after its own search, so it meets only earlier points and each
        // close pair is tested once.
        grid[cellKey(cx, cy)].push_back(i);
    }
    std::unordered_map<int, std::size_t> loopOfRoot;
    std::vector<std::vector<SectionPoint>> loops;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const int root = findRoot(parent, i);
        // The map gives each root the index of its loop. `loops.size()` is read before the new
        // loop is added, so it is the index that loop will get.
        const auto [it, inserted] = loopOfRoot.emplace(root, loops.size());
        if (inserted)
            loops.emplace_back();
        loops[it->second].push_back(points[static_cast<std::size_t>(i)]);
    }
    return loops;
}

// 0 when `r` lies inside (or on) the counter-clockwise hull, else its
// distance to the nearest hull point.
double hullScore(const SectionHull& hull, const SectionPoint& r)
{
    if (hull.size() >= 3) {
        bool inside = true;
        for (std::size_t i = 0; i < hull.size() && inside; ++i) {
            const SectionPoint& a = hull[i];
            const SectionPoint& b = hull[(i + 1) % hull.size()];
            // The cross product is negative when r lies to the right of the edge from a to b,
            // which for a counter-clockwise hull is outside. A clockwise hull would turn the
            // answer round.
            inside = (b[0] - a[0]) * (r[1] - a[1]) - (b[1] - a[1]) * (r[0] - a[0]) >= 0.0;
        }
        if (inside)
            return 0.0;
    }
    // Distances are taken to the hull's vertices, not its edges. An empty hull keeps infinity and
    // so can never win the comparison in sectionHullAt.
    double best = std::numeric_limits<double>::infinity();
    for (const SectionPoint& p : hull)
        best = std::min(best, std::hypot(p[0] - r[0], p[1] - r[1]));
    return best;
}

} // namespace

SectionHull sectionHullAt(const FootSection& section, const FootPoint& reference, double height)
{
    if (!std::isfinite(height) || !geom::finitePoint(reference))
        return {};
    const std::vector<SectionPoint> crossings = sectionCrossings(section, height);
    // Two crossings per cut triangle make six the yield of three triangles.
    if (crossings.size() < 6)
        return {};
    const Vec3 d = sub(reference, section.frame.origin);
    // The reference is projected along up, so its own height plays no part: one malleolus point
    // can choose the loop at every height of the girth search.
    const SectionPoint r {dot(d, section.frame.forward), dot(d, section.frame.medial)};

    SectionHull best;
    double bestScore = std::numeric_limits<double>::infinity();
    for (auto& loop : clusterSectionLoops(crossings)) {
        if (loop.size() <= 5)
            continue;
        SectionHull hull = geom::convexHull2d(std::move(loop));
        const double score = hullScore(hull, r);
        // The strict comparison keeps the first loop on a tie, for example when two hulls both
        // contain the reference and score 0.
        if (score < bestScore) {
            bestScore = score;
            best = std::move(hull);
        }
    }
    // The chosen hull may be degenerate, as for points on one line; the result is then empty
    // rather than the next best loop.
    if (best.size() < 3)
        return {};
    return best;
}

// Prepares the whole scan again on each call. To cut one scan at many heights, prepare it once and
// call sectionHullAt, as measureGirths does. Refused input has no triangles and so ends as an
// empty list.
std::vector<FootPoint> sectionHullPoints(
    vtkPolyData* polyData, const FootFrame& frame, const FootPoint& reference, double height)
{
    return sectionHullToWorld(
        frame, sectionHullAt(prepareFootSection(polyData, frame), reference, height), height);
}

// Reverses the projection of prepareFootSection by adding the three coordinates back along their
// axes, so the frame must be the one the section was prepared with.
std::vector<FootPoint> sectionHullToWorld(const FootFrame& frame, const SectionHull& hull, double height)
{
    std::vector<FootPoint> out;
    out.reserve(hull.size());
    for (const SectionPoint& p : hull)
        out.push_back(
            madd(madd(madd(frame.origin, p[0], frame.forward), p[1], frame.medial), height, frame.up));
    return out;
}

double hullGirth(const SectionHull& hull)
{
    double girth = 0.0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const SectionPoint& a = hull[i];
        // The modulo joins the last point to the first. A 30 by 40 mm rectangle gives 30 + 40 + 30
        // + 40 = 140; an empty hull gives 0, so callers must test for emptiness to tell a missing
        // section.
        const SectionPoint& b = hull[(i + 1) % hull.size()];
        girth += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    return girth;
}

namespace {

// Reads the malleolus heights and their flags from `m`, so they must be filled in before the call.
// The mesh is prepared once and shared by all sections.
void measureGirths(const FootLandmarkSnapshot& s, const FootPoint& reference, vtkPolyData* polyData,
    const FootFrame& frame, FootMeasurements& m)
{
    const FootSection section = prepareFootSection(polyData, frame);
    if (section.triangles.empty())
        return;
    const auto girthAt = [&](double height, double& girth, bool& present) {
        // An empty section leaves the girth value untouched and only clears its flag.
        const SectionHull hull = sectionHullAt(section, reference, height);
        present = !hull.empty();
        if (present)
            girth = hullGirth(hull);
    };
    if (s.present(MedialMalleolus))
        girthAt(m.medialMalleolusHeight, m.medialMalleolusGirth, m.medialMalleolusGirthPresent);
    if (s.present(LateralMalleolus))
        girthAt(m.lateralMalleolusHeight, m.lateralMalleolusGirth, m.lateralMalleolusGirthPresent);

    // The narrowest tape-measure girth from 10 mm above the higher malleolus,
    // over at most 150 mm and not within 5 mm of the top of the scan.
    double start = std::numeric_limits<double>::lowest();
    if (m.medialMalleolusHeightPresent)
        start = m.medialMalleolusHeight;
    if (m.lateralMalleolusHeightPresent)
        start = std::max(start, m.lateralMalleolusHeight);
    start += 10.0;
    // With malleoli at 70 and 80 mm and the top at 200 mm, start is 90 and end is min(195, 240) =
    // 195. That gives 52 steps, the last section being at 194 mm.
    const double end = std::min(section.maxHeight - 5.0, start + 150.0);
    // A scan that ends too close above the malleoli leaves an empty range, and the ankle girth
    // stays absent.
    if (!std::isfinite(start) || !std::isfinite(end) || end < start)
        return;
    // 2 mm steps over at most 150 mm: 76 sections.
    const int steps = static_cast<int>(std::floor((end - start) / 2.0));
    for (int step = 0; step <= steps; ++step) {
        const double z = start + 2.0 * step;
        const SectionHull hull = sectionHullAt(section, reference, z);
        if (hull.empty())
            continue;
        const double girth = hullGirth(hull);
        // The first usable section is taken whatever its girth; later ones must be strictly
        // narrower, so the lowest height wins among equal girths.
        if (!m.ankleGirthPresent || girth < m.ankleGirth) {
            m.ankleGirth = girth;
            m.ankleGirthHeight = z;
            m.ankleGirthPresent = m.ankleGirthHeightPresent = true;
        }
    }
}

// Heel width from a 6 mm slab across the heel and the scan's extent along
// the foot (the estimated length when the landmarks give none).
void measureFromScan(vtkPolyData* polyData, const FootFrame& frame, FootMeasurements& m)
{
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n == 0)
        return;
    double minMedial = std::numeric_limits<double>::infinity(), maxMedial = -minMedial;
    double minLength = std::numeric_limits<double>::infinity(), maxLength = -minLength;
    int slabCount = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        const Vec3 d = sub({p[0], p[1], p[2]}, frame.origin);
        const double l = dot(d, frame.forward);
        const double h = dot(d, frame.up);
        // The slab is 3 mm to either side of the frame origin along the foot and covers heights
        // from -5 to 20 mm, which keeps the leg above the heel out of the width.
        if (std::abs(l) <= 3.0 && h >= -5.0 && h <= 20.0) {
            const double w = dot(d, frame.medial);
            minMedial = std::min(minMedial, w);
            maxMedial = std::max(maxMedial, w);
            ++slabCount;
        }
        minLength = std::min(minLength, l);
        maxLength = std::max(maxLength, l);
    }
    if (slabCount > 3 && maxMedial > minMedial) {
        m.heelWidth = maxMedial - minMedial;
        m.heelWidthPresent = true;
    }
    // A length taken from landmarks has priority, so this must run after they have been evaluated.
    // The estimated flag tells the two sources apart.
    if (maxLength > minLength && !m.footLengthPresent) {
        m.footLength = maxLength - minLength;
        m.footLengthPresent = m.footLengthEstimated = true;
    }
}

} // namespace

std::vector<int> landmarksOffTheSole(const FootLandmarkSnapshot& s, const FootFrame& frame, vtkPolyData* scan)
{
    constexpr double kRadiusMm = 6.0; // a pick's neighbourhood, under a metatarsal head's width
    constexpr double kDepthMm = 10.0; // deeper than the bowl of a heel or a metatarsal pad
    constexpr int kMinPoints = 3; // one or two stray points do not make a surface
    std::vector<int> off;
    if (!scan || !scan->GetPoints() || !usableFootFrame(frame))
        return off;
    const vtkIdType n = scan->GetNumberOfPoints();
    for (int landmark : {Heel, FirstMetatarsalHead, FifthMetatarsalHead}) {
        if (!s.present(landmark) || !usableFootPoint(*s[landmark]))
            continue;
        const FootPoint pick = *s[landmark];
        int below = 0;
        for (vtkIdType i = 0; i < n && below < kMinPoints; ++i) {
            double p[3];
            scan->GetPoint(i, p);
            const Vec3 d = sub({p[0], p[1], p[2]}, pick);
            const double h = dot(d, frame.up);
            // With a pick on top of the foot 60 mm above the sole, the sole points under it have h
            // = -60 and count. With a pick on the sole they have h near 0 and do not.
            if (h < -kDepthMm && norm(rejectFrom(d, frame.up)) <= kRadiusMm)
                ++below;
        }
        if (below >= kMinPoints)
            off.push_back(landmark);
    }
    return off;
}

// Every refusal returns before a measurement is written. The landmark values come first, because
// the girths need the malleolus heights and the scan step needs to know whether a length exists.
FootMeasurementResult computeFootMeasurements(
    const FootLandmarkSnapshot& s, const FootFrame& frame, vtkPolyData* scan)
{
    FootMeasurementResult result;
    if (!usableFootFrame(frame)) {
        result.message = "the foot frame is not finite or not orthonormal";
        return result;
    }
    if (!usableLandmarks(s)) {
        result.message = "a landmark is not finite or lies beyond the coordinate bound";
        return result;
    }
    // Declared outside the block so that it keeps the reduced mesh alive while the raw `polyData`
    // pointer below is in use.
    vtkSmartPointer<vtkPolyData> near;
    if (scan && scan->GetNumberOfPoints() > 0) {
        geom::NearMesh kept = geom::withoutFarPoints(scan);
        if (!kept.mesh) {
            result.message = "the scan has a point that is not finite or is too large to measure";
            return result;
        }
        near = kept.mesh;
        result.farPointCount = kept.farPointCount;
    }
    vtkPolyData* polyData = near ? near.Get() : scan;
    // Uses the reduced mesh, so stray points far below the foot cannot make a good landmark look
    // off the sole.
    result.offSoleLandmarks = landmarksOffTheSole(s, frame, polyData);
    if (!result.offSoleLandmarks.empty()) {
        result.message = "a required landmark is not on the sole";
        return result;
    }
    FootMeasurements& m = result.measurements;
    const auto heightOf = [&](const FootPoint& p) { return dot(sub(p, frame.origin), frame.up); };
    if (s.present(HeelPosterior) && s.present(LongestToe)) {
        m.footLength = std::abs(dot(sub(*s[LongestToe], *s[HeelPosterior]), frame.forward));
        m.footLengthPresent = true;
    }
    if (s.present(FirstMetatarsalHead) && s.present(FifthMetatarsalHead)) {
        // The height difference between the two heads is removed first, so the width is measured
        // in the horizontal plane of the frame.
        m.metatarsalWidth = norm(rejectFrom(sub(*s[FirstMetatarsalHead], *s[FifthMetatarsalHead]), frame.up));
        m.metatarsalWidthPresent = true;
    }
    if (s.present(Navicular)) {
        m.archHeight = heightOf(*s[Navicular]);
        m.archHeightPresent = true;
    }
    if (s.present(MedialMalleolus)) {
        m.medialMalleolusHeight = heightOf(*s[MedialMalleolus]);
        m.medialMalleolusHeightPresent = true;
    }
    if (s.present(LateralMalleolus)) {
        m.lateralMalleolusHeight = heightOf(*s[LateralMalleolus]);
        m.lateralMalleolusHeightPresent = true;
    }
    // The girths need a reference to pick the right leg outline, so without a malleolus none is
    // measured. A null mesh is also fine here, since it gives an empty section.
    if (const auto reference = malleolusReference(s))
        measureGirths(s, *reference, polyData, frame, m);
    if (polyData && polyData->GetPoints())
        measureFromScan(polyData, frame, m);
    result.ok = true;
    return result;
}

// Derives starting values from whatever is present; a value whose inputs are missing keeps its
// flag unset.
SuggestedInsoleValues suggestInsoleValues(
    const FootLandmarkSnapshot& s, const FootFrame& frame, const FootMeasurements& m)
{
    SuggestedInsoleValues v;
    if (s.present(HeelPosterior) && s.present(FirstMetatarsalHead) && s.present(FifthMetatarsalHead)) {
        const Vec3 forefoot = scale(add(*s[FirstMetatarsalHead], *s[FifthMetatarsalHead]), 0.5);
        // The distance runs along the forward axis from the back of the heel to the midpoint of
        // the two heads, less 8 mm.
        v.metatarsalPadPosition = dot(sub(forefoot, *s[HeelPosterior]), frame.forward) - 8.0;
        v.metatarsalPadPositionPresent = true;
    } else if (m.footLengthPresent) {
        // Without the three landmarks the position comes from the length: 250 mm gives 180 - 8 =
        // 172 mm.
        v.metatarsalPadPosition = m.footLength * 0.72 - 8.0;
        v.metatarsalPadPositionPresent = true;
    }
    if (m.heelWidthPresent) {
        v.heelCupWidth = m.heelWidth + 2.0;
        v.heelCupWidthPresent = true;
    }
    if (m.footLengthPresent) {
        v.insoleLength = m.footLength + 5.0;
        v.insoleLengthPresent = true;
    }
    return v;
}

} // namespace insoles
