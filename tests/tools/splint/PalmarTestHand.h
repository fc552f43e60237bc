#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkStaticPointLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

namespace splinttest {

/// A closed flattened ellipsoid standing in for a hand scan, in millimetres:
/// half axes 90 (length, x), 45 (width, y) and 15 (thickness, z).
inline vtkSmartPointer<vtkPolyData> flatHand(int resolution = 80, double halfThickness = 15.0)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(1.0);
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    auto scale = vtkSmartPointer<vtkTransform>::New();
    scale->Scale(90.0, 45.0, halfThickness);
    auto transform = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    transform->SetInputConnection(sphere->GetOutputPort());
    transform->SetTransform(scale);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(transform->GetOutputPort());
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(triangles->GetOutput());
    return out;
}

/// A built point locator over the mesh's points.
inline vtkSmartPointer<vtkStaticPointLocator> pointLocator(vtkPolyData* mesh)
{
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

} // namespace splinttest
