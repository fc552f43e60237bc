/*
 * Chooses the renderer and the interactor style for the splint tools: a pointer set in the context
 * wins, otherwise both are reached through the viewport's interactor style.
 */
#include "tools/splint/SplintToolContext.h"

#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"

vtkRenderer* SplintToolContext::sceneRenderer() const
{
    if (renderer)
        return renderer;
    CustomInteractorStyle* viewportStyle = viewport ? viewport->interactorStyle() : nullptr;
    return viewportStyle ? viewportStyle->sceneRenderer() : nullptr;
}

CustomInteractorStyle* SplintToolContext::interactorStyle() const
{
    if (style)
        return style;
    return viewport ? viewport->interactorStyle() : nullptr;
}
