// The lid preview's plan, computed on the preview worker from the plan's own
// copy of the helmet: band from the automatic hinge line, both locks, and the
// seam or the cut already in the mesh.

#include "tools/hsd/HsdLidHandler.h"

#include "tools/geom/SerialVtkSmp.h"
#include "tools/hsd/geometry/AutoHingeLine.h"
#include "tools/hsd/geometry/LidCellQueries.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/region/LoopMarkerEditing.h"

#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr double kLidHingeLineLengthMm = 32.0;
constexpr double kLidLockHeightOffsetMm = 3.0;
/// Open-edge points of the top rim within this distance (in y) of the
/// band's middle set the height of the band.
constexpr double kLidBandWindowMm = 15.0;
/// A hinge counts as cut into the mesh with this many open-edge points near it.
constexpr double kLidHingeEdgeRadiusMm = 15.0;
constexpr int kLidHingeEdgePointsMin = 12;

void failLidPlan(HsdLidHandler::PreviewPlan& plan, std::string key)
{
    plan.ok = false;
    plan.statusKey = std::move(key);
}

/// z of the band's middle above the automatic line's midpoint `mid`: halfway
/// between the top of the ear arch and the top rim, the top rim's height
/// taken from its nearest open-edge points on the right side.
double lidBandMiddleZ(vtkPolyData* edges, const lidmath::Vec3& mid, double archTopZ, double xs)
{
    std::vector<std::pair<double, double>> near; // (|y - mid.y|, z)
    if (edges && edges->GetPoints()) {
        for (vtkIdType i = 0; i < edges->GetNumberOfPoints(); ++i) {
            lidmath::Vec3 p;
            edges->GetPoint(i, p.data());
            const double dy = std::fabs(p[1] - mid[1]);
            if (p[0] >= xs && p[2] >= archTopZ + 5.0 && dy <= kLidBandWindowMm)
                near.emplace_back(dy, p[2]);
        }
    }
    if (near.size() < 3)
        return mid[2];
    std::sort(near.begin(), near.end());
    const std::size_t count = std::min<std::size_t>(5, near.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i)
        sum += near[i].second;
    return (sum / static_cast<double>(count) + archTopZ) / 2.0;
}

/// `p` moved along `n` onto the plane through `origin`.
lidmath::Vec3 onLidSeamPlane(const lidmath::Vec3& p, const lidmath::Vec3& origin, const lidmath::Vec3& n)
{
    return lidmath::madd(p, -lidmath::dot(lidmath::sub(p, origin), n), n);
}

/// The stop predicate that keeps the seam out of a hinge cut into the mesh;
/// empty when no hinge is applied or its slots are not in the mesh.
SeamStopPredicate lidHingeStop(vtkPolyData* work, const HsdLidHandler::PreviewPlan& plan)
{
    if (!plan.hingeApplied)
        return {};
    const lidmath::Vec3 p0 = plan.hingeP0, p1 = plan.hingeP1;
    vtkSmartPointer<vtkPolyData> edges = boundaryEdgePolyData(work);
    int nearHinge = 0;
    if (edges && edges->GetPoints()) {
        for (vtkIdType i = 0; i < edges->GetNumberOfPoints() && nearHinge < kLidHingeEdgePointsMin; ++i) {
            lidmath::Vec3 p;
            edges->GetPoint(i, p.data());
            if (loopedit::distanceToSegment(p, p0, p1) < kLidHingeEdgeRadiusMm)
                ++nearHinge;
        }
    }
    if (nearHinge < kLidHingeEdgePointsMin)
        return {};
    const double clearance = plan.request.hingeClearanceMm;
    return [p0, p1, clearance](
               const SeamPoint& p) { return loopedit::distanceToSegment(p, p0, p1) < clearance; };
}

double lidPolylineLength(const SeamPolyline& line)
{
    double length = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += lidmath::distance(line[i - 1], line[i]);
    return length;
}

/// 0.6 of the length of the seam polyline passing nearest to `anchor`,
/// clamped to [10, 25] mm: what each lip of an applied cut must show.
double lidMinimumSeamLength(const SeamPolylines& lines, const lidmath::Vec3& anchor)
{
    double best = std::numeric_limits<double>::infinity();
    const SeamPolyline* nearest = nullptr;
    for (const SeamPolyline& line : lines) {
        double d = std::numeric_limits<double>::infinity();
        for (const SeamPoint& p : line)
            d = std::min(d, lidmath::distance2(p, anchor));
        if (d < best) {
            best = d;
            nearest = &line;
        }
    }
    return std::clamp(0.6 * (nearest ? lidPolylineLength(*nearest) : 0.0), 10.0, 25.0);
}

} // namespace

void HsdLidHandler::computePlan(PreviewPlan& plan)
{
    vtkSmartPointer<vtkPolyData> work = std::move(plan.meshCopy);
    plan.meshCopy = nullptr;
    plan.ok = false;
    plan.statusKey.clear();
    plan.seamPolylines.clear();
    if (!work) {
        failLidPlan(plan, "hsd_lid_status_no_mesh");
        return;
    }
    const HsdLidAutoPreviewRequestedEvent& request = plan.request;
    const double a = request.angleDeg * std::numbers::pi / 180.0;
    const lidmath::Vec3 n {0.0, std::cos(a), std::sin(a)};
    plan.seamNormal = n;

    const AutoHingeLine line = computeAutoHingeLine(work, true, plan.hasEarMarker, plan.earMarkerY,
        kLidHingeLineLengthMm, request.horizontalMm, request.angleDeg);
    if (!line.ok) {
        failLidPlan(plan, line.statusKey);
        return;
    }

    const lidmath::Vec3 mid = lidmath::scale(lidmath::add(line.p0, line.p1), 0.5);
    double bounds[6];
    work->GetBounds(bounds);
    const double xc = 0.5 * (bounds[0] + bounds[1]);
    const double xs = xc + 0.35 * (bounds[1] - xc);
    const double middleZ
        = lidBandMiddleZ(boundaryEdgePolyData(work), mid, line.archTopZ, xs) + request.verticalMm;

    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(work);
    // The locks' frames are averaged from the faces nearest their anchors.
    geom::buildLocatorSerially(locator);
    vtkNew<vtkGenericCell> cell;
    vtkIdType cellId = -1;
    auto closest = [&](const lidmath::Vec3& x, lidmath::Vec3& out) {
        return lidmath::closestSurfacePoint(locator, cell, x, out, cellId);
    };

    lidmath::Vec3 right;
    if (!closest({mid[0], mid[1], middleZ}, right)) {
        failLidPlan(plan, "hsd_lid_status_auto_failed");
        return;
    }
    plan.rightAnchor = right;
    plan.rightFrame = computeLidLockFrame(work, locator, right, n);
    plan.rightPlacement = placeLidLock(plan.rightFrame, work, locator, kLidLockHeightOffsetMm);
    if (!plan.rightPlacement.ok) {
        failLidPlan(plan, plan.rightPlacement.statusKey);
        return;
    }

    // The left lock: the right one mirrored across the middle, pulled onto the
    // shell and into the right lock's seam plane.
    lidmath::Vec3 left;
    if (!closest({2.0 * xc - right[0], right[1], right[2]}, left)) {
        failLidPlan(plan, "hsd_lid_status_auto_failed");
        return;
    }
    for (int i = 0; i < 3; ++i) {
        lidmath::Vec3 pulled;
        if (!closest(onLidSeamPlane(left, right, n), pulled))
            break;
        left = pulled;
    }
    left = onLidSeamPlane(left, right, n);
    plan.leftAnchor = left;
    plan.leftFrame = computeLidLockFrame(work, locator, left, n);
    plan.leftPlacement = placeLidLock(plan.leftFrame, work, locator, kLidLockHeightOffsetMm);
    if (!plan.leftPlacement.ok) {
        failLidPlan(plan, plan.leftPlacement.statusKey);
        return;
    }

    plan.alreadyCut
        = isSeamCutPresent(work, right, n, request.cutWidthMm / 2.0 + 1.0, plan.minimumSeamLengthMm);
    if (plan.alreadyCut) {
        plan.ok = true;
        return;
    }

    const SeamPolylines sections = seamPlaneSections(work, right, n);
    plan.seamPolylines = traceSeamBand(
        work, sections, lidHingeStop(work, plan), std::max(2.0 * request.hingeClearanceMm, 30.0));
    if (plan.seamPolylines.empty()) {
        failLidPlan(plan, "hsd_lid_status_seam_no_band");
        return;
    }
    plan.minimumSeamLengthMm = lidMinimumSeamLength(plan.seamPolylines, right);
    plan.ok = true;
}
