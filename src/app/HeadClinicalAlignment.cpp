// Head clinical controller: the head alignment side (landmark alignment,
// markers, axes, translate gizmo and rotation rings).

#include "app/HeadClinicalController.h"

#include "app/HeadClinicalEvents.h"
#include "app/MeshAdoptionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "scene/AxesHandler.h"
#include "scene/HeadLayer.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "tools/alignment/ApplyHeadAlignmentCommand.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace application {

namespace {

constexpr int kHeadAlignmentTool = 13;

/// Moves an actor's vtkTransform user transform into `polyData`.
void bakeInto(vtkPolyData* polyData, vtkTransform* transform, bool deep)
{
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    if (deep)
        polyData->DeepCopy(filter->GetOutput());
    else
        polyData->ShallowCopy(filter->GetOutput());
    polyData->Modified();
}

} // namespace

void HeadClinicalController::onHeadAlignmentRequested(bool enabled)
{
    headAlignmentRequested = enabled;
    if (!enabled)
        return;
    activateTool(kHeadAlignmentTool);
    skipNextAlignment = false;
    if (refuseAlignmentWithoutLandmarks())
        return;
    performHeadAlignment();
}

bool HeadClinicalController::refuseAlignmentWithoutLandmarks()
{
    HeadMarkerHandler* markers = deps.meshModule ? deps.meshModule->getHeadMarkerHandler() : nullptr;
    const std::size_t placed = markers ? markers->markers.size() : 0;
    if (placed >= 3)
        return false;
    // Nothing is armed: a later third marker must not align behind the user's back.
    headAlignmentRequested = false;
    if (HeadAlignmentTool* panel = alignmentPanel())
        panel->resetAlignButton();
    ortivex::ui::DialogProvider::instance().alert(deps.viewport ? deps.viewport->window() : nullptr,
        Lang::tr("align"), Lang::tr("hel_align_need_landmarks").arg(placed), 1);
    return true;
}

void HeadClinicalController::performHeadAlignment()
{
    if (skipNextAlignment) {
        skipNextAlignment = false;
        return;
    }
    if (!deps.commandManager || !deps.meshModule || !deps.toolContainer)
        return;
    auto* handler = deps.toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignmentTool);
    if (!handler)
        return;
    if (deps.toolManager && deps.toolManager->activeToolId != kHeadAlignmentTool)
        deps.toolManager->setActiveTool(kHeadAlignmentTool);
    if (!handler->isActive())
        handler->activate();
    HeadMarkerHandler* markers = deps.meshModule->getHeadMarkerHandler();
    if (deps.viewport) {
        handler->commandManager = deps.commandManager;
        handler->meshModule = deps.meshModule;
        handler->view = deps.viewport->sceneView();
        handler->bodyPreviewLayer = &deps.viewport->bodyPreview();
        handler->renderer = renderer();
        handler->headMarkers = markers;
    }
    if (!markers || markers->markers.size() < 3)
        return;

    // A pending interactive turn lives in the actors' user transforms: bake it first.
    Mesh* mesh = defaultMesh();
    if (mesh && mesh->actor && mesh->polyData) {
        if (auto* transform = vtkTransform::SafeDownCast(mesh->actor->GetUserTransform())) {
            bakeInto(mesh->polyData, transform, true);
            for (const auto& marker : markers->markers) {
                if (!marker || !marker->mesh || !marker->mesh->polyData)
                    continue;
                bakeInto(marker->mesh->polyData, transform, false);
                if (marker->mesh->actor) {
                    marker->mesh->actor->SetUserTransform(nullptr);
                    marker->mesh->actor->SetPosition(0.0, 0.0, 0.0);
                }
            }
            mesh->actor->SetUserTransform(nullptr);
        }
    }

    deps.commandManager->executeCommand(std::make_unique<ApplyHeadAlignmentCommand>(handler, deps.meshModule,
        markers, deps.viewport ? deps.viewport->sceneView() : nullptr,
        deps.viewport ? &deps.viewport->bodyPreview() : nullptr));
    if (handler->lastAlignmentRefused()) {
        // Nothing moved and nothing was recorded: say why instead of a silent no-op.
        if (HeadAlignmentTool* panel = alignmentPanel())
            panel->resetAlignButton();
        ortivex::ui::DialogProvider::instance().alert(deps.viewport ? deps.viewport->window() : nullptr,
            Lang::tr("align"), Lang::tr("hel_align_refused"), 1);
        return;
    }

    if (deps.eventBus)
        deps.eventBus->publish(AlignmentOperationCompletedEvent {});
    if (deps.viewport) {
        QTimer::singleShot(0, deps.viewport, [viewport = QPointer<VtkWidget>(deps.viewport)] {
            if (viewport)
                viewport->resetCameraToScene();
        });
    }
    if (HeadAlignmentTool* panel = alignmentPanel())
        panel->resetAlignButton();
}

void HeadClinicalController::onHeadMarkerRequested(int markerType)
{
    if (deps.eventBus)
        deps.eventBus->publish(HeadMarkerRequestedEvent {markerType});
    if (auto* handler = deps.toolContainer
            ? deps.toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignmentTool)
            : nullptr)
        handler->pendingMarkerType = markerType;
    if (deps.meshModule && deps.commandManager && deps.commandFactory && deps.viewport && deps.toolManager
        && deps.toolManager->activeToolId != kHeadAlignmentTool)
        deps.toolManager->setActiveTool(kHeadAlignmentTool);
}

void HeadClinicalController::onHeadMarkerPlaced(int markerType)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            this, [this, markerType] { onHeadMarkerPlaced(markerType); }, Qt::QueuedConnection);
        return;
    }
    if (HeadAlignmentTool* panel = alignmentPanel())
        QTimer::singleShot(0, panel, [panel] { panel->onMarkerPlaced(); });
    if (!headAlignmentRequested)
        return;
    QTimer::singleShot(alignmentDelayMs, this, [this] {
        if (deps.toolManager && deps.toolManager->activeToolId == kHeadAlignmentTool)
            performHeadAlignment();
    });
}

void HeadClinicalController::onResetMarkersRequested()
{
    HeadMarkerHandler* markers = deps.meshModule ? deps.meshModule->getHeadMarkerHandler() : nullptr;
    if (!markers)
        return;
    if (vtkRenderer* ren = renderer()) {
        for (const auto& marker : markers->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                ren->RemoveActor(marker->mesh->actor);
        }
    }
    markers->markers.clear();
    render();
    if (HeadAlignmentTool* panel = alignmentPanel())
        panel->resetPlacementGuide();
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(HeadMarkersResetEvent {});
}

void HeadClinicalController::syncPlacementGuide()
{
    HeadAlignmentTool* panel = alignmentPanel();
    HeadMarkerHandler* markers = deps.meshModule ? deps.meshModule->getHeadMarkerHandler() : nullptr;
    if (!panel || !markers)
        return;
    QList<int> types;
    for (const auto& marker : markers->markers) {
        if (marker)
            types.append(static_cast<int>(marker->type));
    }
    panel->setPlacedMarkers(types);
}

void HeadClinicalController::onMarkerSizeChanged(double size)
{
    HeadMarkerHandler* markers = deps.meshModule ? deps.meshModule->getHeadMarkerHandler() : nullptr;
    if (!markers)
        return;
    for (const auto& marker : markers->markers) {
        vtkPolyData* geometry = marker && marker->mesh ? marker->mesh->polyData.GetPointer() : nullptr;
        if (!geometry)
            continue;
        double centre[3];
        geometry->GetCenter(centre);
        marker->size = size;
        vtkPolyData* output = nullptr;
        if (marker->cubeSource) {
            marker->cubeSource->SetCenter(centre);
            marker->cubeSource->SetXLength(2.0 * size);
            marker->cubeSource->SetYLength(2.0 * size);
            marker->cubeSource->SetZLength(2.0 * size);
            marker->cubeSource->Update();
            output = marker->cubeSource->GetOutput();
        } else if (marker->sphereSource) {
            marker->sphereSource->SetCenter(centre);
            marker->sphereSource->SetRadius(size);
            marker->sphereSource->Update();
            output = marker->sphereSource->GetOutput();
        }
        if (output && output != geometry) // a marker may draw the source's own output
            geometry->DeepCopy(output);
        geometry->Modified();
    }
    markers->markerDiameter = 2.0 * size;
    render();
}

void HeadClinicalController::onCoordinateAxesToggled(bool visible)
{
    coordinateAxesOn = visible;
    showCoordinateAxes(visible);
    render();
}

void HeadClinicalController::showCoordinateAxes(bool visible)
{
    AxesHandler* axesHandler = deps.meshModule ? deps.meshModule->getAxesHandler() : nullptr;
    vtkRenderer* ren = renderer();
    if (!axesHandler || !axesHandler->axes || !ren)
        return;
    vtkProp* axes = axesHandler->axes->actor;
    if (visible)
        ren->AddViewProp(axes);
    else
        ren->RemoveViewProp(axes);
    axes->SetVisibility(visible);
}

void HeadClinicalController::onWidgetAxesToggled(bool visible)
{
    cornerAxesOn = visible;
    if (!deps.viewport)
        return;
    deps.viewport->setCornerAxesVisible(visible);
    render();
}

void HeadClinicalController::onStepEntered(const std::string& stepId)
{
    currentStep = stepId;
    const bool alignStep = stepId == "head_align";
    showCoordinateAxes(alignStep && coordinateAxesOn);
    if (deps.viewport && cornerAxesOn)
        deps.viewport->setCornerAxesVisible(alignStep);
    const bool slicerStep = stepId == "head_slicer";
    if (HeadLayerHandler* layers = deps.meshModule ? deps.meshModule->getHeadLayerHandler() : nullptr) {
        for (const auto& [id, layer] : layers->layers) {
            if (layer && layer->actor)
                layer->actor->SetVisibility(slicerStep);
        }
    }
    // The step change's one frame draws this too.
    if (deps.viewport)
        deps.viewport->requestRender();
}

void HeadClinicalController::onTranslateModeToggled(bool enabled)
{
    if (!deps.viewport)
        return;
    deps.viewport->setHeadAlignmentMode(enabled ? 1 : 0);
    AxesHandler* axesHandler = deps.meshModule ? deps.meshModule->getAxesHandler() : nullptr;
    if (!axesHandler)
        return;
    vtkRenderer* ren = renderer();
    if (ren && axesHandler->axes && axesHandler->axes->planes)
        ren->RemoveViewProp(axesHandler->axes->planes->assembly);
    CustomInteractorStyle* style = deps.viewport->interactorStyle();
    if (enabled) {
        Mesh* mesh = defaultMesh();
        attachTranslateGizmo(ren, mesh ? mesh->actor.GetPointer() : nullptr);
        AxesTranslateGizmo* gizmo = mesh && axesHandler->gizmo && axesHandler->gizmo->isComplete()
            ? axesHandler->gizmo.get()
            : nullptr;
        if (style) // none attaches nothing and stops the distance read-out
            style->attachTranslateGizmo(gizmo);
    } else {
        if (style)
            style->attachTranslateGizmo(nullptr);
        if (axesHandler->gizmo)
            axesHandler->gizmo->clear();
    }
    render();
}

void HeadClinicalController::attachTranslateGizmo(vtkRenderer* ren, vtkActor* actor)
{
    AxesHandler* axesHandler = deps.meshModule ? deps.meshModule->getAxesHandler() : nullptr;
    if (!ren || !actor || !axesHandler)
        return;
    axesHandler->showTranslateGizmo(ren, actor);
}

void HeadClinicalController::onHeadRotationRingsToggled(bool enabled)
{
    vtkRenderer* ren = renderer();
    if (!deps.meshModule || !deps.viewport || !ren)
        return;
    activateTool(kHeadAlignmentTool);
    auto* handler = deps.toolContainer ? deps.toolContainer->getTool<HeadAlignmentHandler>(kHeadAlignmentTool)
                                       : nullptr;
    CustomInteractorStyle* style = deps.viewport->interactorStyle();
    Mesh* mesh = defaultMesh();
    HeadMarkerHandler* markers = deps.meshModule->getHeadMarkerHandler();
    if (enabled) {
        if (handler) {
            if (mesh)
                handler->targetActor = mesh->actor;
            handler->headMarkers = markers;
            handler->showRotationRings(deps.viewport->interactor(), ren);
        }
        if (style) {
            style->ringPickCallback = [handler, ren](int x, int y) {
                return handler ? handler->pickRotationRing(x, y, ren) : -1;
            };
            style->headAlignmentTarget = handler;
            if (mesh)
                style->headMeshActor = mesh->actor;
            style->headScene = deps.meshModule;
        }
    } else {
        if (handler)
            handler->hideRotationRings();
        if (style) {
            style->ringPickCallback = nullptr;
            style->headAlignmentTarget = nullptr;
            style->headMeshActor = nullptr;
            style->headScene = nullptr;
            style->activeAlignmentRing = -1;
            style->ringDrag.draggedHeadRing = -1;
        }
    }
    render();
}

} // namespace application
