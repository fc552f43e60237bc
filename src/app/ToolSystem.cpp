#include "app/ToolSystem.h"

#include <cmath>
#include <memory>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLineSource.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "core/ToolType.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/LineHandler.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/PlaneHandler.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/PlaceHeadMarkerCommand.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/crop/MarkerCommand.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

namespace {

/// Key of the line drawn while a cutting plane is being drawn.
constexpr const char* kDrawingPlaneLine = "drawing_plane";

} // namespace

ToolSystem::ToolSystem(EventBus* busIn) : bus(busIn)
{
    if (bus)
        init(*bus);
}

void ToolSystem::init(EventBus& target)
{
    constexpr auto kLifetime = EventBus::SubscriptionLifetime::Workspace;
    target.subscribe<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) { onActiveToolChanged(e.toolId); },
                                             kLifetime);
    target.subscribe<MarkerAddRequestedEvent>(
        [this](MarkerAddRequestedEvent& e) { onMarkerAddRequested(e.x, e.y, e.z); }, kLifetime);
    target.subscribe<HeadMarkerPlaceRequestedEvent>(
        [this](HeadMarkerPlaceRequestedEvent& e) { onHeadMarkerPlaceRequested(e.x, e.y); }, kLifetime);
    target.subscribe<ActorAddRequestedEvent>(
        [this](ActorAddRequestedEvent& e) {
            if (vtkRenderer* renderer = mainRenderer(); renderer && e.actor)
                renderer->AddViewProp(e.actor);
        },
        kLifetime);
    target.subscribe<SelectedMarkerForInteractorEvent>(
        [this](SelectedMarkerForInteractorEvent& e) {
            if (viewport && viewport->interactorStyle())
                viewport->interactorStyle()->grabbedMarker = e.markerId;
        },
        kLifetime);
    target.subscribe<CropSegmentDragStateChangedEvent>(
        [this](CropSegmentDragStateChangedEvent& e) {
            if (viewport && viewport->interactorStyle())
                viewport->interactorStyle()->cropSegmentDragging = e.dragging;
        },
        kLifetime);
    target.subscribe<MarkerMouseMoveEvent>(
        [this](MarkerMouseMoveEvent& e) {
            onMarkerMouseMove(e.index, static_cast<int>(e.x), static_cast<int>(e.y));
        },
        kLifetime);
    target.subscribe<PlaneDrawStartedEvent>([this](PlaneDrawStartedEvent& e) { onPlaneDrawStarted(e.x, e.y); },
                                            kLifetime);
    target.subscribe<PlaneDrawUpdatedEvent>([this](PlaneDrawUpdatedEvent& e) { onPlaneDrawUpdated(e.x, e.y); },
                                            kLifetime);
    target.subscribe<PlaneDrawFinishedEvent>([this](PlaneDrawFinishedEvent&) { onPlaneDrawFinished(); },
                                             kLifetime);
    target.subscribe<AngleMeasurementToolToggleRequestedEvent>(
        [this](AngleMeasurementToolToggleRequestedEvent& e) { onToolToggle(toolId(ToolType::AngleMeasure), e.on); },
        kLifetime);
    target.subscribe<DistanceMeasurementToolToggleRequestedEvent>(
        [this](DistanceMeasurementToolToggleRequestedEvent& e) {
            onToolToggle(toolId(ToolType::DistanceMeasure), e.on);
        },
        kLifetime);
    target.subscribe<PerimeterMeasurementToolToggleRequestedEvent>(
        [this](PerimeterMeasurementToolToggleRequestedEvent& e) {
            onToolToggle(toolId(ToolType::PerimeterMeasure), e.on);
        },
        kLifetime);
    target.subscribe<VolumeMeasurementToolToggleRequestedEvent>(
        [this](VolumeMeasurementToolToggleRequestedEvent& e) { onToolToggle(toolId(ToolType::VolumeMeasure), e.on); },
        kLifetime);
    target.subscribe<FingerRotationSelectionToggleRequestedEvent>(
        [this](FingerRotationSelectionToggleRequestedEvent& e) {
            onToolToggle(toolId(ToolType::FingerRotationSelection), e.on);
        },
        kLifetime);
    target.subscribe<FingerRotationActivateRequestedEvent>(
        [this](FingerRotationActivateRequestedEvent& e) { onToolToggle(toolId(ToolType::FingerRotation), e.on); },
        kLifetime);
    target.subscribe<ClickedOnObjectEvent>(
        [this](ClickedOnObjectEvent& e) {
            if (viewport && viewport->interactorStyle()
                && viewport->interactorStyle()->interactionMode() == toolId(ToolType::HeadSlices))
                onHeadSliceLinePress(e.x, e.y);
            else
                onRingPressed(e.x, e.y);
        },
        kLifetime);
    target.subscribe<RingMouseMoveEvent>([this](RingMouseMoveEvent& e) { onRingMouseMove(e.ring, e.x, e.y); },
                                         kLifetime);
    target.subscribe<AlignRingRotationStoppedEvent>(
        [this](AlignRingRotationStoppedEvent&) { onRingRotationStopped(); }, kLifetime);
    target.subscribe<UndoRedoPerformedEvent>(
        [this](UndoRedoPerformedEvent&) {
            auto* alignment = toolContainer
                ? toolContainer->getTool<AlignmentHandler>(toolId(ToolType::Alignment))
                : nullptr;
            if (alignment && commandManager)
                alignment->onHistoryMoved(*commandManager);
        },
        kLifetime);
    target.subscribe<HeadSlicerMouseMoveEvent>(
        [this](HeadSlicerMouseMoveEvent& e) { onHeadSlicerMouseMove(e.x, e.y); }, kLifetime);
    target.subscribe<HeadSlicerLeftButtonUpEvent>([this](HeadSlicerLeftButtonUpEvent&) { onHeadSlicerLeftButtonUp(); },
                                                  kLifetime);
}

// ---- helpers --------------------------------------------------------------------------

vtkRenderer* ToolSystem::mainRenderer() const
{
    if (!viewport || !viewport->sceneLayer())
        return nullptr;
    return viewport->sceneLayer()->renderer();
}

void ToolSystem::renderViewport() const
{
    if (viewport) {
        if (vtkRenderWindow* window = viewport->renderWindow())
            window->Render();
    }
}

bool ToolSystem::displayToNearPlane(double x, double y, double world[3]) const
{
    vtkRenderer* renderer = mainRenderer();
    if (!renderer)
        return false;
    renderer->SetDisplayPoint(x, y, 0.0);
    renderer->DisplayToWorld();
    double homogeneous[4];
    renderer->GetWorldPoint(homogeneous);
    const double w = homogeneous[3] != 0.0 ? homogeneous[3] : 1.0;
    for (int i = 0; i < 3; ++i)
        world[i] = homogeneous[i] / w;
    return true;
}

// ---- active tool and toggles ----------------------------------------------------------------

void ToolSystem::onActiveToolChanged(int tool)
{
    if (viewport && viewport->interactorStyle())
        viewport->interactorStyle()->setInteractionMode(tool);
    const bool headAlignment = tool == toolId(ToolType::HeadAlignment);
    const bool headSlices = tool == toolId(ToolType::HeadSlices);
    HeadMarkerHandler* headMarkers = meshModule ? meshModule->getHeadMarkerHandler() : nullptr;
    if (!headMarkers || (!headAlignment && !headSlices))
        return;
    // Landmarks are edited in head alignment and would clutter the slices.
    for (const auto& marker : headMarkers->markers) {
        if (marker && marker->mesh && marker->mesh->actor)
            marker->mesh->actor->SetVisibility(headAlignment ? 1 : 0);
    }
    renderViewport();
}

void ToolSystem::onToolToggle(int tool, bool on)
{
    if (!toolManager)
        return;
    if (on) {
        toolManager->setActiveTool(tool);
    } else {
        if (toolManager->activeToolId != tool)
            return;
        toolManager->setActiveTool(0);
    }
    if (bus)
        bus->publish(RenderRequestedEvent{});
}

// ---- markers ----------------------------------------------------------------------------------

void ToolSystem::onMarkerAddRequested(double x, double y, double z)
{
    if (!commandFactory || !commandManager || !meshModule || !viewport || !toolContainer)
        return;
    MarkerHandler* markers = meshModule->getMarkerHandler();
    ortivex::ISceneView* view = viewport->sceneView();
    if (!markers || !view)
        return;
    CropSpline* spline = toolContainer->getSupportTool<CropSpline>(0);
    commandManager->executeCommand(
        std::make_unique<MarkerCommand>(markers, view, spline, std::array<double, 3>{x, y, z}));
}

void ToolSystem::onHeadMarkerPlaceRequested(int x, int y)
{
    if (!commandFactory || !meshModule || !viewport || !commandManager || !toolContainer)
        return;
    CustomInteractorStyle* style = viewport->interactorStyle();
    if (!style || style->interactionMode() != toolId(ToolType::HeadAlignment))
        return;
    auto* alignment = toolContainer->getTool<HeadAlignmentHandler>(toolId(ToolType::HeadAlignment));
    if (!alignment || alignment->pendingMarkerType == HeadMarker::None)
        return;
    const int type = alignment->pendingMarkerType;
    Mesh* mesh = scene::defaultMesh(meshModule);
    MeshHandler* meshes = meshModule->getMeshHandler();
    if (!mesh || !meshes)
        return;
    const PickedPoint picked = meshes->getInteractionPoint(mesh, mainRenderer(), x, y);
    if (!picked)
        return;
    const auto& p = *picked;
    if (bus)
        bus->publish(MeshInteractionEvent{p, "head_marker", "placement_click"});
    commandManager->executeCommand(std::make_unique<PlaceHeadMarkerCommand>(
        meshModule->getHeadMarkerHandler(), viewport->sceneView(), static_cast<HeadMarker::Type>(type), p[0],
        p[1], p[2]));
    if (bus) {
        bus->publish(AlignmentOperationCompletedEvent{});
        bus->publish(HeadMarkerPlacedEvent{type});
    }
}

void ToolSystem::onMarkerMouseMove(int markerId, int x, int y)
{
    if (!viewport || !viewport->interactorStyle() || !meshModule || !toolContainer)
        return;
    MeshHandler* meshes = meshModule->getMeshHandler();
    MarkerHandler* markers = meshModule->getMarkerHandler();
    if (!meshes || !markers)
        return;
    const PickedPoint picked = meshes->pickPointOnMesh(scene::defaultMesh(meshModule), mainRenderer(), x, y);
    if (!picked)
        return;
    auto it = markers->markers.find(markerId);
    if (it == markers->markers.end() || !it->second || !it->second->mesh || !it->second->mesh->actor)
        return;
    // The actor moves so that the centre of its bounds lands on the picked
    // point; the marker's stored position stays where it was placed.
    vtkActor* actor = it->second->mesh->actor;
    const double* centre = actor->GetCenter();
    const auto& p = *picked;
    actor->AddPosition(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);

    if (CropSpline* spline = toolContainer->getSupportTool<CropSpline>(0)) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const auto& [id, marker] : markers->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                points->InsertNextPoint(marker->mesh->actor->GetCenter());
        }
        spline->setControlPoints(points, true);
    }
    renderViewport();
}

// ---- plane drawing ------------------------------------------------------------------------------

void ToolSystem::onPlaneDrawStarted(int x, int y)
{
    if (!meshModule || !viewport || !meshModule->getLineHandler())
        return;
    vtkRenderer* renderer = mainRenderer();
    auto& lines = meshModule->getLineHandler()->lines;
    if (auto it = lines.find(kDrawingPlaneLine); it != lines.end()) {
        if (renderer && it->second && it->second->mesh)
            renderer->RemoveActor(it->second->mesh->actor);
        lines.erase(it);
    }
    double start[3];
    if (!displayToNearPlane(x, y, start))
        return;
    auto line = std::make_shared<SceneLine>();
    line->source = vtkSmartPointer<vtkLineSource>::New();
    line->source->SetPoint1(start);
    line->source->SetPoint2(start);
    line->source->Update();
    line->mesh = std::make_shared<Mesh>(line->source->GetOutput());
    lines[kDrawingPlaneLine] = line;
    renderer->AddActor(line->mesh->actor);
}

void ToolSystem::onPlaneDrawUpdated(double x, double y)
{
    if (!meshModule || !viewport || !meshModule->getLineHandler())
        return;
    double end[3];
    if (!displayToNearPlane(x, y, end))
        return;
    auto& lines = meshModule->getLineHandler()->lines;
    auto it = lines.find(kDrawingPlaneLine);
    if (it == lines.end() || !it->second || !it->second->source || !it->second->mesh)
        return;
    SceneLine& line = *it->second;
    line.source->SetPoint2(end);
    line.source->Update();
    line.mesh->polyData = line.source->GetOutput();
    line.mesh->mapper->SetInputData(line.mesh->polyData);
    renderViewport();
}

void ToolSystem::onPlaneDrawFinished()
{
    if (!meshModule || !viewport || !meshModule->getLineHandler() || !meshModule->getPlaneHandler())
        return;
    auto& lines = meshModule->getLineHandler()->lines;
    auto it = lines.find(kDrawingPlaneLine);
    vtkRenderer* renderer = mainRenderer();
    if (it == lines.end() || !it->second || !it->second->source || !scene::defaultMesh(meshModule) || !renderer)
        return;
    const SceneLine& line = *it->second;
    double p1[3];
    double p2[3];
    line.source->GetPoint1(p1);
    line.source->GetPoint2(p2);
    vtkCamera* camera = renderer->GetActiveCamera();
    double c[3];
    double f[3];
    camera->GetPosition(c);
    camera->GetFocalPoint(f);
    double d[3] = {f[0] - c[0], f[1] - c[1], f[2] - c[2]};
    const double viewLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (viewLength > 0.0) {
        for (double& v : d)
            v /= viewLength;
    }
    // A short step away from the viewer spans the plane through the drawn line.
    const double step = 0.1 * std::sqrt((p1[0] - c[0]) * (p1[0] - c[0]) + (p1[1] - c[1]) * (p1[1] - c[1])
                                        + (p1[2] - c[2]) * (p1[2] - c[2]));
    double q[3] = {p1[0] + step * d[0], p1[1] + step * d[1], p1[2] + step * d[2]};

    auto plane = std::make_shared<ScenePlane>();
    plane->source = vtkSmartPointer<vtkPlaneSource>::New();
    plane->source->SetOrigin(p1);
    plane->source->SetPoint1(p2);
    plane->source->SetPoint2(q);
    plane->source->Update();
    plane->mesh = std::make_shared<Mesh>(plane->source->GetOutput());
    auto& planes = meshModule->getPlaneHandler()->planes;
    // The replaced plane leaves the view with its entry.
    if (auto old = planes.find(0); old != planes.end() && old->second && old->second->mesh)
        renderer->RemoveActor(old->second->mesh->actor);
    planes[0] = plane;
    renderer->AddActor(plane->mesh->actor);
    if (line.mesh)
        renderer->RemoveActor(line.mesh->actor);
    lines.erase(it);
}

// ---- head slice line editing -----------------------------------------------------------

HeadSlicerLineDragContext ToolSystem::sliceLineDragContext() const
{
    HeadSlicerLineDragContext context;
    context.renderer = mainRenderer();
    context.toolContainer = toolContainer;
    context.controller = headClinicalController;
    context.commandManager = commandManager;
    context.workspaceToken = commandFactory;
    if (!viewport)
        return context;
    VtkWidget* view = viewport;
    context.setSliceDragFlag = [view](bool on) {
        if (view->interactorStyle())
            view->interactorStyle()->headSliceDragging = on;
    };
    context.setCursor = [view](HeadSlicerLineDragContext::Cursor cursor) {
        switch (cursor) {
        case HeadSlicerLineDragContext::Cursor::ClosedHand: view->setCursor(Qt::ClosedHandCursor); break;
        case HeadSlicerLineDragContext::Cursor::OpenHand: view->setCursor(Qt::OpenHandCursor); break;
        case HeadSlicerLineDragContext::Cursor::Unset: view->unsetCursor(); break;
        }
    };
    context.render = [this] { renderViewport(); };
    return context;
}

void ToolSystem::onHeadSliceLinePress(double x, double y)
{
    headslicedrag::beginDrag(sliceLineDrag, sliceLineDragContext(), x, y);
}

void ToolSystem::onHeadSlicerMouseMove(int x, int y)
{
    headslicedrag::moveDrag(sliceLineDrag, sliceLineDragContext(), x, y);
}

void ToolSystem::onHeadSlicerLeftButtonUp()
{
    headslicedrag::endDrag(sliceLineDrag, sliceLineDragContext());
}
