#include "tools/splint/SplintFlareHandler.h"

#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/RecordedExecution.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/splint/SplintFlareCommand.h"
#include "tools/splint/SplintFlareEvents.h"
#include "tools/splint/SplintFlareStrategy.h"
#include "tools/splint/SplintStepEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/SplintWorker.h"
#include "tools/splint/geometry/SplintInputChecks.h"
#include "tools/splint/geometry/SplintUnits.h"

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <exception>
#include <utility>

namespace {

std::string flareProgressText(int percent)
{
    return Lang::tr("splint_flare_status_fmt").arg(percent).toStdString();
}

} // namespace

SplintFlareHandler::SplintFlareHandler(const SplintToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

SplintFlareHandler::~SplintFlareHandler()
{
    splint::retireSplintWorkers(*alive_, {&cancelRequested_}, {&worker_});
    clearSegments();
    clearSplitMarkers();
}

void SplintFlareHandler::deactivate()
{
    active_ = false;
    pickMode_ = 0;
}

void SplintFlareHandler::subscribeEvents()
{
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
        clearSegments();
        cancelSplit();
        nextSegmentId_ = 0;
        if (context_->bus)
            context_->bus->publish(SplintFlareSegmentsClearedEvent {});
    });
    bus->subscribe<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) {
        if (segments_.empty())
            return;
        if (hidden_)
            ringsStamp_ = 0;
        else
            refreshSegments();
    });
    bus->subscribe<SplintFlareStepActiveChangedEvent>([this](SplintFlareStepActiveChangedEvent& e) {
        if (e.active) {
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
    return strategy_ ? strategy_->defaultAngleDeg() : 15.0;
}

double SplintFlareHandler::defaultOffsetMm() const
{
    return strategy_ ? strategy_->defaultOffsetMm() : 8.0;
}

std::string SplintFlareHandler::toolStatus(const char* key) const
{
    return Lang::tr(key).arg(Lang::tr("tool_splint_flare")).toStdString();
}

void SplintFlareHandler::publishCompleted(bool success, const std::string& message)
{
    if (context_ && context_->bus)
        context_->bus->publish(SplintFlareCompletedEvent {success, message});
}

void SplintFlareHandler::applyFlareSegments(
    const std::vector<splintFlare::FlareSegment>& segments, const splintFlare::GlobalFlareParams& params)
{
    startFlare(
        [segments, params](vtkPolyData* snapshot, double unitFactor) {
            return splintFlare::computeFlare(snapshot, segments, params, unitFactor);
        },
        segments, params, true);
}

void SplintFlareHandler::applyFlare(const splintFlare::SplintFlareParameters& parameters)
{
    startFlare(
        [parameters](vtkPolyData* snapshot, double unitFactor) {
            return splintFlare::computeFlareAllRings(snapshot, parameters, unitFactor);
        },
        {}, splintFlare::GlobalFlareParams {1.0, 2, 3}, false);
}

void SplintFlareHandler::startFlare(FlareJob job, std::vector<splintFlare::FlareSegment> segments,
    splintFlare::GlobalFlareParams params, bool requireSegments)
{
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    cancelRequested_.store(false, std::memory_order_release);
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        busy_.store(false, std::memory_order_release);
        publishCompleted(false, toolStatus("status_failed_no_mesh_fmt"));
        return;
    }
    if (requireSegments && segments.empty()) {
        busy_.store(false, std::memory_order_release);
        publishCompleted(false, Lang::tr("splint_flare_status_no_segments").toStdString());
        return;
    }
    // The kernel refuses such a model too; said here, the user learns why.
    if (const char* refusal = splint::constructionRefusal(mesh->polyData)) {
        busy_.store(false, std::memory_order_release);
        publishCompleted(false,
            Lang::tr("splint_input_refused_fmt")
                .arg(Lang::tr("tool_splint_flare"), Lang::tr(refusal))
                .toStdString());
        return;
    }
    if (!context_->dispatcher) {
        busy_.store(false, std::memory_order_release);
        publishCompleted(false, toolStatus("status_failed_fmt"));
        return;
    }
    if (context_->bus)
        context_->bus->publish(SplintFlareStartedEvent {});

    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    const double unitFactor = splint::unitFactorForMesh(snapshot);
    if (worker_.valid())
        worker_.wait();

    try {
        worker_ = splint::launchSplintWorker(
            context_->dispatcher, alive_,
            [job = std::move(job), snapshot, unitFactor] { return job(snapshot, unitFactor); },
            [this](int percent) {
                if (context_->bus)
                    context_->bus->publish(SplintFlareProgressEvent {percent, flareProgressText(percent)});
            },
            [this, snapshot, stamp, segments = std::move(segments), params](
                vtkSmartPointer<vtkPolyData> result) {
                finishFlare(snapshot, result, stamp, segments, params);
            });
    } catch (const std::exception&) {
        // No thread could be started.
        busy_.store(false, std::memory_order_release);
        publishCompleted(false, toolStatus("status_failed_fmt"));
    }
}

void SplintFlareHandler::finishFlare(vtkSmartPointer<vtkPolyData> snapshot,
    vtkSmartPointer<vtkPolyData> result, std::uint64_t stamp,
    const std::vector<splintFlare::FlareSegment>& segments, const splintFlare::GlobalFlareParams& params)
{
    busy_.store(false, std::memory_order_release);
    if (cancelRequested_.load(std::memory_order_acquire)) {
        publishCompleted(false, toolStatus("status_cancelled_fmt"));
        return;
    }
    if (!result) {
        publishCompleted(false, toolStatus("status_failed_fmt"));
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != stamp) {
        publishCompleted(false, toolStatus("status_stale_fmt"));
        return;
    }
    auto command = std::make_unique<SplintFlareCommand>(this, alive_, context_->sceneModel, context_->view(),
        std::move(snapshot), std::move(result), segments, params);
    // A locked history, or a command that could not install its surface,
    // changes nothing: that is a failure, not a flare.
    if (!executeRecorded(context_->commands, std::move(command))) {
        publishCompleted(false, toolStatus("status_failed_fmt"));
        return;
    }
    publishCompleted(true, flareProgressText(100));
}
