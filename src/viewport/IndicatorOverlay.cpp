/*
 * Gives drag indicators a renderer drawn over the scene and the camera-aligned axes to lay them
 * out with. The overlay shares the base renderer's camera, so it follows the view without any
 * syncing, and whoever adds one hands it back for removal.
 */
#include "viewport/IndicatorOverlay.h"

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

namespace ortivex::indicator {

vtkSmartPointer<vtkRenderer> addOverlayRenderer(vtkRenderer* base)
{
    vtkRenderWindow* window = base ? base->GetRenderWindow() : nullptr;
    if (!window)
        return nullptr;
    // Layer 1 exists only once the window has two layers; a window that already has more keeps its
    // count.
    if (window->GetNumberOfLayers() <= 1)
        window->SetNumberOfLayers(2);
    auto overlay = vtkSmartPointer<vtkRenderer>::New();
    overlay->SetLayer(1); // also keeps the scene's colour underneath
    overlay->InteractiveOff();
    // Depth is cleared before the overlay draws, so scene geometry cannot hide the indicator.
    overlay->PreserveDepthBufferOff();
    overlay->SetActiveCamera(base->GetActiveCamera());
    window->AddRenderer(overlay);
    return overlay;
}

void removeOverlayRenderer(vtkSmartPointer<vtkRenderer>& overlay)
{
    if (!overlay)
        return;
    if (vtkRenderWindow* window = overlay->GetRenderWindow())
        window->RemoveRenderer(overlay);
    overlay = nullptr;
}

void styleLabel(vtkTextProperty* property)
{
    property->SetFontFamilyToArial();
    property->SetFontSize(16);
    property->BoldOn();
    property->SetColor(1.0, 1.0, 1.0);
    property->SetJustificationToCentered();
    property->SetVerticalJustificationToCentered();
    property->ShadowOn();
}

bool screenBasis(vtkRenderer* renderer, double forward[3], double up[3], double right[3])
{
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera)
        return false;
    double position[3];
    double focal[3];
    double viewUp[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    camera->GetViewUp(viewUp);
    for (int i = 0; i < 3; ++i)
        forward[i] = focal[i] - position[i];
    // Normalize returns the length before scaling, so a camera sitting on its focal point fails
    // here, with forward already overwritten.
    if (vtkMath::Normalize(forward) < 1e-9)
        return false;
    // Removes the part of view-up that lies along the view: up (0,0,1) with forward (0.6,0,0.8)
    // leaves (-0.48,0,0.36), normalized to (-0.8,0,0.6).
    const double along = vtkMath::Dot(viewUp, forward);
    for (int i = 0; i < 3; ++i)
        up[i] = viewUp[i] - along * forward[i];
    if (vtkMath::Normalize(up) < 1e-9)
        return false;
    vtkMath::Cross(forward, up, right);
    return vtkMath::Normalize(right) > 1e-9;
}

void renderWindowOf(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    if (vtkRenderWindow* window = renderer->GetRenderWindow())
        window->Render();
}

} // namespace ortivex::indicator
