/*
 * Replaces the workspace's scan with a newly imported one. adoptMesh first removes what belonged
 * to the old scan, then centres the new one, stores it as the "default" mesh, shows it, aligns it
 * where the workspace's strategy asks for that, and refreshes the body preview and the camera. The
 * steps after storing look the mesh up again under that name, so they cannot be moved ahead of it.
 * prepareImportedMesh applies centring and alignment to a separate copy without touching the
 * scene, the history or the events.
 */
#include "app/MeshAdoptionService.h"

#include "app/CommandFactory.h"
#include "app/MeshAdoptionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolId.h"
#include "core/ToolManager.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/ImportAlignmentStrategy.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>

namespace {

/// Offset that moves the centre of the bounding box of `polyData` to the origin.
std::array<double, 3> centringOffset(vtkPolyData* polyData)
{
    double b[6];
    polyData->GetBounds(b);
    // Negated midpoint of each axis: x from 10 to 30 gives -20. It follows the extents only, so
    // dense regions of the mesh do not pull the centre.
    return {-(b[0] + b[1]) / 2.0, -(b[2] + b[3]) / 2.0, -(b[4] + b[5]) / 2.0};
}

/// A new polydata: `polyData` translated by `offset`.
vtkSmartPointer<vtkPolyData> translated(vtkPolyData* polyData, const std::array<double, 3>& offset)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(offset[0], offset[1], offset[2]);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    // The filter writes to an output of its own, so the input keeps its coordinates. The returned
    // smart pointer keeps that output alive once the filter is gone.
    return filter->GetOutput();
}

void publishOnProcessBus(auto event)
{
    // Without a process-wide bus the event is simply dropped.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(event);
}

} // namespace

MeshAdoptionService::MeshAdoptionService(IMeshModule* meshModule, VtkWidget* vtkWidget, CommandManager* commandManager,
                                         CommandFactory* commandFactory, ToolManager* toolManager,
                                         ToolContainer* toolContainer, WorkspaceNameFn workspaceName)
    : meshModule_(meshModule)
    , vtkWidget_(vtkWidget)
    , commandManager_(commandManager)
    , commandFactory_(commandFactory)
    , toolManager_(toolManager)
    , toolContainer_(toolContainer)
    , workspaceName_(std::move(workspaceName))
{
}

QString MeshAdoptionService::currentWorkspaceName() const
{
    return workspaceName_ ? workspaceName_() : QString();
}

vtkSmartPointer<vtkPolyData> MeshAdoptionService::adoptMesh(vtkSmartPointer<vtkPolyData> scan)
{
    // Read once, so the alignment and the preview below work for the same workspace. `scan` must
    // not be null, as its bounds are read without a check.
    const QString workspaceName = currentWorkspaceName();
    // The old markers, history, layers, slices and mesh all go before the new scan is stored, so
    // nothing measured on the old scan stays attached to the new one.
    clearHeadMarkers();
    forgetPreviousScanHistory();
    clearHeadLayers();
    clearHeadSlices();
    removePreviousMesh();

    lastCenteringOffset_ = centringOffset(scan);
    vtkSmartPointer<vtkPolyData> centred = translated(scan, lastCenteringOffset_);
    // Carries the centring shift alone; whatever the import alignment does to the mesh comes later
    // and is not part of it.
    publishOnProcessBus(MeshImportCenteredEvent{lastCenteringOffset_[0], lastCenteringOffset_[1],
                                                lastCenteringOffset_[2]});
    if (MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr)
        meshes->setMesh("default", Mesh(centred));

    showAdoptedMesh();
    runImportAlignment(workspaceName);
    updateBodyPreview(workspaceName);
    // Comes after the alignment, which can turn the mesh and so change what the camera has to
    // frame.
    if (vtkWidget_)
        vtkWidget_->resetCameraToScene();
    // Looked up again instead of returning `centred`, so the caller gets the data the module holds
    // after the alignment, or null when it holds no default mesh.
    Mesh* adopted = scene::defaultMesh(meshModule_);
    return adopted ? adopted->polyData : nullptr;
}

vtkSmartPointer<vtkPolyData> MeshAdoptionService::prepareImportedMesh(vtkSmartPointer<vtkPolyData> scan) const
{
    if (!scan)
        return nullptr;
    // Works on a deep copy, so the caller's scan keeps its position. Unlike adoptMesh, this leaves
    // lastCenteringOffset_ alone and publishes nothing.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(scan);
    copy->DeepCopy(translated(copy, centringOffset(copy)));
    const auto strategy = createImportAlignmentStrategy(currentWorkspaceName().toStdString());
    if (strategy->appliesPrincipalAxes()) {
        PrincipalAxisAlignOptions options;
        options.widerEndUp = strategy->widerEndUp();
        alignToPrincipalAxes(options, copy);
    }
    return copy;
}

void MeshAdoptionService::clearHeadMarkers()
{
    HeadMarkerHandler* markers = meshModule_ ? meshModule_->getHeadMarkerHandler() : nullptr;
    // With no markers there is nothing to reset, so neither the event nor a render follows.
    if (!markers || markers->markers.empty())
        return;
    vtkRenderer* renderer = vtkWidget_ && vtkWidget_->sceneLayer() ? vtkWidget_->sceneLayer()->renderer() : nullptr;
    // The actors are reached through the markers, so they must leave the renderer before the list
    // is emptied; the renderer holds its own references and would go on drawing them.
    if (renderer) {
        for (const auto& marker : markers->markers) {
            vtkActor* actor = marker && marker->mesh ? marker->mesh->actor.Get() : nullptr;
            if (actor && renderer->HasViewProp(actor))
                renderer->RemoveActor(actor);
        }
    }
    while (!markers->markers.empty())
        markers->markers.pop_back();
    // Sent once the list is empty, so a listener that reads it finds no old markers.
    publishOnProcessBus(HeadMarkersResetEvent{});
    render();
}

void MeshAdoptionService::forgetPreviousScanHistory()
{
    // Every step recorded so far acted on the previous scan: undoing one now would put
    // its geometry, or its landmarks, onto this one. The alignment history is stored per
    // scan, so nothing of the previous one is written or replayed for this one either.
    if (commandManager_)
        commandManager_->clearHistory();
}

void MeshAdoptionService::clearHeadLayers()
{
    if (!meshModule_ || !vtkWidget_ || !vtkWidget_->sceneLayer() || !vtkWidget_->sceneLayer()->renderer())
        return;
    // The leading :: selects the free function; without it the name would resolve to this member,
    // which takes no arguments.
    if (HeadLayerHandler* layers = meshModule_->getHeadLayerHandler())
        ::clearHeadLayers(layers->layers, vtkWidget_->sceneLayer()->renderer());
}

void MeshAdoptionService::clearHeadSlices()
{
    HeadSlicerService* service = toolContainer_ ? toolContainer_->headSlicerService : nullptr;
    if (service && service->slicer())
        service->slicer()->clearSlices();
    // Sent even when there is no slicer service or no slice, so listeners are reset for each
    // adopted scan.
    publishOnProcessBus(HeadSlicesResetEvent{});
    render();
}

void MeshAdoptionService::removePreviousMesh()
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes)
        return;
    auto it = meshes->meshes.find("default");
    if (it == meshes->meshes.end())
        return;
    vtkRenderer* renderer = vtkWidget_ && vtkWidget_->sceneLayer() ? vtkWidget_->sceneLayer()->renderer() : nullptr;
    // Erasing the entry alone would leave the old scan on screen, because the renderer keeps its
    // own reference to the actor.
    if (renderer && it->second && it->second->actor)
        renderer->RemoveActor(it->second->actor);
    meshes->meshes.erase(it);
}

void MeshAdoptionService::showAdoptedMesh()
{
    RenderingHandler* layer = vtkWidget_ ? vtkWidget_->sceneLayer() : nullptr;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!layer || !layer->renderer() || !mesh)
        return;
    layer->renderer()->AddActor(mesh->actor);
    layer->setActorStyle(mesh->actor, RenderingHandler::Clay);
    // The ambient-occlusion radius follows 0.15 x the largest extent of the
    // scene, which is now this scan.
    layer->updateSsaoRadius();
}

void MeshAdoptionService::runImportAlignment(const QString& workspaceName)
{
    const auto strategy = createImportAlignmentStrategy(workspaceName.toStdString());
    // All needs are checked before the tool is activated, so an early return cannot leave the
    // alignment tool active.
    if (!strategy->appliesPrincipalAxes() || !meshModule_ || !commandManager_ || !commandFactory_ || !toolManager_)
        return;
    auto* handler = toolContainer_ ? toolContainer_->getTool<AlignmentHandler>(toolId(ToolType::Alignment)) : nullptr;
    if (!handler)
        return;
    toolManager_->setActiveTool(toolId(ToolType::Alignment));
    // Set before the command is created, since the command receives this handler.
    handler->importOptions.widerEndUp = strategy->widerEndUp();
    Mesh* mesh = scene::defaultMesh(meshModule_);
    auto command = commandFactory_->createCommand(CommandFactory::Alignment, mesh ? mesh->polyData : nullptr, handler);
    // A locked history refuses the command even though it would not be recorded. Refused or not
    // created, the tool is still deactivated below.
    if (command && !commandManager_->rejectIfHistoryLocked("executeCommandSilently", command.get()))
        command->execute(); // outside the history: the command is dropped here
    toolManager_->deactivateActiveTool();
}

void MeshAdoptionService::updateBodyPreview(const QString& workspaceName)
{
    RenderingHandler* layer = vtkWidget_ ? vtkWidget_->sceneLayer() : nullptr;
    if (!layer || !layer->renderer())
        return;
    const bool headAnalysis = workspaceName == QLatin1String("Head Socket Analyses");
    BodyPreviewLayer& preview = vtkWidget_->bodyPreview();
    Mesh* mesh = scene::defaultMesh(meshModule_);
    // The head analysis workspace has no body preview, so one left from before is removed instead
    // of rebuilt.
    if (headAnalysis)
        preview.clear(layer->renderer());
    else
        preview.build(mesh ? mesh->polyData.Get() : nullptr, layer->renderer());
    // Each new scan starts with the preview hidden, even where it is available.
    vtkWidget_->setBodyPreviewVisible(false);
    // Depends on the outcome of build: a preview that did not become active is not offered.
    const bool available = !headAnalysis && preview.active;
    vtkWidget_->setBodyPreviewAvailable(available);
    if (!available)
        vtkWidget_->setBodyPreviewVisible(false);
}

void MeshAdoptionService::render()
{
    if (vtkWidget_) {
        if (vtkRenderWindow* window = vtkWidget_->renderWindow())
            window->Render();
    }
}
