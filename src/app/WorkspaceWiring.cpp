#include "app/WorkspaceWiring.h"

#include "app/AppSessionController.h"
#include "app/ControllerHub.h"
#include "app/HeadClinicalController.h"
#include "app/MeshAdoptionService.h"
#include "app/MeshEditingController.h"
#include "app/StepWorkRules.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/connections/AfoAlignConnectionBinder.h"
#include "infrastructure/connections/AnchorExtensionConnectionBinder.h"
#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/CranialPhotoCaptureConnectionBinder.h"
#include "infrastructure/connections/CropConnectionBinder.h"
#include "infrastructure/connections/DensifyRemeshConnectionBinder.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "infrastructure/connections/HeadAlignmentConnectionBinder.h"
#include "infrastructure/connections/HeadCompareConnectionBinder.h"
#include "infrastructure/connections/HeadSlicerConnectionBinder.h"
#include "infrastructure/connections/ImportConnectionBinders.h"
#include "infrastructure/connections/InsolesConnectionBinders.h"
#include "infrastructure/connections/LegEdgeCurlConnectionBinder.h"
#include "infrastructure/connections/LimbLengtheningConnectionBinder.h"
#include "infrastructure/connections/MoldConnectionBinder.h"
#include "infrastructure/connections/RingConnectionBinder.h"
#include "infrastructure/connections/ScoliosisConnectionBinder.h"
#include "infrastructure/connections/SculptConnectionBinder.h"
#include "infrastructure/connections/SelectionConnectionBinder.h"
#include "infrastructure/connections/SocketShapingConnectionBinders.h"
#include "infrastructure/connections/SplintBridgeConnectionBinder.h"
#include "infrastructure/connections/SplintFlareConnectionBinder.h"
#include "infrastructure/connections/SplintGrowConnectionBinder.h"
#include "infrastructure/connections/SplintPalmarCutConnectionBinder.h"
#include "infrastructure/connections/SplintPatternConnectionBinder.h"
#include "infrastructure/connections/SplintStrapConnectionBinder.h"
#include "infrastructure/connections/ToeCapConnectionBinder.h"
#include "infrastructure/connections/ViewportConnectionBinders.h"
#include "infrastructure/connections/WorkspaceStepConnectionBinder.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/import/ImportConnectionEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ScoliosisWorkspace.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QObject>
#include <QPointer>

#include <vtkPolyData.h>

namespace infrastructure::connections {

namespace {

const QString kWiringName = QStringLiteral("workspaceSessionWiring");

/// A fresh child of the workspace that carries this wiring's connections;
/// the one of an earlier wiring is deleted with its connections.
QObject* freshWiringContext(WorkspaceTemplate* workspace)
{
    delete workspace->findChild<QObject*>(kWiringName, Qt::FindDirectChildrenOnly);
    auto* context = new QObject(workspace);
    context->setObjectName(kWiringName);
    return context;
}

void wireSession(const WorkspaceWiring& wiring, QObject* context)
{
    if (!wiring.hub->sessionController())
        return;
    // The session controller lives in the hub, which the application may
    // destroy before the workspace window.
    QPointer<application::AppSessionController> session(wiring.hub->sessionController());
    WorkspaceTemplate* workspace = wiring.workspace;
    if (FileManager* files = wiring.context ? wiring.context->fileManager : nullptr)
        QObject::connect(files, &FileManager::fileSaved, context, [session](const std::string& path) {
            if (session)
                session->onFileSaved(path);
        });
    QObject::connect(workspace, &WorkspaceTemplate::darkModeToggled, context, [session](bool enabled) {
        if (session)
            session->onDarkModeToggled(enabled);
    });
    WorkspaceModel* model = workspace->workspaceModel();
    if (!model)
        return;
    QObject::connect(model, &WorkspaceModel::undoRequested, context, [session] {
        if (session)
            session->onUndoRequested();
    });
    QObject::connect(model, &WorkspaceModel::redoRequested, context, [session] {
        if (session)
            session->onRedoRequested();
    });
    QObject::connect(model, &WorkspaceModel::welcomeRequested, context, [session] {
        if (session)
            session->onWelcomeScreenRequested();
    });
    model->escapeHandler = [session] { return session && session->settleLegEdgeCurl(); };
}

/// The session's part of a step change; the session controller may go
/// before the workspace window.
std::function<void(int)> sessionStepHandler(application::ControllerHub* hub)
{
    QPointer<application::AppSessionController> session(hub->sessionController());
    return [session](int step) {
        if (session)
            session->onWorkspaceStepChanged(step);
    };
}

/// The head slicer service of the workspace the controller is bound to,
/// looked up when asked (the tools go with the workspace).
HeadSlicerConnectionBinder::SlicerServiceFn slicerService(application::HeadClinicalController* controller)
{
    return [controller = QPointer<application::HeadClinicalController>(controller)]() -> HeadSlicerService* {
        ToolContainer* tools = controller ? controller->deps.toolContainer : nullptr;
        return tools ? tools->headSlicerService : nullptr;
    };
}

/// The adoption service as the comparison step uses it (asked anew on every use).
HeadCompareMeshAdoption compareMeshAdoption(const std::function<MeshAdoptionService*()>& adoption)
{
    HeadCompareMeshAdoption result;
    result.prepare = [adoption](vtkSmartPointer<vtkPolyData> mesh) -> vtkSmartPointer<vtkPolyData> {
        MeshAdoptionService* service = adoption ? adoption() : nullptr;
        return service ? service->prepareImportedMesh(mesh) : nullptr;
    };
    // The scene keeps its one "default" scan: the name is not needed to adopt.
    result.adopt = [adoption](const QString&, vtkSmartPointer<vtkPolyData> mesh) -> vtkSmartPointer<vtkPolyData> {
        MeshAdoptionService* service = adoption ? adoption() : nullptr;
        return service && mesh ? service->adoptMesh(mesh) : nullptr;
    };
    return result;
}

/// Loads a scan file into the workspace while its file manager lives.
std::function<void(const QString&)> compareFileOpener(GlobalContext* context)
{
    FileManager* files = context ? context->fileManager : nullptr;
    if (!files)
        return {};
    return [files = QPointer<FileManager>(files)](const QString& path) {
        if (files)
            files->loadMesh(path.toStdString(), files->currentPatientId, std::string());
    };
}

void wirePanels(const WorkspaceWiring& wiring, QObject* context)
{
    EventBus* bus = wiring.eventBus;
    WorkspaceTemplate* workspace = wiring.workspace;
    Toolbox* toolbox = workspace->toolbox();
    if (!toolbox) {
        // Step changes still reach the session without any panel.
        WorkspaceStepConnectionBinder::bind(workspace, sessionStepHandler(wiring.hub), bus, context);
        return;
    }
    ImportToolConnectionBinder::bind(toolbox->importTool(), bus, context);
    ImportStateConnectionBinder::bind(bus, workspace);
    DensifyRemeshConnectionBinder::bind(toolbox->importTool(), bus, workspace, context);
    HelmetSmoothConnectionBinder::bind(bus, workspace);
    ImportConnectionBinder::bind(bus, workspace, context);
    ExportConnectionBinder::bind(toolbox->exportTool(), toolbox->exportVTPTool(), bus, workspace, wiring.context,
                                 wiring.workspaceName, context);
    CropConnectionBinder::bind(toolbox->cropTool(), bus, workspace, context);
    RingConnectionBinder::bind(toolbox->ringTool(), wiring.hub->meshEditingController(), bus, context);
    application::HeadClinicalController* clinical = wiring.hub->headClinicalController();
    HeadAlignmentConnectionBinder::bind(
        toolbox->headAlignmentTool(), clinical, bus, wiring.alignmentPersistence, workspace, context);
    CranialPhotoCaptureConnectionBinder::bind(
        toolbox->cranialPhotoCaptureTool(), toolbox->headSlicerTool(), workspace, context);
    WorkspaceStepConnectionBinder::bind(workspace, sessionStepHandler(wiring.hub), bus, context);
    HeadSlicerConnectionBinder::bind(toolbox->headSlicerTool(), clinical, bus, slicerService(clinical), context);
    HeadSlicerHoverConnectionBinder::bind(wiring.context ? wiring.context->vtkWidget : nullptr, bus);
    FlangeConnectionBinder::bind(toolbox->flangeTool(), bus, workspace, context);
    const auto [thickness, minimum] = volumeThicknessOverride(wiring.workspaceName);
    // Like the other panels, on this wiring's context, so that wiring the
    // window again does not double the volume requests.
    VolumeConnectionBinder::bind(toolbox->volumeTool(), bus, workspace, context, thickness, minimum);
    AlignConnectionBinder::bind(toolbox->alignTool(), wiring.hub->meshEditingController());
    ToeCapConnectionBinder::bind(toolbox->toeCapTool(), bus, workspace, context);
    AfoAlignConnectionBinder::bind(
        toolbox->afoAlignTool(), bus, workspace, wiring.hub->meshEditingController(), context);
    AfoAlignConnectionBinder::bindPanelSwitch(toolbox->afoAlignTool(), bus, workspace);
    if (auto* scoliosisWorkspace = qobject_cast<ScoliosisWorkspace*>(workspace))
        ScoliosisConnectionBinder::bind(scoliosisWorkspace->clinicalPanel, bus, workspace, context);
    MoldConnectionBinder::bind(toolbox->moldTool(), bus, workspace, context);
    AnchorExtensionConnectionBinder::bind(toolbox->anchorExtensionTool(), bus, context, workspace);
    LegEdgeCurlConnectionBinder::bind(toolbox->legEdgeCurlTool(), bus, context, workspace);
    LimbLengtheningConnectionBinder::bind(toolbox->limbLengtheningTool(), bus, context, workspace);
    SplintPatternConnectionBinder::bind(toolbox->splintPatternTool(), bus, context);
    SplintPatternConnectionBinder::bindProgressBridges(toolbox->splintPatternTool(), bus, workspace);
    SplintGrowConnectionBinder::bind(toolbox->splintGrowTool(), bus, workspace, context);
    SplintPalmarCutConnectionBinder::bind(toolbox->palmarCutTool(), bus, workspace, context);
    InsolesConnectionBinder::bind(toolbox->insolesRegionSelectionTool(), toolbox->insolesShellTool(), bus, context);
    InsolesArchFillConnectionBinder::bind(toolbox->insolesArchFillTool(), bus, workspace, context);
    InsolesAlignConnectionBinder::bind(toolbox->insolesAlignTool(), toolbox->insolesMeasureTool(), bus, workspace,
                                       wiring.hub->meshEditingController(), context);
    SculptConnectionBinder::bind(toolbox->sculptTool(), wiring.hub->meshEditingController(),
                                 wiring.hub->sessionController(), bus);
    VtkWidgetConnectionBinder::bind(wiring.context ? wiring.context->vtkWidget : nullptr, bus, context);
    SelectionConnectionBinder::bind(toolbox->selectionTool(), wiring.context ? wiring.context->fileManager : nullptr,
                                    bus, context);
    QString* pathSlot = wiring.loadedFilePath;
    HeadCompareConnectionBinder::bind(workspace->findChild<HeadCompareStepTool*>(), bus, workspace, wiring.context,
                                      compareMeshAdoption(wiring.meshAdoption),
                                      [pathSlot] { return pathSlot ? *pathSlot : QString(); }, context,
                                      compareFileOpener(wiring.context));
    SplintFlareConnectionBinder::bind(toolbox->splintFlareTool(), bus, workspace, context);
    SplintBridgeConnectionBinder::bind(toolbox->splintBridgeTool(), bus, workspace, context);
    SplintStrapConnectionBinder::bind(toolbox->strapSlotTool(), bus, workspace, context);
}

} // namespace

std::pair<double, double> volumeThicknessOverride(const QString& workspaceName)
{
    // The helmet is worn on an infant's head: its wall starts at 4 mm and
    // may not be made thinner than 3 mm.
    if (workspaceName == QLatin1String("Head Socket Design"))
        return {4.0, 3.0};
    return {-1.0, -1.0};
}

void wireFileLoaded(FileManager* fileManager, std::function<MeshAdoptionService*()> adoption,
                    std::function<void(const QString&)> setLoadedPath, QObject* context)
{
    if (!fileManager)
        return;
    QObject::connect(fileManager, &FileManager::fileLoaded, context ? context : fileManager,
                     [adoption = std::move(adoption), setLoadedPath = std::move(setLoadedPath)](
                         const std::string& path, vtkSmartPointer<vtkPolyData> polyData) {
                         if (setLoadedPath)
                             setLoadedPath(QString::fromStdString(path));
                         MeshAdoptionService* service = adoption ? adoption() : nullptr;
                         if (service)
                             service->adoptMesh(polyData);
                     });
}

namespace {

/// Whether the workspace holds a scan: the import step's work is done.
bool holdsScan(IMeshModule* scene)
{
    return scene::defaultMesh(scene) != nullptr;
}

/// The hint of a workspace whose steps all work on the patient's scan (the
/// helmet design on the head, the upper extremity on the arm); null for a
/// workspace whose steps open without one.
const char* scanGateHintKey(const QString& workspaceName)
{
    if (workspaceName == QLatin1String("Head Socket Design"))
        return "hsd_step_needs_scan";
    if (workspaceName == QLatin1String("Upper Extremity"))
        return "ue_step_needs_scan";
    return nullptr;
}

/// Without a scan, a workspace whose steps need one opens only its import step and says why.
void installScanGate(const WorkspaceWiring& wiring)
{
    WorkspaceModel* model = wiring.workspace->workspaceModel();
    IMeshModule* scene = wiring.context ? wiring.context->meshModule : nullptr;
    const char* hintKey = scanGateHintKey(wiring.workspaceName);
    if (!model || !scene || !hintKey)
        return;
    EventBus* bus = wiring.eventBus;
    model->stepGate = [scene, bus, hintKey](int, int to) {
        if (to == 0 || holdsScan(scene))
            return true;
        if (bus)
            bus->publish(OverlayHintRequestedEvent {Lang::tr(hintKey).toStdString(), 4000});
        return false;
    };
}

/// Passing the import step loads nothing: the rails show it done only while
/// the workspace holds a scan, whether it came before this wiring (a case
/// opened with its scan) or later. The subscriptions end with the
/// workspace's, before the scene they read is torn down.
void followImportScan(const WorkspaceWiring& wiring)
{
    WorkspaceModel* model = wiring.workspace->workspaceModel();
    IMeshModule* scene = wiring.context ? wiring.context->meshModule : nullptr;
    if (!model || !scene || !model->stepKeys().contains(QLatin1String("import")))
        return;
    const auto update = [model = QPointer<WorkspaceModel>(model), scene] {
        if (model)
            model->setStepUnfinished(QStringLiteral("import"), !holdsScan(scene));
    };
    update();
    if (EventBus* bus = wiring.eventBus) {
        bus->subscribe<DefaultMeshLoadedEvent>([update](auto&) { update(); });
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([update](auto&) { update(); });
    }
}

/// The surface preparation of the import page (unit scale, densify, uniform
/// remesh, smoothing, hole filling; the export page's smoothing too) works on
/// the scan: asked for without one, the handlers have nothing to do, and the
/// hint says why instead of nothing happening at all.
void hintRequestsWithoutScan(const WorkspaceWiring& wiring)
{
    IMeshModule* scene = wiring.context ? wiring.context->meshModule : nullptr;
    EventBus* bus = wiring.eventBus;
    if (!scene || !bus)
        return;
    const auto hint = [scene, bus](auto&) {
        if (!holdsScan(scene))
            bus->publish(OverlayHintRequestedEvent {Lang::tr("import_action_needs_scan").toStdString(), 4000});
    };
    bus->subscribe<ImportUnitScaleRequestedEvent>(hint);
    bus->subscribe<DensifyRequestedEvent>(hint);
    bus->subscribe<UniformRemeshRequestedEvent>(hint);
    bus->subscribe<SmoothingRequestedEvent>(hint);
    bus->subscribe<FillHolesRepairRequestedEvent>(hint);
}

/// Passing the inner surface unwrap unwraps nothing: the rails show the step
/// done only while a template made on it is kept, so a successful run marks it
/// done and a failed run, which drops the kept template, marks it undone again.
void followFlattenTemplate(const WorkspaceWiring& wiring)
{
    WorkspaceModel* model = wiring.workspace->workspaceModel();
    const QString key = QStringLiteral("hsd_flatten");
    if (!model || !model->stepKeys().contains(key))
        return;
    model->setStepUnfinished(key, true);
    if (EventBus* bus = wiring.eventBus) {
        bus->subscribe<HsdFlattenReadyEvent>([model = QPointer<WorkspaceModel>(model), key](auto& e) {
            if (model)
                model->setStepUnfinished(key, !e.ok);
        });
    }
}

} // namespace

void wireWorkspace(const WorkspaceWiring& wiring)
{
    if (!wiring.hub || !wiring.workspace)
        return;
    QObject* context = freshWiringContext(wiring.workspace);
    QString* pathSlot = wiring.loadedFilePath;
    wireFileLoaded(wiring.context ? wiring.context->fileManager : nullptr, wiring.meshAdoption,
                   [pathSlot](const QString& path) {
                       if (pathSlot)
                           *pathSlot = path;
                   },
                   context);
    wireSession(wiring, context);
    installScanGate(wiring);
    followImportScan(wiring);
    hintRequestsWithoutScan(wiring);
    followFlattenTemplate(wiring);
    followStepResults(
        wiring.workspace->workspaceModel(), wiring.context ? wiring.context->commandManager : nullptr);
    HeadAlignmentConnectionBinder::bindBusSubscriptions(wiring.eventBus, wiring.hub->headClinicalController(),
                                                        wiring.workspace);
    wirePanels(wiring, context);
}

void resetSculptToolMode(WorkspaceTemplate* workspace, const QString&)
{
    if (SculptTool* sculpt = toolboxPanel(workspace, &Toolbox::sculptTool))
        sculpt->setModeSwitchVisible(false);
}

} // namespace infrastructure::connections
