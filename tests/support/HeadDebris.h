#pragma once

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

namespace testsupport {

/// `head` with a closed blob of debris beside it, as a scanner keeps a clump
/// of hair or a speck of dust: a sphere of `diameterMm` centred `gapMm` above
/// the head's top, a face shell of its own (the head's points and cells come
/// first, unchanged).
inline vtkSmartPointer<vtkPolyData> withDebrisBlobAbove(
    vtkPolyData* head, double gapMm = 40.0, double diameterMm = 3.0)
{
    double b[6];
    head->GetBounds(b);
    vtkNew<vtkSphereSource> blob;
    blob->SetCenter((b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, b[5] + gapMm + diameterMm / 2.0);
    blob->SetRadius(diameterMm / 2.0);
    blob->SetThetaResolution(12);
    blob->SetPhiResolution(8);
    blob->Update();
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(head);
    append->AddInputData(blob->GetOutput());
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(append->GetOutput());
    return out;
}

} // namespace testsupport
