/*
 * Converts between world and display coordinates through the renderer's current view, in one
 * direction to place an input box near a gizmo and in the other to turn a display point into a
 * ray.
 */
#include "viewport/GizmoAngleAnchor.h"

#include <cmath>

#include <vtkCamera.h>
#include <vtkRenderer.h>

namespace {

// Uses the renderer's own world and display point as working storage, so it overwrites whatever
// was set there.
void project(vtkRenderer* renderer, const double world[3], double display[3])
{
    renderer->SetWorldPoint(world[0], world[1], world[2], 1.0);
    renderer->WorldToDisplay();
    renderer->GetDisplayPoint(display);
}

} // namespace

bool gizmoAngleInputScreenAnchor(vtkRenderer* renderer, const double centre[3], int& x, int& y, double offset)
{
    if (!renderer || !renderer->GetActiveCamera())
        return false;
    double up[3];
    renderer->GetActiveCamera()->GetViewUp(up);
    double p0[3];
    double p1[3];
    project(renderer, centre, p0);
    const double shifted[3] = {centre[0] + offset * up[0], centre[1] + offset * up[1], centre[2] + offset * up[2]};
    project(renderer, shifted, p1);
    // Checks just the two coordinates that are used: x from the centre and y from the shifted
    // point.
    if (!std::isfinite(p0[0]) || !std::isfinite(p1[1]))
        return false;
    x = static_cast<int>(std::lround(p0[0]));
    y = static_cast<int>(std::lround(p1[1]));
    return true;
}

bool displayPointRay(vtkRenderer* renderer, double x, double y, double origin[3], double direction[3])
{
    if (!renderer)
        return false;
    double nearPoint[4];
    double farPoint[4];
    renderer->SetDisplayPoint(x, y, 0.0);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(nearPoint);
    renderer->SetDisplayPoint(x, y, 1.0);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(farPoint);
    // Tested before the outputs are written, which keeps them untouched on failure and avoids
    // dividing by a w near zero below.
    if (std::abs(nearPoint[3]) < 1e-10 || std::abs(farPoint[3]) < 1e-10)
        return false;
    double d[3];
    for (int i = 0; i < 3; ++i) {
        origin[i] = nearPoint[i] / nearPoint[3];
        d[i] = farPoint[i] / farPoint[3] - origin[i];
    }
    // A difference of (0, 0, -50) has length 50 and gives the direction (0, 0, -1).
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i)
        direction[i] = length > 0.0 ? d[i] / length : 0.0;
    return true;
}
