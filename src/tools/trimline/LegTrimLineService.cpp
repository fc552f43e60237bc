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
#include <vector>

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
    /// Highest point height per kRayStepDeg sector around the centre
    /// (sector k from k * step degrees, 0 = front, 90 = side as the trace
    /// turns); -1e30 where the sector holds no point.
    std::vector<double> sectorTop;
};

int sectorOf(double degrees)
{
    const int sectors = static_cast<int>(std::lround(360.0 / kRayStepDeg));
    const int k = static_cast<int>(std::floor(degrees / kRayStepDeg));
    return ((k % sectors) + sectors) % sectors;
}

/// Where the surface ends above at `degrees`: the lowest top of the sector and
/// its two neighbours, so a rim that falls steeply is not overshot; the mesh's
/// top where the sectors hold no point.
double localTop(const LegFrame& f, double degrees)
{
    double top = 1e30;
    for (int d = -1; d <= 1; ++d) {
        const double t = f.sectorTop[static_cast<std::size_t>(sectorOf(degrees + d * kRayStepDeg))];
        if (t > -1e29)
            top = std::min(top, t);
    }
    return top < 1e29 ? top : f.maxHeight;
}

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
    f.sectorTop.assign(static_cast<std::size_t>(std::lround(360.0 / kRayStepDeg)), -1e30);
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        const Vec3 rel = sub(p, f.centre);
        const double z = rel[2];
        f.minHeight = std::min(f.minHeight, z);
        f.maxHeight = std::max(f.maxHeight, z);
        // The trace turns from the front (0 degrees) towards the side axis.
        const double degrees
            = std::atan2(dot(rel, f.side), dot(rel, f.front)) * 180.0 / 3.14159265358979323846;
        double& top = f.sectorTop[static_cast<std::size_t>(sectorOf(degrees))];
        top = std::max(top, z);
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
    // Each ray stays below the surface's own top at its angle: an oblique
    // rim is lower on one side than the mesh's top, and a ray above it misses,
    // leaving a point in the air that the crop then cuts into slivers.
    const double low = f.minHeight + kHeightMarginMm;
    const auto heightAt = [&](double degrees) {
        const double high = std::max(low, localTop(f, degrees) - kHeightMarginMm);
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
