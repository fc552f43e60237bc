/*
 * Gives the front-back ear shift of a head by one of two routes. earShiftOfHead takes the placed
 * landmarks first and falls back to the mesh estimate, for which it measures the slice width
 * itself. Each check that fails returns a default TpdEstimate, so callers must test valid before
 * using the numbers.
 */
#include "reports/cranial/EarShiftEstimate.h"

#include "tools/headanalysis/MaxCircumferenceScan.h"
#include "tools/helmet/CranialShapeAssessment.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cranialreport::internal {

namespace {

constexpr double kMinHeadHeightMm = 30.0;
constexpr double kMinWidthMm = 60.0;
constexpr double kMinFrontBackMm = 40.0;
constexpr double kMaxAngleDeg = 25.0;
constexpr int kExtremePoints = 15;

} // namespace

TpdEstimate estimateTpd(const vtkSmartPointer<vtkPolyData>& mesh, double headHeightMm, double widthMm)
{
    if (!mesh || widthMm < kMinWidthMm || headHeightMm < kMinHeadHeightMm || mesh->GetNumberOfPoints() == 0)
        return {};

    const double bandLow = std::max(0.1 * headHeightMm, 5.0);
    const double bandHigh = 0.75 * headHeightMm;
    const auto inBand = [bandLow, bandHigh](Point3& p) { return p[2] >= bandLow && p[2] <= bandHigh; };
    const Point3 origin {0.0, 0.0, 0.35 * headHeightMm};
    Point3 front {};
    Point3 back {};
    if (!averageExtremePoints(mesh, {0.0, 1.0, 0.0}, kExtremePoints, origin, inBand, front)
        || !averageExtremePoints(mesh, {0.0, -1.0, 0.0}, kExtremePoints, origin, inBand, back))
        return {};

    const double dx = front[0] - back[0];
    const double dy = front[1] - back[1];
    if (std::hypot(dx, dy) < kMinFrontBackMm)
        return {};
    // The arguments are swapped against the usual atan2(y, x), so the angle is measured from +y
    // and is 0 for an unturned head.
    const double angle = std::atan2(dx, dy);
    const double angleDeg = angle * 180.0 / std::numbers::pi;
    if (std::abs(angleDeg) > kMaxAngleDeg)
        return {};

    TpdEstimate estimate;
    estimate.valid = true;
    estimate.angleDeg = angleDeg;
    // A turn of 5 degrees at a width of 150 mm gives 150 * 0.0872, about 13.1 mm.
    estimate.shiftMm = std::abs(std::sin(angle) * widthMm);
    estimate.rightForward = dx > 0;
    return estimate;
}

TpdEstimate earShiftBetweenLandmarks(const EarLandmarks& ears)
{
    if (!ears.valid)
        return {};
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(ears.left[k]) || !std::isfinite(ears.right[k]))
            return {};
    const double across = ears.right[0] - ears.left[0];
    const double forward = ears.right[1] - ears.left[1];
    if (std::abs(across) < kMinWidthMm)
        return {};
    TpdEstimate shift;
    shift.valid = true;
    shift.fromLandmarks = true;
    shift.shiftMm = std::abs(forward);
    shift.rightForward = forward > 0.0;
    // The absolute distance across keeps the angle's sign tied to forward alone. With 140 mm
    // across and the right ear 6 mm ahead, the turn is about 2.5 degrees.
    shift.angleDeg = std::atan2(forward, std::abs(across)) * 180.0 / std::numbers::pi;
    return shift;
}

TpdEstimate earShiftOfHead(
    const vtkSmartPointer<vtkPolyData>& mesh, double headHeightMm, const EarLandmarks& ears)
{
    if (const TpdEstimate placed = earShiftBetweenLandmarks(ears); placed.valid)
        return placed;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !(headHeightMm > kMinHeadHeightMm))
        return {};
    const int level = static_cast<int>(std::lround(std::max(0.15 * headHeightMm, 8.0)));
    const headanalysis::SliceMetrics slice = headanalysis::analyzeSliceAtHeightCached(mesh, level);
    // An unmeasured slice passes width 0, which estimateTpd rejects through its minimum width.
    return estimateTpd(mesh, headHeightMm, slice.valid ? slice.mlWidthMm : 0.0);
}

} // namespace cranialreport::internal
