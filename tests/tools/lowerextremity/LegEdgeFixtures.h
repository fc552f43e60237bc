#pragma once

#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <vector>

namespace legedgetest {

/// A triangle soup owned by the test, viewed as legedge::MeshView.
struct TriMesh {
    std::vector<double> points;
    std::vector<int> triangles;

    int add(double x, double y, double z)
    {
        points.insert(points.end(), {x, y, z});
        return int(points.size() / 3) - 1;
    }
    void tri(int a, int b, int c) { triangles.insert(triangles.end(), {a, b, c}); }
    legedge::MeshView view() const
    {
        return {points.data(), int(points.size() / 3), triangles.data(), int(triangles.size() / 3)};
    }
    vtkSmartPointer<vtkPolyData> polyData() const
    {
        auto pts = vtkSmartPointer<vtkPoints>::New();
        pts->SetDataTypeToDouble();
        for (std::size_t i = 0; i < points.size(); i += 3)
            pts->InsertNextPoint(points[i], points[i + 1], points[i + 2]);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (std::size_t i = 0; i < triangles.size(); i += 3) {
            const vtkIdType ids[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
            polys->InsertNextCell(3, ids);
        }
        auto pd = vtkSmartPointer<vtkPolyData>::New();
        pd->SetPoints(pts);
        pd->SetPolys(polys);
        return pd;
    }
};

/// nx × ny quads of `step` mm in the plane z = `z`, split into triangles;
/// vertex (i, j) has id j * (nx + 1) + i.
inline TriMesh flatGrid(int nx, int ny, double step, double z = 0.0)
{
    TriMesh m;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            m.add(i * step, j * step, z);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
            m.tri(a, b, d);
            m.tri(a, d, c);
        }
    return m;
}

/// Tube of `segments` around the z axis, rings every `step` mm from z = 0 to
/// `height`, capped at the bottom by a fan (optionally at the top too), so
/// that the top ring is the one open rim. Triangles face outward.
inline TriMesh legTube(double radius, double height, int segments, int rings, bool capTop = false)
{
    TriMesh m;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double a = 2.0 * pi * s / segments;
            m.add(radius * std::cos(a), radius * std::sin(a), height * r / rings);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * segments + s, b = r * segments + (s + 1) % segments;
            m.tri(a, b, b + segments);
            m.tri(a, b + segments, a + segments);
        }
    const int bottom = m.add(0.0, 0.0, 0.0);
    for (int s = 0; s < segments; ++s)
        m.tri(bottom, (s + 1) % segments, s);
    if (capTop) {
        const int top = m.add(0.0, 0.0, height);
        const int base = rings * segments;
        for (int s = 0; s < segments; ++s)
            m.tri(top, base + s, base + (s + 1) % segments);
    }
    return m;
}

} // namespace legedgetest
