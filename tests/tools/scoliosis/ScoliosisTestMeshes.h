#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

namespace scoliosis_test {

/// A closed triangulated sphere about the origin (no open edge): a stand-in
/// for a built shell or a small scan where only the surface swap matters.
inline vtkSmartPointer<vtkPolyData> closedSphere(double radiusMm, int resolution)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radiusMm);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(source->GetOutput());
    return out;
}

} // namespace scoliosis_test
