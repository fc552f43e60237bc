/*
 * Measures volumes by cutting a closed surface with planes and reading the volume of the capped
 * remainder. Both entry points check their input and then go through clippedVolume, which builds a
 * new clip, clean and triangulate pipeline for each call. The slab takes two horizontal planes,
 * and each quadrant adds two upright ones through (cx, cy).
 */
#include "tools/headanalysis/ClippedSlabVolume.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCleanPolyData.h>
#include <vtkClipClosedSurface.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <initializer_list>

namespace headanalysis {

namespace {

struct ClipPlane {
    double origin[3];
    double normal[3];
};

/// Volume of the part of `mesh` on the positive side of every plane, capped,
/// cleaned and triangulated; 0 when nothing is left.
double clippedVolume(vtkPolyData* mesh, std::initializer_list<ClipPlane> planesIn, vtkMassProperties* reuse)
{
    vtkNew<vtkPlaneCollection> planes;
    for (const ClipPlane& p : planesIn) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(p.origin[0], p.origin[1], p.origin[2]);
        plane->SetNormal(p.normal[0], p.normal[1], p.normal[2]);
        planes->AddItem(plane);
    }
    vtkNew<vtkClipClosedSurface> clip;
    clip->SetInputData(mesh);
    clip->SetClippingPlanes(planes);
    // The caps close the cut openings; vtkMassProperties needs a closed surface for a meaningful
    // volume.
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(clip->GetOutputPort());
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->Update();
    // Returns before `reuse` is touched, so a passed object still holds its earlier measurement.
    if (triangles->GetOutput()->GetNumberOfCells() == 0)
        return 0.0;
    vtkNew<vtkMassProperties> own;
    vtkMassProperties* mass = reuse ? reuse : own.Get();
    mass->SetInputData(triangles->GetOutput());
    mass->Update();
    return mass->GetVolume();
}

} // namespace

double clippedSlabVolume(vtkPolyData* surface, double lower, double upper, vtkMassProperties* mass)
{
    // vtkClipClosedSurface does not return on a non-finite point or plane.
    if (!surface || !std::isfinite(lower) || !std::isfinite(upper) || !geom::allPointsFinite(surface))
        return 0.0;
    // Both normals point into the slab: with lower 10 and upper 40 the first plane keeps z >= 10
    // and the second z <= 40.
    return clippedVolume(surface, {{{0.0, 0.0, lower}, {0.0, 0.0, 1.0}}, {{0.0, 0.0, upper}, {0.0, 0.0, -1.0}}}, mass);
}

SlabVolume clippedSlabAndQuadrants(
    vtkPolyData* surface, double lower, double upper, double cx, double cy, vtkMassProperties* slabMass)
{
    SlabVolume v;
    // Needed here as well, because the quadrants call clippedVolume directly and that checks
    // nothing.
    if (!surface || !std::isfinite(lower) || !std::isfinite(upper) || !std::isfinite(cx) || !std::isfinite(cy)
        || !geom::allPointsFinite(surface))
        return v;
    v.volumeMm3 = clippedSlabVolume(surface, lower, upper, slabMass);
    auto quadrant = [&](double sx, double sy) {
        return clippedVolume(surface,
            {{{0.0, 0.0, lower}, {0.0, 0.0, 1.0}}, {{0.0, 0.0, upper}, {0.0, 0.0, -1.0}}, {{cx, 0.0, 0.0}, {sx, 0.0, 0.0}},
                {{0.0, cy, 0.0}, {0.0, sy, 0.0}}},
            nullptr);
    };
    // The signs choose the side that is kept: q1 is x >= cx and y >= cy, and the others follow
    // anticlockwise seen from +z.
    v.q1VolumeMm3 = quadrant(1.0, 1.0);
    v.q2VolumeMm3 = quadrant(-1.0, 1.0);
    v.q3VolumeMm3 = quadrant(-1.0, -1.0);
    v.q4VolumeMm3 = quadrant(1.0, -1.0);
    return v;
}

} // namespace headanalysis
