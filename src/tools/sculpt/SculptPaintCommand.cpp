/*
 * Makes one sculpt drag a single undo step: execute only records the state before the drag, and
 * the brush state after it is first captured by undo, for redo to put back. Undo and redo both
 * swap the surface first, then the brush data if the brush still exists, and publish their events
 * last, once the restored state is in place.
 */
#include "tools/sculpt/SculptPaintCommand.h"

#include "scene/MeshEditingEvents.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/SculptEvents.h"

#include <utility>

SculptPaintCommand::SculptPaintCommand(IMeshModule* meshModuleIn, ortivex::ISceneView* sceneViewIn,
                                       std::weak_ptr<Brush> brushIn, std::int32_t regionCountBeforeIn)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , brush(std::move(brushIn))
    , regionCountBefore(regionCountBeforeIn)
    , history(SurfaceSwapStyle { .intoSameObject = true, .announce = false })
{
}

bool SculptPaintCommand::execute()
{
    if (Mesh* mesh = scene::defaultMesh(meshModule); mesh && mesh->polyData)
        history.captureBefore(*mesh);
    if (auto b = brush.lock())
        maskBefore = b->mask;
    return true;
}

void SculptPaintCommand::undo()
{
    if (!history.hasBefore() || !meshModule || !sceneView)
        return;
    history.undo(meshModule, sceneView);
    if (auto b = brush.lock()) {
        // Captured here and not in execute, because execute runs at the press, before the drag has
        // painted anything.
        regionsAfter = b->regions;
        // A negative count means no cut. Otherwise regions are dropped from the end only: with 1
        // before the press and 3 now, the last 2 go, while a shorter list is left alone.
        if (regionCountBefore >= 0 && b->regions.size() > static_cast<std::size_t>(regionCountBefore))
            b->regions.resize(static_cast<std::size_t>(regionCountBefore));
        maskAfter = b->mask;
        b->mask = maskBefore;
    }
    publishTargetChanged();
    publishHistoryMoved(true);
}

void SculptPaintCommand::redo()
{
    if (!history.hasAfter() || !meshModule || !sceneView)
        return;
    history.redo(meshModule, sceneView);
    if (auto b = brush.lock()) {
        b->regions = regionsAfter;
        b->mask = maskAfter;
    }
    publishTargetChanged();
    publishHistoryMoved(false);
}

void SculptPaintCommand::publishHistoryMoved(bool undone) const
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(SculptStrokeHistoryMovedEvent {undone});
}

void SculptPaintCommand::publishTargetChanged() const
{
    if (auto bus = EventBus::TryGetInstance()) {
        bus->publish(SculptSetTargetMeshEvent {});
        bus->publish(InsolesShellRefreshRequestedEvent {});
    }
}
