/*
 * Picks a point on a rendered surface and shows such points as small spheres. The caller owns the
 * marker list: adding puts an actor in both the renderer and the list, and removing walks the list
 * to take them out again, so both calls need the same renderer.
 */
#include "tools/splint/geometry/JointMarkers.h"

#include "scene/GeometryInputChecks.h"

#include <cmath>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace splint {

std::optional<std::array<double, 3>> pickSurfacePoint(vtkRenderer* renderer, double x, double y)
{
    if (!renderer || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    auto picker = vtkSmartPointer<vtkCellPicker>::New();
    picker->SetTolerance(0.005);
    if (!picker->Pick(x, y, 0.0, renderer) || picker->GetCellId() < 0)
        return std::nullopt;
    std::array<double, 3> p;
    picker->GetPickPosition(p.data());
    if (!geom::finitePoint(p))
        return std::nullopt;
    return p;
}

void addJointMarker(std::vector<vtkSmartPointer<vtkActor>>& markers, vtkRenderer* renderer,
    const std::array<double, 3>& centre, double radius)
{
    // The lower limit of 1e-12 turns away a zero radius, which would give a sphere with no
    // surface.
    if (!renderer || !geom::finiteInRange(radius, 1e-12, geom::kMaxExtentMm) || !geom::finitePoint(centre))
        return;
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(centre[0], centre[1], centre[2]);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.85, 0.1);
    actor->GetProperty()->SetAmbient(0.7);
    actor->GetProperty()->SetDiffuse(0.4);
    // A marker sits on the surface, so a pickable one could catch the next pickSurfacePoint in
    // place of the mesh.
    actor->PickableOff();
    renderer->AddActor(actor);
    markers.push_back(actor);
}

void removeJointMarkers(std::vector<vtkSmartPointer<vtkActor>>& markers, vtkRenderer* renderer)
{
    if (renderer) {
        for (const auto& actor : markers)
            renderer->RemoveActor(actor);
    }
    markers.clear();
}

} // namespace splint
