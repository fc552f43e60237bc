/*
 * Keeps everything shown about the scan mesh "default" in step with its surface: statistics
 * overlay, density check, unit buttons, shell findings and repair dialog. Requests arrive as bus
 * events once registerEvents has run, and answers leave as events for the panel. Loads and
 * rescales pass through meshChanged, which starts a background shell analysis; undo and
 * replacements by other steps pass through a posted refresh that only drops the old findings.
 * Analysis results and stored reports carry a token from a shared generation counter, and
 * advancing that counter invalidates them.
 */
#include "tools/import/ImportHandler.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolId.h"
#include "core/ToolManager.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/ExportSettings.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshUnitScale.h"
#include "scene/SceneEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/density/MeshDensityService.h"
#include "tools/import/ImportConnectionEvents.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportHandlerSupport.h"
#include "tools/import/TutorialEvents.h"
#include "ui/components/ShellHighlightActors.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace import_handler_detail;

namespace {

/// Opacity of the scan while the repair dialog shows its shells.
constexpr double kDimmedOpacity = 0.15;

/// The workspaces whose scans end in an open limb end.
bool hasOpenEnds(const std::string& workspace)
{
    // The comparison is exact, case included. Any other name, an empty one too, leaves the
    // open-end threshold at 0 in setWorkspace.
    return workspace == "Upper Extremity" || workspace == "Lower Extremity" || workspace == "AFO"
        || workspace == "Splint";
}

/// `key`'s text with %1 filled by `reason`, or by "unknown error" when it is empty.
std::string failureText(const char* key, const std::string& reason)
{
    const QString why
        = reason.empty() ? Lang::tr("sys_import_unknown_error") : QString::fromStdString(reason);
    return Lang::tr(key).arg(why).toStdString();
}

} // namespace

// Subscribes nothing yet, and uses the strategy for an empty workspace name until setWorkspace is
// called. Analysis and hole search have separate runners, so cancelling one leaves the other
// running.
ImportHandler::ImportHandler(const ImportToolDependencies& dependencies)
    : deps_(dependencies)
    , sentinel_(std::make_shared<AliveSentinel>())
    , strategy_(import_analysis::createAnalysisStrategy(std::string()))
    , analysisRunner_(ToolJobServices {&dispatcher_, dependencies.commands, nullptr, qtPoolLaunch()})
    , holeRunner_(ToolJobServices {&dispatcher_, dependencies.commands, nullptr, qtPoolLaunch()})
{
}

ImportHandler::~ImportHandler()
{
    // Cleared first: a refresh already posted to the main thread holds its own reference to the
    // sentinel, sees the flag and returns before it touches the destroyed handler.
    sentinel_->alive.store(false, std::memory_order_release);
    if (deps_.bus) {
        // The subscribed lambdas capture this, so they must be gone before the members are. The
        // bus therefore has to outlive the handler.
        for (std::uint64_t id : subscriptions_)
            deps_.bus->unsubscribe(id);
    }
}

// Each analysis start and dropShellFindings advance the counter, so a token handed out before
// either of them is no longer current.
bool ImportHandler::isCurrentAnalysis(std::uint64_t token) const
{
    return isCurrent(*sentinel_, sentinel_->analysisGeneration, token);
}

void ImportHandler::registerEvents()
{
    EventBus* bus = deps_.bus;
    // A filled list means the handler is already registered. Subscribing again would run every
    // request twice.
    if (!bus || !subscriptions_.empty())
        return;
    auto& s = subscriptions_;
    s.push_back(bus->subscribe<OpenFileRequestedEvent>([this](OpenFileRequestedEvent&) { openFile(); }));
    s.push_back(bus->subscribe<DefaultMeshLoadedEvent>(
        [this](DefaultMeshLoadedEvent& e) { onDefaultMeshLoaded(e.notes); }));
    s.push_back(bus->subscribe<MeshCacheWriteFailedEvent>([this](MeshCacheWriteFailedEvent& e) {
        // Added to the notes of the current load, which the overlay prints below the counts. The
        // next load replaces the whole list.
        loadNotes_ << e.note;
        updateStatisticsOverlay();
    }));
    s.push_back(bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { scheduleSurfaceRefresh(); }));
    s.push_back(bus->subscribe<UndoRedoPerformedEvent>(
        [this](UndoRedoPerformedEvent&) { scheduleSurfaceRefresh(); }));
    s.push_back(bus->subscribe<MeshUnitAutoScaledEvent>(
        [this](MeshUnitAutoScaledEvent& e) { onUnitAutoScaled(e.factor); }));
    s.push_back(bus->subscribe<ImportUnitScaleRequestedEvent>(
        [this](ImportUnitScaleRequestedEvent& e) { rescale(e.factor); }));
    s.push_back(bus->subscribe<FillHolesRepairRequestedEvent>(
        [this](FillHolesRepairRequestedEvent& e) { startFillHoles(e.smooth); }));
    s.push_back(bus->subscribe<FillHolesApplyRequestedEvent>(
        [this](FillHolesApplyRequestedEvent&) { applyPatch(); }));
    s.push_back(
        bus->subscribe<FillHolesSkipRequestedEvent>([this](FillHolesSkipRequestedEvent&) { skipPatch(); }));
    s.push_back(bus->subscribe<FillHolesAcceptAllRequestedEvent>(
        [this](FillHolesAcceptAllRequestedEvent&) { acceptAllPatches(); }));
    s.push_back(bus->subscribe<ImportManualCleanupToggledEvent>(
        [this](ImportManualCleanupToggledEvent& e) { onManualCleanupToggled(e.enabled); }));
    s.push_back(bus->subscribe<ShellRepairRequestedEvent>(
        [this](ShellRepairRequestedEvent& e) { onShellRepairRequested(e.action); }));
    s.push_back(bus->subscribe<TutorialStepActivatedEvent>(
        [this](TutorialStepActivatedEvent& e) { onTutorialStep(e.stepId); }));
    // The object and hole counts describe the scan as imported; on a later page the view shows
    // what that page made of it (a closed insole shell, a helmet), so the counts leave with the page.
    s.push_back(bus->subscribe<WorkflowStepEnteredEvent>([this](WorkflowStepEnteredEvent& e) {
        // Set before the update below, because updateStatisticsOverlay writes no text while the
        // flag is false.
        onImportStep_ = e.stepId == "import";
        if (onImportStep_)
            updateStatisticsOverlay();
        else if (deps_.viewport)
            deps_.viewport->setHudInfoSection(QStringLiteral("import"), QString());
    }));
}

// Findings belong to the strategy that made them, so they are dropped with it. No new analysis
// starts here; the next mesh change or a press of the shell button does that.
void ImportHandler::setWorkspace(const std::string& name)
{
    strategy_ = import_analysis::createAnalysisStrategy(name);
    openEndThreshold_ = hasOpenEnds(name) ? 150.0 : 0.0;
    dropShellFindings();
}

void ImportHandler::dropShellFindings()
{
    // Advanced before the runner is cancelled, so that a result already on its way is refused as
    // well. With the counter at 4, a running analysis holds token 4; this makes it 5 and
    // completeAnalysis ignores that result.
    sentinel_->analysisGeneration.fetch_add(1, std::memory_order_acq_rel);
    autoOpenPending_ = false;
    shellReport_.reset();
    selfIntersectionReport_.reset();
    lastCompletion_.reset();
    analysisRunner_.cancel();
}

// ---- scan and view -----------------------------------------------------------------

Mesh* ImportHandler::defaultMesh() const
{
    return scene::defaultMesh(deps_.sceneModel);
}

// The pointer is borrowed from the mesh and null without one. Replacing the default mesh can end
// its life, so fetch it again afterwards instead of keeping it.
vtkPolyData* ImportHandler::defaultPolyData() const
{
    Mesh* mesh = defaultMesh();
    return mesh ? mesh->polyData.Get() : nullptr;
}

void ImportHandler::render()
{
    if (ortivex::ISceneView* view = deps_.view())
        view->requestRender();
}

void ImportHandler::openFile()
{
    if (!deps_.fileManager)
        return;
    const QString path = ortivex::ui::DialogProvider::instance().getOpenFileName(
        nullptr, Lang::tr("sys_file_dialog_open_model"), QString(), Lang::tr("import_open_model_filter"));
    // An empty path means the dialog was cancelled. It is tested first, so the question about
    // replacing the scan comes only once a file has been chosen.
    if (path.isEmpty() || !mayReplaceScan())
        return;
    // Must be set before the load: the loaded event arrives during loadMesh, and meshChanged reads
    // the flag there to decide whether the repair dialog may open by itself.
    openFilePending_ = true;
    deps_.fileManager->loadMesh(path.toStdString(), std::string(), "head_scan");
    // The file manager announces a loaded mesh before it returns; a file it
    // could not load must not let a later mesh from another route open the
    // repair dialog by itself.
    openFilePending_ = false;
}

// True without asking when there is no scan, no command manager, or an empty undo stack with an
// unlocked history. A locked history counts as work even when the stack is empty.
bool ImportHandler::mayReplaceScan() const
{
    // Work on the scan is what its undo steps hold; a scan without any goes without a question.
    const bool work = defaultMesh() && deps_.commands
        && (!deps_.commands->undoStack().empty() || deps_.commands->isHistoryLocked());
    return !work
        || AppConfirmDialog::ask(
            nullptr, Lang::tr("confirm_replace_scan_title"), Lang::tr("confirm_replace_scan_message"));
}

void ImportHandler::onDefaultMeshLoaded(const QStringList& loadNotes)
{
    // Stored before meshChanged, which rebuilds the overlay from these notes. Both scales return
    // to 1 here, so an automatic factor has to be announced after the load event; an earlier one
    // would be overwritten.
    loadNotes_ = loadNotes;
    currentScale_ = 1.0;
    autoScale_ = 1.0;
    meshChanged();
    publishUnitScaleState();
}

// Only records the factor; no point is moved here. With 10 recorded, a later request for a total
// factor of 10 changes nothing, because the scan already has that scale.
void ImportHandler::onUnitAutoScaled(double factor)
{
    currentScale_ = factor;
    autoScale_ = factor;
    publishUnitScaleState();
}

void ImportHandler::meshChanged()
{
    // runShellAnalysis at the end returns at once while the dialog counts as open. The binder's
    // answer, action -10, has to clear that flag during this publish for the new scan to be
    // analysed.
    if (repairDialogOpen_)
        publishEvent(ShellRepairDialogCloseRequestedEvent {});
    // As with the analysis, the generation moves before the cancel, so a late hole result counts
    // as outdated. A preview on show ends too, since its patch fits the previous surface.
    sentinel_->holeGeneration.fetch_add(1, std::memory_order_acq_rel);
    holeRunner_.cancel();
    if (previewActive_)
        finishFillHoles();
    updateStatisticsOverlay();
    publishDensityCheck();
    if (deps_.viewport)
        deps_.viewport->resetCameraToScene();
    // Read and cleared in one go, so one file opened through the dialog allows one automatic
    // repair dialog. A rescale that follows runs its analysis without that permission.
    const bool fromFileDialog = openFilePending_;
    openFilePending_ = false;
    runShellAnalysis(fromFileDialog);
}

void ImportHandler::scheduleSurfaceRefresh()
{
    if (surfaceRefreshPosted_)
        return;
    surfaceRefreshPosted_ = true;
    // An undo publishes the surface change and then the history move: one
    // refresh serves both.
    std::shared_ptr<AliveSentinel> sentinel = sentinel_;
    postToMainThread([this, sentinel]() {
        if (!sentinel->alive.load(std::memory_order_acquire))
            return;
        // Cleared before the refresh runs, so a surface change made during the refresh can post
        // another one instead of being lost.
        surfaceRefreshPosted_ = false;
        refreshFromSurface();
    });
}

void ImportHandler::refreshFromSurface()
{
    vtkPolyData* polyData = defaultPolyData();
    const unsigned long long time = polyData ? polyData->GetMTime() : 0;
    // Pointer and modification time were recorded by the last updateStatisticsOverlay. A surface
    // that meshChanged has already handled matches as well, so a refresh posted for it ends here
    // and does not cancel the analysis just started.
    if (polyData == statsSurface_ && time == statsSurfaceTime_)
        return; // an undo of something else (a marker, a turn of the view)
    // The shells found describe the surface before (another step's wall, an
    // undo): their dialog closes, so that no repair of them is made on this
    // surface, and the shell button analyses the surface afresh.
    if (repairDialogOpen_)
        publishEvent(ShellRepairDialogCloseRequestedEvent {});
    dropShellFindings();
    if (previewActive_)
        finishFillHoles(); // its patch was built for the surface before; finishing also updates the overlay
    else
        updateStatisticsOverlay();
    publishDensityCheck();
    publishUnitScaleState();
}

void ImportHandler::publishUnitScaleState()
{
    publishEvent(ImportUnitScaleStateEvent {currentScale_, autoScale_, longestExtent(defaultPolyData())});
}

// The factor is the total relative to the file, not a step from the present size. Zero, negative,
// infinite and NaN values are ignored.
void ImportHandler::rescale(double factor)
{
    if (!std::isfinite(factor) || factor <= 0.0)
        return;
    // The tolerance is relative to the present scale: at 25.4, requests closer than about 2.5e-11
    // count as the same and cause no rebuild.
    if (std::abs(factor - currentScale_) < currentScale_ * 1e-12)
        return;
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData)
        return;
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(polyData);
    // The points already carry the current scale, so only the ratio is applied: going from 10 to
    // 25.4 multiplies by 2.54. Working on a copy leaves the scene untouched if the scaling fails.
    if (!mesh::applyUniformScale(copy, factor / currentScale_))
        return;
    if (!replaceDefaultMesh(copy))
        return; // nothing was replaced, so the scale stays as it is
    currentScale_ = factor;
    // The surface is fetched again because the pointer taken above belonged to the mesh just
    // replaced.
    if (deps_.fileManager)
        deps_.fileManager->rewriteLastLoadedVtp(defaultPolyData());
    // Called directly instead of through onDefaultMeshLoaded, which would set both scales back to
    // 1 and lose the factor stored above.
    meshChanged();
    publishUnitScaleState();
    render();
}

// Null or empty geometry and a missing mesh handler are refused before anything is touched, so the
// current scan stays in those cases. On success the new mesh has its actor in the view, styled as
// clay.
bool ImportHandler::replaceDefaultMesh(vtkSmartPointer<vtkPolyData> polyData)
{
    MeshHandler* meshes = deps_.sceneModel ? deps_.sceneModel->getMeshHandler() : nullptr;
    if (!polyData || polyData->GetNumberOfCells() == 0 || !meshes)
        return false;
    ortivex::ISceneView* view = deps_.view();
    auto it = meshes->meshes.find("default");
    if (it != meshes->meshes.end()) {
        // The old actor has to leave the view before its mesh is erased; otherwise the view would
        // go on drawing the old surface beside the new one.
        if (view && it->second && it->second->actor && view->hasProp(it->second->actor))
            view->removeActor(it->second->actor);
        meshes->meshes.erase(it);
    }
    meshes->setMesh("default", Mesh(polyData));
    // Looked up again because setMesh was given a temporary. The actor to show is the one of the
    // mesh held by the handler.
    Mesh* mesh = defaultMesh();
    if (!mesh)
        return false;
    if (view)
        view->addActor(mesh->actor);
    if (RenderingHandler* layer = deps_.viewport ? deps_.viewport->sceneLayer() : nullptr) {
        layer->setActorStyle(mesh->actor, RenderingHandler::Clay);
        updateAmbientOcclusion(layer, mesh->polyData);
    }
    return true;
}

void ImportHandler::updateStatisticsOverlay()
{
    vtkPolyData* polyData = defaultPolyData();
    // Recorded before the early return below, so that refreshFromSurface can recognise an
    // unchanged surface on the later workflow pages too, where no overlay is written.
    statsSurface_ = polyData;
    statsSurfaceTime_ = polyData ? polyData->GetMTime() : 0;
    if (!deps_.viewport || !onImportStep_)
        return;
    int components = 0;
    int openEnds = 0;
    int holes = 0;
    try {
        components = service_.countComponents(polyData);
        // One call gives both numbers: holes as the result and open ends through the pointer,
        // using the threshold chosen by setWorkspace. Open ends get their own line only when there
        // are some.
        holes = service_.countHoles(polyData, &openEnds, openEndThreshold_);
    } catch (const std::exception& error) {
        // Runs inside event handlers: an overlay that cannot be counted (out
        // of memory) keeps its last text rather than ending the program.
        qWarning("Scan statistics not updated: %s", error.what());
        return;
    }
    QString text = Lang::tr("import_stats_overlay_fmt").arg(components).arg(holes);
    if (openEnds > 0)
        text += QLatin1Char('\n') + Lang::tr("import_stats_open_end_fmt").arg(openEnds);
    for (const QString& note : loadNotes_)
        text += QLatin1Char('\n') + note;
    // Escaping comes before the line breaks are turned into markup. Angle brackets in a load note
    // then show as plain text, while the inserted breaks still work.
    deps_.viewport->setHudInfoSection(
        QStringLiteral("import"), text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

void ImportHandler::publishDensityCheck()
{
    vtkPolyData* polyData = defaultPolyData();
    // Without a scan nothing is published, so listeners keep the last density result.
    if (!polyData)
        return;
    const MeshDensityStats stats = service_.measureDensity(polyData);
    publishEvent(MeshDensityCheckedEvent {
        stats.meanEdgeLength, stats.triangleCount, stats.pointCount, static_cast<std::int32_t>(stats.level)});
}

// ---- analysis ------------------------------------------------------------------------

void ImportHandler::runShellAnalysis(bool autoOpenDialog)
{
    // An open dialog rests on the stored report, which a new analysis would discard. No started
    // event goes out either, so the panel keeps its state.
    if (repairDialogOpen_)
        return;
    analysisRunner_.cancel(); // this analysis replaces a running one
    // fetch_add returns the value before the addition, hence the extra 1: a counter at 6 becomes 7
    // and the token is 7, equal to the counter until the next advance.
    const std::uint64_t token = sentinel_->analysisGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
    pendingAnalysisToken_ = token;
    autoOpenPending_ = autoOpenDialog;
    shellReport_.reset();
    selfIntersectionReport_.reset();
    lastCompletion_.reset();
    publishEvent(ShellAnalysisStartedEvent {});

    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        // Nothing to analyse: say so, so the panel leaves its "Analyzing…" state.
        autoOpenPending_ = false;
        publishEvent(ShellAnalysisCompletedEvent {false, false, 0, -1});
        return;
    }
    ToolJob<import_analysis::AnalysisResult> job;
    job.leaseHistory = false;
    // The copy is made here, before the job starts, and the strategy is captured by value. Later
    // edits of the scan or a change of workspace therefore do not alter what the running job
    // reads.
    job.work = [copy = deepCopyPolyData(polyData), strategy = strategy_](const ToolJobControl& control) {
        return strategy->analyze(copy, [&control](int percent) { control.progress(percent); });
    };
    job.onProgress = [](int percent) { publishEvent(ShellAnalysisProgressEvent {percent}); };
    job.onResult = [this, token](import_analysis::AnalysisResult result) { completeAnalysis(result, token); };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::Cancelled)
            return; // a newer analysis or a workspace selection took over
        // A failed analysis must not leave the panel in its "Analyzing…" state.
        qWarning("Shell analysis failed: %s", detail.c_str());
        autoOpenPending_ = false;
        publishEvent(ShellAnalysisCompletedEvent {false, false, 0, -1});
    };
    analysisRunner_.start(std::move(job));
}

void ImportHandler::completeAnalysis(const import_analysis::AnalysisResult& result, std::uint64_t token)
{
    // A result that finished after a newer start or a workspace change is dropped whole: nothing
    // is stored or published.
    if (!isCurrentAnalysis(token))
        return;
    if (result.shellReport)
        shellReport_ = Stored<mesh::ShellAnalysis> {*result.shellReport, token};
    if (result.selfIntersectionReport)
        selfIntersectionReport_
            = Stored<mesh::SelfIntersectionReport> {*result.selfIntersectionReport, token};
    const ShellAnalysisCompletedEvent completed {
        result.needsRepair, result.enclosedFound, result.componentCount, result.recommendedAction};
    // Reports and completion are stored before the event goes out, so a listener that asks for a
    // repair straight away already finds them.
    lastCompletion_ = Stored<ShellAnalysisCompletedEvent> {completed, token};
    publishEvent(completed);

    // The token is tested again because a listener of the event just published may have started
    // another analysis or changed the workspace. The dialog must not open on findings that are
    // outdated by then.
    if (autoOpenPending_ && token == pendingAnalysisToken_ && isCurrentAnalysis(token)) {
        const bool opensItself = strategy_ && strategy_->opensRepairDialogAutomatically();
        autoOpenPending_ = false;
        // Needs a finding, a strategy that allows it and a shell report. A result with only a
        // self-intersection report never opens the dialog by itself.
        if (result.needsRepair && opensItself && result.shellReport)
            openRepairDialog(*result.shellReport, token);
        return;
    }
    autoOpenPending_ = false;
}

// ---- repair dialog and repairs ---------------------------------------------------------

void ImportHandler::openRepairDialog(const mesh::ShellAnalysis& report, std::uint64_t token)
{
    // The check for an open dialog also protects the saved opacity: a second pass would store the
    // dimmed 0.15 as the value to restore, and the scan would stay faint after closing.
    if (!isCurrentAnalysis(token) || repairDialogOpen_)
        return;
    repairDialogOpen_ = true;
    vtkPolyData* polyData = defaultPolyData();
    ortivex::ISceneView* view = deps_.view();
    if (view && polyData) {
        removeHighlightActors();
        highlightActors_ = buildShellHighlightActors(polyData, report);
        for (const auto& actor : highlightActors_)
            view->addActor(actor);
    }
    if (Mesh* mesh = defaultMesh(); mesh && mesh->actor) {
        savedOpacity_ = mesh->actor->GetProperty()->GetOpacity();
        mesh->actor->GetProperty()->SetOpacity(kDimmedOpacity);
    }
    render();
    publishEvent(ShellRepairDialogRequestedEvent {report});
}

void ImportHandler::removeHighlightActors()
{
    if (ortivex::ISceneView* view = deps_.view()) {
        for (const auto& actor : highlightActors_)
            view->removeActor(actor);
    }
    // Emptied even without a view, so a later dialog does not start with the actors of an earlier
    // report.
    highlightActors_.clear();
}

// Undoes what openRepairDialog did to the scene but neither renders nor publishes, which is left
// to the callers. The opacity goes to whichever mesh is "default" now, even if it was replaced
// while the dialog was open.
void ImportHandler::closeRepairDialog()
{
    repairDialogOpen_ = false;
    removeHighlightActors();
    if (Mesh* mesh = defaultMesh(); mesh && mesh->actor)
        mesh->actor->GetProperty()->SetOpacity(savedOpacity_);
}

void ImportHandler::onShellRepairRequested(int action)
{
    if (action == -10) {
        // The dialog closed. Handled before the mesh check: a dialog that
        // closes while the scan has no cells must not stay "open" and block
        // every later analysis.
        closeRepairDialog();
        render();
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        publishEvent(ShellRepairInfoRequestedEvent {0, Lang::tr("sys_import_load_mesh_first").toStdString()});
        return;
    }
    // These two actions choose a repair outright and do not look at the stored reports. Values not
    // matched here or below fall through to showing the last finding.
    if (action == 0 || action == 1) {
        repairShells(action);
        return;
    }
    if (action == -3) {
        remeshVoxels();
        return;
    }
    // A self-intersection report takes precedence over a shell report. With neither, the request
    // starts an analysis that opens no dialog; asking again once it is done shows the result.
    if (selfIntersectionReport_) {
        const mesh::SelfIntersectionReport& r = selfIntersectionReport_->report;
        if (r.hasIntersections) {
            const QString text = Lang::tr("sys_import_self_intersection_found").arg(r.intersectingPairs);
            publishEvent(ShellRepairInfoRequestedEvent {1, text.toStdString()});
        } else {
            publishEvent(
                ShellRepairInfoRequestedEvent {0, Lang::tr("sys_import_splint_clean").toStdString()});
        }
    } else if (!shellReport_) {
        runShellAnalysis(false);
    } else if (shellReport_->report.hasSignificantSecondaryShells || shellReport_->report.hasEnclosedShells) {
        // The report's own token goes along, so openRepairDialog refuses it if the finding has
        // become outdated.
        openRepairDialog(shellReport_->report, shellReport_->token);
    } else {
        const int shells = shellReport_->report.shellCount;
        const QString text = Lang::trForCount("sys_import_mesh_clean_no_shells", shells).arg(shells);
        publishEvent(ShellRepairInfoRequestedEvent {0, text.toStdString()});
    }
}

// Narrower than meshChanged: the camera stays where it is and no density check is published. The
// fresh analysis discards the findings of the old surface and reports what the repair left,
// without opening the dialog again.
void ImportHandler::installRepairResult(vtkSmartPointer<vtkPolyData> repaired)
{
    replaceDefaultMesh(repaired);
    updateStatisticsOverlay();
    render();
    runShellAnalysis(false);
}

void ImportHandler::repairShells(int action)
{
    // Has to come first: while the dialog counts as open, the analysis after a successful repair
    // would be refused. It also takes away the highlights, which show the shells of the unrepaired
    // surface.
    closeRepairDialog();
    vtkPolyData* polyData = defaultPolyData();
    std::string error;
    vtkSmartPointer<vtkPolyData> repaired;
    if (polyData && strategy_)
        repaired = strategy_->repair(polyData, action, error);
    // A null result and one without cells both count as failure. The scan is then left as it was,
    // and the message gives the strategy's reason or "unknown error".
    if (repaired && repaired->GetNumberOfCells() > 0) {
        installRepairResult(repaired);
        return;
    }
    publishEvent(ShellRepairInfoRequestedEvent {0, failureText("sys_import_repair_failed", error)});
    render();
}

void ImportHandler::remeshVoxels()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || !strategy_)
        return;
    // Puts the panel in its analysing state while the repair runs on this thread. On success, the
    // analysis started by installRepairResult ends that state.
    publishEvent(ShellAnalysisStartedEvent {});
    std::string error;
    // Uses the same repair call as the shell repair, with action 0; the workspace's strategy
    // decides how it is carried out.
    vtkSmartPointer<vtkPolyData> repaired = strategy_->repair(polyData, 0, error);
    if (repaired && repaired->GetNumberOfCells() > 0) {
        installRepairResult(repaired);
        return;
    }
    publishEvent(ShellRepairInfoRequestedEvent {0, failureText("sys_import_voxel_remesh_failed", error)});
    // The scan is unchanged, so the last finding still holds; the panel
    // shows it again instead of staying at "Analyzing…".
    if (lastCompletion_ && isCurrentAnalysis(lastCompletion_->token))
        publishEvent(lastCompletion_->report);
}

// ---- tutorial and manual cleanup -------------------------------------------------------

void ImportHandler::onTutorialStep(const std::string& stepId)
{
    if (stepId != "rur.import.shell_check" || repairDialogOpen_)
        return;
    // Real findings are shown when there are any. Otherwise, also while an analysis is still
    // running, the step asks for the demonstration form with an empty message.
    if (shellReport_
        && (shellReport_->report.hasSignificantSecondaryShells || shellReport_->report.hasEnclosedShells)) {
        openRepairDialog(shellReport_->report, shellReport_->token);
        return;
    }
    publishEvent(ShellRepairInfoRequestedEvent {2, std::string()});
}

void ImportHandler::onManualCleanupToggled(bool enabled)
{
    if (!toolManager_)
        return;
    if (enabled) {
        // Remembered so that switching off returns to the earlier tool. With tool 5 active,
        // switching on saves 5 and activates the cleanup tool; switching off activates 5 again and
        // sets the saved id to 0.
        savedToolId_ = toolManager_->activeToolId;
        toolManager_->setActiveTool(toolId(ToolType::ImportCleanup));
    } else {
        toolManager_->setActiveTool(savedToolId_);
        savedToolId_ = 0;
    }
}
