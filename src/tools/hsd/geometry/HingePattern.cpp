/*
 * Turns a line between two points into hinge slots and relief holes on a mesh, and either outlines
 * them as actors or cuts them into the surface. HingeSurface answers closest-point, normal and rim
 * queries, and hingePatternOn uses it to walk each slot over the surface in small snapped steps.
 * buildPattern returns that layout for drawing, while cutMesh lays it out again with the rim
 * extension on, resamples the slots densely and passes first the slots, then the holes, to
 * PatternCuttingService. Both check the input before making a HingeSurface, whose constructor uses
 * the mesh at once.
 */
#include "tools/hsd/geometry/HingePattern.h"

#include "scene/GeometryInputChecks.h"
#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkActor.h>
#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkFeatureEdges.h>
#include <vtkGenericCell.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyLine.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>

#include <algorithm>
#include <cmath>

namespace {

using HingeVec = std::array<double, 3>;

constexpr double kHingeStepMm = 1.5; ///< surface walk step
constexpr double kHingeLeaveSurfaceMm = 1.2 * kHingeStepMm; ///< a snap farther than this left the surface
constexpr double kHingeMaxJumpMm = 3.0; ///< a snap farther than this from the last point jumped
constexpr double kHingeRimStopMm = 1.5; ///< a walk this close to the rim has arrived
constexpr double kHingeOvershootMm = 3.75; ///< a walk end this close to the rim gets a point on it
constexpr double kHingeMaxTravelMm = 1000.0;
constexpr double kHingeSlotRadiusMm = 0.75; ///< half the slot width
constexpr double kHingeTiny = 1e-9;
constexpr double kHingePreviewColour[3] = {0.1, 0.8, 0.1};

HingeVec hingeAdd(const HingeVec& a, const HingeVec& b, double scale = 1.0)
{
    return {a[0] + scale * b[0], a[1] + scale * b[1], a[2] + scale * b[2]};
}

HingeVec hingeSub(const HingeVec& a, const HingeVec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double hingeDot(const HingeVec& a, const HingeVec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double hingeLength(const HingeVec& a)
{
    return std::sqrt(hingeDot(a, a));
}

HingeVec hingeCross(const HingeVec& a, const HingeVec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// `a` scaled to unit length; false (and `a` unchanged) when it is shorter than `minimum`.
bool hingeNormalize(HingeVec& a, double minimum = kHingeTiny)
{
    const double length = hingeLength(a);
    // Written as a negated >= so that a NaN length is refused too; length < minimum would let it
    // through and fill the vector with NaN.
    if (!(length >= minimum))
        return false;
    a = {a[0] / length, a[1] / length, a[2] / length};
    return true;
}

/// Closest-point, normal and rim queries on one surface; built once per pattern.
class HingeSurface {
public:
    explicit HingeSurface(vtkPolyData* mesh)
        : mesh_(mesh)
    {
        double bounds[6];
        mesh->GetBounds(bounds);
        centre_
            = {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
        locator_->SetDataSet(mesh);
        locator_->BuildLocator();

        auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
        edges->SetInputData(mesh);
        edges->BoundaryEdgesOn();
        edges->FeatureEdgesOff();
        edges->ManifoldEdgesOff();
        edges->NonManifoldEdgesOff();
        edges->Update();
        rim_ = edges->GetOutput();
        // A closed mesh has no boundary edges. The rim locator then stays null and hasRim() is
        // false, so walks skip their rim tests.
        if (rim_ && rim_->GetNumberOfPoints() > 0) {
            rimLocator_ = vtkSmartPointer<vtkPointLocator>::New();
            rimLocator_->SetDataSet(rim_);
            rimLocator_->BuildLocator();
        }
    }

    // The answer starts as `p` itself and the cell as -1, so a query that finds nothing returns
    // the input point and a cell id that normalAt recognises as missing.
    HingeVec closest(const HingeVec& p, vtkIdType* cellOut = nullptr) const
    {
        HingeVec q {p};
        vtkIdType cell = -1;
        int subId = 0;
        double dist2 = 0.0;
        locator_->FindClosestPoint(p.data(), q.data(), cell_, cell, subId, dist2);
        if (cellOut)
            *cellOut = cell;
        return q;
    }

    /// Unit normal at the surface point closest to `p`, facing away from the box centre.
    HingeVec normalAt(const HingeVec& p) const
    {
        vtkIdType cell = -1;
        const HingeVec q = closest(p, &cell);
        HingeVec n {0.0, 0.0, 1.0};
        if (cell >= 0) {
            vtkCell* c = mesh_->GetCell(cell);
            // The first three points give the normal, which is exact for a triangle. A cell with
            // fewer points or without area keeps the +Z default.
            if (c && c->GetNumberOfPoints() >= 3) {
                HingeVec a, b, d;
                c->GetPoints()->GetPoint(0, a.data());
                c->GetPoints()->GetPoint(1, b.data());
                c->GetPoints()->GetPoint(2, d.data());
                HingeVec cross = hingeCross(hingeSub(b, a), hingeSub(d, a));
                if (hingeNormalize(cross))
                    n = cross;
            }
        }
        // The cell's winding does not matter here: straight above the box centre, a normal of (0,
        // 0, -1) is turned into (0, 0, 1).
        if (hingeDot(hingeSub(q, centre_), n) < 0.0)
            n = {-n[0], -n[1], -n[2]};
        return n;
    }

    bool hasRim() const { return rimLocator_ != nullptr; }

    /// Distance from `p` to the nearest rim point; only with hasRim().
    double rimDistance(const HingeVec& p) const
    {
        const vtkIdType id = rimLocator_->FindClosestPoint(p.data());
        HingeVec r;
        rim_->GetPoint(id, r.data());
        return hingeLength(hingeSub(p, r));
    }

    /// `direction` projected onto the tangent plane at `p` and normalised;
    /// `fallback` when the projection is too short.
    HingeVec tangentAt(const HingeVec& p, const HingeVec& direction, const HingeVec& fallback) const
    {
        const HingeVec n = normalAt(p);
        // Taking away the part along the normal leaves the tangent part. Direction (0.6, 0, 0.8)
        // with normal (0, 0, 1) leaves (0.6, 0, 0), which is scaled to (1, 0, 0).
        HingeVec d = hingeAdd(direction, n, -hingeDot(direction, n));
        return hingeNormalize(d, 1e-6) ? d : fallback;
    }

    /// Walk of floor(length / 1.5) steps from the surface point closest to `start`.
    std::vector<HingeVec> walkFixed(const HingeVec& start, const HingeVec& direction, double length) const
    {
        std::vector<HingeVec> points {closest(start)};
        HingeVec d = direction;
        // A length of 15 gives ten steps and eleven points. A rest shorter than one step is
        // dropped, and a length below 1.5 gives only the start point.
        for (double walked = 0.0; walked + kHingeStepMm <= length; walked += kHingeStepMm) {
            // The heading is carried from step to step and projected anew, so the walk follows the
            // curve of the surface. As its own fallback it stays unchanged where it is almost
            // parallel to the normal.
            d = tangentAt(points.back(), d, d);
            points.push_back(closest(hingeAdd(points.back(), d, kHingeStepMm)));
        }
        return points;
    }

    /// Walk from the surface point closest to `start` until the rim, the end
    /// of the surface or 1000 mm; near the rim one point is added on it.
    std::vector<HingeVec> walkToRim(const HingeVec& start, const HingeVec& direction, bool extendAtRim) const
    {
        std::vector<HingeVec> points {closest(start)};
        HingeVec d = direction;
        // At most 667 steps, with the counter running from 0 to 999. It counts steps taken, not
        // ground gained, so the loop also ends when snapping keeps returning the same spot.
        for (double travelled = 0.0; travelled < kHingeMaxTravelMm; travelled += kHingeStepMm) {
            // This reference points into the vector, so it may be used only before the push_back
            // below, which can move the elements.
            const HingeVec& current = points.back();
            d = tangentAt(current, d, d);
            const HingeVec next = hingeAdd(current, d, kHingeStepMm);
            const HingeVec snapped = closest(next);
            if (hingeLength(hingeSub(next, snapped)) > kHingeLeaveSurfaceMm
                || hingeLength(hingeSub(snapped, current)) > kHingeMaxJumpMm)
                break;
            points.push_back(snapped);
            if (hasRim() && rimDistance(snapped) <= kHingeRimStopMm)
                break;
        }
        if (hasRim()) {
            double gap = rimDistance(points.back());
            // The extra point lies along the last heading, not at the nearest rim vertex. A walk
            // ending 1.2 mm from the rim gets a point 1.2 mm further on, or 2.2 mm with
            // extendAtRim.
            if (gap < kHingeOvershootMm) {
                if (extendAtRim)
                    gap += 1.0;
                if (gap > 1e-6)
                    points.push_back(hingeAdd(points.back(), d, gap));
            }
        }
        return points;
    }

private:
    // A plain pointer that takes no reference: the mesh must stay alive for as long as the
    // HingeSurface is used.
    vtkPolyData* mesh_;
    HingeVec centre_ {0.0, 0.0, 0.0};
    vtkSmartPointer<vtkCellLocator> locator_ = vtkSmartPointer<vtkCellLocator>::New();
    // Scratch cell that closest() writes to although it is const, so one HingeSurface must not be
    // queried from two threads at once.
    vtkSmartPointer<vtkGenericCell> cell_ = vtkSmartPointer<vtkGenericCell>::New();
    vtkSmartPointer<vtkPolyData> rim_;
    vtkSmartPointer<vtkPointLocator> rimLocator_;
};

HingePattern hingePatternOn(const HingeSurface& surface, const HingeVec& p0, const HingeVec& p1,
    const HingeParams& params, bool extendAtRim)
{
    HingePattern pattern;
    HingeVec u = hingeSub(p1, p0);
    if (!hingeNormalize(u))
        return pattern;
    const HingeVec mid = hingeAdd(p0, hingeSub(p1, p0), 0.5);
    // Slots at all positions set out along this one direction, perpendicular to the line and to
    // the surface normal at its middle. The product has no length when the line is parallel to
    // that normal, and the pattern stays empty.
    HingeVec s = hingeCross(u, surface.normalAt(mid));
    if (!hingeNormalize(s))
        return pattern;
    const HingeVec back {-s[0], -s[1], -s[2]};
    const double half = params.midCutLengthMm / 2.0;
    const double offset = std::max(0.0, params.offsetMm);
    auto addHole = [&](const HingeVec& at) { pattern.holes.push_back({at, surface.normalAt(at)}); };

    for (int i = 0; i < params.cutCount; ++i) {
        // Five cuts give t = 0, 0.25, 0.5, 0.75 and 1. A single cut goes to the middle, which also
        // avoids dividing by zero.
        const double t = params.cutCount < 2 ? 0.5 : static_cast<double>(i) / (params.cutCount - 1);
        const HingeVec c = hingeAdd(p0, hingeSub(p1, p0), t);
        if (i % 2 == 1) {
            const std::vector<HingeVec> ahead = surface.walkFixed(c, s, half);
            const std::vector<HingeVec> behind = surface.walkFixed(c, back, half);
            // Both walks begin at the same surface point. The backward one is reversed without
            // that point, so the slot runs from end to end and holds it once: two halves of 15 mm
            // give 10 + 11 = 21 points.
            std::vector<HingeVec> slot(behind.rbegin(), behind.rend() - 1);
            slot.insert(slot.end(), ahead.begin(), ahead.end());
            if (slot.size() >= 2) {
                addHole(slot.front());
                addHole(slot.back());
            }
            pattern.slotLines.push_back(std::move(slot));
        } else {
            // `c` lies on the straight line between the ends, which can run off a curved surface,
            // so each start is snapped before its walk. With an offset of 0 both side slots and
            // both holes start at the same point.
            const HingeVec a = surface.closest(hingeAdd(c, s, offset));
            const HingeVec b = surface.closest(hingeAdd(c, s, -offset));
            pattern.slotLines.push_back(surface.walkToRim(a, s, extendAtRim));
            pattern.slotLines.push_back(surface.walkToRim(b, back, extendAtRim));
            addHole(a);
            addHole(b);
        }
    }
    return pattern;
}

// The mesh pointer comes first because later terms use it. The hole radius is left out since the
// layout does not depend on it; cutMesh tests it separately.
bool hingeInputUsable(const HingeVec& p0, const HingeVec& p1, vtkPolyData* mesh, const HingeParams& params)
{
    return mesh && mesh->GetNumberOfCells() > 0 && mesh->GetNumberOfPoints() > 0 && params.cutCount > 0
        && geom::finitePoint(p0) && geom::finitePoint(p1) && std::isfinite(params.midCutLengthMm)
        && std::isfinite(params.offsetMm) && geom::pointsUsable(mesh);
}

vtkSmartPointer<vtkActor> hingeOutlineActor(vtkPolyData* outline, double lineWidth)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(outline);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(kHingePreviewColour[0], kHingePreviewColour[1], kHingePreviewColour[2]);
    actor->GetProperty()->SetLineWidth(static_cast<float>(lineWidth));
    return actor;
}

} // namespace

HingePattern HingePatternService::buildPattern(const std::array<double, 3>& p0,
    const std::array<double, 3>& p1, vtkPolyData* mesh, const HingeParams& params, bool extendAtRim) const
{
    if (!hingeInputUsable(p0, p1, mesh, params))
        return {};
    const HingeSurface surface(mesh);
    return hingePatternOn(surface, p0, p1, params, extendAtRim);
}

std::vector<vtkSmartPointer<vtkActor>> HingePatternService::buildPreviewActors(
    const HingePattern& pattern, const HingeParams& params) const
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    for (const auto& slot : pattern.slotLines) {
        if (slot.size() < 2)
            continue;
        auto points = vtkSmartPointer<vtkPoints>::New();
        auto line = vtkSmartPointer<vtkPolyLine>::New();
        line->GetPointIds()->SetNumberOfIds(static_cast<vtkIdType>(slot.size()));
        for (std::size_t k = 0; k < slot.size(); ++k) {
            points->InsertNextPoint(slot[k].data());
            line->GetPointIds()->SetId(static_cast<vtkIdType>(k), static_cast<vtkIdType>(k));
        }
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        cells->InsertNextCell(line);
        auto polyline = vtkSmartPointer<vtkPolyData>::New();
        polyline->SetPoints(points);
        polyline->SetLines(cells);
        actors.push_back(hingeOutlineActor(polyline, 3.0));
    }
    for (const HingeHole& hole : pattern.holes) {
        auto circle = vtkSmartPointer<vtkRegularPolygonSource>::New();
        circle->GeneratePolygonOff();
        circle->SetNumberOfSides(28);
        circle->SetRadius(params.holeRadiusMm);
        circle->SetCenter(hole.center[0], hole.center[1], hole.center[2]);
        circle->SetNormal(hole.normal[0], hole.normal[1], hole.normal[2]);
        circle->Update();
        auto outline = vtkSmartPointer<vtkPolyData>::New();
        // The mapper gets a polydata of its own, so the actor does not depend on the circle
        // source, which ends with this iteration.
        outline->ShallowCopy(circle->GetOutput());
        actors.push_back(hingeOutlineActor(outline, 2.0));
    }
    return actors;
}

vtkSmartPointer<vtkPolyData> HingePatternService::cutMesh(const std::array<double, 3>& p0,
    const std::array<double, 3>& p1, vtkSmartPointer<vtkPolyData> mesh, const HingeParams& params,
    std::function<void(int)> progress, const std::atomic<bool>* cancel) const
{
    if (!mesh || !hingeInputUsable(p0, p1, mesh, params) || !std::isfinite(params.holeRadiusMm))
        return nullptr;
    const HingeSurface surface(mesh);
    const HingePattern pattern = hingePatternOn(surface, p0, p1, params, true);
    if (pattern.slotLines.empty())
        return nullptr;

    // Slot samples 0.6 x the slot radius apart, so neighbouring openings overlap into one slot.
    constexpr double sampleSpacing = 0.6 * kHingeSlotRadiusMm;
    std::vector<PatternPoint> slotPoints;
    auto addSlotPoint = [&](const HingeVec& at) { slotPoints.push_back({at, surface.normalAt(at), -1.0}); };
    for (const auto& slot : pattern.slotLines) {
        if (slot.empty())
            continue;
        addSlotPoint(slot.front());
        for (std::size_t k = 1; k < slot.size(); ++k) {
            const HingeVec segment = hingeSub(slot[k], slot[k - 1]);
            // A 1.5 mm walk step is split into four parts of 0.375 mm, as three would be longer
            // than the 0.45 mm spacing. The minimum of 1 still adds the end point of a segment
            // without length.
            const int parts = std::max(1, static_cast<int>(std::ceil(hingeLength(segment) / sampleSpacing)));
            // Starting at 1 leaves out the segment's first point, which has already been added.
            // Points between the ends are snapped because a straight segment cuts across a curved
            // surface.
            for (int m = 1; m <= parts; ++m)
                addSlotPoint(surface.closest(hingeAdd(slot[k - 1], segment, static_cast<double>(m) / parts)));
        }
    }
    std::vector<PatternPoint> holePoints;
    for (const HingeHole& hole : pattern.holes)
        holePoints.push_back({hole.center, hole.normal, -1.0});

    const PatternCuttingService cutter;
    std::function<void(int)> slotProgress;
    std::function<void(int)> holeProgress;
    if (progress) {
        // Integer scaling puts both passes on one scale: a slot pass at 50 reports 35, a hole pass
        // at 50 reports 85.
        slotProgress = [progress](int p) { progress(p * 7 / 10); };
        holeProgress = [progress](int p) { progress(p * 3 / 10 + 70); };
    }
    vtkSmartPointer<vtkPolyData> result = cutter.cut(mesh, slotPoints, kHingeSlotRadiusMm, kHingeSlotRadiusMm,
        0.35 * kHingeSlotRadiusMm, PatternShape::Circle, slotProgress, cancel);
    if (!result)
        return nullptr;
    if (!holePoints.empty()) {
        const double r = params.holeRadiusMm;
        vtkSmartPointer<vtkPolyData> holed
            = cutter.cut(result, holePoints, r, r, 0.5 * r, PatternShape::Circle, holeProgress, cancel);
        // Tested before the result is taken over, because a null from the cutter does not tell a
        // cancel from a failure, and the two end differently: a failed hole pass keeps the slotted
        // surface.
        if (cancel && cancel->load())
            return nullptr; // a cancelled run gives no partial result
        if (holed)
            result = holed;
    }
    if (progress)
        progress(100);
    return result;
}
