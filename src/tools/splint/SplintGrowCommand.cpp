/*
 * Undoes and redoes a grow by swapping whole surfaces instead of computing them again. Each step
 * goes through applySurface, which looks the default mesh up afresh, so no mesh pointer is kept
 * between calls.
 */
#include "tools/splint/SplintGrowCommand.h"

#include "scene/MeshLookup.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

#include <vtkPolyData.h>

#include <utility>

// The value, unit mode and unit factor are only recorded for the getters; they do not affect which
// surface is installed.
SplintGrowCommand::SplintGrowCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
    vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after, double value, int unitMode,
    double unitFactor)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , before_(std::move(before))
    , after_(std::move(after))
    , value_(value)
    , unitMode_(unitMode)
    , unitFactor_(unitFactor)
{
}

bool SplintGrowCommand::applySurface(const vtkSmartPointer<vtkPolyData>& surface)
{
    if (!surface)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh)
        return false;
    installDefaultMeshSurface(*mesh, surface, sceneView_);
    return true;
}

bool SplintGrowCommand::execute()
{
    return applySurface(after_);
}

void SplintGrowCommand::undo()
{
    // The result is dropped: without a before-surface or a mesh, undo does nothing.
    applySurface(before_);
}

void SplintGrowCommand::redo()
{
    applySurface(after_);
}
