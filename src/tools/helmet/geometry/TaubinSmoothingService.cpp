/*
 * Runs a mesh through VTK's windowed-sinc filter with the stored iteration count and pass band.
 * The in-place call is built on the copying one, so both give the same surface for the same
 * parameters.
 */
#include "tools/helmet/geometry/TaubinSmoothingService.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWindowedSincPolyDataFilter.h>

void TaubinSmoothingService::setParameters(const SmoothingParameters& parameters)
{
    parameters_ = parameters;
}

SmoothingParameters TaubinSmoothingService::parameters() const
{
    return parameters_;
}

void TaubinSmoothingService::smooth(vtkPolyData* mesh)
{
    if (!mesh)
        return;
    // The filter has finished reading `mesh` and holds its result in a separate object before this
    // copy overwrites the input.
    mesh->DeepCopy(smoothed(mesh));
}

vtkSmartPointer<vtkPolyData> TaubinSmoothingService::smoothed(vtkPolyData* mesh) const
{
    if (!mesh)
        return nullptr;
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetNumberOfIterations(parameters_.iterations);
    filter->SetPassBand(static_cast<double>(parameters_.passBand));
    filter->BoundarySmoothingOff();
    filter->FeatureEdgeSmoothingOn();
    filter->NonManifoldSmoothingOn();
    filter->NormalizeCoordinatesOn();
    filter->Update();
    vtkSmartPointer<vtkPolyData> out = filter->GetOutput();
    return out;
}
