#include "tools/splint/geometry/PalmarHandleCurve.h"

#include "tools/geom/Vec3Math.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCell.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace splint {

namespace {

using CurvePoint = std::array<double, 3>;

double curveDistance2(const CurvePoint& a, const CurvePoint& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

double curveDot(const CurvePoint& a, const CurvePoint& b)
{
    return geom::vec3::dot(a, b);
}

/// The unit normal of a cell from its first three corners; zero without area.
CurvePoint cellNormal(vtkPolyData* mesh, vtkIdType cellId)
{
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cellId, count, ids);
    if (count < 3)
        return {0.0, 0.0, 0.0};
    CurvePoint a, b, c;
    mesh->GetPoint(ids[0], a.data());
    mesh->GetPoint(ids[1], b.data());
    mesh->GetPoint(ids[2], c.data());
    return geom::vec3::normalized(geom::vec3::triangleNormal(a, b, c));
}

/// A face turned further than this from the way the surface faces at the
/// handles either side (cosine, about 70 degrees, either winding) is not
/// one the curve between them runs on.
constexpr double kLeastFacing = 0.35;

/// The surface point nearest `p`, the cell it lies on (-1 for none: then
/// `p` itself) and the squared distance.
struct SurfaceNearest {
    CurvePoint at {0.0, 0.0, 0.0};
    vtkIdType cellId = -1;
    double d2 = 0.0;
};

SurfaceNearest nearestOnSurface(vtkCellLocator* locator, vtkGenericCell* cell, const CurvePoint& p)
{
    SurfaceNearest near;
    near.at = p;
    int subId = 0;
    double in[3] = {p[0], p[1], p[2]};
    locator->FindClosestPoint(in, near.at.data(), cell, near.cellId, subId, near.d2);
    if (near.cellId < 0)
        near.at = p;
    return near;
}

/// The surface point nearest `p` on a face that faces along `facing` (unit;
/// zero: any face). Between two handles on faces at an angle (the side and
/// the end of a finger), the spline's chord runs inside the corner, and its
/// nearest surface point there may lie on a third face turned square to both
/// (the far side of the finger): a cut along it took a sliver of that face.
/// Such a face is passed over for the nearest that faces the handles' way,
/// looked for within a few times the distance to the nearest face; the
/// nearest point of all where none is found.
CurvePoint closestFacing(vtkPolyData* mesh, vtkCellLocator* locator, vtkGenericCell* cell, const CurvePoint& p,
    const CurvePoint& facing, vtkIdList* candidates)
{
    const SurfaceNearest near = nearestOnSurface(locator, cell, p);
    if (near.cellId < 0 || curveDot(facing, facing) == 0.0
        || std::abs(curveDot(cellNormal(mesh, near.cellId), facing)) >= kLeastFacing)
        return near.at;
    const CurvePoint& q = near.at;
    double in[3] = {p[0], p[1], p[2]};
    const double reach = 3.0 * std::sqrt(near.d2) + 1e-9;
    double bounds[6] = {p[0] - reach, p[0] + reach, p[1] - reach, p[1] + reach, p[2] - reach, p[2] + reach};
    candidates->Reset();
    locator->FindCellsWithinBounds(bounds, candidates);
    CurvePoint best = q;
    double bestD2 = std::numeric_limits<double>::infinity();
    for (vtkIdType k = 0; k < candidates->GetNumberOfIds(); ++k) {
        const vtkIdType id = candidates->GetId(k);
        if (std::abs(curveDot(cellNormal(mesh, id), facing)) < kLeastFacing)
            continue;
        mesh->GetCell(id, cell);
        CurvePoint on;
        double pcoords[3];
        double weights[16];
        double dist2 = 0.0;
        int sub = 0;
        if (cell->GetNumberOfPoints() > 16)
            continue;
        if (cell->EvaluatePosition(in, on.data(), sub, pcoords, dist2, weights) < 0)
            continue;
        // Only within the reach: the locator hands over a superset of the
        // cells there, which depends on its buckets.
        if (dist2 <= reach * reach && dist2 < bestD2) {
            bestD2 = dist2;
            best = on;
        }
    }
    return best;
}

} // namespace

std::vector<CurvePoint> sampleHandleCurve(vtkPolyData* mesh, const std::vector<CurvePoint>& handles)
{
    if (!mesh || mesh->GetNumberOfCells() == 0 || handles.size() < 3)
        return {};
    if (pointsRefusal(mesh) || !allUsable(handles))
        return {};
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const CurvePoint& h : handles)
        points->InsertNextPoint(h.data());
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    spline->SetXSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetYSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetZSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetPoints(points);
    spline->ClosedOn();
    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(spline);
    source->SetUResolution(400);
    source->Update();
    vtkPolyData* sampled = source->GetOutput();
    if (!sampled || sampled->GetNumberOfPoints() <= 7)
        return {};
    std::vector<CurvePoint> samples(static_cast<size_t>(sampled->GetNumberOfPoints()));
    for (size_t i = 0; i < samples.size(); ++i)
        sampled->GetPoint(static_cast<vtkIdType>(i), samples[i].data());
    if (curveDistance2(samples.back(), samples.front()) < 1e-12)
        samples.pop_back();

    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();

    std::vector<char> fixed(samples.size(), 0);
    // Each handle's pinned sample and the normal of the face it lies on.
    std::vector<std::pair<size_t, CurvePoint>> pins;
    for (const CurvePoint& h : handles) {
        size_t best = 0;
        double bestD2 = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < samples.size(); ++i) {
            const double d2 = curveDistance2(samples[i], h);
            if (d2 < bestD2) {
                bestD2 = d2;
                best = i;
            }
        }
        const SurfaceNearest on = nearestOnSurface(locator, cell, h);
        samples[best] = on.at;
        fixed[best] = 1;
        pins.emplace_back(best, on.cellId < 0 ? CurvePoint {0.0, 0.0, 0.0} : cellNormal(mesh, on.cellId));
    }
    // The way the surface faces along the curve: between two pinned samples,
    // their faces' normals blended by the samples' place between them (the
    // second turned to the first's winding); zero where they face apart.
    const size_t count = samples.size();
    std::vector<CurvePoint> facing(count, CurvePoint {0.0, 0.0, 0.0});
    std::sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t k = 0; k < pins.size(); ++k) {
        const auto& [from, n0] = pins[k];
        const auto& [to, n1Given] = pins[(k + 1) % pins.size()];
        const CurvePoint n1 = curveDot(n0, n1Given) < 0.0
            ? CurvePoint {-n1Given[0], -n1Given[1], -n1Given[2]}
            : n1Given;
        const size_t span = (to + count - from) % count;
        for (size_t step = 1; step < span; ++step) {
            const double w = static_cast<double>(step) / static_cast<double>(span);
            facing[(from + step) % count] = geom::vec3::normalized(
                {(1.0 - w) * n0[0] + w * n1[0], (1.0 - w) * n0[1] + w * n1[1], (1.0 - w) * n0[2] + w * n1[2]});
        }
    }
    auto candidates = vtkSmartPointer<vtkIdList>::New();
    for (size_t i = 0; i < samples.size(); ++i) {
        if (fixed[i])
            continue;
        const CurvePoint q = closestFacing(mesh, locator, cell, samples[i], facing[i], candidates);
        for (size_t c = 0; c < 3; ++c)
            samples[i][c] = 0.15 * samples[i][c] + 0.85 * q[c];
    }
    const size_t n = samples.size();
    for (int pass = 0; pass < 10; ++pass) {
        std::vector<CurvePoint> smoothed(n);
        for (size_t i = 0; i < n; ++i) {
            const CurvePoint& a = samples[(i + n - 1) % n];
            const CurvePoint& b = samples[(i + 1) % n];
            for (size_t c = 0; c < 3; ++c)
                smoothed[i][c] = 0.75 * samples[i][c] + 0.125 * (a[c] + b[c]);
        }
        for (size_t i = 0; i < n; ++i) {
            if (fixed[i])
                continue;
            const CurvePoint q = closestFacing(mesh, locator, cell, smoothed[i], facing[i], candidates);
            for (size_t c = 0; c < 3; ++c)
                samples[i][c] = 0.5 * smoothed[i][c] + 0.5 * q[c];
        }
    }
    return samples;
}

} // namespace splint
