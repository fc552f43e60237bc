#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <vector>

namespace cuttest {

/// A polyline polydata through the given points (no closing id).
inline vtkSmartPointer<vtkPolyData> curveThrough(const std::vector<std::array<double, 3>>& points)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    pts->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<vtkIdType>(points.size()));
    for (const auto& p : points)
        lines->InsertCellPoint(pts->InsertNextPoint(p.data()));
    auto curve = vtkSmartPointer<vtkPolyData>::New();
    curve->SetPoints(pts);
    curve->SetLines(lines);
    return curve;
}

/// `count` points on a circle of `radius` around (cx, cy) at height z; the
/// first point is repeated at the end when `repeatFirst`, as a sampled closed
/// spline does (without it the projected curve is open: its end gap is a
/// whole spacing).
inline vtkSmartPointer<vtkPolyData> circleCurve(
    double cx, double cy, double z, double radius, int count, bool repeatFirst = false)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z});
    }
    if (repeatFirst)
        points.push_back(points.front());
    return curveThrough(points);
}

/// `count` evenly spaced points on the segment a-b.
inline vtkSmartPointer<vtkPolyData> straightCurve(
    const std::array<double, 3>& a, const std::array<double, 3>& b, int count)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / (count - 1);
        points.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    return curveThrough(points);
}

/// One triangle (0,0,0), (1,0,0), (0,1,0) as a polydata.
inline vtkSmartPointer<vtkPolyData> unitTriangle()
{
    auto mesh = curveThrough({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType tri[3] = {0, 1, 2};
    polys->InsertNextCell(3, tri);
    mesh->SetLines(nullptr);
    mesh->SetPolys(polys);
    return mesh;
}

/// A copy of `mesh` moved by (dx, dy, dz).
inline vtkSmartPointer<vtkPolyData> translated(vtkPolyData* mesh, double dx, double dy = 0.0, double dz = 0.0)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(dx, dy, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    return filter->GetOutput();
}

} // namespace cuttest
