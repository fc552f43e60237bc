/*
 * Brackets an axes drag with fast rendering and turns the finished drag into a command.
 * beginDragFrames and endDragFrames form a pair around any number of throttled frames, all going
 * through the shared InteractionPresent instance.
 */
#include "tools/alignment/AxesDragHost.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "scene/MeshModule.h"
#include "tools/alignment/TranslateMeshCommand.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

namespace {

// Null when the viewport or its scene layer is missing, so callers need a single check.
vtkRenderer* sceneRenderer(VtkWidget* viewport)
{
    return viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
}

} // namespace

void AxesDragHost::beginDragFrames()
{
    if (vtkRenderer* renderer = sceneRenderer(viewport_))
        ortivex::InteractionPresent::instance().beginFast(renderer);
}

void AxesDragHost::presentDragFrame()
{
    if (!viewport_)
        return;
    if (vtkRenderWindow* window = viewport_->renderWindow())
        ortivex::InteractionPresent::instance().presentThrottled(window);
}

void AxesDragHost::endDragFrames()
{
    if (!viewport_)
        return;
    // Without a scene renderer there is no fast mode to end, but the last position still has to
    // appear, so the window is presented directly.
    if (vtkRenderer* renderer = sceneRenderer(viewport_))
        ortivex::InteractionPresent::instance().endFast(renderer, viewport_->renderWindow());
    else if (vtkRenderWindow* window = viewport_->renderWindow())
        ortivex::InteractionPresent::instance().presentNow(window);
}

std::unique_ptr<ICommand> AxesDragHost::translateCommand(MeshModule* scene, const std::array<double, 3>& offsetMm)
{
    // A null result means that no command was made, so the caller must check it.
    if (!viewport_ || !scene)
        return nullptr;
    return std::make_unique<TranslateMeshCommand>(scene, viewport_->sceneView(), &viewport_->bodyPreview(), offsetMm[0],
                                                  offsetMm[1], offsetMm[2]);
}
