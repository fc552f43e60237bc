#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

namespace splinttest {

/// Open tube of quads along +z from z = 0 to `length`, normals away from the
/// axis. Quads keep every rim vertex's neighbourhood mirror-symmetric, so its
/// normal is radial and its outward direction is exactly along the tube.
inline vtkSmartPointer<vtkPolyData> quadTube(double radius, double length, int segments, int rows)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * M_PI * j / segments;
            points->InsertNextPoint(radius * std::cos(phi), radius * std::sin(phi), length * i / rows);
        }
    auto id = [segments](int i, int j) { return static_cast<vtkIdType>(i * segments + (j % segments)); };
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < segments; ++j) {
            const vtkIdType q[4] = {id(i, j), id(i, j + 1), id(i + 1, j + 1), id(i + 1, j)};
            quads->InsertNextCell(4, q);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(quads);
    return mesh;
}

} // namespace splinttest

namespace splinttest {

/// Flat plate of 2 mm quads, 20 x 20 mm in z = 0, with a slot one quad wide
/// cut from the top edge (y = 20) down to y = 10 between x = 10 and x = 12:
/// one open edge whose notch has its mouth at (10, 20) and (12, 20) and
/// its tip at (10, 10) and (12, 10).
inline vtkSmartPointer<vtkPolyData> notchedPlate()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
            points->InsertNextPoint(2.0 * i, 2.0 * j, 0.0);
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            if (i == 5 && j >= 5)
                continue;
            const vtkIdType q[4] = {j * 11 + i, j * 11 + i + 1, (j + 1) * 11 + i + 1, (j + 1) * 11 + i};
            quads->InsertNextCell(4, q);
        }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(quads);
    return mesh;
}

} // namespace splinttest
