#pragma once

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <cmath>
#include <functional>

namespace testsupport {

/// Calls `visit(a, b, c)` with the corners of the first triangle of every polygon of `mesh`.
inline void forEachTriangle(
    vtkPolyData* mesh, const std::function<void(const double*, const double*, const double*)>& visit)
{
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n < 3)
            continue;
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        visit(a, b, c);
    }
}

/// Total area of the triangles of `mesh`, mm^2.
inline double surfaceArea(vtkPolyData* mesh)
{
    double area = 0.0;
    forEachTriangle(mesh, [&area](const double* a, const double* b, const double* c) {
        area += vtkTriangle::TriangleArea(a, b, c);
    });
    return area;
}

/// Signed volume of a closed triangle mesh by the divergence theorem, mm^3:
/// positive when the faces point outward.
inline double signedVolume(vtkPolyData* mesh)
{
    double volume = 0.0;
    forEachTriangle(mesh, [&volume](const double* a, const double* b, const double* c) {
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                      + a[2] * (b[0] * c[1] - b[1] * c[0]))
            / 6.0;
    });
    return volume;
}

/// Perimeter of the ellipse of half axes a and b (Ramanujan's second formula:
/// relative error below 1e-9 for axes within a factor of 2).
inline double ellipsePerimeter(double a, double b)
{
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return 3.14159265358979323846 * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

/// Boundary plus non-manifold edges: 0 for a closed manifold surface.
inline vtkIdType openOrNonManifoldEdges(vtkPolyData* mesh)
{
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    return edges->GetOutput()->GetNumberOfCells();
}

} // namespace testsupport
