/*
 * Builds a closed line around a head mesh from ear and optional other landmarks, and separately
 * fits a plane above a given loop. The line starts from a head frame spanned by the ears and a
 * forward point; landmarks and parameters then become a table of height over angle in that frame.
 * This table is traced on the largest connected region, slots are optionally cut in front of the
 * ears, and only then is the line closed and relaxed. Slot cutting finds its points by index, so
 * it has to run on the line as traced.
 */
#include "tools/hsd/geometry/HelmetLinesService.h"

#include "tools/geom/AngularProfile.h"
#include "tools/geom/SerialVtkSmp.h"
#include "tools/geom/SurfaceCurves.h"
#include "tools/geom/Vec3Math.h"

#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using geom::vec3::Vec3;
namespace v3 = geom::vec3;

constexpr double kDegToRad = std::numbers::pi / 180.0;

/// Head frame: origin at the ear midpoint, x towards the right ear, y forward, z up.
struct HeadFrame {
    Vec3 origin {0, 0, 0};
    Vec3 x {1, 0, 0};
    Vec3 y {0, 1, 0};
    Vec3 z {0, 0, 1};

    // Plain projections give true coordinates only because the axes are unit length and mutually
    // perpendicular, which headFrame keeps.
    Vec3 local(const Vec3& p) const
    {
        const Vec3 d = v3::sub(p, origin);
        return {v3::dot(d, x), v3::dot(d, y), v3::dot(d, z)};
    }
};

// True within 3 degrees, for unit vectors. The sign counts: an axis pointing the opposite way
// fails.
bool nearAxis(const Vec3& axis, const Vec3& world)
{
    return v3::dot(axis, world) >= std::cos(3.0 * kDegToRad);
}

/// Mean of the mesh points within r of m (at least 100 of them), else the bounds centre.
Vec3 headCentre(vtkPolyData* mesh, const Vec3& m, double r)
{
    vtkPoints* points = mesh->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    const double r2 = r * r;
    Vec3 sum {0, 0, 0};
    vtkIdType count = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        if (v3::distance2(p, m) <= r2) {
            sum = v3::add(sum, p);
            ++count;
        }
    }
    if (count >= 100)
        return v3::scale(sum, 1.0 / static_cast<double>(count));
    double bounds[6];
    mesh->GetBounds(bounds);
    return v3::boundsCentre(bounds);
}

Vec3 forwardPoint(const TrimLandmarks& lm, const Vec3& m, const Vec3& g)
{
    if (lm.hasFront)
        return lm.front;
    if (lm.hasForeheadPoint)
        return lm.foreheadPoint;
    // Mirrors the back point through the ear midpoint: with m at 0, a back point at y = -90 gives
    // y = 90.
    if (lm.hasBack)
        return v3::sub(v3::scale(m, 2.0), lm.back);
    // Without any such landmark, p is the direction from the ear midpoint to the head centre with
    // its part along the ear axis removed. For p up and e to the right, the cross product points
    // forward. The distance of 100 has no effect on the frame, since headFrame uses just the
    // direction from m.
    const Vec3 e = v3::normalized(v3::sub(lm.rightEar, lm.leftEar));
    const Vec3 p = v3::normalized(v3::rejectFrom(v3::sub(g, m), e));
    return v3::madd(m, 100.0, v3::cross(p, e));
}

HeadFrame headFrame(const TrimLandmarks& lm, const Vec3& m, const Vec3& g, const Vec3& t)
{
    HeadFrame frame;
    frame.origin = m;
    Vec3 z = v3::normalized(v3::cross(v3::sub(lm.rightEar, lm.leftEar), v3::sub(t, lm.leftEar)));
    // The normal of the plane through the ears and t must point to the head's side. The margin of
    // 15 keeps its sign when the centre lies near that plane. After a flip, x points to the left
    // ear, and the ear angle check in generateFromLandmarks then rejects the input.
    if (v3::dot(v3::sub(g, m), z) < -15.0)
        z = v3::scale(z, -1.0);
    const Vec3 y = v3::normalized(v3::rejectFrom(v3::sub(t, m), z));
    const Vec3 x = v3::normalized(v3::cross(y, z));
    frame.x = x;
    frame.y = y;
    frame.z = z;
    // Snaps to the world axes only if all three are close; replacing just one or two would leave
    // the axes no longer perpendicular.
    if (nearAxis(x, {1, 0, 0}) && nearAxis(y, {0, 1, 0}) && nearAxis(z, {0, 0, 1})) {
        frame.x = {1, 0, 0};
        frame.y = {0, 1, 0};
        frame.z = {0, 0, 1};
    }
    return frame;
}

vtkSmartPointer<vtkPolyData> largestRegion(vtkPolyData* mesh)
{
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(mesh);
    connectivity->SetExtractionModeToLargestRegion();
    connectivity->Update();
    vtkPolyData* region = connectivity->GetOutput();
    if (region && region->GetNumberOfPoints() > 99) {
        // The smart pointer takes its own reference, so the region outlives the filter that is
        // destroyed on return.
        vtkSmartPointer<vtkPolyData> out = region;
        return out;
    }
    vtkSmartPointer<vtkPolyData> whole = mesh;
    return whole;
}

/// Heights (frame z) of the surface's points; the 99th percentile by partial sort.
double topHeight(vtkPolyData* surface, const HeadFrame& frame)
{
    vtkPoints* points = surface->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    std::vector<double> heights(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        heights[static_cast<std::size_t>(i)] = v3::dot(v3::sub(p, frame.origin), frame.z);
    }
    // The percentile keeps a few stray high points from setting the top: 100 points give k =
    // floor(98.01) = 98, the second highest.
    const auto k = static_cast<std::ptrdiff_t>(std::floor(static_cast<double>(n - 1) * 0.99));
    std::nth_element(heights.begin(), heights.begin() + k, heights.end());
    return heights[static_cast<std::size_t>(k)];
}

// Angle in degrees around (cx, cy), with 0 forward and growing towards the right ear. The right
// ear is thus near 90 and the left near 270, which is why x comes first in atan2.
double thetaOf(const Vec3& local, double cx, double cy)
{
    return geom::wrapDegrees360(std::atan2(local[0] - cx, local[1] - cy) / kDegToRad);
}

/// Moves down from `start` towards height t, snapping to the surface each step.
std::vector<Vec3> descend(vtkStaticCellLocator* locator, const HeadFrame& frame, const Vec3& start, double t)
{
    std::vector<Vec3> out;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    Vec3 p = start;
    // Snapping can pull a point back up, so the step count bounds the loop. The start is not part
    // of the result; an empty result means it was already within 1.5 of t or no cell was found.
    for (int step = 0; step < 40; ++step) {
        const double h = v3::dot(v3::sub(p, frame.origin), frame.z);
        if (h <= t + 1.5)
            break;
        const Vec3 moved = v3::madd(p, -std::min(h - t, 4.0), frame.z);
        Vec3 closest;
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0;
        locator->FindClosestPoint(moved.data(), closest.data(), cell, cellId, subId, d2);
        if (cellId < 0)
            break;
        p = closest;
        out.push_back(p);
        if (v3::dot(v3::sub(p, frame.origin), frame.z) <= t + 1.5)
            break;
    }
    return out;
}

// Replaces the stretch of the line between angles a0 and a1 by a path down to height t, across and
// up again. It relies on point i lying at angle i * step.
void insertSlot(std::vector<Vec3>& line, vtkStaticCellLocator* locator, const HeadFrame& frame, double a0,
    double a1, double step, double t)
{
    const auto n = static_cast<long>(line.size());
    // Rounding outwards covers the whole range: a0 = 101, a1 = 107 and step 2 give 50 and 54, so
    // points 51 to 53 are replaced and 50 and 54 stay as the slot's upper ends.
    const long i0 = std::clamp(static_cast<long>(std::floor(a0 / step)), 0L, n - 1);
    const long i1 = std::clamp(static_cast<long>(std::ceil(a1 / step)), 0L, n - 1);
    if (i1 - i0 < 2)
        return;
    const std::vector<Vec3> down0 = descend(locator, frame, line[static_cast<std::size_t>(i0)], t);
    const std::vector<Vec3> down1 = descend(locator, frame, line[static_cast<std::size_t>(i1)], t);
    if (down0.empty() || down1.empty())
        return;
    std::vector<Vec3> slot = down0;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    // Six inner points at 1/7 to 6/7 bridge the two lower ends, which are already in the paths and
    // so are not repeated.
    for (int k = 1; k <= 6; ++k) {
        const double f = static_cast<double>(k) / 7.0;
        const Vec3 q = v3::add(v3::scale(down0.back(), 1.0 - f), v3::scale(down1.back(), f));
        Vec3 closest = q;
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0;
        locator->FindClosestPoint(q.data(), closest.data(), cell, cellId, subId, d2);
        slot.push_back(cellId >= 0 ? closest : q);
    }
    // The second path was walked downwards, so it is added in reverse to lead back up to point i1.
    slot.insert(slot.end(), down1.rbegin(), down1.rend());
    line.erase(line.begin() + i0 + 1, line.begin() + i1);
    line.insert(line.begin() + i0 + 1, slot.begin(), slot.end());
}

} // namespace

namespace HelmetLinesService {

HelmetLinesResult generateFromLandmarks(vtkPolyData* mesh, const TrimLandmarks& lm, const TrimParams& params)
{
    HelmetLinesResult result;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || !lm.hasLeftEar || !lm.hasRightEar)
        return result;

    const Vec3 m = v3::scale(v3::add(lm.leftEar, lm.rightEar), 0.5);
    const double r = std::max(40.0, 0.8 * v3::distance(lm.rightEar, lm.leftEar));
    const Vec3 g = headCentre(mesh, m, r);
    const HeadFrame frame = headFrame(lm, m, g, forwardPoint(lm, m, g));
    vtkSmartPointer<vtkPolyData> surface = largestRegion(mesh);

    const Vec3 left = frame.local(lm.leftEar);
    const Vec3 right = frame.local(lm.rightEar);
    const double e0 = 0.5 * (left[2] + right[2]);
    const double cx = 0.5 * (left[0] + right[0]);
    double cy = 0.5 * (left[1] + right[1]);
    // Moves the centre halfway from the ears to the middle of front and back: with the ears at y =
    // 0, front at 100 and back at -80, cy becomes 5.
    if (lm.hasFront && lm.hasBack)
        cy = 0.5 * (cy + 0.5 * (frame.local(lm.front)[1] + frame.local(lm.back)[1]));

    const double topZ = std::max(topHeight(surface, frame), e0);
    const double headHeight = std::max(1.0, topZ - e0);
    // Scales the default rises to the head size: a height of 97 gives 1, 60 is limited to 0.8.
    // Heights outside 40 to 180 are taken as unusable and leave the rises unscaled. Heights from
    // landmarks are not scaled.
    const double s
        = (headHeight > 180.0 || headHeight < 40.0) ? 1.0 : std::clamp(headHeight / 97.0, 0.8, 1.2);
    const double hF = lm.hasForeheadPoint ? frame.local(lm.foreheadPoint)[2] : e0 + params.foreheadRiseMm * s;
    const double hN = lm.hasNapePoint ? frame.local(lm.napePoint)[2] : e0 + params.napeRiseMm * s;

    double aR = thetaOf(right, cx, cy);
    const double aLRaw = thetaOf(left, cx, cy);
    // Each ear must lie within 45 degrees of its side, otherwise the frame does not fit the
    // landmarks. From here on the left angle mirrors the right one, so the line's arches are
    // symmetric: 95 gives 265.
    if (aR < 45.0 || aR > 135.0 || aLRaw < 225.0 || aLRaw > 315.0)
        return result;
    aR = std::clamp(aR, 60.0, 120.0);
    const double aL = 360.0 - aR;

    const double w = params.earArchHalfWidthDeg;
    // Keeps the two flanks from meeting, so the arch top stays at least 1 degree wide: w = 20 and
    // a flank of 25 give f = 19.5.
    const double f = std::min(w - 0.5, params.earArchFlankDeg);
    const bool slotsWanted = params.earSlotDepthMm > 0.5;
    double q = slotsWanted ? 2.0 * std::max(params.earSlotWidth, 2.0) : 0.0;
    // Leaves at least 2 degrees between straight ahead and the slot: aR = 90 and w = 20 limit q to
    // 68.
    q = std::min(aR - w - 2.0, q);
    const bool slotsOn = slotsWanted && q > 4.0;
    if (!slotsOn)
        q = 0.0;
    // The front plateau ends at least 1 degree before the slot, or before the arch without slots:
    // aR = 90, w = 20 and q = 10 limit it to 59.
    const double pf = std::clamp(params.frontPlateauHalfDeg, 0.0, std::max(0.0, aR - w - q - 1.0));

    geom::AngularProfile profile;
    if (pf > 0.5) {
        profile.emplace_back(geom::wrapDegrees360(-pf), hF);
        profile.emplace_back(pf, hF);
    } else {
        profile.emplace_back(0.0, hF);
    }
    profile.emplace_back(180.0, hN);
    // Four entries shape each arch. With a = 90, w = 20 and f = 8 it leaves e0 at 70, is at full
    // rise from 78 to 102 and is back at e0 at 110.
    for (double a : {aR, aL}) {
        profile.emplace_back(geom::wrapDegrees360(a - w), e0);
        profile.emplace_back(geom::wrapDegrees360(a - w + f), e0 + params.earArchRiseMm);
        profile.emplace_back(geom::wrapDegrees360(a + w - f), e0 + params.earArchRiseMm);
        profile.emplace_back(geom::wrapDegrees360(a + w), e0);
    }
    // The entries were added feature by feature, so they must be put in order of angle before the
    // trace reads them.
    std::stable_sort(
        profile.begin(), profile.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    geom::AxisFrame axes;
    axes.e1 = frame.x;
    axes.e2 = frame.y;
    axes.e3 = frame.z;
    axes.origin = frame.origin;
    geom::RadialTraceOptions options;
    options.angularStepDegrees = params.angleStepDeg;
    options.radiusFactor = params.rayLengthFactor;
    options.closeLoop = false;
    std::vector<Vec3> line = geom::traceRadialCurve(
        surface, axes, [&profile](double theta) { return geom::interpolateAngularProfile(profile, theta); },
        options, cx, cy);
    if (line.size() <= 7) {
        result.points = std::move(line);
        return result;
    }

    if (slotsOn) {
        auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator->SetDataSet(surface);
        geom::buildLocatorSerially(locator);
        const double step = std::max(params.angleStepDeg, 0.25);
        // With aR = 90, w = 20 and q = 10 the right slot spans 60 to 70 and the left one 290 to
        // 300, both on the forward side of the arches.
        const double t = e0 - params.earSlotDepthMm;
        // The left slot lies later on the line: inserting it first keeps the
        // right slot's indices valid.
        insertSlot(line, locator, frame, aL + w, aL + w + q, step, t);
        insertSlot(line, locator, frame, aR - w - q, aR - w, step, t);
    }
    line.push_back(line.front());
    if (params.relax)
        geom::relaxClosedPolylineOnSurface(line, surface, params.relaxIterations, params.relaxBlend);
    // The count includes the repeated first point.
    result.ok = line.size() > 8;
    result.points = std::move(line);
    return result;
}

// Returns a plane parallel to the loop's mean plane, raised towards the mesh's highest point above
// it. It stays invalid for a missing mesh, fewer than 3 loop points, a loop without area or a mesh
// rising less than 1 above the loop.
LoopPlane fitLoopPlane(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& loop, double fraction)
{
    LoopPlane plane;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || loop.size() < 3)
        return plane;
    Vec3 normal {0, 0, 0};
    Vec3 centroid {0, 0, 0};
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = loop[i];
        const Vec3& b = loop[(i + 1) % n];
        // Newell's sum also works for loops that are not flat, and a repeated closing point adds
        // nothing to it.
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
        centroid = v3::add(centroid, a);
    }
    centroid = v3::scale(centroid, 1.0 / static_cast<double>(n));
    const double length = v3::norm(normal);
    if (length < 1e-9)
        return plane;
    normal = v3::scale(normal, 1.0 / length);
    // The sign depends on the loop's direction of travel; turning the normal to positive z makes
    // both directions give the same plane.
    if (normal[2] < 0.0)
        normal = v3::scale(normal, -1.0);
    double hMax = 0.0;
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0, count = points->GetNumberOfPoints(); i < count; ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        hMax = std::max(hMax, v3::dot(v3::sub(p, centroid), normal));
    }
    if (hMax < 1.0)
        return plane;
    // A fraction of 0.95 is limited to 0.9, so with hMax = 100 the plane lies 90 above the
    // centroid.
    plane.point = v3::madd(centroid, std::clamp(fraction, 0.4, 0.9) * hMax, normal);
    plane.normal = normal;
    plane.valid = true;
    return plane;
}

} // namespace HelmetLinesService
