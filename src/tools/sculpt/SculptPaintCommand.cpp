#include "tools/sculpt/SculptPaintCommand.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/CopyPolyDataIntoMesh.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/ISceneView.h"

#include <utility>

SculptPaintCommand::SculptPaintCommand(IMeshModule* meshModuleIn, ortivex::ISceneView* sceneViewIn,
                                       std::weak_ptr<Brush> brushIn, std::int32_t regionCountBeforeIn)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , brush(std::move(brushIn))
    , regionCountBefore(regionCountBeforeIn)
{
}

bool SculptPaintCommand::execute()
{
    if (Mesh* mesh = scene::defaultMesh(meshModule))
        before = deepCopyPolyData(mesh->polyData);
    if (auto b = brush.lock())
        maskBefore = b->mask;
    return true;
}

void SculptPaintCommand::undo()
{
    if (!before || !meshModule || !sceneView)
        return;
    Mesh* mesh = scene::defaultMesh(meshModule);
    after = mesh ? deepCopyPolyData(mesh->polyData) : nullptr;
    copyPolyDataIntoMesh(mesh, before);
    sceneView->requestRender();
    if (auto b = brush.lock()) {
        regionsAfter = b->regions;
        if (regionCountBefore >= 0 && b->regions.size() > static_cast<std::size_t>(regionCountBefore))
            b->regions.resize(static_cast<std::size_t>(regionCountBefore));
        maskAfter = b->mask;
        b->mask = maskBefore;
    }
    publishTargetChanged();
}

void SculptPaintCommand::redo()
{
    if (!after || !meshModule || !sceneView)
        return;
    copyPolyDataIntoMesh(scene::defaultMesh(meshModule), after);
    sceneView->requestRender();
    if (auto b = brush.lock()) {
        b->regions = regionsAfter;
        b->mask = maskAfter;
    }
    publishTargetChanged();
}

void SculptPaintCommand::publishTargetChanged() const
{
    if (auto bus = EventBus::TryGetInstance()) {
        bus->publish(SculptSetTargetMeshEvent {});
        bus->publish(InsolesShellRefreshRequestedEvent {});
    }
}
