/*
 * Turns the scoliosis workspace's bus events into landmark, analysis, design, shell and export
 * actions and publishes what the panel should show afterwards. subscribeEvents() must run once
 * before events have an effect; from then on a loaded scan, an entered step and a replaced surface
 * are the three events that refresh the state as a whole. Surface changes go through the command
 * manager as a ScoliosisMeshCommand, so they can be undone. Whether the built shell still counts
 * is decided by comparing the working mesh's address with shellMesh_ and the shell's design with
 * design_. The publishing methods quietly do nothing without a context or bus.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/DisplayCount.h"
#include "scene/FileManagerEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/geometry/DesignFiles.h"
#include "tools/scoliosis/geometry/TorsoBody.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace scoliosis {

namespace {

// Builds a separate services value for each runner in the constructor's initializer list. A null
// context leaves the services as default-constructed, so the handler can still be created without
// one.
ToolJobServices jobServices(const ScoliosisToolContext* context)
{
    ToolJobServices services;
    if (context) {
        services.dispatcher = context->dispatcher;
        services.commands = context->commands;
        services.launch = context->launchJob;
    }
    return services;
}

} // namespace

// The context is kept as a pointer and read again on later calls, so it has to outlive the
// handler. The alive flag sits on the heap behind a shared pointer: a holder of a copy can still
// read it after the handler is gone.
ScoliosisHandler::ScoliosisHandler(const ScoliosisToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
    , shellJob_(jobServices(context))
    , mouldJob_(jobServices(context))
    , mouldExportJob_(jobServices(context))
    , visitJob_(jobServices(context))
    , braceExport_(jobServices(context), context ? context->bus : nullptr)
{
}

ScoliosisHandler::~ScoliosisHandler()
{
    // Workers only see copies and the atomics; the runners drop whatever
    // they post from now on and hand the shell's history lease back when
    // they are destroyed, so nothing here waits for a worker.
    shellCancel_ = true;
    alive_->store(false);
    // The connection's context object is the notifier, not the handler, so Qt does not cut it when
    // the handler dies. Without this line the next unit change would call the lambda with a
    // dangling `this`.
    QObject::disconnect(unitConnection_);
    for (auto& actor : landmarkActors_)
        actor = nullptr;
    spineActor_ = nullptr;
    bracePreviewActor_ = nullptr;
    torsoGhostActor_ = nullptr;
    featureActor_ = nullptr;
    compareActor_ = nullptr;
}

void ScoliosisHandler::activate()
{
    active_ = true;
}

// Leaving the tool also disarms both picks; -1 means that no landmark or pad is waiting for a
// click.
void ScoliosisHandler::deactivate()
{
    active_ = false;
    activeLandmark_ = -1;
    activePad_ = -1;
}

void ScoliosisHandler::subscribeEvents()
{
    // A second subscription would deliver each event twice, so one click would be handled as two.
    if (subscribed_)
        return;
    subscribed_ = true;

    auto* notifier = ortivex::measure::UnitNotifier::instance();
    // A changed unit alters texts that were already sent, such as the mesh height, so they are
    // formatted and published again. The direct connection runs the lambda within the signal's
    // emission.
    unitConnection_ = QObject::connect(
        notifier, &ortivex::measure::UnitNotifier::unitChanged, notifier,
        [this](const QString&) {
            publishMeshInfo();
            publishDesignChanged();
        },
        Qt::DirectConnection);

    // Without a bus only the unit connection above is made.
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (!bus)
        return;
    bus->subscribe<ScoliosisLandmarkPickRequestedEvent>([this](ScoliosisLandmarkPickRequestedEvent& e) {
        activate();
        requestLandmark(e.index, {});
    });
    bus->subscribe<ScoliosisPointPickedEvent>([this](ScoliosisPointPickedEvent& e) {
        // One pick event serves both kinds of click. An armed pad takes precedence; pad index 0 is
        // a valid pad, hence the test for >= 0.
        if (activePad_ >= 0)
            placePad(Vec3 {e.point[0], e.point[1], e.point[2]});
        else
            placeLandmark(e.point[0], e.point[1], e.point[2]);
    });
    bus->subscribe<ScoliosisClearLandmarksRequestedEvent>([this](ScoliosisClearLandmarksRequestedEvent&) {
        // Clears before publishing, so the state sent with the message already shows the landmarks
        // gone.
        clearLandmarks();
        publishLandmarkState(trStd("scs_landmarks_cleared"));
    });
    bus->subscribe<ScoliosisAutoLandmarksRequestedEvent>(
        [this](ScoliosisAutoLandmarksRequestedEvent&) { estimateLandmarkSet(); });
    bus->subscribe<ScoliosisAutoCameraEvent>(
        [this](ScoliosisAutoCameraEvent& e) { autoCamera_ = e.enabled; });
    bus->subscribe<ScoliosisAlignRequestedEvent>(
        [this](ScoliosisAlignRequestedEvent&) { alignToLandmarks(); });
    bus->subscribe<ScoliosisTrunkCropRequestedEvent>(
        [this](ScoliosisTrunkCropRequestedEvent& e) { cropToTrunk(e.params); });
    bus->subscribe<ScoliosisAnalyzeRequestedEvent>(
        [this](ScoliosisAnalyzeRequestedEvent&) { runAnalysis(); });
    bus->subscribe<ScoliosisClinicalDataChangedEvent>(
        [this](ScoliosisClinicalDataChangedEvent& e) { onClinicalDataChanged(e.clinical); });
    bus->subscribe<ScoliosisAutoDesignRequestedEvent>(
        [this](ScoliosisAutoDesignRequestedEvent& e) { autoDesign(e.templateId); });
    bus->subscribe<ScoliosisDesignEditEvent>(
        [this](ScoliosisDesignEditEvent& e) { editDesign(e.design, e.commit); });
    bus->subscribe<ScoliosisDesignApplyEvent>(
        [this](ScoliosisDesignApplyEvent& e) { applyDesign(e.design); });
    bus->subscribe<ScoliosisPreviewOptionsEvent>([this](ScoliosisPreviewOptionsEvent& e) {
        setPreviewOptions(e.colorMode, e.showScan, e.showFeatures);
    });
    bus->subscribe<ScoliosisPadPlaceRequestedEvent>([this](ScoliosisPadPlaceRequestedEvent& e) {
        activate();
        requestPadPlacement(e.padIndex);
    });
    bus->subscribe<ScoliosisSectionRequestedEvent>(
        [this](ScoliosisSectionRequestedEvent& e) { requestSection(e.level); });
    bus->subscribe<ScoliosisTemplateListRequestedEvent>(
        [this](ScoliosisTemplateListRequestedEvent&) { publishTemplateList(); });
    bus->subscribe<ScoliosisTemplateSaveRequestedEvent>(
        [this](ScoliosisTemplateSaveRequestedEvent& e) { saveTemplate(e.name); });
    bus->subscribe<ScoliosisTemplateDeleteRequestedEvent>(
        [this](ScoliosisTemplateDeleteRequestedEvent& e) { deleteTemplate(e.name); });
    bus->subscribe<ScoliosisShellBuildRequestedEvent>(
        [this](ScoliosisShellBuildRequestedEvent&) { buildShell(); });
    bus->subscribe<ScoliosisExportRequestedEvent>(
        [this](ScoliosisExportRequestedEvent& e) { exportBraceStl(e.path); });
    bus->subscribe<ScoliosisVisitListRequestedEvent>(
        [this](ScoliosisVisitListRequestedEvent& e) { publishVisitState(e.patientKey, {}); });
    bus->subscribe<ScoliosisVisitSaveRequestedEvent>(
        [this](ScoliosisVisitSaveRequestedEvent& e) { saveVisit(e.patientKey, e.note); });
    bus->subscribe<ScoliosisVisitCompareRequestedEvent>(
        [this](ScoliosisVisitCompareRequestedEvent& e) { compareVisit(e.patientKey, e.visitId); });
    bus->subscribe<ScoliosisVisitDeleteRequestedEvent>(
        [this](ScoliosisVisitDeleteRequestedEvent& e) { deleteVisit(e.patientKey, e.visitId); });
    bus->subscribe<ScoliosisMouldExportRequestedEvent>(
        [this](ScoliosisMouldExportRequestedEvent& e) { exportMould(e.path); });
    bus->subscribe<ScoliosisDesignFileExportRequestedEvent>(
        [this](ScoliosisDesignFileExportRequestedEvent& e) { exportDesignFile(e.path); });
    bus->subscribe<ScoliosisDesignFileImportRequestedEvent>(
        [this](ScoliosisDesignFileImportRequestedEvent& e) { importDesignFile(e.path); });
    bus->subscribe<ScoliosisReportDataRequestedEvent>(
        [this](ScoliosisReportDataRequestedEvent&) { prepareReportData(); });
    bus->subscribe<WorkflowStepEnteredEvent>([this](WorkflowStepEnteredEvent& e) {
        // Step events name their workspace; those of other workspaces must not change currentStep_
        // or start jobs here.
        if (e.workspaceKey == "Scoliosis")
            onStepEntered(e.stepId);
    });
    bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        // currentStep_ is empty until a step is entered and again after a teardown. Surface
        // changes made in that time are not this workspace's concern.
        if (!currentStep_.empty())
            onSurfaceReplaced();
    });
    // A scan opened from the import page is a new default mesh, not a
    // replaced surface, and the workspace opens on the import step without
    // announcing it: page 0 shows the scan's figures as soon as it is loaded.
    bus->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent& e) {
        // Keeps the bare file name, taken from the source path when there is one:
        // "/scans/torso.stl" becomes "torso.stl". It is set before onScanLoaded() so that whatever
        // is published there already goes with the new name.
        scanFileName_
            = QFileInfo(e.sourcePath.isEmpty() ? e.filePath : e.sourcePath).fileName().toStdString();
        onScanLoaded();
    });
    bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { onWorkspaceTeardown(); });
}

// The steps on which a pad pick may stay armed. "scoliosis_final" is left out on purpose of this
// test: onStepEntered() disarms the pad there but refreshes the design all the same.
bool ScoliosisHandler::isDesignStep(const std::string& step)
{
    return step == "scoliosis_design" || step == "scoliosis_pads" || step == "scoliosis_trimline"
        || step == "scoliosis_custom";
}

std::string ScoliosisHandler::formatFixed1(double value)
{
    // QString::number uses the C locale: "." whatever the interface language.
    return QString::number(value, 'f', 1).toStdString();
}

std::string ScoliosisHandler::trStd(const char* key)
{
    return Lang::tr(key).toStdString();
}

void ScoliosisHandler::onStepEntered(const std::string& step)
{
    currentStep_ = step;
    // An armed landmark survives only on the alignment step; on another page a click would
    // otherwise still place it.
    if (step != "spine_alignment")
        activeLandmark_ = -1;
    const bool designStep = isDesignStep(step);
    if (!designStep)
        activePad_ = -1;
    if (step == "import")
        publishMeshInfo();
    // Analyses on entry only when landmarks exist and no result is ready, so returning to the page
    // does not repeat the work.
    if (step == "scoliosis_analysis" && landmarksEstimated_ && !analysisReady_)
        runAnalysis();
    if (designStep || step == "scoliosis_final") {
        publishTemplateList();
        // Picks the least work that gives the page a design to show. A valid design with a
        // rectified torso is only validated; without the torso a mould job is requested first.
        // With no design but estimated landmarks a default template is applied, and with neither
        // the validation alone reports the state.
        if (design_.valid) {
            if (rectifiedReady())
                publishValidation();
            else
                requestMouldJob();
        } else if (landmarksEstimated_) {
            autoDesign("rigo_cheneau");
        } else {
            publishValidation();
        }
    }
    updateOverlayVisibility();
    requestRender();
}

void ScoliosisHandler::onSurfaceReplaced()
{
    // A shell smoothed or sculpted in place keeps its cell count and stays
    // closed: it is still the built shell. Any other replacement leaves
    // shellMesh_ on the old shell, which is then no longer current.
    vtkPolyData* mesh = currentMesh();
    // The cheap tests come first, so edges are counted only when the cell count matches. Example:
    // a shell of 50000 cells that is smoothed into a new closed surface of 50000 cells is adopted;
    // undoing to a scan of 80000 cells leaves shellMesh_ alone, and shellCurrent() turns false.
    if (shellMesh_ && mesh && mesh != shellMesh_.GetPointer() && mesh->GetNumberOfCells() == shellCellCount_
        && countBoundaryEdges(mesh) == 0)
        shellMesh_ = mesh;
    // Must follow the adoption above: the text chooses between shell and torso by comparing the
    // mesh with shellMesh_.
    publishMeshInfo();
    updateOverlayVisibility();
    if (design_.valid)
        publishValidation();
}

void ScoliosisHandler::onScanLoaded()
{
    // A newly opened scan is another torso (or another day's scan): nothing
    // measured, placed or designed on the previous one is true of it. The
    // visit key stays, as it names the patient, not the scan.
    shellCancel_ = true;
    shellRunning_ = false;
    shellJob_.cancel();
    shellQueued_ = false;
    clearOverlays();
    clearLandmarks(); // also the alignment, the analysis and the design
    clearMouldResults();
    pelvicObliquityDeg_ = 0.0;
    trunkTiltDeg_ = 0.0;
    principalCache_ = PrincipalFrame {};
    principalCacheMesh_ = nullptr;
    clinical_ = ClinicalData {};
    // With no shell mesh, shellCurrent() is false and the mesh info describes a torso again.
    shellMesh_ = nullptr;
    shellCellCount_ = 0;
    shellDesign_ = BraceDesign {};
    shellWatertight_ = false;
    shellMetrics_ = BraceMetrics {};
    exportMould_ = MouldResult {};
    // Goes out before anything new is published, because the panel forgets its statuses on this
    // event. A message from keepLargestBody() sent earlier would be wiped.
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisCaseClearedEvent {});
    // Runs before the mesh info is published, so the figures count the torso without its loose
    // pieces.
    keepLargestBody();
    publishMeshInfo();
    publishLandmarkState({});
    publishDesignChanged();
    publishMapData();
    publishValidation();
    requestRender();
}

// Replaces the working mesh by its largest connected piece and reports what was dropped on page 0.
// A scan in one piece returns early and leaves neither a history step nor a message.
void ScoliosisHandler::keepLargestBody()
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh)
        return;
    const TorsoBodyResult body = largestBody(mesh);
    if (body.error) {
        // The error is a translation key, not a finished text; the mesh stays as it was.
        publishStatus(0, false, trStd(body.error));
        return;
    }
    if (!body.body || body.droppedPieces == 0)
        return;
    // An undoable step of its own: undo gives the pieces back.
    if (!executeMeshCommand(body.body, "ScoliosisKeepTorsoCommand", nullptr))
        return;
    publishStatus(0, true,
        Lang::tr("scs_scan_pieces_dropped")
            .arg(ortivex::measure::count(body.droppedPieces), ortivex::measure::count(body.droppedCells))
            .toStdString());
}

void ScoliosisHandler::onWorkspaceTeardown()
{
    // Cancelling the shell's runner gives the history lease back at once;
    // the other jobs' late results are checked by their completions.
    shellCancel_ = true;
    shellRunning_ = false;
    shellJob_.cancel();
    clearOverlays();
    // The empty step makes the surface subscription ignore replacements until a step is entered
    // again.
    currentStep_.clear();
}

// Looked up afresh on each call, since undo and redo put a new Mesh in place of the old one. The
// pointer is borrowed and may be null; do not keep it across a command.
vtkPolyData* ScoliosisHandler::currentMesh() const
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr);
    return mesh ? mesh->polyData.GetPointer() : nullptr;
}

void ScoliosisHandler::publishMeshInfo()
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisMeshInfoEvent event;
    if (vtkPolyData* mesh = currentMesh()) {
        // Once the shell is built it takes the scan's place in the view: its
        // figures are not the torso's.
        const bool shell = shellMesh_ && mesh == shellMesh_.GetPointer();
        event.text
            = Lang::tr(shell ? "scs_mesh_info_shell" : "scs_mesh_info")
                  .arg(ortivex::measure::count(mesh->GetNumberOfPoints()), ortivex::measure::count(mesh->GetNumberOfCells()),
                      ortivex::measure::lengthValue(meshHeight(mesh), 1))
                  .toStdString();
    } else {
        event.text = trStd("scs_mesh_waiting");
    }
    context_->bus->publish(std::move(event));
}

void ScoliosisHandler::publishTemplateList()
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisTemplateListEvent event;
    for (const QString& name : listUserTemplates())
        event.names.push_back(name.toStdString());
    context_->bus->publish(std::move(event));
}

void ScoliosisHandler::publishValidation()
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisValidationEvent event;
    event.items = validateCurrentDesign();
    // The flags are read from the items before the event is moved into the bus.
    const ExportBlockFlags flags = exportBlockFlags(event.items, shellCurrent(), rectifiedReady());
    event.braceExportBlocked = flags.brace;
    event.mouldExportBlocked = flags.mould;
    context_->bus->publish(std::move(event));
}

// Collects the current state for validateDesign(). The input points at design_ and curves_ rather
// than copying them, so it must not outlive this call.
std::vector<ValidationItem> ScoliosisHandler::validateCurrentDesign() const
{
    ValidationInput input;
    input.design = &design_;
    input.curves = &curves_;
    input.indication = treatment_.kind;
    input.indicationCobb = treatment_.decisiveCobb;
    input.rectified = rectifiedReady();
    input.deepestPressureMm = rectified_.maxPressureMm;
    if (input.rectified) {
        // The smallest gap between the paired upper and lower trim heights. Uppers 300 and 310
        // with lowers 100 and 140 give 200 and 170, so 170 is passed on. Without a rectified torso
        // the field keeps its default.
        double shortest = 1e9;
        for (std::size_t i = 0; i < rectified_.trimHeights.upper.size(); ++i)
            shortest = std::min(shortest, rectified_.trimHeights.upper[i] - rectified_.trimHeights.lower[i]);
        input.shortestRegionMm = shortest;
    }
    input.openAreaRatio = openAreaRatio();
    input.strapSlotsPlaced = featureLayout_.strapSlotCount;
    // Built, current and watertight are passed separately, so a shell made from an earlier design
    // can be told from no shell at all.
    input.shellBuilt = shellMesh_ && shellMesh_.GetPointer() == currentMesh();
    input.shellCurrent = shellDesign_ == design_;
    input.shellWatertight = shellWatertight_;
    return validateDesign(input);
}

// Returns false without a command manager, in which case the mesh is untouched; otherwise the
// result is the manager's. The surface is handed over and becomes the mesh's own polydata, so the
// caller should not go on editing it.
bool ScoliosisHandler::executeMeshCommand(
    vtkSmartPointer<vtkPolyData> surface, const std::string& typeId, vtkSmartPointer<vtkTransform> transform)
{
    if (!context_ || !context_->commands)
        return false;
    return context_->commands->executeCommand(std::make_unique<ScoliosisMeshCommand>(
        context_->meshModule, sceneView(), bodyPreview(), std::move(surface), std::move(transform), typeId));
}

// Compares addresses, not geometry, and the design by value: an edit that is taken back makes the
// same shell current again.
bool ScoliosisHandler::shellCurrent() const
{
    return shellMesh_ && shellMesh_.GetPointer() == currentMesh() && shellDesign_ == design_;
}

// Both parts are needed: a torso left beside an error text does not count as ready.
bool ScoliosisHandler::rectifiedReady() const
{
    return rectified_.torso && rectified_.error.empty();
}

// Open area over rectified area, both in mm²: 12000 over 240000 gives 0.05. An area of 0 yields 0
// instead of a division by zero.
double ScoliosisHandler::openAreaRatio() const
{
    return rectifiedArea_ > 0.0 ? featureLayout_.openAreaMm2 / rectifiedArea_ : 0.0;
}

void ScoliosisHandler::publishStatus(int page, bool ok, const std::string& message)
{
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisStepStatusEvent {page, ok, message});
}

ortivex::ISceneView* ScoliosisHandler::sceneView() const
{
    if (!context_)
        return nullptr;
    // A viewport takes precedence over the context's own scene view, which is used only when there
    // is no viewport.
    if (context_->viewport)
        return context_->viewport->sceneView();
    return context_->sceneView;
}

vtkRenderer* ScoliosisHandler::renderer() const
{
    if (!context_ || !context_->viewport)
        return nullptr;
    // The interactor style names the scene renderer once it exists; before
    // that (and in hosts without a style) the scene layer's own renderer.
    if (CustomInteractorStyle* style = context_->viewport->interactorStyle(); style && style->sceneRenderer())
        return style->sceneRenderer();
    RenderingHandler* layer = context_->viewport->sceneLayer();
    return layer ? layer->renderer() : nullptr;
}

// Points into the viewport and is not owned. ScoliosisMeshCommand keeps it for undo and redo, so
// the viewport has to outlive the recorded steps.
BodyPreviewLayer* ScoliosisHandler::bodyPreview() const
{
    return context_ && context_->viewport ? &context_->viewport->bodyPreview() : nullptr;
}

void ScoliosisHandler::requestRender()
{
    if (ortivex::ISceneView* view = sceneView())
        view->requestRender();
}

} // namespace scoliosis
