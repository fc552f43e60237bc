/*
 * Moves the scene along a world axis while the user drags, then turns the drag into one undoable
 * step. Bus events drive it: start resets the drag state, steps shift the actors and add up the
 * offset, and stop hands the sum to the command manager and returns to idle. The arrows are not
 * touched during the steps, so they are rebuilt once the scene has settled.
 */
#include "scene/AxesHandler.h"

#include <vtkActor.h>
#include <vtkTransform.h>

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IAxesDragHost.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/GizmoDragEvents.h"

AxesHandler::AxesHandler() : axes(std::make_shared<Axes>()) {}

AxesHandler::~AxesHandler() = default;

void AxesHandler::registerEvents(EventBus& bus, CommandManager* commands, MeshModule* meshModule,
                                 std::shared_ptr<IAxesDragHost> host)
{
    bus_ = &bus;
    commands_ = commands;
    meshModule_ = meshModule;
    host_ = std::move(host);
    constexpr auto kLifetime = EventBus::SubscriptionLifetime::Workspace;
    // The reactions are never unsubscribed here. They hold this weak pointer instead, which
    // expires with the handler, and it is checked before the captured this is used.
    std::weak_ptr<int> alive = alive_;
    auto guarded = [this, alive](auto reaction) {
        return [this, alive, reaction](auto& event) {
            if (!alive.expired())
                reaction(this, event);
        };
    };
    bus.subscribe<AxesTranslateStartedEvent>(
        guarded([](AxesHandler* h, AxesTranslateStartedEvent& e) { h->onTranslateStarted(e.axis); }), kLifetime);
    bus.subscribe<AxesTranslateEvent>(
        guarded([](AxesHandler* h, AxesTranslateEvent& e) { h->onTranslate(e.axis, e.delta); }), kLifetime);
    bus.subscribe<AxesTranslateStoppedEvent>(
        guarded([](AxesHandler* h, AxesTranslateStoppedEvent&) { h->onTranslateStopped(); }), kLifetime);
    bus.subscribe<UndoRedoPerformedEvent>(
        guarded([](AxesHandler* h, UndoRedoPerformedEvent&) { h->onSceneMoved(); }), kLifetime);
    bus.subscribe<AlignmentOperationCompletedEvent>(
        guarded([](AxesHandler* h, AlignmentOperationCompletedEvent&) { h->onSceneMoved(); }), kLifetime);
}

void AxesHandler::showTranslateGizmo(vtkSmartPointer<vtkRenderer> renderer, vtkSmartPointer<vtkActor> meshActor)
{
    if (!renderer || !meshActor)
        return;
    if (!gizmo)
        gizmo = std::make_unique<AxesTranslateGizmo>();
    // Clearing comes before the new renderer is assigned, since it takes the old arrows out of the
    // renderer still stored; it also drops meshActor, which is therefore set afterwards.
    gizmo->clear();
    gizmo->renderer = renderer;
    gizmo->meshActor = meshActor;
    gizmo->rebuild();
}

void AxesHandler::onTranslateStarted(int axisIn)
{
    dragging = true;
    axis = axisIn;
    offset = {0.0, 0.0, 0.0};
    if (host_)
        host_->beginDragFrames();
}

void AxesHandler::onTranslate(int axisIn, double delta)
{
    if (!dragging || !meshModule_ || !host_ || !meshModule_->getMeshHandler())
        return;
    if (axisIn < 0 || axisIn > 2)
        return;
    double d[3] = {0.0, 0.0, 0.0};
    d[axisIn] = delta;
    // Steps are increments, not totals: deltas 3 and -1 on x leave an offset of 2 there.
    offset[static_cast<std::size_t>(axisIn)] += delta;

    auto& meshes = meshModule_->getMeshHandler()->meshes;
    auto it = meshes.find("default");
    if (it == meshes.end() || !it->second || !it->second->actor)
        return;
    vtkActor* actor = it->second->actor;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    if (vtkMatrix4x4* current = actor->GetUserMatrix())
        transform->SetMatrix(current);
    // Post-multiplying applies the step after the existing transform, so the mesh moves along the
    // world axis even if it is already rotated. With a translation of 5 on x, a delta of 2 gives
    // 7.
    transform->PostMultiply();
    transform->Translate(d);
    actor->SetUserTransform(transform);
    if (HeadMarkerHandler* markers = meshModule_->getHeadMarkerHandler()) {
        for (const auto& marker : markers->markers) {
            // Markers share the mesh's transform object rather than adding the delta to their own,
            // so they cannot drift from the mesh.
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(transform);
        }
    }
    host_->presentDragFrame();
}

void AxesHandler::onTranslateStopped()
{
    if (!dragging || !commands_ || !meshModule_ || !host_)
        return;
    // Any component other than exactly 0 (a NaN included) is a move.
    if (offset[0] != 0.0 || offset[1] != 0.0 || offset[2] != 0.0) {
        // The offset must still be intact here; it is reset only at the end. A null command is
        // skipped.
        if (auto command = host_->translateCommand(meshModule_, offset))
            commands_->executeCommand(std::move(command));
        if (bus_)
            bus_->publish(AlignmentOperationCompletedEvent{});
    }
    // Also covers a drag whose steps cancelled out, for which no completion event is published.
    if (gizmo && gizmo->isComplete())
        gizmo->rebuild();
    host_->endDragFrames();
    dragging = false;
    axis = -1;
    offset = {0.0, 0.0, 0.0};
}

void AxesHandler::onSceneMoved()
{
    // A gizmo that was cleared is incomplete, so undo or redo does not bring hidden arrows back.
    if (gizmo && gizmo->isComplete())
        gizmo->rebuild();
}
