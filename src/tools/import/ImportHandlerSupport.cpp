/*
 * Measures a mesh's bounding box and sizes the viewport's ambient-occlusion radius from it,
 * falling back to the scene's size.
 */
#include "tools/import/ImportHandlerSupport.h"

#include "viewport/RenderingHandler.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace import_handler_detail {

double longestExtent(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0)
        return 0.0;
    double b[6];
    polyData->GetBounds(b);
    return std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
}

void updateAmbientOcclusion(RenderingHandler* layer, vtkPolyData* polyData)
{
    if (!layer)
        return;
    double base = 0.15 * longestExtent(polyData);
    // Written as a negation so that a NaN extent also takes the fallback.
    if (!(base > 0.0))
        base = 0.15 * layer->sceneSize();
    if (!(base > 0.0) || !layer->ssaoPass())
        return;
    const double radius = layer->settingsApplied() ? layer->settings().ssaoRadius : 15.0;
    // A 200 mm scan gives base 30: setting 15 keeps 30, setting 30 gives 60.
    layer->ssaoPass()->SetRadius(base * radius / 15.0);
}

} // namespace import_handler_detail
