/*
 * Turns a target surface into per-vertex foam gaps, using point arrays on the target as the state
 * passed between the steps. Zone ids come from each vertex's position in the head frame and growth
 * from its signed distance to the scan; neither step reads the other's output, so their order is
 * free. The clearance step needs both arrays and blends a constant holding gap into a
 * growth-dependent one, and the smoothing step then reworks that clearance in place. Both gap
 * steps clamp the parameters themselves, so a caller may pass raw user values.
 */
#include "tools/helmet/geometry/HelmetZoneMap.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/ScalarFieldSmoothing.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <vector>

namespace {

// NaN becomes `lo`, and since NaN equals nothing the negated comparison still reports it as
// changed. The flag is cleared here but never set, so one field's finding survives the calls for
// the next fields.
double clampField(double value, double lo, double hi, bool& withinLimits)
{
    const double clamped = helmet::boundTo(std::isnan(value) ? lo : value, lo, hi);
    if (!(clamped == value))
        withinLimits = false;
    return clamped;
}

double dot3(const double d[3], const std::array<double, 3>& a)
{
    return d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
}

} // namespace

HelmetZoneParams clampHelmetZoneParams(const HelmetZoneParams& params)
{
    HelmetZoneParams out = params;
    out.withinLimits = true;
    // Each upper bound exceeds the largest value the previous gap can take (5 < 6 < 15 < 20), so
    // `lo` never passes `hi`. The order matters because each lower bound is read from `out`: with
    // activeMinMm 3 and activeMaxMm 2, the second becomes 3 and the flag turns false. The growth
    // bounds are copied unclamped.
    out.activeMinMm = clampField(params.activeMinMm, 0.5, 5.0, out.withinLimits);
    out.activeMaxMm = clampField(params.activeMaxMm, out.activeMinMm, 6.0, out.withinLimits);
    out.passiveMinMm = clampField(params.passiveMinMm, out.activeMaxMm, 15.0, out.withinLimits);
    out.passiveMaxMm = clampField(params.passiveMaxMm, out.passiveMinMm, 20.0, out.withinLimits);
    out.smoothSigmaMm = clampField(params.smoothSigmaMm, 2.0, 20.0, out.withinLimits);
    return out;
}

bool classifyHelmetZones(vtkPolyData* target, const HelmetHeadFrame& frame, const ZoneSectorParams& sectors,
    const HelmetZoneParams& /*params*/)
{
    if (!target || target->GetNumberOfPoints() == 0 || !geom::allPointsFinite(target)
        || !geom::finitePoint(frame.origin) || !geom::finitePoint(frame.lateralAxis) || !geom::finitePoint(frame.forwardAxis)
        || !geom::finitePoint(frame.upAxis) || !std::isfinite(sectors.frontHalfAngleDeg)
        || !std::isfinite(sectors.backHalfAngleDeg) || !std::isfinite(sectors.lowerBandFraction))
        return false;
    const vtkIdType n = target->GetNumberOfPoints();
    std::vector<double> height(static_cast<std::size_t>(n));
    std::vector<double> azimuth(static_cast<std::size_t>(n));
    std::vector<double> positive;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        target->GetPoint(i, p);
        const double d[3] = {p[0] - frame.origin[0], p[1] - frame.origin[1], p[2] - frame.origin[2]};
        const double h = dot3(d, frame.upAxis);
        height[static_cast<std::size_t>(i)] = h;
        // Zero degrees points along forwardAxis, positive angles lean toward lateralAxis, and the
        // back lies near ±180.
        azimuth[static_cast<std::size_t>(i)]
            = std::atan2(dot3(d, frame.lateralAxis), dot3(d, frame.forwardAxis)) * 180.0 / M_PI;
        if (h > 0.0)
            positive.push_back(h);
    }
    // A high quantile instead of the maximum keeps a few stray high vertices from lifting the
    // lower band. With no vertex above the origin, `top` is not used below.
    const double top = helmet::selectQuantile(positive, 0.99, 0.0);
    auto zones = vtkSmartPointer<vtkUnsignedCharArray>::New();
    zones->SetName("helmetZoneId");
    zones->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
        const double h = height[static_cast<std::size_t>(i)];
        const double a = azimuth[static_cast<std::size_t>(i)];
        unsigned char zone = kHelmetOutsideZone;
        if (h > 0.0) {
            // Front is tested first and wins where the sectors overlap. With the default angles,
            // up to 60 is front, from 130 is back and the rest is side.
            if (std::abs(a) <= sectors.frontHalfAngleDeg)
                zone = 0;
            else if (std::abs(a) >= 180.0 - sectors.backHalfAngleDeg)
                zone = 3;
            else {
                // With top 200 and fraction 0.35 the lower band ends at 70: height 90 at azimuth
                // 100 gives 1 + 1 = 2, height 50 at azimuth -100 gives 4 + 0 = 4.
                const unsigned char side = a > 0.0 ? 1 : 0;
                zone = static_cast<unsigned char>((h >= sectors.lowerBandFraction * top ? 1 : 4) + side);
            }
        }
        zones->SetValue(i, zone);
    }
    helmet::replacePointArray(target, zones);
    return true;
}

bool computeHelmetGrowthField(vtkPolyData* target, vtkPolyData* scan)
{
    if (!target || target->GetNumberOfPoints() == 0 || !scan || scan->GetNumberOfPoints() == 0
        || !geom::pointsUsable(target) || !geom::pointsUsable(scan))
        return false;
    const std::vector<double> d = helmet::validation::signedPointSurfaceDistances(target, scan);
    auto growth = vtkSmartPointer<vtkFloatArray>::New();
    growth->SetName("helmetGrowthMm");
    // Sized by the distance list; writeHelmetZoneArrays refuses the array if its length differs
    // from the point count.
    growth->SetNumberOfTuples(static_cast<vtkIdType>(d.size()));
    for (std::size_t i = 0; i < d.size(); ++i)
        growth->SetValue(static_cast<vtkIdType>(i), static_cast<float>(d[i]));
    helmet::replacePointArray(target, growth);
    return true;
}

bool writeHelmetZoneArrays(vtkPolyData* target, const HelmetZoneParams& requested)
{
    if (!target || !std::isfinite(requested.growthLowMm) || !std::isfinite(requested.growthHighMm))
        return false;
    const HelmetZoneParams params = clampHelmetZoneParams(requested);
    const vtkIdType n = target->GetNumberOfPoints();
    auto* zones = vtkUnsignedCharArray::SafeDownCast(target->GetPointData()->GetArray("helmetZoneId"));
    auto* growth = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetGrowthMm"));
    if (!zones || !growth || zones->GetNumberOfTuples() != n || growth->GetNumberOfTuples() != n)
        return false;
    auto clearance = vtkSmartPointer<vtkFloatArray>::New();
    clearance->SetName("helmetClearanceMm");
    clearance->SetNumberOfTuples(n);
    auto types = vtkSmartPointer<vtkUnsignedCharArray>::New();
    types->SetName("helmetZoneType");
    types->SetNumberOfTuples(n);
    const double holdingGap = (params.activeMinMm + params.activeMaxMm) / 2.0;
    // The floor avoids a division by zero; with growthHighMm at or below growthLowMm the blend
    // becomes practically a step at growthLowMm.
    const double ramp = std::max(params.growthHighMm - params.growthLowMm, 1e-6);
    for (vtkIdType i = 0; i < n; ++i) {
        if (zones->GetValue(i) == kHelmetOutsideZone) {
            clearance->SetValue(i, static_cast<float>(params.passiveMaxMm));
            types->SetValue(i, kHelmetOutsideZone);
            continue;
        }
        // A vertex below the scan surface counts as having no growth.
        const double g = std::max(static_cast<double>(growth->GetValue(i)), 0.0);
        const double w = 1.0 - helmet::smoothstep((g - params.growthLowMm) / ramp);
        // Foam fills what growth leaves of the wanted total. With the defaults, growth 2.5 gives w
        // 0.5 and a growth gap of 6 - 2.5 = 3.5, so the clearance is 0.5 × 2 + 0.5 × 3.5 = 2.75
        // and the type is transition. Growth 5 would leave 1, which is raised to activeMinMm 1.5.
        const double growthGap = helmet::boundTo(params.passiveMinMm - g, params.activeMinMm, params.passiveMaxMm);
        clearance->SetValue(i, static_cast<float>(w * holdingGap + (1.0 - w) * growthGap));
        types->SetValue(i, w >= 2.0 / 3.0 ? 0 : (w <= 1.0 / 3.0 ? 1 : 2));
    }
    helmet::replacePointArray(target, clearance);
    helmet::replacePointArray(target, types);
    return true;
}

// Runs after writeHelmetZoneArrays; helmetZoneType is not updated, so the types keep describing
// the blend before smoothing.
void smoothHelmetClearanceField(vtkPolyData* target, const HelmetZoneParams& requested)
{
    if (!target || !geom::pointsUsable(target))
        return;
    const HelmetZoneParams params = clampHelmetZoneParams(requested);
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    if (!clearance || clearance->GetNumberOfTuples() == 0)
        return;
    geom::ScalarFieldSmoothParams smooth;
    smooth.radius = params.smoothSigmaMm;
    smooth.lambda = 0.8;
    smooth.maxIterations = 512;
    geom::smoothPointScalarField(target, clearance, smooth);
    for (vtkIdType i = 0; i < clearance->GetNumberOfTuples(); ++i) {
        const double v = helmet::boundTo(clearance->GetValue(i), params.activeMinMm, params.passiveMaxMm);
        clearance->SetValue(i, static_cast<float>(v));
    }
    // SetValue does not advance the array's modification time, so VTK consumers could otherwise
    // miss the new values.
    clearance->Modified();
}
