/*
 * Runs the lid step on the main thread: it plans a preview, shows it, and cuts the previewed seam
 * into the mesh on request. A preview request becomes a plan that travels to a worker and back. It
 * is then checked against the live mesh and drawn, which fills the seam lines, lock records and
 * ready flag that Apply depends on. Apply sends a copy of the mesh through the cut runner, and the
 * result is installed as a command before the locks turn into ghosts and the seats are announced.
 * Bus events drive both paths, and outcomes go back out on the same bus. Later surface
 * replacements are compared with the applied locks to decide whether these are shown, hidden or
 * dropped.
 */
#include "tools/hsd/HsdLidHandler.h"

#include "core/EventBus.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/volume/VolumeEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <chrono>
#include <optional>

namespace {

constexpr double kLidLockColour[3] = {0.55, 0.58, 0.62};
constexpr double kLidLockOpacity = 0.85;
constexpr double kLidGhostColour[3] = {0.55, 0.75, 1.0};
constexpr double kLidGhostOpacity = 0.35;
/// Lock footprints are grown by this much when open edges near them are
/// told apart from the shell's rims.
constexpr double kLidLockBoxMarginMm = 2.0;

// Null when there is no default mesh or it has no polydata, so callers need one check for both
// cases.
vtkPolyData* lidDefaultPolyData(IMeshModule* module)
{
    Mesh* mesh = scene::defaultMesh(module);
    return mesh ? mesh->polyData.Get() : nullptr;
}

vtkSmartPointer<vtkActor> makeLidLockActor(vtkPolyData* mesh)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(mesh);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(kLidLockColour[0], kLidLockColour[1], kLidLockColour[2]);
    actor->GetProperty()->SetOpacity(kLidLockOpacity);
    return actor;
}

} // namespace

// Previews and cuts get a runner each, so clear() can cancel a plan without touching a cut that is
// under way.
HsdLidHandler::HsdLidHandler(HsdLidContext* context)
    : context_(context)
    , previews_(std::make_unique<ToolJobRunner>(hsdJobServices(context, {})))
    , cuts_(std::make_unique<ToolJobRunner>(hsdJobServices(context, {})))
    , planComputer_(&HsdLidHandler::computePlan)
    , commandRunner_([this](std::unique_ptr<ICommand> command) {
        // Without a context or command manager this answers false, which finishCut() reports as a
        // failed cut.
        return context_ && context_->commands && context_->commands->executeCommand(std::move(command));
    })
{
}

HsdLidHandler::~HsdLidHandler()
{
    // The subscribed callbacks capture `this`, so they must be off the bus before the members they
    // use are destroyed.
    if (context_ && context_->bus)
        for (std::uint64_t id : subscriptions_)
            context_->bus->unsubscribe(id);
}

// Takes the event by value, so a temporary can be passed and the bus still gets an object it can
// hand to handlers as a non-const reference.
template <typename E> void HsdLidHandler::publish(E event)
{
    if (context_ && context_->bus)
        context_->bus->publish(event);
}

void HsdLidHandler::subscribeToEvents()
{
    if (subscribed_ || !context_ || !context_->bus)
        return;
    // Both activate() and onAutoPreview() come through here. Without the flag, a second pass would
    // register the callbacks again and each request would be handled twice.
    subscribed_ = true;
    EventBus* bus = context_->bus;
    subscriptions_.push_back(
        bus->subscribe<HsdLidClearRequestedEvent>([this](HsdLidClearRequestedEvent&) { clear(); }));
    subscriptions_.push_back(bus->subscribe<HsdHingeAppliedEvent>([this](HsdHingeAppliedEvent& event) {
        // Only remembered here: the hinge enters the next plan, and a preview already on screen is
        // not recomputed.
        hingeApplied_ = true;
        hingeP0_ = event.p0;
        hingeP1_ = event.p1;
    }));
    subscriptions_.push_back(bus->subscribe<HsdLidAutoPreviewRequestedEvent>(
        [this](HsdLidAutoPreviewRequestedEvent& event) { onAutoPreview(event); }));
    subscriptions_.push_back(bus->subscribe<HsdLidAutoApplyRequestedEvent>(
        [this](HsdLidAutoApplyRequestedEvent&) { onAutoApply(); }));
    subscriptions_.push_back(
        bus->subscribe<VolumeApplyFinishedEvent>([this](VolumeApplyFinishedEvent& event) {
            // The volume step built the locks into the shell: the ghosts go.
            if (event.success && !locks_.empty()) {
                setLocksVisible(false);
                render();
            }
        }));
    subscriptions_.push_back(bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { onSurfaceReplaced(); }));
}

void HsdLidHandler::setWorkerLauncherForTesting(WorkerLauncher launcher)
{
    // The launcher is copied for the first runner and moved into the second, so both start their
    // workers the same way.
    previews_ = std::make_unique<ToolJobRunner>(hsdJobServices(context_, launcher));
    cuts_ = std::make_unique<ToolJobRunner>(hsdJobServices(context_, std::move(launcher)));
}

void HsdLidHandler::waitForWorkersForTesting()
{
    ToolJobRunner::waitForWorkers(std::chrono::minutes(2));
}

vtkActor* HsdLidHandler::lockActor(std::size_t index) const
{
    return index < locks_.size() ? locks_[index].actor.Get() : nullptr;
}

const LidLockSeat* HsdLidHandler::lockSeat(std::size_t index) const
{
    return index < locks_.size() ? &locks_[index].seat : nullptr;
}

void HsdLidHandler::activate()
{
    active_ = true;
    subscribeToEvents();
}

void HsdLidHandler::deactivate()
{
    active_ = false;
    clear();
}

void HsdLidHandler::clear()
{
    // An Apply waiting at the gate is withdrawn and a plan still running is
    // dropped; a running cut goes on.
    if (context_ && context_->gate)
        context_->gate->cancelPending(cuts_.get());
    // Left set, this flag would make the next preview's result be thrown away in favour of a
    // request that has already been cleared.
    hasPending_ = false;
    previews_->cancel();
    clearPreview();
}

// ---- preview ------------------------------------------------------------------------------------

void HsdLidHandler::onAutoPreview(const HsdLidAutoPreviewRequestedEvent& request)
{
    active_ = true;
    subscribeToEvents();
    if (previews_->running()) {
        pendingRequest_ = request; // only the newest request waits
        hasPending_ = true;
        return;
    }
    vtkPolyData* source = lidDefaultPolyData(context_ ? context_->meshModule : nullptr);
    if (!source) {
        // Goes through seamStatus() and not straight to the bus, so that locks of an applied cut
        // survive a failed request.
        seamStatus("hsd_lid_status_no_mesh");
        return;
    }
    auto plan = std::make_shared<PreviewPlan>();
    plan->request = request;
    // The worker gets its own copy, taken here: the live surface may be
    // rewritten in place on this thread while the plan is computed.
    plan->meshCopy = vtkSmartPointer<vtkPolyData>::New();
    plan->meshCopy->DeepCopy(source);
    // Identity and counts are compared in onPreviewResult() to tell whether the plan still fits
    // the live mesh. The pointer is only compared there, not dereferenced.
    plan->meshIdentity = source;
    plan->pointCount = source->GetNumberOfPoints();
    plan->cellCount = source->GetNumberOfCells();
    if (HeadMarkerHandler* markers = context_->meshModule->getHeadMarkerHandler()) {
        // With no right ear marker the plan keeps hasEarMarker false, and the y of 0 must not be
        // read as a position.
        const std::optional<std::array<double, 3>> ear
            = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::RightEar));
        if (ear) {
            plan->hasEarMarker = true;
            plan->earMarkerY = (*ear)[1];
        }
    }
    plan->hingeApplied = hingeApplied_;
    plan->hingeP0 = hingeP0_;
    plan->hingeP1 = hingeP1_;
    // Carries over the length from the last plan shown, because the check for an existing cut
    // needs a threshold before any seam has been traced.
    plan->minimumSeamLengthMm = minimumSeamLengthMm_;
    publish(HsdLidPreviewStartedEvent {});
    startPreview(std::move(plan));
}

void HsdLidHandler::startPreview(std::shared_ptr<PreviewPlan> plan)
{
    ToolJob<std::shared_ptr<PreviewPlan>> job;
    job.leaseHistory = false; // a preview changes nothing in the scene
    job.work = [plan, compute = planComputer_](const ToolJobControl&) {
        // A throwing computation becomes an ordinary failed plan, so it takes the same way back
        // through onPreviewResult() as the others. The mesh copy is released here in case the
        // computation had not taken it over yet.
        try {
            compute(*plan);
        } catch (...) {
            plan->meshCopy = nullptr;
            plan->ok = false;
            plan->statusKey = "hsd_lid_status_auto_failed";
        }
        return plan;
    };
    job.onResult = [this](const std::shared_ptr<PreviewPlan>& done) { onPreviewResult(done); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) { onPreviewStopped(end); };
    previews_->start(std::move(job));
}

void HsdLidHandler::onPreviewStopped(ToolJobEnd end)
{
    if (end == ToolJobEnd::Cancelled)
        return; // cleared: the plan is dropped unseen
    // No worker could run the plan, so the preview ends here.
    seamStatus("hsd_lid_status_auto_failed");
}

void HsdLidHandler::onPreviewResult(const std::shared_ptr<PreviewPlan>& plan)
{
    // A newer request outdates this result, whether it succeeded or not, so it is dropped and the
    // waiting one is planned. The flag is lowered first, otherwise the result of that new plan
    // would be dropped too.
    if (hasPending_) {
        hasPending_ = false;
        const HsdLidAutoPreviewRequestedEvent next = pendingRequest_;
        onAutoPreview(next);
        return;
    }
    vtkPolyData* source = lidDefaultPolyData(context_->meshModule);
    if (!source) {
        seamStatus("hsd_lid_status_no_mesh");
        return;
    }
    // This comes before the check of `ok`, since a failure computed on an outdated surface says
    // nothing about the present one.
    if (source != plan->meshIdentity || source->GetNumberOfPoints() != plan->pointCount
        || source->GetNumberOfCells() != plan->cellCount) {
        onAutoPreview(plan->request); // planned on a surface that is gone
        return;
    }
    if (!plan->ok) {
        seamStatus(plan->statusKey);
        return;
    }
    showPlan(*plan);
}

// Replaces what is on screen by the plan and takes its seam lines over by moving them, so the plan
// is used up afterwards.
void HsdLidHandler::showPlan(PreviewPlan& plan)
{
    cutWidthMm_ = plan.request.cutWidthMm;
    // Must come before the new state is stored, because it empties the seam lines and locks. It
    // also resets `applied_`, so a new preview starts as not applied.
    clearPreview();
    alreadyCut_ = plan.alreadyCut;
    minimumSeamLengthMm_ = plan.minimumSeamLengthMm;
    seamPolylines_ = std::move(plan.seamPolylines);
    // The order right, then left fixes the lock indices: lockActor(0) is the right one, and
    // published seats follow the same order.
    const struct {
        bool right;
        const std::array<double, 3>& anchor;
        const LidLockFrame& frame;
        const LidLockPlacement& placement;
    } sides[] = {{true, plan.rightAnchor, plan.rightFrame, plan.rightPlacement},
        {false, plan.leftAnchor, plan.leftFrame, plan.leftPlacement}};
    for (const auto& side : sides) {
        LockRecord record;
        record.seat = LidLockSeat {side.right, side.anchor, plan.seamNormal, cutWidthMm_, side.frame};
        record.mesh = mergeLidLockParts(side.placement);
        // A side whose parts give no mesh still gets its record, without an actor, so the other
        // lock keeps its index and the seat is still announced.
        if (record.mesh) {
            record.actor = makeLidLockActor(record.mesh);
            if (context_->view)
                context_->view->addActor(record.actor);
        }
        locks_.push_back(std::move(record));
    }
    for (const auto& polyline : seamPolylines_)
        for (const auto& actor : makeSeamTubeActors(polyline, cutWidthMm_)) {
            seamActors_.push_back(actor);
            if (context_->view)
                context_->view->addActor(actor);
        }
    render();
    previewReady_ = true;
    publish(HsdLidSeamReadyEvent {true, "hsd_lid_status_auto_ready"});
}

void HsdLidHandler::seamStatus(const std::string& key)
{
    // Clears only when no applied cut with locks is at stake. Otherwise the given key is replaced
    // by the one saying that the applied state was kept.
    if (!applied_ || locks_.empty()) {
        clearPreview();
        publish(HsdLidSeamReadyEvent {false, key});
        return;
    }
    // The cut is in the mesh: its locks stay until the cut is undone.
    publish(HsdLidSeamReadyEvent {false, "hsd_lid_status_keep_applied"});
}

// Also the way back from an applied cut: besides removing the actors it resets `applied_` and
// announces an empty seat. `alreadyCut_` and the minimum seam length stay until the next plan is
// shown.
void HsdLidHandler::clearPreview()
{
    previewReady_ = false;
    seamPolylines_.clear();
    for (const auto& actor : seamActors_)
        removeActor(actor);
    seamActors_.clear();
    for (const LockRecord& record : locks_)
        removeActor(record.actor);
    locks_.clear();
    applied_ = false;
    publish(HsdLidSeatDefinedEvent {false, {}, {}});
    render();
}

void HsdLidHandler::makeLocksGhosts()
{
    for (const LockRecord& record : locks_) {
        if (!record.actor)
            continue;
        record.actor->GetProperty()->SetOpacity(kLidGhostOpacity);
        record.actor->GetProperty()->SetColor(kLidGhostColour[0], kLidGhostColour[1], kLidGhostColour[2]);
    }
}

void HsdLidHandler::setLocksVisible(bool visible)
{
    for (const LockRecord& record : locks_)
        if (record.actor)
            record.actor->SetVisibility(visible ? 1 : 0);
}

// Shares the lock meshes by reference with the event, so receivers see the same polydata that the
// lock actors draw.
void HsdLidHandler::publishSeat()
{
    HsdLidSeatDefinedEvent event;
    event.defined = !locks_.empty();
    for (const LockRecord& record : locks_)
        event.seats.push_back(LidSeatEntry {record.seat, record.mesh});
    // A plan that finds the seam already cut brings no lines of its own, so the ones from this
    // handler's last cut are announced instead.
    event.seamPolylines = seamPolylines_.empty() ? appliedSeamPolylines_ : seamPolylines_;
    publish(std::move(event));
}

void HsdLidHandler::onSurfaceReplaced()
{
    // The replacement made by this tool's own cut arrives before `applied_`
    // is set and is not looked at.
    if (locks_.empty() || !applied_)
        return;
    vtkPolyData* mesh = lidDefaultPolyData(context_->meshModule);
    if (!mesh)
        return;
    std::vector<SeamBox> boxes;
    for (const LockRecord& record : locks_) {
        // A lock without points has no usable bounds and would add a meaningless box.
        if (!record.mesh || record.mesh->GetNumberOfPoints() == 0)
            continue;
        double b[6];
        record.mesh->GetBounds(b);
        // Each box grows on all six sides: a lock spanning x 10 to 20 mm covers 8 to 22 mm here.
        boxes.push_back({b[0] - kLidLockBoxMarginMm, b[1] + kLidLockBoxMarginMm, b[2] - kLidLockBoxMarginMm,
            b[3] + kLidLockBoxMarginMm, b[4] - kLidLockBoxMarginMm, b[5] + kLidLockBoxMarginMm});
    }
    // Tested before the seam: on a surface closed by the volume step the seam may no longer be
    // found, and the locks would then be cleared instead of just hidden.
    if (!hasOpenEdgeOutsideBoxes(mesh, boxes)) {
        // Closed away from the locks: the volume step has built them in.
        setLocksVisible(false);
        render();
        return;
    }
    // The right lock can stand for both, since showPlan() gives the two seats the same seam normal
    // and cut width. A width of 0.8 mm makes the distance passed on 0.8 / 2 + 1 = 1.4 mm.
    const LidLockSeat& seat = locks_.front().seat;
    if (isSeamCutPresent(
            mesh, seat.anchor, seat.seamNormal, seat.cutWidthMm / 2.0 + 1.0, minimumSeamLengthMm_)) {
        // The locks may have been hidden by an earlier volume step, so finding the cut open again
        // brings them back.
        setLocksVisible(true);
        render();
        return;
    }
    clearPreview(); // the cut is gone, as after its undo
}

// ---- cut ----------------------------------------------------------------------------------------

void HsdLidHandler::onAutoApply()
{
    if (cuts_->running())
        return; // this handler's cut is running and ends with its own finish
    vtkPolyData* source = lidDefaultPolyData(context_ ? context_->meshModule : nullptr);
    if (!source) {
        publish(HsdLidSeamCutFinishedEvent {false, "hsd_lid_status_no_mesh"});
        return;
    }
    // Missing seam lines are accepted only when the plan found the seam already cut. After a
    // successful Apply `previewReady_` is false, so a second Apply without a new preview ends
    // here.
    if (previews_->running() || !previewReady_ || locks_.empty()
        || (seamPolylines_.empty() && !alreadyCut_)) {
        publish(HsdLidSeamCutFinishedEvent {false, "hsd_lid_status_auto_no_preview"});
        return;
    }
    // This branch ends at once on the main thread, without worker, gate or history entry, because
    // the mesh does not change.
    if (alreadyCut_) {
        // The seam is in the mesh already: nothing to cut, the lid is defined.
        for (const auto& actor : seamActors_)
            removeActor(actor);
        seamActors_.clear();
        makeLocksGhosts();
        applied_ = true;
        publishSeat();
        previewReady_ = false;
        render();
        publish(HsdLidSeamCutFinishedEvent {true, "hsd_lid_status_auto_done"});
        return;
    }
    startCut(source);
}

void HsdLidHandler::startCut(vtkPolyData* source)
{
    auto work = vtkSmartPointer<vtkPolyData>::New();
    // The copy is made on the main thread before the job starts, so the worker does not read the
    // live surface.
    work->DeepCopy(source);
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.gateOperation = kOperationName;
    job.retryWhenFree = [this] { onAutoApply(); };
    job.onGateBusy = [this](const std::string& running) { publish(HsdLidSeamCutBlockedEvent {running}); };
    // Lines, width and cutter are captured by value, so a clear or a new preview during the cut
    // does not change what the worker is cutting.
    job.work = [work = std::move(work), polylines = seamPolylines_, width = cutWidthMm_,
                   cutter = seamCutter_](const ToolJobControl& control) {
        control.progress(10);
        const std::size_t count = polylines.size();
        vtkSmartPointer<vtkPolyData> current = work;
        bool cut = false;
        for (std::size_t k = 0; k < count && !control.cancelled(); ++k) {
            if (polylines[k].size() >= 2) {
                vtkSmartPointer<vtkPolyData> next = cutter
                    ? cutter(current, polylines[k], control.cancelFlag(), width)
                    : cutSeamPolyline(current, polylines[k], {}, control.cancelFlag(), width);
                // Each successful cut is the input of the next one. A line that fails is passed
                // over and the mesh stays as the previous lines left it.
                if (next) {
                    current = next;
                    cut = true;
                }
            }
            // Maps the lines onto 10 to 90 percent: with two lines the values are 50 and 90, after
            // the initial 10.
            control.progress(10 + static_cast<int>((80 * (k + 1)) / count));
        }
        // Null when no line was cut, so an unchanged copy is not handed on as a result.
        return cut ? current : vtkSmartPointer<vtkPolyData>();
    };
    job.onProgress = [this](int percent) { publish(HsdLidSeamCutProgressEvent {percent}); };
    // The revision is taken when the job is built, so finishCut() can name the surface the copy
    // came from even if the mesh has changed since.
    job.onResult = [this, revision = SurfaceRevision::of(source)](
                       vtkSmartPointer<vtkPolyData> result) { finishCut(revision, std::move(result)); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end == ToolJobEnd::HistoryLocked)
            publish(HistoryMutationRejectedEvent {"hsd_lid", ""});
        // The panel waits for the Apply's end to leave its busy state.
        publish(HsdLidSeamCutFinishedEvent {false, "hsd_lid_seam_status_failed"});
    };
    // Announced only for a job that really started; a busy gate is reported by onGateBusy instead.
    if (cuts_->start(std::move(job)) == ToolJobRunner::Start::Started)
        publish(HsdLidSeamCutStartedEvent {});
}

void HsdLidHandler::finishCut(const SurfaceRevision& source, vtkSmartPointer<vtkPolyData> result)
{
    // The original surface and its stamp go along with the result, tying the installation to the
    // mesh the cut was made from.
    if (!installPatternCut(
            context_->meshModule, context_->view, source.surface, source.stamp, result, commandRunner_)) {
        // Preview and locks stay for another try.
        publish(HsdLidSeamCutFinishedEvent {false, "hsd_lid_seam_status_failed"});
        return;
    }
    for (const auto& actor : seamActors_)
        removeActor(actor);
    seamActors_.clear();
    // Kept apart from the preview's lines, which clearPreview() empties, so that publishSeat() can
    // still announce this seam later.
    appliedSeamPolylines_ = seamPolylines_;
    makeLocksGhosts();
    // Set only after the installation, and before publishSeat(), so that receivers asking
    // isApplied() already see the cut as applied.
    applied_ = true;
    publishSeat();
    previewReady_ = false;
    render();
    publish(HsdLidSeamCutFinishedEvent {true, "hsd_lid_status_auto_done"});
}

void HsdLidHandler::removeActor(vtkActor* actor)
{
    // Accepts null, which lets clearPreview() pass lock records that never got an actor.
    if (actor && context_ && context_->view)
        context_->view->removeActor(actor);
}

void HsdLidHandler::render()
{
    if (context_ && context_->view)
        context_->view->requestRender();
}
