/*
 * Turns picked or computed hinge lines into drawings and then into a cut of the scene mesh. Bus
 * events and direct calls meet in the same methods, and line edits go through a command whose
 * write ends in refreshLine(), so undo and redo redraw just as a pick does. Previewing stores the
 * parameters that a later Apply cuts with, because the Apply event carries none. The cut works on
 * copies of mesh, line and parameters, so the line can be edited or cleared meanwhile; finishCut()
 * then installs the result back on the main thread.
 */
#include "tools/hsd/HsdHingeHandler.h"

#include "core/EventBus.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/hsd/HsdToolStateCommand.h"
#include "tools/hsd/geometry/AutoHingeLine.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkLineSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <chrono>
#include <optional>

namespace {

// Ties the line commands to their purge: makeLinePointsCommand() tags them with it, and activate()
// and clear() remove by it. Both sides must use the same string, or old line edits would stay
// undoable.
constexpr const char* kHingeLineCategory = "hsd_hinge_line";
constexpr const char* kHingeOperation = "hsd_op_hinge";

vtkPolyData* hingeMeshPolyData(IMeshModule* module)
{
    Mesh* mesh = scene::defaultMesh(module);
    return mesh ? mesh->polyData.Get() : nullptr;
}

} // namespace

HsdHingeHandler::HsdHingeHandler(HsdHingeContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
    , cuts_(std::make_unique<ToolJobRunner>(hsdJobServices(context, {})))
{
}

// Unsubscribing comes first because the bus callbacks capture a raw `this`. The flag then goes
// false for line commands still in the history, which hold a pointer to linePoints_.
HsdHingeHandler::~HsdHingeHandler()
{
    if (context_ && context_->bus)
        for (std::uint64_t id : subscriptions_)
            context_->bus->unsubscribe(id);
    alive_->store(false);
}

// Taken by value so that the bus gets a modifiable object, as subscribers receive a non-const
// reference. Without a bus the event is dropped silently.
template <typename E> void HsdHingeHandler::publish(E event)
{
    if (context_ && context_->bus)
        context_->bus->publish(event);
}

void HsdHingeHandler::subscribeToEvents()
{
    // Without a bus the flag stays false, so a later call can still subscribe.
    if (subscribed_ || !context_ || !context_->bus)
        return;
    subscribed_ = true;
    EventBus* bus = context_->bus;
    subscriptions_.push_back(bus->subscribe<HsdHingeActivateRequestedEvent>(
        [this](HsdHingeActivateRequestedEvent&) { activate(); }));
    subscriptions_.push_back(
        bus->subscribe<HsdHingePointPickedEvent>([this](HsdHingePointPickedEvent& event) {
            // Only picks depend on the tool being active; automatic line, Apply and Clear requests
            // are handled in either state.
            if (active_)
                addLinePoint(event.point);
        }));
    subscriptions_.push_back(bus->subscribe<HsdHingeAutoLineRequestedEvent>(
        [this](HsdHingeAutoLineRequestedEvent& event) { autoLine(event); }));
    subscriptions_.push_back(
        bus->subscribe<HsdHingeApplyRequestedEvent>([this](HsdHingeApplyRequestedEvent&) { applyHinge(); }));
    subscriptions_.push_back(
        bus->subscribe<HsdHingeClearRequestedEvent>([this](HsdHingeClearRequestedEvent&) { clear(); }));
}

// Replaces the whole runner, so it belongs before the first cut: callbacks and state of the
// previous runner go with it.
void HsdHingeHandler::setWorkerLauncherForTesting(WorkerLauncher launcher)
{
    cuts_ = std::make_unique<ToolJobRunner>(hsdJobServices(context_, std::move(launcher)));
}

void HsdHingeHandler::waitForCutForTesting()
{
    ToolJobRunner::waitForWorkers(std::chrono::minutes(2));
}

// Writes the line directly instead of through a command, so the line commands must be purged too;
// an undo could otherwise bring back a line from the previous session. The activation event also
// lands here, and the repeated subscribe call is then a no-op.
void HsdHingeHandler::activate()
{
    active_ = true;
    linePoints_.clear();
    if (context_ && context_->commands)
        context_->commands->removeCommandsByCategory(kHingeLineCategory);
    // The line is gone with its points, so its drawing goes too.
    removeActors(previewActors_);
    removeActors(lineActors_);
    render();
    subscribeToEvents();
}

void HsdHingeHandler::deactivate()
{
    active_ = false;
    clear();
}

// The command can outlive the handler in the history, so the redraw callback holds the flag weakly
// and tests it before touching `this`.
std::unique_ptr<ICommand> HsdHingeHandler::makeLinePointsCommand(
    const LinePoints& before, const LinePoints& after)
{
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    return std::make_unique<HsdToolStateCommand<LinePoints>>(
        &linePoints_, before, after, alive_,
        [this, alive] {
            if (auto flag = alive.lock(); flag && flag->load())
                refreshLine();
        },
        "HsdHingeLinePointsCommand", kHingeLineCategory);
}

// Picks A, B, C give {A}, then {A, B}, then {C}: a third pick starts a new line, and undoing it
// restores {A, B}. Without a command manager the pick is ignored, since the line would change with
// no way back.
void HsdHingeHandler::addLinePoint(const std::array<double, 3>& point)
{
    if (!context_ || !context_->commands)
        return;
    LinePoints after;
    if (linePoints_.size() == 1)
        after = {linePoints_.front(), point};
    else
        after = {point}; // the first point, or a new line after a complete one
    context_->commands->executeCommand(makeLinePointsCommand(linePoints_, after));
}

// Runs after each write of a line command. The preview is removed as well, because its slots and
// holes belong to the line before the change. A single point draws nothing but still reports ok,
// with the status asking for the second one.
void HsdHingeHandler::refreshLine()
{
    removeActors(previewActors_);
    removeActors(lineActors_);
    if (linePoints_.size() == 2) {
        auto source = vtkSmartPointer<vtkLineSource>::New();
        source->SetPoint1(linePoints_[0].data());
        source->SetPoint2(linePoints_[1].data());
        source->Update();
        auto line = vtkSmartPointer<vtkPolyData>::New();
        // Gives the mapper data of its own, so the line source need not outlive this call.
        line->ShallowCopy(source->GetOutput());
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(line);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(0.1, 0.8, 0.1);
        actor->GetProperty()->SetLineWidth(2.0f);
        if (context_ && context_->view)
            context_->view->addActor(actor);
        lineActors_.push_back(actor);
    }
    render();
    if (linePoints_.empty())
        publish(HsdHingePreviewReadyEvent {false, 0, 0, "hsd_hinge_status_need_line"});
    else if (linePoints_.size() == 2)
        publish(HsdHingePreviewReadyEvent {true, 0, 0, "hsd_hinge_status_line_ready"});
    else
        publish(HsdHingePreviewReadyEvent {true, 0, 0, "hsd_hinge_status_pick_second"});
}

void HsdHingeHandler::autoLine(const HsdHingeAutoLineRequestedEvent& request)
{
    const HingeParams params {
        request.cutCount, request.midCutLengthMm, request.offsetMm, request.holeRadiusMm};
    vtkPolyData* mesh = hingeMeshPolyData(context_ ? context_->meshModule : nullptr);
    if (!mesh) {
        publish(HsdHingePreviewReadyEvent {false, 0, 0, "hsd_hinge_status_no_mesh"});
        return;
    }
    std::optional<std::array<double, 3>> ear;
    if (HeadMarkerHandler* markers = context_->meshModule->getHeadMarkerHandler())
        ear = scene::headMarkerWorldPosition(
            markers->firstMarkerOfType(request.rightSide ? HeadMarker::RightEar : HeadMarker::LeftEar));
    // The ear marker contributes only its second coordinate; the 0.0 passed without a marker goes
    // together with a false flag.
    const AutoHingeLine line = computeAutoHingeLine(mesh, request.rightSide, ear.has_value(),
        ear ? (*ear)[1] : 0.0, request.lengthMm, request.shiftMm, request.angleDeg);
    if (!line.ok) {
        publish(HsdHingePreviewReadyEvent {false, 0, 0, line.statusKey});
        return;
    }
    if (!context_->commands)
        return;
    // A locked history refuses the edit (and says so); the old line stays.
    if (!context_->commands->executeCommand(makeLinePointsCommand(linePoints_, {line.p0, line.p1})))
        return;
    lastAutoSide_ = request.rightSide;
    // Must follow the command, whose redraw removes preview actors. A successful request therefore
    // reports twice: first the line as ready, then the preview with its counts.
    preview(params);
}

void HsdHingeHandler::preview(const HingeParams& params)
{
    // Stored before the checks, so the values are kept for refresh() and Apply even when there is
    // no line or mesh to preview.
    params_ = params;
    if (linePoints_.size() < 2) {
        publish(HsdHingePreviewReadyEvent {false, 0, 0, "hsd_hinge_status_need_line"});
        return;
    }
    vtkPolyData* mesh = hingeMeshPolyData(context_ ? context_->meshModule : nullptr);
    if (!mesh) {
        publish(HsdHingePreviewReadyEvent {false, 0, 0, "hsd_hinge_status_no_mesh"});
        return;
    }
    removeActors(previewActors_);
    const HingePattern pattern
        = patternService_.buildPattern(linePoints_[0], linePoints_[1], mesh, params_, false);
    previewActors_ = patternService_.buildPreviewActors(pattern, params_);
    if (context_->view) {
        for (const auto& actor : previewActors_)
            context_->view->addActor(actor);
    }
    render();
    publish(HsdHingePreviewReadyEvent {true, static_cast<int>(pattern.slotLines.size()),
        static_cast<int>(pattern.holes.size()), "hsd_hinge_status_preview_ready"});
}

// Publishes no preview event itself, unlike an undo that empties the line.
void HsdHingeHandler::clear()
{
    // An Apply waiting at the gate is withdrawn; a running cut goes on.
    if (context_ && context_->gate)
        context_->gate->cancelPending(cuts_.get());
    linePoints_.clear();
    if (context_ && context_->commands)
        context_->commands->removeCommandsByCategory(kHingeLineCategory);
    removeActors(lineActors_);
    removeActors(previewActors_);
    render();
}

// Also the retry entry for an Apply that waited at the gate. Line and mesh are checked afresh
// because either may have changed during the wait; activate(), for example, empties the line
// without withdrawing the waiting Apply.
void HsdHingeHandler::applyHinge()
{
    if (cuts_->running())
        return; // this handler's cut is running
    if (linePoints_.size() < 2) {
        publish(HsdHingeApplyFinishedEvent {false, "hsd_hinge_status_need_line"});
        return;
    }
    vtkPolyData* mesh = hingeMeshPolyData(context_ ? context_->meshModule : nullptr);
    if (!mesh) {
        publish(HsdHingeApplyFinishedEvent {false, "hsd_hinge_status_no_mesh"});
        return;
    }
    startHingeCut(mesh);
}

void HsdHingeHandler::startHingeCut(vtkPolyData* source)
{
    auto work = vtkSmartPointer<vtkPolyData>::New();
    // Copied on the main thread before the job starts, so the worker never reads the scene mesh
    // while it may be edited.
    work->DeepCopy(source);
    const LinePoints line {linePoints_[0], linePoints_[1]};
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.gateOperation = kHingeOperation;
    job.retryWhenFree = [this] { applyHinge(); };
    job.onGateBusy = [this](const std::string& running) { publish(HsdHingeApplyBlockedEvent {running}); };
    // Captures values only, not `this`, and uses its own pattern service, so the worker touches no
    // handler state and may outlast the handler.
    job.work = [work = std::move(work), line, params = params_](const ToolJobControl& control) {
        return HingePatternService().cutMesh(
            line[0], line[1], work, params, [&control](int percent) { control.progress(percent); },
            control.cancelFlag());
    };
    job.onProgress = [this](int percent) { publish(HsdHingeApplyProgressEvent {percent}); };
    // The revision is taken from the source at the start, not from the copy, so that finishCut()
    // can tell whether the scene mesh was replaced or modified during the cut.
    job.onResult = [this, revision = SurfaceRevision::of(source), line](
                       vtkSmartPointer<vtkPolyData> result) { finishCut(revision, line, std::move(result)); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        // A locked history yields two events, the rejection and then the failed finish; other
        // stops yield only the latter.
        if (end == ToolJobEnd::HistoryLocked)
            publish(HistoryMutationRejectedEvent {"hsd_hinge", ""});
        publish(HsdHingeApplyFinishedEvent {false, "hsd_hinge_status_cut_failed"});
    };
    if (cuts_->start(std::move(job)) == ToolJobRunner::Start::Started)
        publish(HsdHingeApplyStartedEvent {});
}

void HsdHingeHandler::finishCut(
    const SurfaceRevision& source, const LinePoints& line, vtkSmartPointer<vtkPolyData> result)
{
    CommandManager* commands = context_->commands;
    // The callback returns false when there is no command manager or the history refuses the
    // command, which makes the installation count as failed.
    const bool installed = installPatternCut(context_->meshModule, context_->view, source.surface,
        source.stamp, result, [commands](std::unique_ptr<ICommand> command) {
            return commands && commands->executeCommand(std::move(command));
        });
    if (!installed) {
        publish(HsdHingeApplyFinishedEvent {false, "hsd_hinge_status_cut_failed"});
        return;
    }
    // Safe for the events below because `line` refers to the job's copy, not to linePoints_, which
    // this empties. After a failed installation this is not reached, so the user can apply the
    // same line again.
    clear();
    publish(HsdHingeAppliedEvent {lastAutoSide_, line[0], line[1]});
    publish(HsdHingeApplyFinishedEvent {true, "hsd_hinge_status_applied"});
}

void HsdHingeHandler::removeActors(std::vector<vtkSmartPointer<vtkActor>>& actors)
{
    if (context_ && context_->view)
        for (const auto& actor : actors)
            context_->view->removeActor(actor);
    // Emptied even without a view, so the lists never keep actors of an outdated line.
    actors.clear();
}

void HsdHingeHandler::render()
{
    if (context_ && context_->view)
        context_->view->requestRender();
}
