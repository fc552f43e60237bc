/*
 * Turns an inner liner into a helmet shell with strap slots and vents: it checks the input, plans
 * the openings, cuts them, matches the resulting boundary loops back to the plan and optionally
 * builds a solid. One HelmetAssemblyResult is passed through the steps and filled as they run, so
 * their order matters: slots are planned before vents, and planned counts are taken before the
 * plans are trimmed. An opening counts by the loops measured on the punched liner, not by having
 * been planned. Problems become lines in the result's messages, and an early return leaves the
 * later fields at their defaults, with valid false.
 */
#include "tools/helmet/geometry/HelmetAssembly.h"

#include "scene/GeometryInputChecks.h"
#include "tools/helmet/geometry/AssemblyTopology.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/LinerCut.h"
#include "tools/helmet/geometry/SolidChecks.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace helmet::shell {

namespace {

using Vec3 = std::array<double, 3>;

double distance(const Vec3& a, const Vec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// The slot requests: the explicit ones, or two automatic ones from the ear
/// points or the liner's bounding box.
std::vector<StrapSlotSpec> strapSlotRequests(vtkPolyData* liner, const AssemblyOptions& options, bool& autoPlaced)
{
    // Cleared first so that both early returns report false; only the fallback at the end sets it.
    autoPlaced = false;
    // Explicit slots win even when automatic placement is also switched on.
    if (!options.strapSlots.empty())
        return options.strapSlots;
    if (!options.autoStrapSlots)
        return {};
    // Ear points yield one request per point, so the count follows the list; the pair below is
    // made only when the list is empty.
    std::vector<Vec3> centres = options.earPoints;
    if (centres.empty()) {
        double b[6];
        liner->GetBounds(b);
        const double cx = (b[0] + b[1]) / 2.0, cy = (b[2] + b[3]) / 2.0;
        // Both centres sit 35 % up the box and 42 % of its width either side of the middle. A box
        // with x from -80 to 80 and z from 0 to 200 gives x = -67.2 and 67.2 at z = 70. These
        // points need not lie on the liner.
        const double z = b[4] + 0.35 * (b[5] - b[4]);
        const double side = 0.42 * (b[1] - b[0]);
        centres = {{cx - side, cy, z}, {cx + side, cy, z}};
    }
    std::vector<StrapSlotSpec> requests;
    // The normal is left at zero, so an automatic request carries a position and an axis but no
    // facing direction of its own.
    for (const Vec3& c : centres)
        requests.push_back({.centre = c, .axis = options.strapSlotAxis, .normal = {0.0, 0.0, 0.0}, .lengthMm = 20.0,
            .widthMm = 4.0, .depthMm = 15.0});
    autoPlaced = true;
    return requests;
}

std::vector<Tool> cuttingTools(const StrapSlotPlan& slots, const VentPlan& vents)
{
    std::vector<Tool> tools;
    for (const StrapSlot& s : slots.slots)
        tools.push_back(makeTool(s.centre, s.normal, s.axis, s.lengthMm, s.widthMm, s.depthMm));
    for (const Vent& v : vents.vents) {
        // A vent stores no long axis, so one is derived from its normal and the y direction.
        // Length and width are both the diameter: a radius of 4 mm gives an 8 by 8 mm tool, 15 mm
        // deep.
        const Vec3 axis = inPlaneAxis(v.normal, {0.0, 1.0, 0.0});
        tools.push_back(makeTool(v.centre, v.normal, axis, 2.0 * v.radiusMm, 2.0 * v.radiusMm, 15.0));
    }
    return tools;
}

/// Holes found per opening: every boundary of the punched liner goes to the
/// nearest opening (slots first, then vents, earlier wins a tie) whose reach
/// holds its centroid.
struct HoleMatch {
    // Entry i belongs to entry i of the slot or vent plan, so the plans must not be reordered or
    // trimmed until the match has been used.
    std::vector<int> slotHoles, ventHoles;
    std::vector<double> slotArea, ventArea;
    int unmatched = 0;
};

// A boundary is credited to at most one opening, while one opening may collect several. Two
// openings that merged into a single loop therefore leave one of them without a hole.
HoleMatch matchHoles(const std::vector<OpenBoundary>& boundaries, const StrapSlotPlan& slots, const VentPlan& vents)
{
    HoleMatch match;
    match.slotHoles.assign(slots.slots.size(), 0);
    match.slotArea.assign(slots.slots.size(), 0.0);
    match.ventHoles.assign(vents.vents.size(), 0);
    match.ventArea.assign(vents.vents.size(), 0.0);
    for (const OpenBoundary& boundary : boundaries) {
        double best = std::numeric_limits<double>::infinity();
        // These point into the vectors sized above, which are not resized again, so the addresses
        // stay valid.
        int* holes = nullptr;
        double* area = nullptr;
        for (std::size_t i = 0; i < slots.slots.size(); ++i) {
            const double d = distance(boundary.centroid, slots.slots[i].centre);
            // The reach is half the slot length plus 1 mm: a 20 mm slot accepts centroids up to 11
            // mm away. The strict comparison with best is what lets the earlier opening keep a
            // tie.
            if (d <= slots.slots[i].lengthMm / 2.0 + 1.0 && d < best) {
                best = d;
                holes = &match.slotHoles[i];
                area = &match.slotArea[i];
            }
        }
        // best carries over from the slot loop, so a vent takes the boundary only when it is
        // strictly nearer than the slot already chosen.
        for (std::size_t i = 0; i < vents.vents.size(); ++i) {
            const double d = distance(boundary.centroid, vents.vents[i].centre);
            if (d <= vents.vents[i].radiusMm + 1.0 && d < best) {
                best = d;
                holes = &match.ventHoles[i];
                area = &match.ventArea[i];
            }
        }
        // The liner's own rim normally ends up here, since its centroid lies far from the
        // openings.
        if (!holes) {
            ++match.unmatched;
            continue;
        }
        // A boundary without a measured area still counts as a hole and adds 0 to the sum, so its
        // opening is kept.
        ++*holes;
        *area += boundary.hasArea ? boundary.areaMm2 : 0.0;
    }
    return match;
}

/// Keeps the openings with a hole of their own and sums their hole areas.
void keepCuttingOpenings(HelmetAssemblyResult& result, const HoleMatch& match)
{
    // Survivors go into a new list that replaces the plan at the end; erasing in place would shift
    // the indices that match relies on.
    std::vector<StrapSlot> slots;
    for (std::size_t i = 0; i < result.strapSlotPlan.slots.size(); ++i) {
        StrapSlot slot = result.strapSlotPlan.slots[i];
        if (match.slotHoles[i] == 0) {
            ++result.strapSlotPlan.withoutHole;
            result.messages.push_back("Yuva (" + formatFixed(slot.centre[0], 1) + ", " + formatFixed(slot.centre[1], 1)
                + ", " + formatFixed(slot.centre[2], 1)
                + ") ayrı delik döngüsü vermedi (kesmedi ya da başka açıklıkla birleşti), atıldı");
            continue;
        }
        slot.holeAreaMm2 = match.slotArea[i];
        result.slotHoleAreaMm2 += slot.holeAreaMm2;
        slots.push_back(slot);
    }
    std::vector<Vent> vents;
    for (std::size_t i = 0; i < result.ventPlan.vents.size(); ++i) {
        Vent vent = result.ventPlan.vents[i];
        // A dropped vent is only counted, whereas a dropped slot also gets its own message with
        // its position.
        if (match.ventHoles[i] == 0) {
            ++result.ventPlan.nonCutting;
            continue;
        }
        vent.holeAreaMm2 = match.ventArea[i];
        result.ventHoleAreaMm2 += vent.holeAreaMm2;
        vents.push_back(vent);
    }
    result.strapSlotPlan.slots = std::move(slots);
    result.ventPlan.vents = std::move(vents);
}

// Runs after the plans are trimmed: it compares the planned counts passed in with the kept counts
// already stored in the result.
void reportOpenings(HelmetAssemblyResult& result, const AssemblyOptions& options, int unmatched, int plannedSlots,
    int plannedVents)
{
    auto& messages = result.messages;
    // Clean cuts leave exactly the input boundaries unmatched. With 1 input boundary, 2 unmatched
    // means an extra loop near no opening, and 0 means the input loop was credited to one.
    if (unmatched != result.inputBoundaryCount)
        messages.push_back("Site'a eşlenmeyen sınır döngüsü " + std::to_string(unmatched) + " (girdide "
            + std::to_string(result.inputBoundaryCount) + "): delik açık kenarla birleşmiş olabilir");
    if (result.ventCount < plannedVents)
        messages.push_back(std::to_string(plannedVents) + " vent planlandı, " + std::to_string(result.ventCount)
            + " ayrı delik ölçüldü");
    // This compares with the number of vents asked for, the check above with the number planned,
    // so both lines can appear.
    if (options.ventsEnabled && options.maxVents > 0 && result.ventCount < options.maxVents)
        messages.push_back(ventSummaryMessage(options.maxVents, result.ventPlan, result.ventCount));
    if (result.keptStrapSlots < plannedSlots)
        messages.push_back(std::to_string(plannedSlots) + " yuva planlandı, " + std::to_string(result.keptStrapSlots)
            + " ayrı delik ölçüldü");
}

/// Builds the solid around the punched liner and judges its topology.
void buildAndCheckSolid(HelmetAssemblyResult& result, const AssemblyOptions& options, vtkPolyData* head)
{
    // Needs result.punchedLiner to be set and to have cells.
    result.solidResult = SolidHelmetBuilder::build(result.punchedLiner, head, options.solid);
    result.messages.insert(
        result.messages.end(), result.solidResult.warnings.begin(), result.solidResult.warnings.end());
    result.shell = result.solidResult.solid;
    // A solid without points is treated like none at all. The shell's edge and vertex counts then
    // stay at -1, meaning not measured rather than zero defects.
    if (!result.shell || result.shell->GetNumberOfPoints() == 0) {
        result.shell = nullptr;
        result.valid = false;
        return;
    }
    // The builder counted the edges of this very solid with the same
    // extraction; a second pass over a few hundred thousand triangles is saved.
    const SolidHelmetResult& built = result.solidResult;
    // A negative count from the builder means it did not count, so the edges are counted here
    // instead.
    result.shellBoundaryEdges = built.boundaryEdgeCount >= 0 ? built.boundaryEdgeCount : boundaryEdgeCount(result.shell);
    result.shellNonManifoldEdges =
        built.nonManifoldEdgeCount >= 0 ? built.nonManifoldEdgeCount : nonManifoldEdgeCount(result.shell);
    // Checked apart from the edges because two surface fans can touch at a single vertex while
    // every edge still has two faces.
    result.shellPinchVertices = pinchVertexCount(result.shell);
    result.watertight = result.shellBoundaryEdges == 0;
    result.manifold = result.shellNonManifoldEdges == 0 && result.shellPinchVertices == 0;
    if (result.shellPinchVertices > 0)
        result.messages.push_back(
            "Katı kabukta " + std::to_string(result.shellPinchVertices) + " papyon (pinch) vertex");
    if (result.shellBoundaryEdges != 0)
        result.messages.push_back("Montaj: katı kabuk su geçirmez değil (" + std::to_string(result.shellBoundaryEdges)
            + " sınır kenarı) → valid=false");
    result.shellVolumeCc = closedVolumeCc(result.shell);
    // A negative scale gives 0 instead of a negative volume; a scale of 1.2 on 500 cm³ gives 600.
    result.scaledVolume = std::max(options.volumeScale, 0.0) * result.shellVolumeCc;
    // A closed solid can still be invalid, for instance with one pinch vertex or when the builder
    // did not report ok.
    result.valid = result.watertight && result.solidResult.ok && result.manifold;
}

/// A message line for a liner or head that cannot be worked on or an option
/// that is not a number or infinite; empty when everything is usable.
std::string refusedInput(vtkPolyData* innerLiner, vtkPolyData* head, const AssemblyOptions& o)
{
    // Returns the first problem found, in the order liner, head, numeric options, points.
    if (std::string refusal = helmet::unusableGeometryWarning(innerLiner, "İç yüzey"); !refusal.empty())
        return refusal;
    if (std::string refusal = helmet::unusableGeometryWarning(head, "Kafa taraması"); !refusal.empty())
        return refusal;
    const std::pair<const char*, double> values[]
        = {{"minRadiusMm", o.minRadiusMm}, {"maxRadiusMm", o.maxRadiusMm}, {"webMm", o.webMm},
            {"flatnessToleranceMm", o.flatnessToleranceMm}, {"openEdgeClearanceMm", o.openEdgeClearanceMm},
            {"openEdgeRampMm", o.openEdgeRampMm}, {"forbiddenPointClearanceMm", o.forbiddenPointClearanceMm},
            {"forbiddenPointRampMm", o.forbiddenPointRampMm}, {"planeClearanceMm", o.planeClearanceMm},
            {"planeRampMm", o.planeRampMm}, {"capHalfAngleRad", o.capHalfAngleRad},
            {"planeOffsetMm", o.planeOffsetMm}, {"slotClearanceMm", o.slotClearanceMm},
            {"slotRampMm", o.slotRampMm}, {"volumeScale", o.volumeScale}};
    // NaN makes every ordered comparison false, so later range tests would not catch it reliably.
    // Only finiteness is tested here; negative or zero values pass.
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value))
            return helmet::invalidParameterWarning(name);
    }
    const auto finite = geom::finitePoint;
    bool pointsFinite = finite(o.strapSlotAxis) && finite(o.capAxis) && finite(o.planeNormal);
    for (const auto& p : o.earPoints)
        pointsFinite = pointsFinite && finite(p);
    for (const auto& p : o.forbiddenPoints)
        pointsFinite = pointsFinite && finite(p);
    for (const StrapSlotSpec& slot : o.strapSlots) {
        pointsFinite = pointsFinite && finite(slot.centre) && finite(slot.axis) && finite(slot.normal)
            && std::isfinite(slot.lengthMm) && std::isfinite(slot.widthMm) && std::isfinite(slot.depthMm);
    }
    // The points share one message, which does not tell which of them was not finite.
    return pointsFinite ? std::string {} : helmet::invalidParameterWarning("strap slot, ear or vent points");
}

} // namespace

HelmetAssemblyResult assembleHelmetShell(vtkPolyData* innerLiner, const AssemblyOptions& options, vtkPolyData* head)
{
    HelmetAssemblyResult result;
    if (std::string refusal = refusedInput(innerLiner, head, options); !refusal.empty()) {
        result.messages.push_back(std::move(refusal));
        return result;
    }
    const vtkSmartPointer<vtkPolyData> prepared = prepareLiner(innerLiner);
    if (!prepared) {
        result.messages.push_back("Boş inner liner");
        return result;
    }
    // Built from the liner before the cut, so its boundaries are the baseline for the new boundary
    // count.
    const LinerContext context(prepared);
    result.linerAreaMm2 = triangleArea(prepared);
    result.inputBoundaryCount = static_cast<std::int32_t>(context.boundaries.size());

    const std::vector<StrapSlotSpec> requests = strapSlotRequests(prepared, options, result.strapSlotsAutoPlaced);
    // Slots come first because vent planning takes the planned slots as input.
    result.strapSlotPlan = planStrapSlots(context, requests, options, &result.messages);
    if (options.ventsEnabled)
        result.ventPlan = planVents(context, options, result.strapSlotPlan.slots, &result.messages);
    else
        fillVentCapFigures(result.ventPlan, context, options);

    int regions = 1;
    result.punchedLiner = cutPrepared(prepared, cuttingTools(result.strapSlotPlan, result.ventPlan), &regions);
    if (regions >= 2)
        result.messages.push_back(
            "Kesim iç yüzeyi " + std::to_string(regions) + " parçaya böldü; en büyük parça tutuldu");
    // The plans are emptied so that they list no opening as made; the kept counts are still 0 at
    // this point.
    if (!result.punchedLiner || result.punchedLiner->GetNumberOfCells() == 0) {
        result.messages.push_back("Delik açımı iç yüzeyi boşalttı");
        result.strapSlotPlan.slots.clear();
        result.ventPlan.vents.clear();
        return result;
    }

    // Includes the area of pieces dropped when the cut split the liner, not just that of the
    // holes.
    result.removedAreaMm2 = result.linerAreaMm2 - triangleArea(result.punchedLiner);
    const std::vector<OpenBoundary> boundaries = extractOpenBoundaries(result.punchedLiner);
    const HoleMatch match = matchHoles(boundaries, result.strapSlotPlan, result.ventPlan);
    // Taken before keepCuttingOpenings replaces both lists; afterwards the planned numbers are
    // gone.
    const int plannedSlots = static_cast<int>(result.strapSlotPlan.slots.size());
    const int plannedVents = static_cast<int>(result.ventPlan.vents.size());
    keepCuttingOpenings(result, match);
    result.keptStrapSlots = static_cast<std::int32_t>(result.strapSlotPlan.slots.size());
    result.ventCount = static_cast<std::int32_t>(result.ventPlan.vents.size());
    // One rim plus 2 slots and 10 vents cut cleanly gives 13 boundaries, so 12 new. It can fall
    // below the number of cuts, or below zero, when loops merge.
    result.newBoundaryCount = static_cast<std::int32_t>(boundaries.size()) - result.inputBoundaryCount;
    // The threshold avoids dividing by an empty cap; 3000 mm² of vent holes in a 20000 mm² cap
    // gives 0.15.
    result.openAreaFraction =
        result.ventPlan.capAreaMm2 > 1e-9 ? result.ventHoleAreaMm2 / result.ventPlan.capAreaMm2 : 0.0;
    reportOpenings(result, options, match.unmatched, plannedSlots, plannedVents);

    result.linerNonManifoldEdges = nonManifoldEdgeCount(result.punchedLiner);
    result.linerPinchVertices = pinchVertexCount(result.punchedLiner);
    // Liner defects are only reported here; when a solid is built, validity is decided by the
    // solid's own checks.
    if (result.linerNonManifoldEdges > 0)
        result.messages.push_back(
            "Delinmiş iç yüzeyde " + std::to_string(result.linerNonManifoldEdges) + " non-manifold kenar");
    if (result.linerPinchVertices > 0)
        result.messages.push_back(
            "Delinmiş iç yüzeyde " + std::to_string(result.linerPinchVertices) + " papyon (pinch) vertex");

    if (options.buildSolid) {
        buildAndCheckSolid(result, options, head);
    } else {
        // Without a solid the punched liner alone decides validity. watertight stays false, as it
        // is set only for a built shell.
        result.manifold = result.linerNonManifoldEdges == 0 && result.linerPinchVertices == 0;
        result.valid = result.manifold;
    }
    return result;
}

} // namespace helmet::shell
