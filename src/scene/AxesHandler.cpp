#include "scene/AxesHandler.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include "app/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "tools/alignment/TranslateMeshCommand.h"
#include "viewport/GizmoDragEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

AxesHandler::AxesHandler() : axes(std::make_shared<Axes>()) {}

AxesHandler::~AxesHandler() = default;

namespace {

vtkRenderer* sceneRenderer(VtkWidget* viewport)
{
    return viewport && viewport->sceneLayer() ? viewport->sceneLayer()->renderer() : nullptr;
}

} // namespace

void AxesHandler::registerEvents(EventBus& bus, CommandManager* commands, MeshModule* meshModule, VtkWidget* viewport)
{
    bus_ = &bus;
    commands_ = commands;
    meshModule_ = meshModule;
    viewport_ = viewport;
    constexpr auto kLifetime = EventBus::SubscriptionLifetime::Workspace;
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
    if (vtkRenderer* renderer = sceneRenderer(viewport_))
        ortivex::InteractionPresent::instance().beginFast(renderer);
}

void AxesHandler::onTranslate(int axisIn, double delta)
{
    if (!dragging || !meshModule_ || !viewport_ || !meshModule_->getMeshHandler())
        return;
    if (axisIn < 0 || axisIn > 2)
        return;
    double d[3] = {0.0, 0.0, 0.0};
    d[axisIn] = delta;
    offset[static_cast<std::size_t>(axisIn)] += delta;

    auto& meshes = meshModule_->getMeshHandler()->meshes;
    auto it = meshes.find("default");
    if (it == meshes.end() || !it->second || !it->second->actor)
        return;
    vtkActor* actor = it->second->actor;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    if (vtkMatrix4x4* current = actor->GetUserMatrix())
        transform->SetMatrix(current);
    transform->PostMultiply();
    transform->Translate(d);
    actor->SetUserTransform(transform);
    if (HeadMarkerHandler* markers = meshModule_->getHeadMarkerHandler()) {
        for (const auto& marker : markers->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetUserTransform(transform);
        }
    }
    if (vtkRenderWindow* window = viewport_->renderWindow())
        ortivex::InteractionPresent::instance().presentThrottled(window);
}

void AxesHandler::onTranslateStopped()
{
    if (!dragging || !commands_ || !meshModule_ || !viewport_)
        return;
    // Any component other than exactly 0 (a NaN included) is a move.
    if (offset[0] != 0.0 || offset[1] != 0.0 || offset[2] != 0.0) {
        commands_->executeCommand(std::make_unique<TranslateMeshCommand>(
            meshModule_, viewport_->sceneView(), &viewport_->bodyPreview(), offset[0], offset[1], offset[2]));
        if (bus_)
            bus_->publish(AlignmentOperationCompletedEvent{});
    }
    if (gizmo && gizmo->isComplete())
        gizmo->rebuild();
    if (vtkRenderer* renderer = sceneRenderer(viewport_))
        ortivex::InteractionPresent::instance().endFast(renderer, viewport_->renderWindow());
    else if (vtkRenderWindow* window = viewport_->renderWindow())
        ortivex::InteractionPresent::instance().presentNow(window);
    dragging = false;
    axis = -1;
    offset = {0.0, 0.0, 0.0};
}

void AxesHandler::onSceneMoved()
{
    if (gizmo && gizmo->isComplete())
        gizmo->rebuild();
}
