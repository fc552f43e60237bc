/*
 * Plans where strap slots and ventilation holes sit on a brace surface; the result is a list of
 * features, and the mesh is only read. planLayout fills one PlanningContext with the mesh, its ray
 * locator, the packed trim heights and the growing layout, and both planning passes append to it
 * through place, which casts a ray from the torso axis with surfacePointAt. The strap slots have
 * to be planned first, because every ventilation hole is tested against the slots already in the
 * layout. Candidates are filtered by angle and height before a ray is spent on them.
 */
#include "tools/scoliosis/BraceFeatureCutter.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <vtkCellLocator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis {

namespace {

constexpr double kFeatureDegToRad = std::numbers::pi / 180.0;

/// +Z less its part along `normal`, normalised; (1, 0, 0) when that is too short.
Vec3 upAlongSurface(const Vec3& normal)
{
    const Vec3 up = geom::vec3::rejectFrom({0.0, 0.0, 1.0}, normal);
    const double length = geom::vec3::norm(up);
    // The fixed fallback is still close to a tangent, since the rejected part is this short only
    // when the normal is nearly vertical.
    return length < 1e-6 ? Vec3 {1.0, 0.0, 0.0} : geom::vec3::scale(up, 1.0 / length);
}

/// What the planning of one layout reads again and again.
struct PlanningContext {
    vtkPolyData* mesh = nullptr;
    vtkSmartPointer<vtkCellLocator> locator;
    const TorsoProfile* profile = nullptr;
    std::array<double, 2 * kTrimSectorCount> trim {};
    BraceFeatureLayout layout;

    /// Appends the feature at the surface point of (angle, z); false on a miss.
    bool place(double angle, double z, FeatureShape kind, double halfLength, double radius, bool strapSlot)
    {
        BraceFeature f;
        // A miss returns before anything is appended, so callers need no clean-up and can count on
        // a true result alone.
        if (!surfacePointAt(locator, mesh, *profile, angle, z, f.center, f.normal))
            return false;
        f.kind = kind;
        f.up = upAlongSurface(f.normal);
        f.halfLength = halfLength;
        f.radius = radius;
        f.strapSlot = strapSlot;
        layout.features.push_back(f);
        return true;
    }
};

void planStrapSlots(PlanningContext& ctx, const RectifiedTorso& rectified, const CurveSummary& curves,
    const BraceDesign& design)
{
    const BraceOpening& opening = design.opening;
    if (opening.type == OpeningType::None || design.straps.count <= 0)
        return;
    const double centre = openingCenterAngle(opening);
    const double hl = design.straps.slotLength / 2.0, hw = design.straps.slotWidth / 2.0;
    for (double z : strapLevels(rectified.landmarks, curves, design.straps)) {
        const double radius = profileRadiusAt(*ctx.profile, z);
        // Arc length over radius gives the angle: a gap of 20, an edge distance of 15 and a radius
        // of 120 make 25 / 120 = 0.208 rad, about 11.9 degrees to each side of the centre. The
        // floor of 1 mm keeps a zero radius from dividing.
        const double delta
            = (opening.gap / 2.0 + design.straps.edgeDistance) / std::max(radius, 1.0) / kFeatureDegToRad;
        for (double angle : {wrapAngleDeg(centre - delta), wrapAngleDeg(centre + delta)}) {
            // The margin is taken at the slot's centre, so half the length is added to leave 6 mm
            // beyond its end; a 30 mm slot needs 21 mm.
            if (trimMarginAt(ctx.trim.data(), angle, z) < 6.0 + hl)
                continue;
            if (ctx.place(angle, z, FeatureShape::Stadium, hl, hw, true))
                ++ctx.layout.strapSlotCount;
        }
    }
}

/// The areas ventilation holes keep clear of, besides the trim and opening.
struct KeepOut {
    std::vector<BracePad> pads; ///< enlarged by the keep-out band and the hole size
    std::vector<double> padZ;
    bool text = false;
    double textZ = 0.0, textAngle = 0.0, textHalfWidth = 0.0, textHalfHeight = 0.0;
};

KeepOut keepOutOf(const PlanningContext& ctx, const RectifiedTorso& rectified, const CurveSummary& curves,
    const BraceDesign& design, double r, double h)
{
    KeepOut k;
    const BracePerforation& perf = design.perforation;
    const std::vector<double> heights = padHeights(design.pads, rectified.landmarks, curves);
    for (std::size_t i = 0; i < design.pads.size(); ++i) {
        const BracePad& pad = design.pads[i];
        const bool presses = pad.kind == PadKind::Pressure || pad.kind == PadKind::Counter;
        // Enabled pressure and counter pads stay free of holes in every case; the other kinds do
        // so only while holes in expansions are not allowed.
        if (!pad.enabled || (!presses && perf.allowInExpansions))
            continue;
        BracePad grown = pad;
        // Width and height are full sizes, so the band and the hole's half size count twice: a
        // keep-out of 10 with r = 4 adds 28 mm. The later test can then look at the hole's centre
        // alone.
        grown.width += 2.0 * (perf.padKeepOut + r);
        grown.height += 2.0 * (perf.padKeepOut + h);
        k.pads.push_back(grown);
        // padZ runs parallel to the kept pads, whereas heights is indexed by the design's full pad
        // list; both pushes must stay together after the skip above.
        k.padZ.push_back(heights[i]);
    }
    const BraceEmboss& emboss = design.emboss;
    if (emboss.enabled && !emboss.text.empty()) {
        // Estimates 0.72 letter heights of width per element of the text: five at 10 mm give a
        // half-width of 18 mm.
        const double halfWidth = 0.36 * emboss.letterHeight * static_cast<double>(emboss.text.size());
        k.text = true;
        k.textZ = 0.5 * (rectified.landmarks.asisLeft[2] + rectified.landmarks.asisRight[2]) + emboss.offsetZ;
        k.textAngle = avoidOpeningAngle(
            design.opening, emboss.angle, halfWidth, profileRadiusAt(*ctx.profile, k.textZ));
        k.textHalfWidth = halfWidth + 12.0 + r;
        k.textHalfHeight = emboss.letterHeight / 2.0 + 12.0 + h;
    }
    return k;
}

/// The tests a candidate hole must pass before its ray is cast.
bool clearOfKeepOuts(const PlanningContext& ctx, const KeepOut& k, const BraceOpening& opening, double angle,
    double z, double radius, double edge, double r, double h)
{
    if (trimMarginAt(ctx.trim.data(), angle, z) < edge + h)
        return false;
    // Sideways clearance adds the half-width r, while the vertical trim clearance above adds the
    // half-height h; the two differ for slots.
    if (openingDistance(opening, angle, radius) < edge + r)
        return false;
    for (std::size_t i = 0; i < k.pads.size(); ++i)
        if (padEllipseDistance(k.pads[i], k.padZ[i], angle, z, radius) < 1.0)
            return false;
    // Wrapping the difference keeps angles on both sides of the 180 degree seam close together:
    // 179 and -179 are 2 degrees apart, about 4.2 mm at a radius of 120.
    if (k.text && std::abs(wrapAngleDeg(angle - k.textAngle)) * kFeatureDegToRad * radius < k.textHalfWidth
        && std::abs(z - k.textZ) < k.textHalfHeight)
        return false;
    return true;
}

bool nearStrapSlot(const BraceFeatureLayout& layout, const Vec3& p, double clearance)
{
    for (const BraceFeature& f : layout.features)
        if (f.strapSlot && geom::vec3::distance(p, f.center) < f.halfLength + clearance)
            return true;
    return false;
}

void planVentilation(PlanningContext& ctx, const RectifiedTorso& rectified, const CurveSummary& curves,
    const BraceDesign& design)
{
    const BracePerforation& perf = design.perforation;
    if (perf.pattern == PerforationPattern::None)
        return;
    const bool verticalSlots = perf.pattern == PerforationPattern::VerticalSlots;
    const double r = perf.diameter / 2.0, edge = perf.edgeMargin;
    // Never below r, so a slot length shorter than the diameter degenerates to a round hole
    // instead of a negative straight part.
    const double h = verticalSlots ? std::max(perf.slotLength / 2.0, r) : r;
    const double pitch = std::max(perf.diameter + 3.0, perf.spacing);
    // Slot rows leave at least 4 mm between slot ends: diameter 8, pitch 11 and slot length 30
    // give 34 mm. Hexagon rows use the height of an equilateral triangle, 9.53 mm for the same
    // pitch.
    const double rowPitch
        = verticalSlots ? 2.0 * h + std::max(pitch - perf.diameter, 4.0) : pitch * std::sqrt(3.0) / 2.0;
    const auto& upper = rectified.trimHeights.upper;
    const auto& lower = rectified.trimHeights.lower;
    const double zLo = *std::min_element(lower.begin(), lower.end());
    const double zHi = *std::max_element(upper.begin(), upper.end());
    // Written as negated comparisons so that NaN heights or pitches stop here too, before the row
    // count is converted to an integer.
    if (!(zHi > zLo) || !(rowPitch > 0.0))
        return;
    const KeepOut keepOut = keepOutOf(ctx, rectified, curves, design, r, h);
    const FeatureShape shape = verticalSlots ? FeatureShape::Stadium : FeatureShape::Hexagon;
    const double area = verticalSlots ? std::numbers::pi * r * r + 4.0 * r * std::max(h - r, 0.0)
                                      : 2.598076211353316 * r * r;
    const auto rows = static_cast<long long>(std::floor((zHi - zLo) / rowPitch));
    BraceFeatureLayout& layout = ctx.layout;
    // Rows are filled from the bottom up, so reaching the hole limit leaves the upper rows empty.
    for (long long j = 0; j < rows && layout.holeCount < kMaxVentilationHoles; ++j) {
        const double z = zLo + (static_cast<double>(j) + 0.5) * rowPitch;
        const double radius = profileRadiusAt(*ctx.profile, z);
        const auto perRow = static_cast<long long>(std::floor(2.0 * std::numbers::pi * radius / pitch));
        // Rounding the count down and spreading it over the full circle keeps the row evenly
        // spaced across the seam, never tighter than the pitch: radius 120 and pitch 11 give 68
        // holes, 5.29 degrees apart.
        const double step = perRow >= 2 ? 360.0 / static_cast<double>(perRow) : 360.0;
        // Odd rows shift by half a step so that their holes fall between those of the row below
        // when both have the same count.
        const double offset = j % 2 == 1 ? step / 2.0 : 0.0;
        // A row too short for two pitches still tries one hole.
        for (long long i = 0; (i == 0 || i < perRow) && layout.holeCount < kMaxVentilationHoles; ++i) {
            const double angle = wrapAngleDeg((static_cast<double>(i) + 0.5) * step - 180.0 + offset);
            if (!clearOfKeepOuts(ctx, keepOut, design.opening, angle, z, radius, edge, r, h))
                continue;
            const std::size_t before = layout.features.size();
            if (!ctx.place(angle, z, shape, h, r, false))
                continue;
            // The distance to the slots needs the real surface point, so it is tested after
            // placing, and a hole too close is taken back before the counters change.
            if (nearStrapSlot(layout, layout.features.back().center, h + edge)) {
                layout.features.resize(before);
                continue;
            }
            ++layout.holeCount;
            layout.openAreaMm2 += area;
        }
    }
}

} // namespace

bool surfacePointAt(vtkAbstractCellLocator* locator, vtkPolyData* mesh, const TorsoProfile& profile,
    double angle, double z, Vec3& point, Vec3& normal)
{
    if (!locator || !mesh)
        return false;
    double cx = 0.0, cy = 0.0;
    profileCenterAt(profile, cx, cy, z);
    const double reach = 3.0 * profileRadiusAt(profile, z);
    const double c = std::cos(angle * kFeatureDegToRad), s = std::sin(angle * kFeatureDegToRad);
    double from[3] = {cx, cy, z};
    double to[3] = {cx + reach * c, cy + reach * s, z};
    double t = 0.0, hit[3], pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    if (!locator->IntersectWithLine(from, to, 1e-4, t, hit, pcoords, subId, cellId) || cellId < 0)
        return false;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    mesh->GetCellPoints(cellId, npts, pts);
    if (npts < 3)
        return false;
    Vec3 p0, p1, p2;
    mesh->GetPoint(pts[0], p0.data());
    mesh->GetPoint(pts[1], p1.data());
    mesh->GetPoint(pts[2], p2.data());
    Vec3 n = geom::vec3::unitIfLonger(geom::vec3::triangleNormal(p0, p1, p2));
    // Orients the normal along the ray's horizontal direction, so the result does not depend on
    // the winding of the cell.
    if (n[0] * c + n[1] * s < 0.0)
        n = geom::vec3::scale(n, -1.0);
    point = {hit[0], hit[1], hit[2]};
    normal = n;
    return true;
}

BraceFeatureLayout BraceFeatureCutter::planLayout(
    vtkPolyData* mesh, const RectifiedTorso& rectified, const CurveSummary& curves, const BraceDesign& design)
{
    if (!mesh || mesh->GetNumberOfCells() == 0 || rectified.profile.empty() || !geom::pointsUsable(mesh))
        return {};
    PlanningContext ctx;
    ctx.mesh = mesh;
    ctx.profile = &rectified.profile;
    ctx.trim = rectified.trimHeights.packed();
    ctx.locator = vtkSmartPointer<vtkCellLocator>::New();
    ctx.locator->SetDataSet(mesh);
    ctx.locator->BuildLocator();
    planStrapSlots(ctx, rectified, curves, design);
    planVentilation(ctx, rectified, curves, design);
    // A member of a local is not moved implicitly on return; without the move the feature list
    // would be copied.
    return std::move(ctx.layout);
}

} // namespace scoliosis
