/*
 * Turns flare requests from the event bus into background jobs, and keeps the segment overlays in
 * step with the mesh and the active step. Both apply entry points wrap their computation in a
 * closure and meet in startFlare, which adds the texts, the events and a command factory and hands
 * them to startSplintApply. The remaining subscriptions change segments_, the split state or
 * hidden_ and redraw what is affected. subscribeEvents has to run before any request can arrive
 * through the bus.
 */
#include "tools/splint/SplintFlareHandler.h"

#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/splint/SplintApplyJob.h"
#include "tools/splint/SplintFlareCommand.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/SplintFlareStrategy.h"
#include "tools/splint/SplintStepEvents.h"
#include "tools/splint/SplintToolContext.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <utility>

SplintFlareHandler::SplintFlareHandler(const SplintToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
    , runner_(splint::splintJobServices(context))
{
}

SplintFlareHandler::~SplintFlareHandler()
{
    // Commands left in the history check the token; the runner drops a late result.
    alive_->store(false, std::memory_order_release);
    clearSegments();
    clearSplitMarkers();
}

// Ends picking and cancels the job, but leaves the segments and split points in place for the next
// activation.
void SplintFlareHandler::deactivate()
{
    active_ = false;
    pickMode_ = 0;
    runner_.cancel();
}

void SplintFlareHandler::subscribeEvents()
{
    // Without a bus nothing is subscribed. The lambdas hold a bare this and are not unsubscribed
    // here, so the handler has to live as long as the subscriptions.
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (!bus)
        return;
    bus->subscribe<SplintFlareActivateRequestedEvent>(
        [this](SplintFlareActivateRequestedEvent&) { activate(); });
    bus->subscribe<ApplySplintFlareRequestedEvent>(
        [this](ApplySplintFlareRequestedEvent& e) { applyFlare(e.parameters); });
    bus->subscribe<ApplyFlareSegmentsRequestedEvent>(
        [this](ApplyFlareSegmentsRequestedEvent& e) { applyFlareSegments(e.segments, e.params); });
    bus->subscribe<FlareSegmentPickRequestedEvent>(
        [this](FlareSegmentPickRequestedEvent& e) { onPickRequest(e.mode, e.segmentId); });
    bus->subscribe<FlareSegmentPickedEvent>([this](FlareSegmentPickedEvent& e) { onPick(e.point); });
    bus->subscribe<FlareSegmentRemovedEvent>([this](FlareSegmentRemovedEvent& e) {
        removeSegment(e.segmentId);
        render();
    });
    bus->subscribe<FlareSegmentArcFlippedEvent>([this](FlareSegmentArcFlippedEvent& e) {
        // An unknown id is ignored. A flip keeps both end indices and changes only the direction:
        // with 10 ring vertices, start 2 and end 5, true runs 2, 3, 4, 5 and false runs 2, 1, 0, 9
        // down to 5.
        auto it = segments_.find(e.segmentId);
        if (it == segments_.end())
            return;
        it->second.arcShortWay = e.arcShortWay;
        drawArc(e.segmentId);
        render();
    });
    bus->subscribe<SplintFlareSegmentsClearedEvent>([this](SplintFlareSegmentsClearedEvent&) {
        clearSegments();
        render();
    });
    bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) {
        runner_.cancel();
        clearSegments();
        cancelSplit();
        // Ids start again at 0, and with them the palette colours, which are chosen by id modulo
        // 10.
        nextSegmentId_ = 0;
        if (context_->bus)
            context_->bus->publish(SplintFlareSegmentsClearedEvent {});
    });
    bus->subscribe<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) {
        if (segments_.empty())
            return;
        // While the step is hidden a redraw would bring the overlays back, so only the stamp is
        // reset; refreshSegments runs when the step becomes active again.
        if (hidden_)
            ringsStamp_ = 0;
        else
            refreshSegments();
    });
    bus->subscribe<SplintFlareStepActiveChangedEvent>([this](SplintFlareStepActiveChangedEvent& e) {
        if (e.active) {
            // Repeated events with the same state do nothing. On return the overlays are rebuilt
            // rather than just shown, because the mesh may have been replaced while they were
            // hidden.
            if (!hidden_)
                return;
            hidden_ = false;
            if (!segments_.empty()) {
                refreshSegments();
                render();
            }
        } else if (!hidden_) {
            hidden_ = true;
            hideOverlays();
            render();
        }
    });
    bus->subscribe<FlareSegmentSplitStartRequestedEvent>(
        [this](FlareSegmentSplitStartRequestedEvent& e) { startSplit(e.segmentId); });
    bus->subscribe<FlareSegmentSplitCommitRequestedEvent>(
        [this](FlareSegmentSplitCommitRequestedEvent&) { commitSplit(); });
    bus->subscribe<FlareSegmentSplitCancelRequestedEvent>(
        [this](FlareSegmentSplitCancelRequestedEvent&) { cancelSplit(); });
}

void SplintFlareHandler::setWorkspace(const WorkspaceSelectedEvent& event)
{
    strategy_ = createSplintFlareStrategy(event.workspaceName);
}

double SplintFlareHandler::defaultAngleDeg() const
{
    // The fallback values apply until setWorkspace has installed a strategy, and also if the
    // factory returned null.
    return strategy_ ? strategy_->defaultAngleDeg() : 15.0;
}

double SplintFlareHandler::defaultOffsetMm() const
{
    return strategy_ ? strategy_->defaultOffsetMm() : 8.0;
}

void SplintFlareHandler::applyFlareSegments(
    const std::vector<splintFlare::FlareSegment>& segments, const splintFlare::GlobalFlareParams& params)
{
    // Segments and parameters are captured by value, since the closure runs on the worker after
    // the caller's event is gone.
    startFlare(
        [segments, params](vtkPolyData* snapshot, double unitFactor, std::string* errorKey) {
            return splintFlare::computeFlare(snapshot, segments, params, unitFactor, errorKey);
        },
        segments, params, true);
}

void SplintFlareHandler::applyFlare(const splintFlare::SplintFlareParameters& parameters)
{
    startFlare(
        [parameters](vtkPolyData* snapshot, double unitFactor, std::string* errorKey) {
            // The computation uses only the captured parameters. The empty list and the fixed
            // GlobalFlareParams below merely fill the command's record, and false keeps that empty
            // list from blocking the run.
            return splintFlare::computeFlareAllRings(snapshot, parameters, unitFactor, errorKey);
        },
        {}, splintFlare::GlobalFlareParams {1.0, 2, 3}, false);
}

void SplintFlareHandler::startFlare(splint::SplintApplyWork work,
    std::vector<splintFlare::FlareSegment> segments, splintFlare::GlobalFlareParams params,
    bool requireSegments)
{
    splint::SplintApplySteps steps;
    steps.toolTitleKey = "tool_splint_flare";
    steps.progressKey = "splint_flare_status_fmt";
    // An empty list does not return early here; the message travels in steps, so startSplintApply
    // handles the refusal. This test must stay above the closure that moves segments away.
    if (requireSegments && segments.empty())
        steps.blockedMessage = Lang::tr("splint_flare_status_no_segments").toStdString();
    splint::publishApplySteps<SplintFlareStartedEvent, SplintFlareProgressEvent, SplintFlareCompletedEvent>(
        context_ ? context_->bus : nullptr, steps);
    // Builds the undo command once a result exists. The scene model and view are read from the
    // context at that moment, not when the flare starts, and alive_ goes along so that the command
    // can outlive this handler.
    steps.command = [this, segments = std::move(segments), params](
                        vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result, double) {
        return std::make_unique<SplintFlareCommand>(this, alive_, context_->sceneModel, context_->view(),
            std::move(before), std::move(result), segments, params);
    };
    splint::startSplintApply(runner_, context_, std::move(steps), std::move(work));
}
