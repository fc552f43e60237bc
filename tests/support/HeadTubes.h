#pragma once

#include "support/MeshFactory.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <functional>

namespace testsupport {

/// An open elliptic tube from z = z0 to z0 + length whose section has half
/// axes rx(z) along X and ry(z) along Y, 720 points round. Its rings avoid
/// whole millimetres, so horizontal slices there never run through vertices.
inline vtkSmartPointer<vtkPolyData> ellipticTube(double z0, double length, const std::function<double(double)>& rx,
    const std::function<double(double)>& ry)
{
    auto mesh = MeshFactory::openCylinder(1.0, length, 720, static_cast<int>(length) + 1);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double z = p[2] + z0;
        points->SetPoint(i, p[0] * rx(z), p[1] * ry(z), z);
    }
    return mesh;
}

/// A tube of constant half axes rx and ry from z = 0 to `length`.
inline vtkSmartPointer<vtkPolyData> ellipticTube(double rx, double ry, double length = 100.0)
{
    return ellipticTube(0.0, length, [rx](double) { return rx; }, [ry](double) { return ry; });
}

/// `mesh` moved by (dx, dy, dz) after a turn of `turnDeg` about +Z.
inline vtkSmartPointer<vtkPolyData> movedMesh(vtkPolyData* mesh, double dx, double dy, double dz, double turnDeg = 0.0)
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(dx, dy, dz);
    t->RotateZ(turnDeg);
    auto f = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    f->SetInputData(mesh);
    f->SetTransform(t);
    f->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(f->GetOutput());
    return out;
}

/// A tube whose widths along 60 and 120 degrees are `d1` and `d2` (d1 >= d2 / 2):
/// an ellipse with half axes d1 / 2 and q turned by 60 degrees.
inline vtkSmartPointer<vtkPolyData> skewedTube(double d1, double d2)
{
    const double p = d1 / 2.0;
    const double q = std::sqrt((d2 * d2 / 4.0 - p * p / 4.0) / 0.75);
    return movedMesh(ellipticTube(p, q), 0.0, 0.0, 0.0, 60.0);
}

} // namespace testsupport
