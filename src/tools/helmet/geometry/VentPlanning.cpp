/*
 * Decides where strap slots and round vents go on a helmet liner, without cutting anything. A
 * LinerContext is built first and shared by both planners: it holds the cell locator, the open
 * boundaries and a sphere that approximates the liner. Slots are planned before vents, because
 * planVents takes the accepted slots as obstacles. Each vent candidate is a ray shot at the
 * sphere's centre; its hit point is measured against every obstacle, given a radius, and finally
 * thinned out by spacing. Rejected items are counted in the plan, and messages are optional.
 */
#include "tools/helmet/geometry/VentPlanning.h"

#include "tools/geom/SphereFit.h"
#include "tools/helmet/geometry/VentLayout.h"

#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

namespace helmet::shell {

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A slot centre farther than this from the liner is rejected instead of being snapped onto it.
constexpr double kMaxSlotSurfaceDistanceMm = 7.5;
// Just under π/2, so the cap stays short of a full hemisphere and its directions keep a positive
// component along the axis.
constexpr double kMaxCapHalfAngle = 1.5697963267948967;

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double norm(const Vec3& a)
{
    return std::sqrt(dot(a, a));
}

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

/// a / |a| when |a| > minLength, else `fallback`.
Vec3 unitOr(const Vec3& a, double minLength, const Vec3& fallback)
{
    const double n = norm(a);
    // Written as a negated comparison so that a NaN length also takes the fallback instead of
    // spreading through the division.
    if (!(n > minLength))
        return fallback;
    return {a[0] / n, a[1] / n, a[2] / n};
}

// A null `messages` turns reporting off, so callers need no check of their own.
void say(std::vector<std::string>* messages, std::string text)
{
    if (messages)
        messages->push_back(std::move(text));
}

/// Least-squares algebraic sphere A·x + B·y + C·z + D ≈ x² + y² + z² through
/// the points taken relative to `origin`; false when a pivot of the normal
/// equations falls below 1e-12.
bool fitSphere(vtkPoints* points, const Vec3& origin, Vec3& offset, double& radiusSquared)
{
    // Working relative to `origin` keeps the squared coordinates small when the mesh lies far from
    // zero, which helps the precision of the normal equations.
    const auto x = geom::fitAlgebraicSphere(static_cast<std::size_t>(points->GetNumberOfPoints()), [&](std::size_t i) {
        double p[3];
        points->GetPoint(static_cast<vtkIdType>(i), p);
        return Vec3 {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    });
    if (!x)
        return false;
    // Completing the square gives the centre as half the linear coefficients and r² = D +
    // |centre|². A sphere of radius 2 around (1, 0, 0) satisfies x² + y² + z² = 2x + 3, so A = 2
    // and D = 3 give offset 1 and r² = 3 + 1 = 4. Nothing here forces r² to be positive, so the
    // caller has to test it.
    offset = {(*x)[0] / 2.0, (*x)[1] / 2.0, (*x)[2] / 2.0};
    radiusSquared = (*x)[3] + dot(offset, offset);
    return true;
}

/// Liner vertices of a forbidden zone (type first, then id), then the given points.
vtkSmartPointer<vtkPolyData> forbiddenPointSet(vtkPolyData* mesh, const AssemblyOptions& options)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // An empty array name switches that criterion off. The id criterion also needs at least one
    // forbidden id, otherwise the loop over the mesh would have nothing to match.
    vtkDataArray* types =
        options.zoneTypeArray.empty() ? nullptr : mesh->GetPointData()->GetArray(options.zoneTypeArray.c_str());
    vtkDataArray* ids = options.zoneIdArray.empty() || options.forbiddenZoneIds.empty()
        ? nullptr
        : mesh->GetPointData()->GetArray(options.zoneIdArray.c_str());
    if (types || ids)
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            // Zone labels are read as doubles, so they are rounded before being compared with
            // integers. The id list is searched only for points the type has not already caught.
            bool forbidden = types && std::lround(types->GetComponent(i, 0)) == options.forbiddenZoneType;
            if (!forbidden && ids) {
                const long id = std::lround(ids->GetComponent(i, 0));
                forbidden = std::find(options.forbiddenZoneIds.begin(), options.forbiddenZoneIds.end(), id)
                    != options.forbiddenZoneIds.end();
            }
            if (forbidden)
                points->InsertNextPoint(mesh->GetPoint(i));
        }
    for (const Vec3& p : options.forbiddenPoints)
        points->InsertNextPoint(p.data());
    // Null tells planVents to build no locator, which leaves the forbidden distance infinite.
    if (points->GetNumberOfPoints() == 0)
        return nullptr;
    auto set = vtkSmartPointer<vtkPolyData>::New();
    set->SetPoints(points);
    return set;
}

/// max(|k1|, |k2|) at the hit cell's point nearest to p; `fallback` without
/// curvature arrays, without a point or for a value that is not finite.
double curvatureAt(vtkPolyData* mesh, vtkIdType cellId, const Vec3& p, double fallback)
{
    vtkDataArray* k1 = mesh->GetPointData()->GetArray("curvatureK1");
    vtkDataArray* k2 = mesh->GetPointData()->GetArray("curvatureK2");
    if (!k1 && !k2)
        return fallback;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    mesh->GetCellPoints(cellId, npts, pts);
    vtkIdType nearest = -1;
    double best = kInfinity;
    for (vtkIdType j = 0; j < npts; ++j) {
        double q[3];
        mesh->GetPoint(pts[j], q);
        const double d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
        if (d2 < best) {
            best = d2;
            nearest = pts[j];
        }
    }
    if (nearest < 0)
        return fallback;
    // One array is enough: the missing one counts as 0 and the other decides the maximum.
    const double a = k1 ? std::abs(k1->GetComponent(nearest, 0)) : 0.0;
    const double b = k2 ? std::abs(k2->GetComponent(nearest, 0)) : 0.0;
    const double kappa = std::max(a, b);
    return std::isfinite(kappa) ? kappa : fallback;
}

/// The cap frame's world direction of a direction given around +z.
struct CapFrame {
    explicit CapFrame(const Vec3& axis)
        : a(axis)
    {
        // The helper direction must not be nearly parallel to the axis, or the cross product would
        // vanish. x serves until the axis leans towards it by 0.9 or more, then y takes over.
        const Vec3 r = std::abs(a[0]) < 0.9 ? Vec3 {1.0, 0.0, 0.0} : Vec3 {0.0, 1.0, 0.0};
        e1 = unitOr(cross(a, r), 1e-12, {0.0, 1.0, 0.0});
        // For the axis +z this gives e1 = +y and e2 = +x, so toWorld leaves a direction unchanged.
        // The axis has to be a unit vector for the frame to be orthonormal.
        e2 = unitOr(cross(e1, a), 1e-12, {1.0, 0.0, 0.0});
    }
    Vec3 toWorld(const Vec3& d) const
    {
        const Vec3 w {d[0] * e2[0] + d[1] * e1[0] + d[2] * a[0], d[0] * e2[1] + d[1] * e1[1] + d[2] * a[1],
            d[0] * e2[2] + d[1] * e1[2] + d[2] * a[2]};
        return unitOr(w, 1e-12, a);
    }
    Vec3 a, e1, e2;
};

/// Rejects invalid limits or an empty cap with their message; true when vents can be placed.
bool ventLimitsUsable(const VentPlan& plan, const AssemblyOptions& options, std::vector<std::string>* messages)
{
    // The negated test rejects a NaN maximum as well as zero and negative ones. Equal minimum and
    // maximum are allowed and give vents of one size.
    if (!(options.maxRadiusMm > 0.0) || options.minRadiusMm > options.maxRadiusMm) {
        say(messages, "Vent: maxRadiusMm=" + formatFixed(options.maxRadiusMm, 2) + " (minRadiusMm="
                + formatFixed(options.minRadiusMm, 2) + ") geçersiz → vent yok");
        return false;
    }
    // hexPackingCapacity returns at least 1 for a usable pitch, so zero capacity means the pitch
    // was not above 1e-9. With a positive maximum radius that takes a negative web of about twice
    // that radius.
    if (plan.capacity <= 0) {
        say(messages, "Vent: kap kapasitesi 0 (A_cap=" + formatFixed(plan.capAreaMm2, 0)
                + " mm², pitch=" + formatFixed(plan.pitchMm, 1) + ") → vent yok");
        return false;
    }
    return true;
}

} // namespace

// Prepares everything the planners query repeatedly, so it is built once per liner. The sphere
// serves as the ray target, the reference for outward normals and the source of the default
// curvature.
LinerContext::LinerContext(vtkPolyData* liner)
    : mesh(liner)
{
    locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    boundaries = extractOpenBoundaries(mesh);

    double b[6];
    mesh->GetBounds(b);
    const Vec3 c {(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0};
    const double h = 0.5 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    // The bounding-box sphere is stored first, so each early return below still leaves a usable
    // centre and a radius of at least 0.001.
    sphereCentre = c;
    sphereRadiusMm = std::max(0.001, h);
    if (mesh->GetNumberOfPoints() < 10)
        return;
    Vec3 offset;
    double r2 = 0.0;
    if (!fitSphere(mesh->GetPoints(), c, offset, r2) || !(r2 > 0.0) || !std::isfinite(r2))
        return;
    const double r = std::sqrt(r2);
    // A nearly flat or noisy mesh can fit a sphere of absurd size. The fit replaces the box sphere
    // only within this window: for a half extent of 100 mm, radii from 20 to 2000 mm are accepted.
    if (r >= 0.2 * h && r <= 20.0 * h) {
        sphereCentre = {c[0] + offset[0], c[1] + offset[1], c[2] + offset[2]};
        sphereRadiusMm = r;
    }
}

std::string formatFixed(double value, int decimals)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point a dot and adds no digit grouping, whatever global
    // locale the application has set.
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(std::max(decimals, 0));
    out << value;
    return out.str();
}

// Projects the requested axis onto the plane of `normal`, which must be a unit vector. If the axis
// is zero or parallel to the normal, the world axes y, x and z are tried in turn: normal +z with
// axis +z leaves nothing, so the result is +y.
std::array<double, 3> inPlaneAxis(const std::array<double, 3>& normal, const std::array<double, 3>& axis)
{
    for (const Vec3& a : {axis, Vec3 {0.0, 1.0, 0.0}, Vec3 {1.0, 0.0, 0.0}, Vec3 {0.0, 0.0, 1.0}}) {
        const double along = dot(a, normal);
        const Vec3 p {a[0] - along * normal[0], a[1] - along * normal[1], a[2] - along * normal[2]};
        if (norm(p) > 1e-6)
            return unitOr(p, 0.0, p);
    }
    // A unit normal cannot be parallel to all the world axes, so this is reached only for input
    // such as a NaN normal.
    return {0.0, 1.0, 0.0};
}

// Takes the plane of the cell's first three points and turns the normal away from `centre`, so the
// result does not depend on the winding of the mesh.
std::array<double, 3> outwardCellNormal(vtkPolyData* mesh, vtkIdType cellId, const std::array<double, 3>& point,
    const std::array<double, 3>& centre)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    mesh->GetCellPoints(cellId, npts, pts);
    if (npts < 3)
        return {0.0, 0.0, 1.0};
    Vec3 p0, p1, p2;
    mesh->GetPoint(pts[0], p0.data());
    mesh->GetPoint(pts[1], p1.data());
    mesh->GetPoint(pts[2], p2.data());
    // A triangle without usable area falls back to +z, which the next test may still flip to point
    // outward.
    Vec3 n = unitOr(cross(sub(p1, p0), sub(p2, p0)), 1e-12, {0.0, 0.0, 1.0});
    if (dot(sub(point, centre), n) < 0.0)
        n = {-n[0], -n[1], -n[2]};
    return n;
}

Tool makeTool(const std::array<double, 3>& centre, const std::array<double, 3>& normal,
    const std::array<double, 3>& axis, double lengthMm, double widthMm, double depthMm)
{
    Tool tool;
    tool.prism = vtkSmartPointer<vtkStadiumPrism>::New();
    tool.prism->SetCenter(centre[0], centre[1], centre[2]);
    tool.prism->SetNormal(normal[0], normal[1], normal[2]);
    tool.prism->SetAxis(axis[0], axis[1], axis[2]);
    tool.prism->SetLength(lengthMm);
    tool.prism->SetWidth(widthMm);
    tool.prism->SetDepth(depthMm);
    tool.centre = centre;
    tool.siteRadiusMm = 1.0 + lengthMm / 2.0;
    tool.halfWidthMm = widthMm / 2.0;
    // Half the diagonal of the length by depth rectangle; the width does not enter. Length 20 and
    // depth 10 give hypot(10, 5) = 11.18, beside a site radius of 11.
    tool.boundRadiusMm = std::hypot(lengthMm / 2.0, depthMm / 2.0);
    return tool;
}

// Accepts or rejects each spec on its own, in the given order. A slot must have valid sizes, a
// centre close to the liner and enough web to the open edges, checked in that order so that the
// first failure decides the counter and the message.
StrapSlotPlan planStrapSlots(const LinerContext& context, std::span<const StrapSlotSpec> specs,
    const AssemblyOptions& options, std::vector<std::string>* messages)
{
    StrapSlotPlan plan;
    plan.requested = static_cast<std::int32_t>(specs.size());
    const double web = std::max(options.webMm, 0.0);
    int number = 0;
    for (const StrapSlotSpec& spec : specs) {
        // The number advances for rejected specs too, so a label gives the position in the
        // caller's list rather than in plan.slots.
        const std::string label = "Yuva " + std::to_string(++number) + ": ";
        if (!(spec.lengthMm > 0.0 && spec.widthMm > 0.0 && spec.widthMm <= spec.lengthMm && spec.depthMm > 0.0)) {
            ++plan.rejected;
            say(messages, label + "geçersiz boyut (" + formatFixed(spec.lengthMm, 1) + "×" + formatFixed(spec.widthMm, 1)
                    + "×" + formatFixed(spec.depthMm, 1) + " mm), atlandı");
            continue;
        }
        Vec3 closest {0.0, 0.0, 0.0};
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0.0;
        double query[3] = {spec.centre[0], spec.centre[1], spec.centre[2]};
        // The accepted slot is centred on this closest surface point, not on the centre the spec
        // asked for.
        context.locator->FindClosestPoint(query, closest.data(), cellId, subId, d2);
        const double d = std::sqrt(std::max(d2, 0.0));
        if (cellId < 0 || d > kMaxSlotSurfaceDistanceMm) {
            ++plan.rejected;
            say(messages, label + "merkez yüzeye " + formatFixed(d, 1) + " mm uzak (> "
                    + formatFixed(kMaxSlotSurfaceDistanceMm, 1) + "), yüzeye değmiyor, atlandı");
            continue;
        }
        StrapSlot slot;
        slot.centre = closest;
        // A normal given by the spec is only scaled to unit length and keeps its direction; the
        // outward rule applies just to the one derived from the cell.
        slot.normal = norm(spec.normal) > 1e-9
            ? unitOr(spec.normal, 0.0, spec.normal)
            : outwardCellNormal(context.mesh, cellId, closest, context.sphereCentre);
        slot.axis = inPlaneAxis(slot.normal, spec.axis);
        slot.lengthMm = spec.lengthMm;
        slot.widthMm = spec.widthMm;
        slot.depthMm = spec.depthMm;
        if (!context.boundaries.empty()) {
            // A temporary prism of the slot's real size measures the gap from its outline to the
            // rim points. The implicit function is negative inside the prism, so even with a web
            // of 0 a slot that covers a rim point is rejected.
            const Tool tool = makeTool(slot.centre, slot.normal, slot.axis, slot.lengthMm, slot.widthMm, slot.depthMm);
            double m = kInfinity;
            for (const OpenBoundary& boundary : context.boundaries)
                for (const Vec3& p : boundary.points) {
                    double q[3] = {p[0], p[1], p[2]};
                    m = std::min(m, tool.prism->EvaluateFunction(q));
                }
            if (m < web) {
                ++plan.rejectedWeb;
                say(messages, label + "dış hattı trim/açık kenara " + formatFixed(m, 1) + " mm (< web "
                        + formatFixed(web, 1) + "), atlandı");
                continue;
            }
        }
        plan.slots.push_back(slot);
    }
    return plan;
}

// Fills the figures that depend only on the liner and the options. planVents calls it before
// anything else, so the plan carries them even when no vent can be placed.
void fillVentCapFigures(VentPlan& plan, const LinerContext& context, const AssemblyOptions& options)
{
    plan.sphereCentre = context.sphereCentre;
    plan.sphereRadiusMm = context.sphereRadiusMm;
    plan.capAxis = unitOr(options.capAxis, 1e-12, {0.0, 0.0, 1.0});
    // The lower bound keeps the cap area above zero, since it is later used as a divisor.
    plan.capHalfAngleRad =
        options.capHalfAngleRad < 0.05 ? 0.05 : std::min(options.capHalfAngleRad, kMaxCapHalfAngle);
    plan.capAreaMm2 = sphericalCapArea(plan.sphereRadiusMm, plan.capHalfAngleRad);
    // Centre distance of two largest vents with one web between them: radius 6 and web 4 give 16
    // mm. The web is taken as given here, so a negative one shortens the pitch.
    plan.pitchMm = 2.0 * options.maxRadiusMm + options.webMm;
}

// Runs each candidate through hit, clearance and radius tests, then thins the survivors by
// spacing. Each candidate ends either in plan.vents or in exactly one of the counters noHit,
// forbidden, tooSmall and dedup.
VentPlan planVents(const LinerContext& context, const AssemblyOptions& options, const std::vector<StrapSlot>& slots,
    std::vector<std::string>* messages)
{
    VentPlan plan;
    fillVentCapFigures(plan, context, options);
    // A sphere of radius 100 with a half-angle of 60° has a cap of 31416 mm². At pitch 16 one vent
    // takes 221.7 mm², so the capacity is 142.
    plan.capacity = plan.pitchMm > 1e-9 ? hexPackingCapacity(plan.capAreaMm2, plan.pitchMm) : 0;
    if (options.maxVents <= 0 || !ventLimitsUsable(plan, options, messages))
        return plan;

    const int n = std::min(options.maxVents, plan.capacity);
    plan.candidates = n;
    if (plan.capacity < options.maxVents)
        say(messages, "maxVents=" + std::to_string(options.maxVents) + " kap kapasitesini aşıyor ("
                + std::to_string(plan.capacity) + " @ pitch " + formatFixed(plan.pitchMm, 1) + " mm) → "
                + std::to_string(n));

    const CapFrame frame(plan.capAxis);
    // The directions run from the pole outwards, and this order later decides which of two crowded
    // vents stays.
    const auto directions = capFibonacciDirections(n, plan.capHalfAngleRad);

    const auto forbiddenSet = forbiddenPointSet(context.mesh, options);
    vtkSmartPointer<vtkStaticPointLocator> forbiddenLocator;
    if (forbiddenSet) {
        forbiddenLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
        forbiddenLocator->SetDataSet(forbiddenSet);
        forbiddenLocator->BuildLocator();
    }
    std::vector<Tool> slotTools;
    for (const StrapSlot& s : slots)
        slotTools.push_back(makeTool(s.centre, s.normal, s.axis, s.lengthMm, s.widthMm, s.depthMm));

    // The zero fallback marks a missing normal: its norm fails the 0.5 test below, which switches
    // the plane off even when it is enabled.
    const Vec3 planeNormal = unitOr(options.planeNormal, 1e-12, {0.0, 0.0, 0.0});
    const bool planeOn = options.planeEnabled && norm(planeNormal) > 0.5;
    const double R = plan.sphereRadiusMm;
    // Without curvature data the liner is treated as the fitted sphere, whose curvature is 1/R.
    const double defaultCurvature = R > 1e-9 ? 1.0 / R : 0.0;
    const double web = std::max(options.webMm, 0.0);
    const VentRadiusLimits limits {options.minRadiusMm, options.maxRadiusMm, options.webMm,
        options.flatnessToleranceMm};
    const Vec3& c = plan.sphereCentre;

    std::vector<Vent> recorded;
    for (int i = 0; i < n; ++i) {
        const Vec3 w = frame.toWorld(directions[static_cast<std::size_t>(i)]);
        // The ray starts three radii out and runs inwards, so the first hit is the outermost
        // surface in that direction. Shot from the centre it would meet an inner layer first.
        double outer[3] = {c[0] + 3.0 * R * w[0], c[1] + 3.0 * R * w[1], c[2] + 3.0 * R * w[2]};
        double inner[3] = {c[0], c[1], c[2]};
        double t = 0.0, pcoords[3];
        Vec3 p;
        int subId = 0;
        vtkIdType cellId = -1;
        if (!context.locator->IntersectWithLine(outer, inner, 1e-6, t, p.data(), pcoords, subId, cellId)
            || cellId < 0) {
            ++plan.noHit;
            continue;
        }
        Vent vent;
        vent.centre = p;
        vent.normal = outwardCellNormal(context.mesh, cellId, p, c);
        // Infinity stands for an obstacle that does not exist: it cannot fall below a finite
        // floor, and the radius limits further down skip it.
        vent.edgeDistanceMm = context.boundaries.empty() ? kInfinity : distanceToOpenEdges(p, context.boundaries);
        vent.forbiddenDistanceMm = kInfinity;
        if (forbiddenLocator) {
            const vtkIdType nearest = forbiddenLocator->FindClosestPoint(p.data());
            if (nearest >= 0) {
                Vec3 q;
                forbiddenSet->GetPoint(nearest, q.data());
                vent.forbiddenDistanceMm = norm(sub(p, q));
            }
        }
        // The normal has unit length here, so the offset is in millimetres. Normal +z with offset
        // −10 puts a point at z = 25 at a distance of 15.
        vent.planeDistanceMm = planeOn ? std::abs(dot(planeNormal, p) + options.planeOffsetMm) : kInfinity;
        vent.slotDistanceMm = kInfinity;
        // Points inside a slot have a negative function value and count as distance 0. The nearest
        // slot wins.
        for (const Tool& tool : slotTools)
            vent.slotDistanceMm = std::min(vent.slotDistanceMm, std::max(tool.prism->EvaluateFunction(p.data()), 0.0));

        // The three lists are matched by position (edge, forbidden points, plane, slots), so a new
        // limit must be added at the same place in each.
        const auto [blocked, factor] = clearanceRampFactor(
            {vent.edgeDistanceMm, vent.forbiddenDistanceMm, vent.planeDistanceMm, vent.slotDistanceMm},
            {options.openEdgeClearanceMm, options.forbiddenPointClearanceMm, options.planeClearanceMm,
                options.slotClearanceMm},
            {options.openEdgeRampMm, options.forbiddenPointRampMm, options.planeRampMm, options.slotRampMm});
        if (blocked) {
            ++plan.forbidden;
            continue;
        }
        vent.curvature = curvatureAt(context.mesh, cellId, p, defaultCurvature);
        double r = ventRadiusForCurvature(limits, factor, vent.curvature);
        // The ramp factor alone does not guarantee material next to the vent, so the radius is
        // also cut to leave a full web: 8 mm to the edge with web 4 allows at most 4 mm.
        if (std::isfinite(vent.edgeDistanceMm))
            r = std::min(r, vent.edgeDistanceMm - web);
        if (std::isfinite(vent.slotDistanceMm))
            r = std::min(r, vent.slotDistanceMm - web);
        // Also catches the curvature-limited radius that ventRadiusForCurvature returns when it
        // lies below the minimum. The small tolerance keeps a vent of exactly the minimum radius
        // from failing through rounding.
        if (r < options.minRadiusMm - 1e-9) {
            ++plan.tooSmall;
            continue;
        }
        vent.radiusMm = r;
        vent.clearanceFactor = factor;
        vent.candidateIndex = i;
        recorded.push_back(vent);
    }

    // Greedy thinning in candidate order: a vent stays if it is far enough from all those already
    // kept. At pitch 16 the centres must be 16.32 mm apart.
    const double minSpacing = 1.02 * plan.pitchMm;
    for (const Vent& b : recorded) {
        const bool clear = std::all_of(plan.vents.begin(), plan.vents.end(), [&](const Vent& q) {
            // With a web of 0 or more the spacing term decides, because two radii plus web never
            // exceed the pitch. The radius term matters for a negative web: maximum 6 and web −1
            // give a spacing of 11.22, but two 6 mm vents still need 12.
            return norm(sub(b.centre, q.centre)) >= std::max(q.radiusMm + b.radiusMm + web, minSpacing);
        });
        if (clear)
            plan.vents.push_back(b);
        else
            ++plan.dedup;
    }
    // Vents count as flat discs, before any cutting: ten of radius 6 on a cap of 31416 mm² give
    // 1131 / 31416, about 0.036.
    double openArea = 0.0;
    for (const Vent& v : plan.vents)
        openArea += std::numbers::pi * v.radiusMm * v.radiusMm;
    plan.plannedOpenFraction = plan.capAreaMm2 > 1e-9 ? openArea / plan.capAreaMm2 : 0.0;
    return plan;
}

// planVents sets neither `placed` nor plan.nonCutting, so the caller has to supply both for the
// figures to add up.
std::string ventSummaryMessage(int requested, const VentPlan& plan, int placed)
{
    return "maxVents=" + std::to_string(requested) + " istendi, " + std::to_string(placed)
        + " vent yerleştirildi (kapasite " + std::to_string(plan.capacity) + ", aday " + std::to_string(plan.candidates)
        + ", yansıtma-dışı " + std::to_string(plan.noHit) + ", yasak-bölge " + std::to_string(plan.forbidden)
        + ", yarıçap<min " + std::to_string(plan.tooSmall) + ", dedup " + std::to_string(plan.dedup) + ", kesmeyen "
        + std::to_string(plan.nonCutting) + ")";
}

} // namespace helmet::shell
