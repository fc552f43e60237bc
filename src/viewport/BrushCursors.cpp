/*
 * Converts a brush's world radius to pixels for the current camera, so it has to run again after a
 * zoom or resize.
 */
#include "viewport/BrushCursors.h"

#include <cmath>

#include <vtkCamera.h>

void BrushCursor::updateScreenRadius()
{
    if (!source || !renderer)
        return;
    double radius = worldRadius;
    // Asked first because GetActiveCamera would create a camera if there were none.
    if (renderer->IsActiveCameraCreated()) {
        vtkCamera* camera = renderer->GetActiveCamera();
        double position[3];
        double focal[3];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        const double d = std::sqrt((position[0] - focal[0]) * (position[0] - focal[0])
                                   + (position[1] - focal[1]) * (position[1] - focal[1])
                                   + (position[2] - focal[2]) * (position[2] - focal[2]));
        const int* size = renderer->GetSize();
        const double halfAngle = camera->GetViewAngle() * 3.14159265359 / 180.0 / 2.0;
        const double denominator = 2.0 * d * std::tan(halfAngle);
        // Example: radius 10, height 800, distance 400 and angle 30 degrees give 10 * 800 / 214.4,
        // about 37 pixels.
        if (denominator > 0.0)
            radius = worldRadius * size[1] / denominator;
    }
    source->SetRadius(radius);
    source->Update();
}
