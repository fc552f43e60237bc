/*
 * Proposes an arch region as a closed outline in the plantar plane and carries such an outline
 * onto a scanned sole. Outlines are (forward, medial) pairs in the foot frame, so nothing touches
 * the mesh until suggestRegionPoints. That function rounds the outline into a dense curve, masks
 * the mesh points inside it and derives a ceiling profile from the mask. The ceiling then bounds
 * the vertical search that projects each original outline point. The functions keep no state
 * between calls.
 */
#include "tools/insoles/ArchRegionSuggestion.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"
#include "tools/insoles/FootGeometry.h"

#include <vtkAbstractCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace insoles {

using namespace geom::vec3;

namespace {

FootPoint planePoint(const FootFrame& frame, double f, double m, double u = 0.0)
{
    return madd(madd(madd(frame.origin, f, frame.forward), m, frame.medial), u, frame.up);
}

// The segment runs upwards, so the hit nearest its start is the underside of the sole and not a
// surface above it. Anything higher than top counts as a miss.
std::optional<FootPoint> verticalHit(
    vtkAbstractCellLocator* locator, const FootFrame& frame, double f, double m, double top)
{
    FootPoint low = planePoint(frame, f, m, -60.0), high = planePoint(frame, f, m, top);
    double t = 0.0, x[3], pcoords[3];
    int subId = 0;
    if (!locator->IntersectWithLine(low.data(), high.data(), 1e-6, t, x, pcoords, subId))
        return std::nullopt;
    return FootPoint {x[0], x[1], x[2]};
}

bool usableOutlinePoint(const OutlinePoint& p)
{
    return geom::finiteInRange(p[0], -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
        && geom::finiteInRange(p[1], -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm);
}

// Outside ta..tb one weight turns negative and the result extrapolates, which the spline below
// relies on. A zero span gives the average of a and b instead of a division by zero.
OutlinePoint lerp2(const OutlinePoint& a, const OutlinePoint& b, double ta, double tb, double t)
{
    const double span = tb - ta;
    const double wa = span == 0.0 ? 0.5 : (tb - t) / span;
    return {wa * a[0] + (1.0 - wa) * b[0], wa * a[1] + (1.0 - wa) * b[1]};
}

} // namespace

std::vector<OutlinePoint> suggestArchOutline(
    const FootLandmarkSnapshot& landmarks, const FootFrame& frame, InsolesArchRegion side)
{
    if (!landmarks.present(FirstMetatarsalHead) || !landmarks.present(FifthMetatarsalHead)
        || !usableFootFrame(frame) || !usableLandmarks(landmarks))
        return {};
    const auto local
        = [&](const FootPoint& p, const FootPoint& axis) { return dot(sub(p, frame.origin), axis); };
    const FootPoint& p1 = *landmarks[FirstMetatarsalHead];
    const FootPoint& p2 = *landmarks[FifthMetatarsalHead];
    const double f1 = local(p1, frame.forward), f2 = local(p2, frame.forward);
    const double m1 = local(p1, frame.medial), m2 = local(p2, frame.medial);
    const double d = m1 - m2;
    // Beyond rejecting tiny feet, this keeps the divisor w in mid at 1 or more. It also rejects
    // heads in swapped order across the foot, since d is then negative.
    if (f1 < 1.0 || f2 < 1.0 || d < 1.0)
        return {};
    const double r = 0.5 * (m1 + m2);
    const bool medial = side == InsolesArchRegion::Medial;
    const double w = medial ? f1 : f2;
    // The foot's centre line, running from the frame origin to medial coordinate r at forward
    // distance w. With m1 = 50, m2 = -30 and f1 = 180, r is 10 and mid(36) is 2.
    const auto mid = [&](double x) { return r * x / w; };
    const double fp = (medial ? 0.2 : 0.3) * w, fa = (medial ? 0.78 : 0.8) * w;
    const double g = (medial ? 0.08 : 0.12) * d;
    const int apexLandmark = medial ? Navicular : FifthMetatarsalStyloid;
    double fe = 0.5 * (fp + fa);
    // A landmark near or beyond an end would fold the outline, so the apex stays 15 % of the
    // length away from both. For w = 180 on the medial side, fp = 36 and fa = 140.4 limit it to
    // 51.66..124.74.
    if (landmarks.present(apexLandmark))
        fe = std::clamp(
            local(*landmarks[apexLandmark], frame.forward), fp + 0.15 * (fa - fp), fa - 0.15 * (fa - fp));
    const double sign = medial ? 1.0 : -1.0;
    const double ip = mid(fp) + sign * g, ia = mid(fa) + sign * g;
    // The offset points away from the outer edge o on both sides, so the region is widest at the
    // apex.
    const double ie = mid(fe) + sign * g + (medial ? -0.04 : 0.03) * d;
    const double o = medial ? m1 + 0.5 * d : m2 - 0.5 * d;
    // The order forms one loop: forwards along the inner edge, round the front, back along the
    // outer edge and round the heel end. The two points shifted by 0.04 * w round off the ends.
    return {
        {fp, ip + 0.25 * (o - ip)},
        {fe, ie},
        {fa, ia + 0.25 * (o - ia)},
        {fa + 0.04 * w, ia + 0.6 * (o - ia)},
        {fa, o},
        {fe, o},
        {fp, o},
        {fp - 0.04 * w, ip + 0.6 * (o - ip)},
    };
}

std::vector<OutlinePoint> sampleClosedCatmullRom(
    const std::vector<OutlinePoint>& outline, int samplesPerSegment)
{
    if (outline.size() < 3)
        return outline;
    const int k = std::max(1, samplesPerSegment);
    const std::size_t n = outline.size();
    std::vector<OutlinePoint> out;
    out.reserve(n * static_cast<std::size_t>(k));
    const auto knot = [](const OutlinePoint& a, const OutlinePoint& b) {
        // Knot spacing is the square root of the distance, so points 9 mm apart are 3 apart in t.
        // The floor keeps coincident points from producing a zero span.
        return std::max(1e-4, std::sqrt(std::hypot(b[0] - a[0], b[1] - a[1])));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const OutlinePoint& p0 = outline[(i + n - 1) % n];
        const OutlinePoint& p1 = outline[i];
        const OutlinePoint& p2 = outline[(i + 1) % n];
        const OutlinePoint& p3 = outline[(i + 2) % n];
        const double t0 = 0.0, t1 = t0 + knot(p0, p1), t2 = t1 + knot(p1, p2), t3 = t2 + knot(p2, p3);
        for (int j = 0; j < k; ++j) {
            // t stops short of t2, because the next segment starts there; the closed curve thus
            // has no repeated joints. Eight points at 16 samples give 128.
            const double t = t1 + (static_cast<double>(j) / k) * (t2 - t1);
            const OutlinePoint a1 = lerp2(p0, p1, t0, t1, t), a2 = lerp2(p1, p2, t1, t2, t),
                               a3 = lerp2(p2, p3, t2, t3, t);
            const OutlinePoint b1 = lerp2(a1, a2, t0, t2, t), b2 = lerp2(a2, a3, t1, t3, t);
            out.push_back(lerp2(b1, b2, t1, t2, t));
        }
    }
    return out;
}

PointMask maskInsidePolygon2D(
    vtkPolyData* polyData, const FootFrame& frame, const std::vector<OutlinePoint>& polygon)
{
    const vtkIdType n = polyData ? polyData->GetNumberOfPoints() : 0;
    PointMask mask(static_cast<std::size_t>(n), 0);
    if (n == 0 || polygon.size() <= 2)
        return mask;
    OutlinePoint lo = polygon.front(), hi = polygon.front();
    for (const auto& p : polygon)
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    for (vtkIdType i = 0; i < n; ++i) {
        double x[3];
        polyData->GetPoint(i, x);
        const FootPoint d = sub({x[0], x[1], x[2]}, frame.origin);
        const double f = dot(d, frame.forward), m = dot(d, frame.medial);
        // The bounding box spares most distant points the edge loop without changing the result.
        if (f < lo[0] || f > hi[0] || m < lo[1] || m > hi[1])
            continue;
        bool inside = false;
        for (std::size_t a = polygon.size() - 1, b = 0; b < polygon.size(); a = b++) {
            const OutlinePoint& pa = polygon[a];
            const OutlinePoint& pb = polygon[b];
            // The half-open test counts a vertex lying exactly at m once: for edges 0 to 5 and 5
            // to 10 at m = 5, just the second crosses. It also excludes edges of constant m, so
            // the division below is never by zero.
            if ((pa[1] > m) != (pb[1] > m)) {
                const double crossing = pa[0] + (m - pa[1]) * (pb[0] - pa[0]) / (pb[1] - pa[1]);
                if (f < crossing)
                    inside = !inside;
            }
        }
        mask[static_cast<std::size_t>(i)] = inside ? 1 : 0;
    }
    return mask;
}

std::optional<FootPoint> projectOutlinePoint(
    vtkAbstractCellLocator* locator, const FootFrame& frame, const OutlinePoint& point, double top)
{
    if (!locator || !locator->GetDataSet() || !usableFootFrame(frame) || !std::isfinite(top)
        || !usableOutlinePoint(point))
        return std::nullopt;
    const double f = point[0], m = point[1];
    if (auto hit = verticalHit(locator, frame, f, m, top))
        return hit;
    auto lastHit = verticalHit(locator, frame, f, 0.0, top);
    if (!lastHit) {
        FootPoint query = planePoint(frame, f, m);
        double closest[3], dist2 = 0.0;
        vtkIdType cellId = -1;
        int subId = 0;
        vtkNew<vtkGenericCell> cell;
        locator->FindClosestPoint(query.data(), closest, cell, cellId, subId, dist2);
        if (cellId < 0)
            return std::nullopt;
        return FootPoint {closest[0], closest[1], closest[2]};
    }
    // The sole's edge at this forward position: bisect between the axis (hit) and m (miss).
    double hitting = 0.0, missing = m;
    // Throughout the loop hitting has a surface above it and missing has none, and lastHit belongs
    // to hitting. After 24 halvings a 40 mm interval is about 0.000002 mm wide.
    for (int i = 0; i < 24; ++i) {
        const double middle = 0.5 * (hitting + missing);
        if (auto hit = verticalHit(locator, frame, f, middle, top)) {
            hitting = middle;
            lastHit = hit;
        } else {
            missing = middle;
        }
    }
    return lastHit;
}

std::vector<FootPoint> suggestRegionPoints(vtkPolyData* base, vtkAbstractCellLocator* locator,
    const FootFrame& frame, const std::vector<OutlinePoint>& outline, double amountMm, double blendMm)
{
    if (!base || !locator || outline.size() <= 2 || !usableFootFrame(frame) || !geom::pointsUsable(base)
        || !std::all_of(outline.begin(), outline.end(), usableOutlinePoint) || !std::isfinite(amountMm)
        || !std::isfinite(blendMm))
        return {};
    // The mask follows the smoothed curve, which bulges past the straight edges between outline
    // points.
    const PointMask mask = maskInsidePolygon2D(base, frame, sampleClosedCatmullRom(outline, 16));
    const ArchCeilingProfile ceiling = buildCeilingProfile(base, frame, mask, amountMm, blendMm);
    std::vector<FootPoint> points;
    points.reserve(outline.size());
    for (const OutlinePoint& p : outline) {
        const double top = ceilingAt(ceiling, p[0]) + ceiling.effectiveBlend;
        // The fallback keeps one result per outline point, so indices in both lists correspond.
        points.push_back(projectOutlinePoint(locator, frame, p, top).value_or(planePoint(frame, p[0], p[1])));
    }
    return points;
}

} // namespace insoles
