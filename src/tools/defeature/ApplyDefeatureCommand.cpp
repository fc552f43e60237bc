/*
 * Replaces the default mesh's surface with a finished one and leaves the copying, undo and redo to
 * a shared surface history. Execute captures the current surface before installing the new one, so
 * undo has something to go back to, and one callback publishes the events after a change.
 */
#include "tools/defeature/ApplyDefeatureCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/hsd/HsdLayerEvents.h"

#include <vtkPolyData.h>

#include <utility>

ApplyDefeatureCommand::ApplyDefeatureCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, EventBus* bus, vtkSmartPointer<vtkPolyData> newData)
    : meshModule_(meshModule)
    , view_(view)
    , newData_(std::move(newData))
    , history_(SurfaceSwapStyle { .intoSameObject = true,
          .announce = false,
          // Both events, in this order, before the render.
          .afterChange = [bus](Mesh&) {
              if (!bus)
                  return;
              bus->publish(DefaultMeshSurfaceReplacedEvent {});
              bus->publish(HsdLayersChangedEvent {});
          } })
{
}

bool ApplyDefeatureCommand::execute()
{
    Mesh* mesh = scene::defaultMesh(meshModule_);
    // These checks come before the capture: a failed execute leaves the history without a before
    // state, and recordsInHistory() then reports false.
    if (!mesh || !mesh->polyData || !newData_)
        return false;
    history_.captureBefore(*mesh);
    history_.install(*mesh, newData_, view_);
    return true;
}

void ApplyDefeatureCommand::undo()
{
    history_.undo(meshModule_, view_);
}

void ApplyDefeatureCommand::redo()
{
    history_.redo(meshModule_, view_);
}
