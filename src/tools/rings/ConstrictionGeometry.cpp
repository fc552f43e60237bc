/*
 * Narrows a copy of a surface towards one vertical axis, by an amount that depends on height
 * alone. constrictSurface checks mesh and profile, averages the station centres into the axis,
 * scales x and y of the points by constrictionAt, smooths on request and checks the outcome.
 * constrictionAt needs the stations in descending key order and shapes the transitions with
 * constrictionEase. Refusals, cancellation and caught exceptions come back as a message in the
 * result.
 */
#include "tools/rings/ConstrictionGeometry.h"

#include "scene/GeometryInputChecks.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

namespace rings {

namespace {

constexpr double kOnAxisEpsilon = 1e-10;
constexpr double kSameHeightEpsilon = 1e-10;
constexpr vtkIdType kPointGrain = 8192;

// A null flag means the run cannot be cancelled. Relaxed order is enough because the flag guards
// no other data. It is polled between stages, so a stage that has begun runs to its end.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

/// Moves the points of a raw coordinate array towards the axis; one pass,
/// independent per point, so chunks run in parallel.
template <typename T>
void constrictRaw(T* xyz, vtkIdType count, double cx, double cy, const ConstrictionProfile& profile)
{
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, count, kPointGrain), [&](const auto& range) {
        for (vtkIdType i = range.begin(); i != range.end(); ++i) {
            T* p = xyz + 3 * i;
            const double b = constrictionAt(profile, static_cast<double>(p[2]));
            // Zero and negative shares leave the point exactly where it is, without a rounding
            // step through the axis arithmetic.
            if (b <= 0.0)
                continue;
            const double dx = static_cast<double>(p[0]) - cx;
            const double dy = static_cast<double>(p[1]) - cy;
            if (std::sqrt(dx * dx + dy * dy) < kOnAxisEpsilon)
                continue;
            // About an axis at (0, 0), a share of 0.25 takes (40, 0) to (30, 0); z is left alone,
            // so a point keeps its height and its share.
            p[0] = static_cast<T>(cx + dx * (1.0 - b));
            p[1] = static_cast<T>(cy + dy * (1.0 - b));
        }
    });
}

void constrictPoints(vtkPoints* points, double cx, double cy, const ConstrictionProfile& profile)
{
    const vtkIdType n = points->GetNumberOfPoints();
    vtkDataArray* data = points->GetData();
    if (auto* d = vtkDoubleArray::SafeDownCast(data)) {
        constrictRaw(d->GetPointer(0), n, cx, cy, profile);
    } else if (auto* f = vtkFloatArray::SafeDownCast(data)) {
        constrictRaw(f->GetPointer(0), n, cx, cy, profile);
    } else {
        // Other storage types go through the generic accessors, one point after another, with the
        // same rule as constrictRaw.
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            points->GetPoint(i, p);
            const double b = constrictionAt(profile, p[2]);
            const double dx = p[0] - cx;
            const double dy = p[1] - cy;
            if (b <= 0.0 || std::sqrt(dx * dx + dy * dy) < kOnAxisEpsilon)
                continue;
            points->SetPoint(i, cx + dx * (1.0 - b), cy + dy * (1.0 - b), p[2]);
        }
    }
    // Writing through raw pointers does not update the modification time, and without this call
    // cached bounds would still describe the old shape.
    points->Modified();
}

// Returns the first reason to refuse, or null when the profile can be used. The texts are
// literals, so the pointer stays valid.
const char* profileRefusal(const ConstrictSurfaceParams& params)
{
    const ConstrictionProfile& profile = params.profile;
    if (profile.stations.empty())
        return "no constriction station";
    for (const ConstrictionStation& s : profile.stations) {
        // The finite test comes before the bound because comparisons with NaN are false, and a NaN
        // centre could slip through the bound alone.
        if (!geom::finitePoint({s.centreX, s.centreY, s.centreZ})
            || !geom::finiteInRange(s.key, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
            || std::max({std::abs(s.centreX), std::abs(s.centreY), std::abs(s.centreZ)})
                > geom::kMaxCoordinateMm)
            return "a station centre is not finite or lies beyond the coordinate bound";
        if (!geom::finiteInRange(s.fraction, -1.0, 1.0))
            return "a station fraction is not finite or outside -1 .. 1";
    }
    if (!geom::finiteInRange(profile.entryMm, 0.0, geom::kMaxExtentMm))
        return "the entry distance is not finite or out of range";
    if (!geom::finiteInRange(profile.soft, 0.0, 1.0))
        return "the falloff softness is not finite or outside 0 .. 1";
    if (params.smoothIterations > kMaxConstrictionSmoothing)
        return "too many smoothing iterations";
    return nullptr;
}

// Works on the whole mesh, so points outside the constricted heights move too, and z can change.
// Open borders are smoothed along with the rest.
vtkSmartPointer<vtkPolyData> smoothed(vtkPolyData* mesh, int iterations)
{
    vtkNew<vtkSmoothPolyDataFilter> smoother;
    smoother->SetInputData(mesh);
    smoother->SetNumberOfIterations(iterations);
    smoother->SetRelaxationFactor(0.1);
    smoother->FeatureEdgeSmoothingOff();
    smoother->BoundarySmoothingOn();
    smoother->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(smoother->GetOutput());
    return out;
}

} // namespace

// Maps t from 0..1 to 0..1 with fixed ends. In the default and in case 2, soft blends from a
// straight line (0) to the full curve (1): at t = 0.25 the default gives 0.25 and 0.15625.
double constrictionEase(int falloff, double soft, double t)
{
    switch (falloff) {
    case 0:
        return t;
    case 2:
        return (1.0 - soft) * t + soft * t * t * t * (t * (6.0 * t - 15.0) + 10.0);
    case 3: {
        // Here soft works through the exponent: 1 gives 2 and 0 gives 6, so a smaller value makes
        // the middle steeper. At t = 0.25 the results are 0.125 and about 0.008. The two halves
        // meet at 0.5.
        const double p = (1.0 - soft) * 4.0 + 2.0;
        if (t < 0.5)
            return 0.5 * std::pow(2.0 * t, p);
        return 1.0 - 0.5 * std::pow(2.0 * (1.0 - t), p);
    }
    default:
        return (1.0 - soft) * t + soft * t * t * (3.0 - 2.0 * t);
    }
}

// Take stations at 100 (0.1) and 50 (0.3), entry 20 and falloff 0: z 130 gives 0, z 110 gives
// 0.05, z 75 gives 0.2, and z 40 gives 0.3, since the lowest fraction holds all the way down.
double constrictionAt(const ConstrictionProfile& profile, double z)
{
    const auto& stations = profile.stations;
    if (stations.empty())
        return 0.0;
    const ConstrictionStation& top = stations.front();
    const ConstrictionStation& bottom = stations.back();
    const double h1 = top.key;
    // With an entry distance of 0 this already catches every z above the top station, so the
    // division below is not reached with a zero divisor.
    if (z > h1 + profile.entryMm)
        return 0.0;
    if (z > h1) {
        const double t = std::clamp((h1 + profile.entryMm - z) / profile.entryMm, 0.0, 1.0);
        return top.fraction * constrictionEase(profile.falloff, profile.soft, t);
    }
    if (z < bottom.key)
        return bottom.fraction;
    if (stations.size() == 1)
        return top.fraction;
    for (std::size_t k = 0; k + 1 < stations.size(); ++k) {
        const ConstrictionStation& upper = stations[k];
        const ConstrictionStation& lower = stations[k + 1];
        if (!(upper.key >= z && z >= lower.key))
            continue;
        // Stations at practically the same height would make the divisor below vanish; the upper
        // one decides.
        if (std::abs(upper.key - lower.key) < kSameHeightEpsilon)
            return upper.fraction;
        const double f = std::clamp((upper.key - z) / (upper.key - lower.key), 0.0, 1.0);
        return upper.fraction
            + (lower.fraction - upper.fraction) * constrictionEase(profile.falloff, profile.soft, f);
    }
    return 0.0;
}

ConstrictSurfaceResult constrictSurface(vtkPolyData* undeformed, const ConstrictSurfaceParams& params)
{
    ConstrictSurfaceResult result;
    if (!undeformed || !undeformed->GetPoints() || undeformed->GetNumberOfPoints() == 0) {
        result.message = "no mesh to constrict";
        return result;
    }
    if (!geom::pointsUsable(undeformed)) {
        result.message = "the mesh has a point that is not finite, beyond the coordinate bound or too wide";
        return result;
    }
    if (const char* refusal = profileRefusal(params)) {
        result.message = refusal;
        return result;
    }
    try {
        double sx = 0.0;
        double sy = 0.0;
        for (const auto& s : params.profile.stations) {
            sx += s.centreX;
            sy += s.centreY;
        }
        const auto count = static_cast<double>(params.profile.stations.size());
        // The axis is the plain mean of all station centres: (10, 0) and (20, 4) give (15, 2).
        // Every height is scaled about this one axis, even where a station's own centre lies off
        // it.
        result.axisCentre = {sx / count, sy / count};

        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(undeformed);
        constrictPoints(mesh->GetPoints(), result.axisCentre[0], result.axisCentre[1], params.profile);
        if (cancelled(params.cancel)) {
            result.message = "cancelled";
            return result;
        }
        if (params.smoothIterations >= 1)
            mesh = smoothed(mesh, params.smoothIterations);
        if (cancelled(params.cancel)) {
            result.message = "cancelled";
            return result;
        }
        // The input check says nothing about the values computed since, so the finished points are
        // tested once more.
        if (!geom::allPointsFinite(mesh.Get())) {
            result.message = "the constricted mesh has a point that is not finite";
            return result;
        }
        // Assigned only after the last check, so a cancelled or refused run does not hand out a
        // half-finished mesh.
        result.mesh = mesh;
        result.ok = true;
    } catch (const std::bad_alloc&) {
        result.message = "out of memory";
    } catch (const std::exception& e) {
        result.message = e.what();
    }
    return result;
}

} // namespace rings
