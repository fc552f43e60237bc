#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace testsupport {

/// A new polydata: `mesh` moved by `transform` (the input is not changed).
inline vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* mesh, vtkAbstractTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

/// A new polydata: `mesh` turned by `turnZDeg` about the z axis through the
/// origin, then shifted by (dx, dy, dz) mm.
inline vtkSmartPointer<vtkPolyData> turnedAndMoved(vtkPolyData* mesh, double turnZDeg, double dx, double dy, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->PostMultiply();
    transform->RotateZ(turnZDeg);
    transform->Translate(dx, dy, dz);
    return transformedCopy(mesh, transform);
}

} // namespace testsupport
