/*
 * Turns an apply request into a target shape on a background job, shows the result as the scene
 * mesh "helmetTarget" and answers with TargetShapeGeneratedEvent. busy_ admits one target job at a
 * time; the newest request that arrives meanwhile waits in pendingApply_ and is posted when
 * endTargetJob runs. A commit makes the shown target the "default" head; from then on live
 * previews are refused and full runs start from the baseline head kept from before the commit. The
 * volume profile has its own job and busy flag, and its result is dropped when a target job has
 * started since. No request is heard until subscribeToEvents has run.
 */
#include "tools/helmet/HelmetTargetHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/crop/CropSpline.h"
#include "tools/helmet/HelmetCommitTargetAsDefaultCommand.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineMeshes.h"
#include "tools/helmet/HelmetSession.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QtDebug>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <utility>

namespace {

// Opacity of the head while the target is visible with it; without a visible target the head goes
// back to 1.0.
constexpr double kHeadOpacityWithTarget = 0.88;

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

// Takes the first marker of the type in list order, so later duplicates are ignored. Empty when
// there is no handler or no such marker; null entries are skipped.
std::optional<std::array<double, 3>> firstMarkerOfType(HeadMarkerHandler* handler, int type)
{
    if (!handler)
        return std::nullopt;
    for (const auto& marker : handler->markers)
        if (marker && static_cast<int>(marker->type) == type)
            return scene::headMarkerWorldPosition(marker);
    return std::nullopt;
}

// Formats figures for the session log with a set number of decimals: fixed(7.256, 1) gives "7.3".
std::string fixed(double value, int decimals)
{
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << value;
    return out.str();
}

} // namespace

// Both jobs report back through dispatcher_ and run on the Qt pool. Nothing is subscribed here, so
// requests have no effect until subscribeToEvents is called.
HelmetTargetHandler::HelmetTargetHandler(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport,
                                         CommandManager* commandManager)
    : bus_(bus),
      meshModule_(meshModule),
      viewport_(viewport),
      commandManager_(commandManager),
      bumpSpline_(std::make_unique<CropSpline>(bus, viewport, meshModule)),
      targetJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()}),
      volumeProfileJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
{
    scene_.scene = meshModule;
    scene_.bus = bus;
    scene_.viewport = viewport;
    scene_.commands = commandManager;
}

// The subscribed lambdas capture this, so each one has to leave the bus before the object is gone.
HelmetTargetHandler::~HelmetTargetHandler()
{
    if (bus_)
        for (std::uint64_t id : subscriptions_)
            bus_->unsubscribe(id);
}

// A null renderer is stored for the scene helpers but not handed to the bump spline, which keeps
// the one it has.
void HelmetTargetHandler::useSceneView(ortivex::ISceneView* view, vtkRenderer* renderer)
{
    scene_.sceneView = view;
    scene_.renderer = renderer;
    if (renderer)
        bumpSpline_->setRenderer(renderer);
}

void HelmetTargetHandler::subscribeToEvents()
{
    // A second call must not subscribe again, or each request would be handled twice.
    if (subscribed_ || !bus_)
        return;
    subscribed_ = true;
    EventBus* bus = bus_;
    // Collects the ids that the destructor needs for unsubscribing; a new subscription has to go
    // through it too.
    auto keep = [this](std::uint64_t id) { subscriptions_.push_back(id); };
    keep(bus->subscribe<HelmetTargetApplyRequestedEvent>([this](HelmetTargetApplyRequestedEvent& e) { onApply(e); }));
    keep(bus->subscribe<CranialVolumeProfileRequestedEvent>(
        [this](CranialVolumeProfileRequestedEvent& e) { onVolumeProfileRequested(e); }));
    keep(bus->subscribe<HelmetZonesAppliedEvent>([this](HelmetZonesAppliedEvent& e) { onZonesApplied(e); }));
    keep(bus->subscribe<HsdBumpRegionActivateRequestedEvent>(
        [this](HsdBumpRegionActivateRequestedEvent&) { enterDrawingMode(); }));
    keep(bus->subscribe<HsdBumpRegionDeactivateRequestedEvent>(
        [this](HsdBumpRegionDeactivateRequestedEvent&) { leaveDrawingMode(); }));
    keep(bus->subscribe<HsdBumpRegionClickedEvent>(
        [this](HsdBumpRegionClickedEvent& e) { onBumpClick(e.x, e.y, e.renderer); }));
    keep(bus->subscribe<HsdBumpRegionGrabProbeEvent>(
        [this](HsdBumpRegionGrabProbeEvent& e) { onBumpGrabProbe(e.x, e.y, e.renderer); }));
    keep(bus->subscribe<HsdBumpRegionHoverEvent>(
        [this](HsdBumpRegionHoverEvent& e) { onBumpHover(e.x, e.y, e.renderer); }));
    keep(bus->subscribe<HsdBumpRegionMarkerDragEvent>(
        [this](HsdBumpRegionMarkerDragEvent& e) { onBumpMarkerDrag(e.index, e.x, e.y); }));
    keep(bus->subscribe<HsdBumpRegionMarkerDragEndEvent>(
        [this](HsdBumpRegionMarkerDragEndEvent& e) { onBumpMarkerDragEnd(e.index); }));
    keep(bus->subscribe<HsdBumpRegionCloseRequestedEvent>([this](HsdBumpRegionCloseRequestedEvent&) {
        if (drawingMode_)
            closeBumpLoop();
    }));
    keep(bus->subscribe<HsdBumpRegionFinishRequestedEvent>(
        [this](HsdBumpRegionFinishRequestedEvent&) { finishBumpRegion(); }));
    keep(bus->subscribe<HsdBumpRegionEditRequestedEvent>(
        [this](HsdBumpRegionEditRequestedEvent& e) { editBumpRegion(e.index); }));
    keep(bus->subscribe<HsdBumpRegionDeleteRequestedEvent>(
        [this](HsdBumpRegionDeleteRequestedEvent& e) { deleteBumpRegion(e.index); }));
    keep(bus->subscribe<HsdBumpRegionClearRequestedEvent>(
        [this](HsdBumpRegionClearRequestedEvent&) { clearBumpRegions(); }));
    keep(bus->subscribe<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) { onActiveToolChanged(e.toolId); }));
    keep(bus->subscribe<HsdCranialStepActiveChangedEvent>(
        [this](HsdCranialStepActiveChangedEvent& e) { onStepActiveChanged(e.active); }));
    keep(bus->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { onDefaultMeshLoaded(); }));
    // committed_ follows this event and is not set in commitTarget, so an undone commit, announced
    // with false, opens live previews again and makes "default" the source head once more.
    keep(bus->subscribe<HelmetTargetCommittedEvent>(
        [this](HelmetTargetCommittedEvent& e) { committed_ = e.committed; }));
    keep(bus->subscribe<HelmetTargetCommitRequestedEvent>(
        [this](HelmetTargetCommitRequestedEvent&) { commitTarget(); }));
    keep(bus->subscribe<HelmetClearanceMapToggledEvent>(
        [this](HelmetClearanceMapToggledEvent& e) { onClearanceMapToggled(e.on); }));
}

// ---- scene helpers ------------------------------------------------------------------------

ortivex::ISceneView* HelmetTargetHandler::view() const { return scene_.activeView(); }

vtkRenderer* HelmetTargetHandler::renderer() const { return scene_.activeRenderer(); }

void HelmetTargetHandler::render() { scene_.requestRender(); }

void HelmetTargetHandler::publishStatus()
{
    if (bus_)
        bus_->publish(HelmetDesignStatusChangedEvent {});
}

void HelmetTargetHandler::hint(const char* key, int durationMs)
{
    if (bus_)
        bus_->publish(OverlayHintRequestedEvent {Lang::tr(key).toStdString(), durationMs});
}

Mesh* HelmetTargetHandler::sceneMesh(const std::string& name) const
{
    return scene::findMesh(meshModule_, name);
}

// Takes the actor out of the view before the entry is erased, because afterwards the actor could
// no longer be reached by name. An unknown name is ignored.
void HelmetTargetHandler::removeSceneMesh(const std::string& name)
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes)
        return;
    auto it = meshes->meshes.find(name);
    if (it == meshes->meshes.end())
        return;
    if (it->second && it->second->actor)
        if (ortivex::ISceneView* v = view(); v && v->hasProp(it->second->actor))
            v->removeActor(it->second->actor);
    meshes->meshes.erase(it);
}

// Replaces the mesh of that name and puts its actor into the view. The null checks come before the
// removal, so a null polyData leaves the earlier mesh in place. The returned pointer refers to the
// stored entry and must not be used after the next removal or replacement of that name.
Mesh* HelmetTargetHandler::showSceneMesh(const std::string& name, vtkPolyData* polyData)
{
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    if (!meshes || !polyData)
        return nullptr;
    removeSceneMesh(name);
    meshes->setMesh(name, Mesh(polyData));
    Mesh* stored = sceneMesh(name);
    if (stored && stored->actor)
        if (ortivex::ISceneView* v = view())
            v->addActor(stored->actor);
    return stored;
}

// After a commit "default" is the target itself, and another run on it would add growth to a head
// that has already grown. The baseline from before the commit is used instead, with "default" as
// the fallback when no baseline has points. Null means there is no usable head.
vtkPolyData* HelmetTargetHandler::targetSourceHead() const
{
    if (committed_ && hasPoints(baselineHead_))
        return baselineHead_;
    Mesh* head = sceneMesh("default");
    return head && hasPoints(head->polyData) ? head->polyData.Get() : nullptr;
}

// Height of the ears from marker types 3 and 4: the mean when both are placed (12 and 16 give 14),
// the single one otherwise. NaN stands for no ear marker, so a caller must test for it and not
// compare with 0.
double HelmetTargetHandler::earLevelZ() const
{
    HeadMarkerHandler* handler = meshModule_ ? meshModule_->getHeadMarkerHandler() : nullptr;
    const auto left = firstMarkerOfType(handler, 3);
    const auto right = firstMarkerOfType(handler, 4);
    if (left && right)
        return ((*left)[2] + (*right)[2]) * 0.5;
    if (left)
        return (*left)[2];
    if (right)
        return (*right)[2];
    return std::numeric_limits<double>::quiet_NaN();
}

// The ears count only as a pair here, unlike in earLevelZ, where a single one is enough. The has
// flags tell which positions were filled in.
CalvariaLandmarks HelmetTargetHandler::calvariaLandmarks() const
{
    CalvariaLandmarks landmarks;
    HeadMarkerHandler* handler = meshModule_ ? meshModule_->getHeadMarkerHandler() : nullptr;
    if (!handler)
        return landmarks;
    const auto left = firstMarkerOfType(handler, 3);
    const auto right = firstMarkerOfType(handler, 4);
    if (left && right) {
        landmarks.hasEars = true;
        landmarks.leftEar = *left;
        landmarks.rightEar = *right;
    }
    // The order is a priority: type 5 wins over 1, and 1 over 0, whatever their order in the
    // marker list.
    for (int type : {5, 1, 0}) {
        if (const auto front = firstMarkerOfType(handler, type)) {
            landmarks.hasFront = true;
            landmarks.front = *front;
            break;
        }
    }
    return landmarks;
}

// Shows or hides the target with the step. The head stays visible in both cases and is dimmed only
// when a target with points exists and the step is active; the calvaria mesh is hidden either way.
void HelmetTargetHandler::showTargetForStep(bool active)
{
    bool targetShown = false;
    if (Mesh* target = sceneMesh("helmetTarget"); target && hasPoints(target->polyData) && target->actor) {
        target->actor->SetVisibility(active);
        targetShown = true;
    }
    if (Mesh* calvaria = sceneMesh("helmetCalvaria"); calvaria && calvaria->actor)
        calvaria->actor->SetVisibility(false);
    if (Mesh* head = sceneMesh("default"); head && head->actor) {
        head->actor->SetVisibility(true);
        head->actor->GetProperty()->SetOpacity(targetShown && active ? kHeadOpacityWithTarget : 1.0);
    }
    render();
}

// ---- target apply ---------------------------------------------------------------------------

void HelmetTargetHandler::onApply(const HelmetTargetApplyRequestedEvent& event)
{
    // The committed head is the design surface, so previews no longer start; a full run still
    // does.
    if (event.live && committed_) {
        // The task card can still be open here: endTargetJob leaves it up for a waiting request,
        // and a commit may come before that request is delivered. While a job is running, its own
        // end closes the card.
        if (taskShown_ && !busy_.load()) {
            taskShown_ = false;
            if (bus_)
                bus_->publish(BackgroundTaskFinishedEvent {false});
        }
        return;
    }
    // Claims the job slot in one step. Only the newest waiting request is kept: with A running, B
    // is overwritten by C, so a dragged slider does not build up a queue.
    if (busy_.exchange(true)) {
        pendingApply_ = event;
        return;
    }
    previewRunning_ = event.live;
    vtkPolyData* head = targetSourceHead();
    // The slot is already claimed at this point, so the failure also has to pass through
    // endTargetJob, or later requests would wait for ever.
    if (!head) {
        reportTargetFailure(event.requestId, "hel_err_target_no_head");
        endTargetJob(false);
        return;
    }
    startTargetJob(event, head);
}

void HelmetTargetHandler::startTargetJob(const HelmetTargetApplyRequestedEvent& event, vtkPolyData* head)
{
    auto input = std::make_shared<HelmetTargetJobInput>();
    // The job works on its own copy, because the main thread may replace or remove the scene mesh
    // while the job runs.
    input->head = deepCopyPolyData(head);
    // Each run before a commit renews the baseline from the current head. After a commit it has to
    // stay as it is, since targetSourceHead relies on it being the head from before.
    if (!committed_) {
        baselineHead_ = deepCopyPolyData(head);
        setHelmetBaselineHead(baselineHead_);
    }

    HelmetSession& session = HelmetSession::instance();
    storeDesignParameters(event);
    if (!event.live) {
        session.appendLog("GrowthShell hedef başlatıldı requestId=" + event.requestId
                          + " shellOffset=" + std::to_string(event.shellOffsetMm));
        publishStatus();
    }

    // Marks volume profiles requested earlier as outdated; onVolumeProfileRequested compares this
    // count when its result arrives.
    ++targetJobsStarted_;

    input->landmarks = calvariaLandmarks();
    input->sym = event.sym;
    input->ratio = event.ratio;
    input->local = event.local;
    input->targetCiPct = event.targetCiPct;
    input->targetCvaiPct = event.targetCvaiPct;
    input->headCiPct = event.headCiPct;
    input->headCvaiPct = event.headCvaiPct;
    // Only a negative allowance is replaced: -1 becomes 10, while 0 stays 0.
    input->shellOffsetMm = event.shellOffsetMm < 0.0 ? 10.0 : event.shellOffsetMm;
    input->coarseSampling = event.coarseSampling;
    input->live = event.live;
    input->bumpVertexSets = collectBumpVertexSets();
    input->earLevelZ = earLevelZ();

    if (taskShown_ && taskShownLive_ && !event.live && bus_) {
        // The full build follows a preview still on the card: the card says so.
        bus_->publish(BackgroundTaskFinishedEvent {false});
        taskShown_ = false;
    }
    // A chain of previews shares one card. It is still open when this run was waiting behind the
    // previous one, so it is started only when none is shown.
    if (!taskShown_) {
        taskShown_ = true;
        taskShownLive_ = event.live;
        if (bus_)
            bus_->publish(BackgroundTaskStartedEvent {
                Lang::tr(event.live ? "hel_target_busy_preview" : "hsd_target_busy").toStdString()});
    }
    if (bus_)
        bus_->publish(BackgroundTaskProgressEvent {10});

    launchTargetJob(std::move(input), event.requestId, event.autoChain, event.linerMm);
}

// Keeps the request's figures in the session, clamped to 0..1, while the job gets them unclamped:
// a local of -1 is stored as 0 but reaches the job as -1. A liner thickness of 0 or less keeps the
// stored one.
void HelmetTargetHandler::storeDesignParameters(const HelmetTargetApplyRequestedEvent& event)
{
    HelmetSession& session = HelmetSession::instance();
    HelmetDesignParameters params = session.snapshot().params;
    params.targetAlpha = std::clamp(event.sym, 0.0, 1.0);
    params.ciCorrectionStrength = std::clamp(event.ratio, 0.0, 1.0);
    params.spectrumFactor = std::clamp(event.local, 0.0, 1.0);
    params.targetCiPct = requestedTargetCi(event.targetCiPct, event.headCiPct, params.targetCiPct);
    if (event.linerMm > 0.0)
        params.linerMm = event.linerMm;
    session.setDesignParameters(params);
}

void HelmetTargetHandler::launchTargetJob(std::shared_ptr<HelmetTargetJobInput> input, const std::string& requestId,
                                          bool autoChain, double linerMm)
{
    ToolJob<HelmetTargetResult> job;
    job.leaseHistory = false;
    job.work = [input](const ToolJobControl& control) {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        const auto progress = [&control](int percent) { control.progress(percent); };
        // Moves the input out of the shared pointer, so this work can run only once and nothing
        // may read the input after the start.
        return runHelmetTargetJob(std::move(*input), progress, static_cast<double>(now.count()));
    };
    job.onProgress = [this](int percent) {
        if (taskShown_ && bus_)
            bus_->publish(BackgroundTaskProgressEvent {percent});
    };
    // Copied before the start, because the work empties the input on another thread. The growth is
    // the value after the replacement of negatives, so a request with -1 is judged against 10.
    const TargetAsk ask {input->targetCvaiPct, input->targetCiPct, input->shellOffsetMm};
    job.onResult = [this, requestId, ask, autoChain, linerMm](HelmetTargetResult result) {
        finishTargetJob(requestId, ask, std::move(result), autoChain, linerMm);
    };
    job.onStopped = [this, requestId](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::Cancelled)
            return;
        qWarning("Helmet target job ended without a result: %s", detail.c_str());
        // After a commit the committed target stays; otherwise the failure is answered like a failed target.
        if (!std::exchange(jobOutdatedByCommit_, false))
            reportTargetFailure(requestId);
        endTargetJob(false);
    };
    targetJob_.start(std::move(job));
}

// Takes over a finished job on the main thread. A result that a commit has overtaken is dropped
// first; then come the profile and the calvaria, the target mesh, the session and the answer. The
// slot is released before the automatic chain goes on.
void HelmetTargetHandler::finishTargetJob(const std::string& requestId, const TargetAsk& ask,
                                          HelmetTargetResult result, bool autoChain, double linerMm)
{
    if (jobOutdatedByCommit_) {
        // The user confirmed the target shown before this job ended: the
        // committed head stays the only design surface.
        jobOutdatedByCommit_ = false;
        endTargetJob(false);
        return;
    }
    // The profile and the calvaria do not depend on the target's success, so they are delivered
    // before the check for failure. The "-vol" suffix sets this profile apart from those asked for
    // directly.
    if (result.profileValid)
        publishVolumeProfileReady(requestId + "-vol", result);
    if (hasPoints(result.calvariaMesh))
        if (Mesh* calvaria = showSceneMesh("helmetCalvaria", result.calvariaMesh); calvaria && calvaria->actor) {
            calvaria->actor->SetVisibility(false);
            calvaria->actor->SetPickable(false);
        }
    HelmetSession& session = HelmetSession::instance();
    for (const std::string& warning : result.warnings)
        session.appendLog("Kalvarya: " + warning);

    // A result that claims success but has no points is answered as a failure as well.
    if (!result.ok || !hasPoints(result.mesh)) {
        reportTargetFailure(requestId);
        endTargetJob(false);
        return;
    }
    if (taskShown_ && bus_)
        bus_->publish(BackgroundTaskProgressEvent {90});
    if (!showSceneMesh("helmetTarget", result.mesh)) {
        reportTargetFailure(requestId);
        endTargetJob(false);
        return;
    }
    // Has to be set before applyTargetColouring, which reads the flag and the range to choose
    // between relief colours and the plain look.
    reliefAvailable_ = result.reliefValid;
    reliefRangeMm_ = {result.reliefMinMm, result.reliefMaxMm};
    applyTargetColouring();
    if (Mesh* head = sceneMesh("default"); head && head->actor) {
        head->actor->SetVisibility(true);
        head->actor->GetProperty()->SetOpacity(kHeadOpacityWithTarget);
    }

    // The session and the log get "Unknown" for an empty via, while the event below carries it
    // empty.
    const std::string via = result.via.empty() ? "Unknown" : result.via;
    session.setTargetResult(true, result.watertight, via, result.confidence);
    if (result.scanAssessment)
        session.setScanAssessment(*result.scanAssessment);
    if (result.targetAssessment)
        session.setTargetAssessment(*result.targetAssessment);
    // previewRunning_ is cleared by endTargetJob, so it must be read before that call.
    if (!previewRunning_)
        session.appendLog("Hedef uygulandı via=" + via + " conf=" + fixed(result.confidence, 3) + " shellOffset="
            + fixed(result.shellOffsetMm, 1) + " α=" + fixed(result.alpha, 2) + " CI " + fixed(result.headCiPct, 1)
            + "→" + fixed(result.targetCiPct, 1) + " CVAI " + fixed(result.headCvaiPct, 1) + "→"
            + fixed(result.targetCvaiPct, 1) + " requestId=" + requestId);

    publishStatus();
    // The values are matched to the event's fields by position, so a field added or moved in the
    // struct has to be followed here. The empty braces are errorKey.
    if (bus_)
        bus_->publish(TargetShapeGeneratedEvent {requestId, result.confidence, result.watertight, true,
            result.via, result.headCiPct, result.targetCiPct, result.headCvaiPct, result.targetCvaiPct,
            result.areaGrowthPct, result.maxLiftMm, result.shellOffsetMm, result.alpha, result.reliefValid,
            result.reliefMinMm, result.reliefMaxMm, {}, result.cvaiOutOfReach, ask.cvaiPct, ask.ciPct,
            ask.growthMm});
    render();
    // Frees the slot and posts a waiting request, which therefore runs only after this method has
    // returned.
    endTargetJob(true);

    if (autoChain) {
        const std::string zonesId = requestId + "-auto-zones";
        // The id and the liner are stored before the request goes out, so that an answer delivered
        // during the publish already finds them.
        pendingZonesRequestId_ = zonesId;
        pendingLinerMm_ = linerMm;
        if (bus_)
            bus_->publish(HelmetZonesApplyRequestedEvent {zonesId, 1.5, 2.5, 6.0, 8.0, 8.0});
    }
}

// Common end of a target job. busy_ must be cleared before the waiting request is started, or
// onApply would only put it back in the queue.
void HelmetTargetHandler::endTargetJob(bool success)
{
    previewRunning_ = false;
    busy_.store(false);
    // With a request waiting the card stays open, so that it does not flicker between two
    // previews.
    if (taskShown_ && !pendingApply_) {
        taskShown_ = false;
        if (bus_)
            bus_->publish(BackgroundTaskFinishedEvent {success});
    }
    startPendingApply();
}

// Empties pendingApply_ before the request is delivered and posts it instead of calling onApply,
// so the callback of the ended job can return first.
void HelmetTargetHandler::startPendingApply()
{
    if (!pendingApply_)
        return;
    HelmetTargetApplyRequestedEvent request = std::move(*pendingApply_);
    pendingApply_.reset();
    dispatcher_.post([this, request]() { onApply(request); });
}

// Answers a failed request and resets the session's result, but does not release the slot: callers
// go on with endTargetJob. An earlier "helmetTarget" mesh stays in the scene. The asked figures
// keep their defaults in this answer.
void HelmetTargetHandler::reportTargetFailure(const std::string& requestId, const char* errorKey)
{
    HelmetSession& session = HelmetSession::instance();
    session.setTargetResult(false, false, "None", 0.0);
    session.appendLog("Hedef üretim başarısız requestId=" + requestId);
    publishStatus();
    if (bus_) {
        TargetShapeGeneratedEvent failed;
        failed.requestId = requestId;
        failed.success = false;
        failed.errorKey = errorKey;
        bus_->publish(failed);
    }
}

// Second link of the automatic chain. Only the answer with the stored id counts, so zones applied
// by hand do not trigger the inner surfaces.
void HelmetTargetHandler::onZonesApplied(const HelmetZonesAppliedEvent& event)
{
    if (!pendingZonesRequestId_ || *pendingZonesRequestId_ != event.requestId)
        return;
    const double linerMm = pendingLinerMm_;
    // Cleared before the check for success, so a failed zones step ends the chain for good.
    pendingZonesRequestId_.reset();
    if (!event.success || !bus_)
        return;
    // The zones step answers before it gives up its busy state, and a liner
    // request published inside that answer would be refused as busy: it
    // goes out once the zones step has ended.
    EventBus* bus = bus_;
    dispatcher_.post([bus, linerMm]() { bus->publish(InnerSurfaceApplyRequestedEvent {linerMm, true}); });
}

// Sets the look of the target after each new result and each switch of the relief map, so both
// branches have to set every property the other one changes. Relief is drawn opaque, without edges
// or highlights, so that its colours stay readable; otherwise the target is translucent orange
// with edges.
void HelmetTargetHandler::applyTargetColouring()
{
    Mesh* target = sceneMesh("helmetTarget");
    if (!target || !target->actor)
        return;
    // The switch may be on while the current result has no valid relief; the target then keeps the
    // plain look.
    const bool relief = reliefShown_ && reliefAvailable_;
    target->actor->SetVisibility(true);
    // Picks pass through the target, so clicks reach the head beneath it.
    target->actor->SetPickable(false);
    if (vtkPolyDataMapper* mapper = target->mapper) {
        if (relief) {
            mapper->SetLookupTable(makeClearanceLookupTable(0.0, 1.0));
            // This mode makes the mapper look up the array by the name selected next; the array
            // need not be the active scalars of the mesh.
            mapper->SetScalarModeToUsePointFieldData();
            mapper->SelectColorArray("HelmetReliefMm");
            mapper->SetScalarRange(reliefRangeMm_[0], reliefRangeMm_[1]);
            mapper->ScalarVisibilityOn();
        } else {
            mapper->ScalarVisibilityOff();
        }
        // The negative offset draws the target slightly in front, which avoids flicker where it
        // lies on the head's surface.
        mapper->SetResolveCoincidentTopologyToPolygonOffset();
        mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-1.0, -1.0);
    }
    vtkProperty* property = target->actor->GetProperty();
    property->SetColor(0.92, 0.45, 0.12);
    property->SetOpacity(relief ? 1.0 : 0.38);
    property->SetRepresentationToSurface();
    property->SetEdgeVisibility(!relief);
    property->SetEdgeColor(0.98, 0.55, 0.10);
    property->SetLineWidth(1.4f);
    property->SetLighting(true);
    property->SetSpecular(relief ? 0.0 : 0.2);
    property->SetAmbient(relief ? 0.32 : 0.25);
}

void HelmetTargetHandler::onClearanceMapToggled(bool on)
{
    if (on == reliefShown_)
        return;
    reliefShown_ = on;
    applyTargetColouring();
    render();
}

// Bump regions, baseline and commit state belong to the replaced head. If committed_ stayed set,
// the next run would start from the old baseline and previews would be refused.
void HelmetTargetHandler::onDefaultMeshLoaded()
{
    clearBumpRegions();
    committed_ = false;
    baselineHead_ = nullptr;
    clearHelmetBaselineHead();
    HelmetSession::instance().setTargetCommitted(false);
}

void HelmetTargetHandler::onStepActiveChanged(bool active)
{
    if (!active && drawingMode_)
        leaveDrawingMode();
    setBumpVisualsVisible(active);
    showTargetForStep(active);
}

// ---- commit ------------------------------------------------------------------------------------

void HelmetTargetHandler::commitTarget()
{
    Mesh* target = sceneMesh("helmetTarget");
    if (committed_ || !target || !hasPoints(target->polyData))
        return;
    // The first check comes before anything is changed, so a locked history costs no scene update;
    // no command exists yet, hence the null.
    if (commandManager_ && commandManager_->rejectIfHistoryLocked("pushCommand", nullptr)) {
        hint("hel_err_commit_locked", 3000);
        publishStatus();
        return;
    }
    // The committed head needs its own data, since the target mesh can be replaced by a later run.
    // The relief array serves only the target's colouring and is not carried over.
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(target->polyData);
    copy->GetPointData()->RemoveArray("HelmetReliefMm");
    auto command = std::make_unique<HelmetCommitTargetAsDefaultCommand>(meshModule_, view(), bus_, copy);
    command->execute();
    // Such a command is not pushed, and the waiting request and a running job go on as before.
    if (!command->recordsInHistory())
        return;
    // The scene has changed already; when the history got locked meanwhile
    // (a listener of the replaced head started a job) it refuses the entry,
    // and the scene goes back so that nothing is left that undo could not reach.
    if (commandManager_ && commandManager_->rejectIfHistoryLocked("pushCommand", command.get())) {
        command->undo();
        hint("hel_err_commit_locked", 3000);
        publishStatus();
        return;
    }
    if (commandManager_)
        commandManager_->pushCommand(std::move(command));
    // Requests made before the commit are answered by it.
    pendingApply_.reset();
    // A job still running was started for the head before the commit. The flag makes
    // finishTargetJob drop its result, or onStopped keep quiet about its failure; with no job
    // running it stays false, so the next result is not lost.
    jobOutdatedByCommit_ = busy_.load();
    // Looked up only now, because the command has replaced the mesh of that name. The new head
    // gets the plain style and full opacity instead of the dimmed one.
    Mesh* head = sceneMesh("default");
    if (head && head->actor) {
        if (viewport_ && viewport_->sceneLayer())
            viewport_->sceneLayer()->setActorStyle(head->actor, 0);
        if (head->mapper)
            head->mapper->ScalarVisibilityOff();
        head->actor->GetProperty()->SetOpacity(1.0);
    }
}

// ---- volume profile -------------------------------------------------------------------------------

void HelmetTargetHandler::onVolumeProfileRequested(const CranialVolumeProfileRequestedEvent& event)
{
    const std::string requestId = event.requestId.empty() ? "vol-profile" : event.requestId;
    // One profile at a time: a request that arrives while another is computed is dropped and not
    // queued.
    if (volumeProfileBusy_.exchange(true))
        return;
    vtkPolyData* head = targetSourceHead();
    vtkSmartPointer<vtkPolyData> copy;
    // Copying a large mesh may throw; that ends in the same invalid answer as having no head.
    try {
        if (head)
            copy = deepCopyPolyData(head);
    } catch (...) {
        copy = nullptr;
    }
    if (!copy) {
        // Released before the answer, so a listener may ask again from within it.
        volumeProfileBusy_.store(false);
        publishVolumeProfileReady(requestId, HelmetTargetResult {});
        return;
    }
    // Only the default is chosen here: 0 becomes 4, while 9 is passed on as 9.
    const double step = event.sliceStepMm > 0.0 ? event.sliceStepMm : 4.0;
    ToolJob<HelmetTargetResult> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy), step](
                   const ToolJobControl&) { return computeVolumeProfileResult(copy, step); };
    // Keeps the count of target jobs from the time of the request. When a newer target job has
    // started, this profile is not published, so it cannot replace the "-vol" profile of that job.
    job.onResult = [this, requestId, targetJobs = targetJobsStarted_](HelmetTargetResult result) {
        if (targetJobsStarted_ == targetJobs)
            publishVolumeProfileReady(requestId, result);
        volumeProfileBusy_.store(false);
    };
    job.onStopped = [this, requestId](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::Cancelled)
            return;
        qWarning("Volume profile ended without a result: %s", detail.c_str());
        volumeProfileBusy_.store(false);
        publishVolumeProfileReady(requestId, HelmetTargetResult {});
    };
    volumeProfileJob_.start(std::move(job));
}

// Used for direct requests and for target jobs. A default-constructed result serves as the invalid
// answer. The values follow the field order of the event.
void HelmetTargetHandler::publishVolumeProfileReady(const std::string& requestId, const HelmetTargetResult& r)
{
    if (!bus_)
        return;
    bus_->publish(CranialVolumeProfileReadyEvent {requestId, r.profileValid, r.negativeXVolume, r.positiveXVolume,
        r.totalVolume, r.volumeAsymmetryPct, r.flatterSide, r.sliceSpacingMm, r.sliceZ, r.sliceNegativeXArea,
        r.slicePositiveXArea});
}
