/*
 * Installs a deep copy of one of two held surfaces, so later edits to the scene's mesh leave both
 * ready for the next undo or redo.
 */
#include "tools/remesh/HelmetSmoothCommand.h"

#include "scene/MeshLookup.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkPolyData.h>

#include <utility>

HelmetSmoothCommand::HelmetSmoothCommand(IMeshModule* sceneModel, ortivex::ISceneView* sceneView,
    vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after)
    : sceneModel_(sceneModel)
    , sceneView_(sceneView)
    , before_(std::move(before))
    , after_(std::move(after))
{
}

bool HelmetSmoothCommand::execute()
{
    return applySurface(after_);
}

bool HelmetSmoothCommand::applySurface(vtkPolyData* surface)
{
    if (!surface || !sceneModel_ || !sceneView_)
        return false;
    // Looked up on each call, so no mesh pointer is held between undo and redo.
    Mesh* mesh = scene::defaultMesh(sceneModel_);
    if (!mesh)
        return false;
    installDefaultMeshSurface(*mesh, deepCopyPolyData(surface), sceneView_);
    return true;
}
