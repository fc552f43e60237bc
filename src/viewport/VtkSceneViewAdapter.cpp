/*
 * Forwards scene operations to the scene-layer renderer and render window of one widget. Each call
 * looks the renderer up again through the widget, so nothing is cached here and a missing link in
 * that chain simply ends the call. Adding or removing a prop, or moving the camera, draws nothing
 * by itself; the new state shows once a render is requested.
 */
#include "viewport/VtkSceneViewAdapter.h"

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProp.h>
#include <vtkRenderer.h>

#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

namespace ortivex {

namespace {

vtkRenderer* sceneRendererOf(VtkWidget* widget)
{
    if (!widget)
        return nullptr;
    RenderingHandler* layer = widget->sceneLayer();
    return layer ? layer->renderer() : nullptr;
}

} // namespace

VtkSceneViewAdapter::VtkSceneViewAdapter(VtkWidget* widget)
    : widget_(widget)
{
}

VtkSceneViewAdapter::~VtkSceneViewAdapter() = default;

void VtkSceneViewAdapter::requestRender()
{
    if (!sceneRendererOf(widget_))
        return;
    vtkRenderWindow* window = widget_->renderWindow();
    if (!window)
        return;
    // In fast mode the frame goes through the shared throttle; otherwise the window has rendered
    // when this call returns.
    InteractionPresent& present = InteractionPresent::instance();
    if (present.isFast())
        present.presentThrottled(window);
    else
        window->Render();
}

void VtkSceneViewAdapter::addActor(vtkProp* prop)
{
    vtkRenderer* renderer = sceneRendererOf(widget_);
    if (renderer && prop)
        renderer->AddActor(prop);
}

void VtkSceneViewAdapter::removeActor(vtkProp* prop)
{
    vtkRenderer* renderer = sceneRendererOf(widget_);
    if (renderer && prop)
        renderer->RemoveActor(prop);
}

bool VtkSceneViewAdapter::hasProp(vtkProp* prop)
{
    vtkRenderer* renderer = sceneRendererOf(widget_);
    return renderer && prop && renderer->HasViewProp(prop) != 0;
}

void VtkSceneViewAdapter::focusCameraOnBounds(const double bounds[6])
{
    vtkRenderer* renderer = sceneRendererOf(widget_);
    if (!renderer || !bounds)
        return;
    // GetActiveCamera creates and resets a camera when there is none, so this test keeps that side
    // effect out.
    if (!renderer->IsActiveCameraCreated())
        return;
    vtkCamera* camera = renderer->GetActiveCamera();
    const double centre[3] = {(bounds[0] + bounds[1]) * 0.5, (bounds[2] + bounds[3]) * 0.5,
                              (bounds[4] + bounds[5]) * 0.5};
    double focal[3];
    double position[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    camera->SetFocalPoint(centre);
    // Moves the camera by the same vector as the focal point, which keeps direction and distance:
    // focal (0,0,0), position (0,0,10) and centre (5,0,0) give position (5,0,10).
    camera->SetPosition(centre[0] + (position[0] - focal[0]), centre[1] + (position[1] - focal[1]),
                        centre[2] + (position[2] - focal[2]));
    renderer->ResetCameraClippingRange();
}

} // namespace ortivex
