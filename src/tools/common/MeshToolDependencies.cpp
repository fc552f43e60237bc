/*
 * Chooses the scene view, letting an explicitly set one override the viewport's.
 */
#include "tools/common/MeshToolDependencies.h"

#include "viewport/VtkWidget.h"

ortivex::ISceneView* MeshToolDependencies::view() const
{
    if (sceneView)
        return sceneView;
    return viewport ? viewport->sceneView() : nullptr;
}
