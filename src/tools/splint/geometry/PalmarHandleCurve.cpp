#include "tools/splint/geometry/PalmarHandleCurve.h"

#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkKochanekSpline.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <limits>

namespace splint {

namespace {

using CurvePoint = std::array<double, 3>;

CurvePoint closestOnSurface(vtkCellLocator* locator, vtkGenericCell* cell, const CurvePoint& p)
{
    CurvePoint q = p;
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    double in[3] = {p[0], p[1], p[2]};
    locator->FindClosestPoint(in, q.data(), cell, cellId, subId, d2);
    return cellId < 0 ? p : q;
}

double curveDistance2(const CurvePoint& a, const CurvePoint& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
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
        samples[best] = closestOnSurface(locator, cell, h);
        fixed[best] = 1;
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        if (fixed[i])
            continue;
        const CurvePoint q = closestOnSurface(locator, cell, samples[i]);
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
            const CurvePoint q = closestOnSurface(locator, cell, smoothed[i]);
            for (size_t c = 0; c < 3; ++c)
                samples[i][c] = 0.5 * smoothed[i][c] + 0.5 * q[c];
        }
    }
    return samples;
}

} // namespace splint
