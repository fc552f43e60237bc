/*
 * Builds the VTK sphere or cube source for a marker, runs it and hands its output to a Mesh of the
 * marker's own.
 */
#include "scene/Marker.h"

#include "scene/Mesh.h"

Marker::Marker(int shapeKind, double x, double y, double z, double size) : size(size)
{
    vtkSmartPointer<vtkPolyData> geometry;
    if (shapeKind == 1) {
        cubeSource = vtkSmartPointer<vtkCubeSource>::New();
        cubeSource->SetCenter(x, y, z);
        cubeSource->SetXLength(2.0 * size);
        cubeSource->SetYLength(2.0 * size);
        cubeSource->SetZLength(2.0 * size);
        // Runs the source now; until then its output holds no points for Mesh to take over.
        cubeSource->Update();
        geometry = cubeSource->GetOutput();
    } else {
        sphereSource = vtkSmartPointer<vtkSphereSource>::New();
        sphereSource->SetCenter(x, y, z);
        sphereSource->SetRadius(size);
        sphereSource->Update();
        geometry = sphereSource->GetOutput();
    }
    mesh = std::make_shared<Mesh>(geometry, nullptr, nullptr);
}
