/*
 * Swaps a cleaned surface into the default mesh and lets a shared history object undo and redo the
 * swap. Each successful step ends with the optional callback, after the history has changed the
 * mesh.
 */
#include "tools/sculpt/CleanupCommand.h"

#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/ISceneView.h"

#include <vtkMath.h>

#include <utility>

// The callback captures the view pointer rather than the command, and runs with the mesh as it is
// after the change, so the camera is centred on the new bounds.
CleanupCommand::CleanupCommand(MeshModule* meshModuleIn, ortivex::ISceneView* viewIn,
    vtkSmartPointer<vtkPolyData> cleanedIn, std::function<void()> onAppliedIn)
    : meshModule(meshModuleIn)
    , view(viewIn)
    , onApplied(std::move(onAppliedIn))
    , cleaned(std::move(cleanedIn))
    , history(SurfaceSwapStyle {.restoreWholeMesh = true,
          .reshow = SurfaceSwapStyle::Reshow::IfShown,
          .afterChange = [viewIn](Mesh& mesh) {
              if (!mesh.actor || !viewIn)
                  return;
              double bounds[6];
              mesh.actor->GetBounds(bounds);
              // An empty mesh has no bounds to centre on.
              if (vtkMath::AreBoundsInitialized(bounds))
                  viewIn->focusCameraOnBounds(bounds);
          }})
{
}

bool CleanupCommand::execute()
{
    if (!meshModule || !view || !cleaned)
        return false;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    // Has to precede install, since undo restores what is captured here.
    history.captureBefore(*mesh);
    history.install(*mesh, cleaned, view);
    if (onApplied)
        onApplied();
    return true;
}

void CleanupCommand::undo()
{
    // The order of the conditions matters: onApplied runs only when the history reports that it
    // changed the mesh.
    if (view && history.undo(meshModule, view) && onApplied)
        onApplied();
}

void CleanupCommand::redo()
{
    if (view && history.redo(meshModule, view) && onApplied)
        onApplied();
}
