/*
 * Chooses the renderer, render window and interactor style for the measurement tools: a pointer
 * set directly wins, otherwise the viewport supplies its own, and null comes back when neither is
 * there.
 */
#include "tools/sidetools/MeasureToolContext.h"

#include "scene/MeshLookup.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkGenericOpenGLRenderWindow.h>

vtkRenderer* MeasureToolContext::sceneRenderer() const
{
    if (renderer)
        return renderer;
    // The scene layer can be null even with a viewport, so both are tested before the renderer is
    // asked for.
    return viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
}

vtkRenderWindow* MeasureToolContext::window() const
{
    if (renderWindow)
        return renderWindow;
    return viewport ? viewport->renderWindow() : nullptr;
}

CustomInteractorStyle* MeasureToolContext::style() const
{
    if (interactorStyle)
        return interactorStyle;
    return viewport ? viewport->interactorStyle() : nullptr;
}

vtkPolyData* MeasureToolContext::defaultPolyData() const
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}
