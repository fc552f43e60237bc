/*
 * Builds a coloured sphere actor whose size follows the default mesh and whose position lies in
 * the sphere's geometry, so the actor itself keeps an identity transform.
 */
#include "tools/lowerextremity/FootLandmarkMarker.h"

#include "scene/MeshLookup.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>

#include <algorithm>

vtkSmartPointer<vtkActor> makeFootLandmarkMarker(
    IMeshModule* meshModule, int role, const std::array<double, 3>& point)
{
    static constexpr double kColours[3][3] = {{0.95, 0.3, 0.2}, {0.25, 0.65, 0.95}, {0.25, 0.85, 0.35}};
    double radius = 2.0;
    if (Mesh* mesh = scene::defaultMesh(meshModule); mesh && mesh->polyData) {
        const double d = mesh->polyData->GetLength();
        // A mesh without extent keeps the 2 mm default; a 300 mm diagonal gives 300 * 0.02 * 0.5 =
        // 3 mm.
        if (d > 1e-6)
            radius = d * 0.02 * 0.5;
    }
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(point[0], point[1], point[2]);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // Clamping keeps the table index valid: role -1 takes the colour of 0, role 7 that of 2.
    const auto& c = kColours[std::clamp(role, 0, 2)];
    actor->GetProperty()->SetColor(c[0], c[1], c[2]);
    actor->PickableOff();
    return actor;
}
