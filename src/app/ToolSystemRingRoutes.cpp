// Rotation-ring routes of the tool system: the alignment tool (3) and the
// head alignment tool (13) turn the scan by dragging one of three rings,
// either the tool's own ring gizmo or the scene's alignment rings.

#include "app/ToolSystem.h"

#include <memory>

#include <vtkRenderer.h>

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "scene/AlignRingHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/RingAlignmentCommand.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "core/ToolType.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

namespace {

constexpr int kAlignment = toolId(ToolType::Alignment);
constexpr int kHeadAlignment = toolId(ToolType::HeadAlignment);

} // namespace

void ToolSystem::onRingPressed(double x, double y)
{
    CustomInteractorStyle* style = viewport ? viewport->interactorStyle() : nullptr;
    if (!style)
        return;
    if (style->interactionMode() == kHeadAlignment)
        headRingPressed(x, y);
    else if (style->interactionMode() == kAlignment)
        alignmentRingPressed(x, y);
}

void ToolSystem::headRingPressed(double x, double y)
{
    if (!meshModule)
        return;
    CustomInteractorStyle* style = viewport ? viewport->interactorStyle() : nullptr;
    auto* handler = toolContainer ? toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignment) : nullptr;
    const auto px = static_cast<int>(x);
    const auto py = static_cast<int>(y);
    Mesh* const mesh = scene::defaultMesh(meshModule);
    auto handOver = [&](int ring) {
        handler->targetActor = mesh->actor;
        handler->headMarkers = meshModule->getHeadMarkerHandler();
        handler->beginRingRotation(ring, px, py);
    };

    int ring = style ? style->ringDrag.draggedHeadRing : -1;
    if (ring == -1 && handler)
        ring = handler->pickRotationRing(px, py, mainRenderer());
    if (ring != -1) {
        if (handler) {
            if (mesh) {
                handler->targetActor = mesh->actor;
                handler->headMarkers = meshModule->getHeadMarkerHandler();
            }
            handler->beginRingRotation(ring, px, py);
        }
        if (style)
            style->ringDrag.draggedHeadRing = ring;
        return;
    }
    if (handler && handler->pendingMarkerType == HeadMarker::None)
        return;
    const AlignRingHit hit = meshModule->getInteractionWithAnyAlignRing(x, y, mainRenderer());
    if (!hit.found)
        return;
    if (handler && mesh) {
        if (!mesh->actor)
            return;
        handOver(hit.axis);
    }
    if (style)
        style->ringDrag.draggedHeadRing = hit.axis;
}

void ToolSystem::alignmentRingPressed(double x, double y)
{
    if (!meshModule || !viewport || !toolContainer)
        return;
    auto* handler = toolContainer->getTool<AlignmentHandler>(kAlignment);
    CustomInteractorStyle* style = viewport->interactorStyle();
    if (!handler || !style)
        return;
    const auto px = static_cast<int>(x);
    const auto py = static_cast<int>(y);
    Mesh* const mesh = scene::defaultMesh(meshModule);
    if (handler->ownRings) {
        const int own = handler->pickRotationRing(px, py, mainRenderer());
        if (own != -1) {
            if (mesh) {
                if (!mesh->actor)
                    return;
                handler->meshActor = mesh->actor;
                handler->headMarkers = meshModule->getHeadMarkerHandler();
                handler->beginRingRotation(own, px, py);
                if (bus)
                    bus->publish(MeshInteractionEvent{{0.0, 0.0, 0.0}, "alignment_ring_hud", "drag_start"});
            }
            style->activeAlignmentRing = own;
            return;
        }
    }
    const AlignRingHit hit = meshModule->getInteractionWithAnyAlignRing(x, y, mainRenderer());
    if (!hit.found)
        return;
    if (bus)
        bus->publish(MeshInteractionEvent{hit.point, "alignment_ring", "drag_start"});
    if (mesh && !mesh->actor)
        return;
    if (mesh) {
        handler->meshActor = mesh->actor;
        handler->beginRingRotation(hit.axis, px, py);
    }
    style->activeAlignmentRing = hit.axis;
}

void ToolSystem::onRingMouseMove(int ring, double x, double y)
{
    if (!toolContainer)
        return;
    const auto px = static_cast<int>(x);
    const auto py = static_cast<int>(y);
    const int active = toolManager ? toolManager->activeToolId : -1;
    Mesh* const mesh = scene::defaultMesh(meshModule);
    auto* alignment = toolContainer->getTool<AlignmentHandler>(kAlignment);

    if (active == kAlignment && alignment && alignment->ownRings) {
        if (!alignment->dragging) {
            if (mesh) {
                alignment->meshActor = mesh->actor;
                alignment->headMarkers = meshModule->getHeadMarkerHandler();
            }
            alignment->beginRingRotation(ring, px, py);
        }
        alignment->updateRingRotation(px, py);
        renderViewport();
        return;
    }
    if (active == kHeadAlignment) {
        auto* head = toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignment);
        if (!head)
            return;
        if (!head->dragging) {
            if (mesh) {
                head->targetActor = mesh->actor;
                head->headMarkers = meshModule->getHeadMarkerHandler();
            }
            head->beginRingRotation(ring, px, py);
        }
        head->updateRingRotation(px, py);
        renderViewport();
        return;
    }
    if (alignment && alignment->dragging && alignment->draggedAxis == ring) {
        alignment->updateRingRotation(px, py);
        renderViewport();
    }
}

void ToolSystem::onRingRotationStopped()
{
    if (!toolContainer)
        return;
    if (toolManager && toolManager->activeToolId == kHeadAlignment) {
        if (auto* head = toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignment)) {
            head->endRingRotation();
            head->commitRingRotation();
        }
        renderViewport();
        return;
    }
    auto* handler = toolContainer->getTool<AlignmentHandler>(kAlignment);
    if (!handler)
        return;
    // The command copies the geometry and the turn now, before the bake.
    std::unique_ptr<RingAlignmentCommand> command;
    if (commandFactory && commandManager && handler->meshActor && viewport && viewport->sceneView())
        command = std::make_unique<RingAlignmentCommand>(handler->meshActor, viewport->sceneView(),
                                                         &viewport->bodyPreview());
    if (handler->dragging && handler->meshActor)
        handler->bakeUserTransform();
    handler->resetRingDrag();
    if (command) {
        const ICommand* entry = command.get();
        if (commandManager->executeCommand(std::move(command)))
            handler->recordCommittedTurn(entry);
    }
    if (!handler->ownRings)
        rebuildAlignRings();
    renderViewport();
}

void ToolSystem::rebuildAlignRings()
{
    vtkRenderer* renderer = mainRenderer();
    AlignRingHandler* rings = meshModule ? meshModule->getAlignRingHandler() : nullptr;
    const std::shared_ptr<Mesh> mesh = scene::sharedDefaultMesh(meshModule);
    if (!renderer || !rings || !mesh || !rings->hasRings())
        return;
    for (auto& ring : rings->rings) {
        if (ring && ring->mesh)
            renderer->RemoveActor(ring->mesh->actor);
        ring.reset();
    }
    rings->surroundedMesh.reset();
    rings->buildRingsAround(mesh);
    for (const auto& ring : rings->rings) {
        if (ring && ring->mesh)
            renderer->AddActor(ring->mesh->actor);
    }
}
