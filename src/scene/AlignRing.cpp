/*
 * Samples a parametric torus into polygons, turns them to the requested axis and hands the result
 * to the ring's mesh for drawing. The turn is baked into the points, so the actor's own position
 * and orientation stay free for callers.
 */
#include "scene/AlignRing.h"

#include "scene/Mesh.h"

#include <vtkParametricFunctionSource.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

AlignRing::AlignRing(int axisIndex, double ringRadius, double crossSectionRadius)
    : torus(vtkSmartPointer<vtkParametricTorus>::New()),
      axis(axisIndex),
      mesh(std::make_shared<Mesh>())
{
    torus->SetRingRadius(ringRadius);
    torus->SetCrossSectionRadius(crossSectionRadius);

    auto source = vtkSmartPointer<vtkParametricFunctionSource>::New();
    source->SetParametricFunction(torus);
    source->SetUResolution(50);
    source->SetVResolution(20);
    source->Update();
    mesh->polyData = source->GetOutput();
    mesh->mapper->SetInputData(mesh->polyData);

    // The torus is built in the xy plane, i.e. around the z axis.
    auto transform = vtkSmartPointer<vtkTransform>::New();
    double colour[3] = {1.0, 1.0, 1.0};
    bool coloured = true;
    switch (axis) {
    case 0:
        // A quarter turn about y carries the ring's z axis onto x.
        transform->RotateWXYZ(90.0, 0.0, 1.0, 0.0);
        colour[0] = 0.95; colour[1] = 0.28; colour[2] = 0.28;
        break;
    case 1:
        // A quarter turn about x carries z onto the y line; its sign does not matter, as the torus
        // is symmetric.
        transform->RotateWXYZ(90.0, 1.0, 0.0, 0.0);
        colour[0] = 0.3; colour[1] = 0.85; colour[2] = 0.35;
        break;
    case 2:
        colour[0] = 0.3; colour[1] = 0.5; colour[2] = 0.98;
        break;
    default:
        coloured = false;
        break;
    }

    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh->polyData);
    filter->SetTransform(transform);
    filter->Update();
    // The filter writes new polydata, so the mapper must be pointed at it too, or it would keep
    // drawing the unturned torus.
    mesh->polyData = filter->GetOutput();
    mesh->mapper->SetInputData(mesh->polyData);
    if (coloured)
        mesh->actor->GetProperty()->SetColor(colour);
}
