#include "tools/trimline/LegTrimLineService.h"

#include "scene/GeometryInputChecks.h"

#include "tools/geom/AngularProfile.h"
#include "tools/geom/SurfaceCurves.h"
#include "tools/geom/Vec3Math.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kHeightMarginMm = 6.0;
constexpr double kRayStepDeg = 3.0;
constexpr double kRayRadiusFactor = 2.0;
constexpr int kMinTracePoints = 12;
constexpr double kRelaxBlend = 0.5;

struct LegFrame {
    geom::vec3::Vec3 centre {0, 0, 0};
    geom::vec3::Vec3 front {1, 0, 0};
    geom::vec3::Vec3 side {0, 0, 0};
    double minHeight = 1e30;
    double maxHeight = -1e30;
};

LegFrame legFrameOf(vtkPolyData* mesh, const std::array<double, 3>& reference)
{
    using namespace geom::vec3;
    LegFrame f;
    const vtkIdType n = mesh->GetNumberOfPoints();
    Vec3 sum {0, 0, 0};
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        sum = add(sum, p);
    }
    f.centre = scale(sum, 1.0 / static_cast<double>(n));
    const Vec3 horizontal {reference[0] - f.centre[0], reference[1] - f.centre[1], 0.0};
    const Vec3 front = normalized(horizontal);
    if (dot(front, front) >= 0.5)
        f.front = front;
    f.side = normalized(cross(f.front, {0, 0, 1}));
    for (vtkIdType i = 0; i < n; ++i) {
        const double z = mesh->GetPoint(i)[2] - f.centre[2];
        f.minHeight = std::min(f.minHeight, z);
        f.maxHeight = std::max(f.maxHeight, z);
    }
    return f;
}

} // namespace

void applyLegTrimValues(LegTrimParams& params, const std::vector<double>& values)
{
    double* const fields[] = {
        &params.offsetPercent, &params.frontHeight, &params.sideHeight, &params.backHeight, &params.backDip};
    for (std::size_t i = 0; i < std::size(fields) && i < values.size(); ++i)
        *fields[i] = values[i];
    if (values.size() > 5 && std::isfinite(values[5])) // a cast of NaN or 1e300 to int is undefined
        params.smoothingIterations = static_cast<int>(std::clamp(values[5], -1.0, 1e9));
}

namespace {

bool usableParams(const LegTrimParams& p)
{
    const double lengths[] = {p.frontHeight, p.sideHeight, p.backHeight, p.backDip};
    return geom::finiteInRange(p.offsetPercent, -1e4, 1e4)
        && std::all_of(std::begin(lengths), std::end(lengths),
            [](double v) { return geom::finiteInRange(v, -geom::kMaxExtentMm, geom::kMaxExtentMm); })
        && p.controlPointCount >= 3 && p.controlPointCount <= kMaxLegTrimControlPoints
        && p.smoothingIterations <= kMaxLegTrimSmoothingIterations;
}

LegTrimLineResult legTrimLine(
    vtkPolyData* mesh, const std::array<double, 3>& reference, const LegTrimParams& params)
{
    LegTrimLineResult result;

    const LegFrame f = legFrameOf(mesh, reference);
    const double base
        = (reference[2] - f.centre[2]) + (f.maxHeight - f.minHeight) * params.offsetPercent / 100.0;
    const geom::AngularProfile profile {
        {0.0, base + params.frontHeight},
        {90.0, base + params.sideHeight},
        {140.0, base + params.backHeight - params.backDip},
        {180.0, base + params.backHeight},
        {220.0, base + params.backHeight - params.backDip},
        {270.0, base + params.sideHeight},
    };
    const double low = f.minHeight + kHeightMarginMm, high = f.maxHeight - kHeightMarginMm;
    const auto heightAt = [&](double degrees) {
        const double h = geom::interpolateAngularProfile(profile, degrees);
        return h < low ? low : (h > high ? high : h);
    };
    geom::AxisFrame frame;
    frame.e1 = f.side;
    frame.e2 = f.front;
    frame.e3 = {0, 0, 1};
    frame.origin = f.centre;
    geom::RadialTraceOptions options;
    options.angularStepDegrees = kRayStepDeg;
    options.radiusFactor = kRayRadiusFactor;
    options.closeLoop = true;
    std::vector<geom::Point3> curve = geom::traceRadialCurve(mesh, frame, heightAt, options, 0.0, 0.0);
    if (static_cast<int>(curve.size()) < kMinTracePoints)
        return result;
    if (params.smoothingIterations > 0)
        geom::relaxClosedPolylineOnSurface(curve, mesh, params.smoothingIterations, kRelaxBlend);
    result.points = geom::resampleClosedPolyline(curve, params.controlPointCount);
    result.ok = result.points.size() >= 3;
    if (!result.ok)
        result.points.clear();
    return result;
}

} // namespace

LegTrimLineResult LegTrimLineService::generate(
    vtkPolyData* mesh, const std::array<double, 3>& reference, const LegTrimParams& params)
{
    if (!mesh || mesh->GetNumberOfPoints() < 10 || !usableParams(params)
        || !std::all_of(reference.begin(), reference.end(),
            [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); }))
        return {};
    try {
        // A measurement on the scan: a stray scanner vertex would set the
        // height range the line's offset is a share of, so it is left out.
        const geom::NearMesh near = geom::withoutFarPoints(mesh);
        if (!near.mesh || near.mesh->GetNumberOfPoints() < 10)
            return {};
        return legTrimLine(near.mesh, reference, params);
    } catch (const std::exception&) { // bad_alloc in a locator: no line
        return {};
    }
}
