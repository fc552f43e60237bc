#include "tools/splint/SplintGrowHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/common/RecordedExecution.h"
#include "tools/splint/SplintGrowCommand.h"
#include "tools/splint/SplintGrowEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/SplintWorker.h"
#include "tools/splint/geometry/SplintGrow.h"
#include "tools/splint/geometry/SplintInputChecks.h"
#include "tools/splint/geometry/SplintUnits.h"

#include <vtkPolyData.h>

#include <exception>
#include <string>
#include <utility>

namespace {

std::string growStatusText(const char* key)
{
    return Lang::tr(key).arg(Lang::tr("tool_splint_grow")).toStdString();
}

std::string growProgressText(int percent)
{
    return Lang::tr("splint_grow_status_fmt").arg(percent).toStdString();
}

} // namespace

SplintGrowHandler::SplintGrowHandler(const SplintToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

SplintGrowHandler::~SplintGrowHandler()
{
    splint::retireSplintWorkers(*alive_, {&cancelRequested_}, {&worker_});
}

void SplintGrowHandler::subscribeEvents()
{
    if (!context_ || !context_->bus)
        return;
    context_->bus->subscribe<GrowActivateRequestedEvent>([this](GrowActivateRequestedEvent&) { activate(); });
    context_->bus->subscribe<ApplyGrowRequestedEvent>(
        [this](ApplyGrowRequestedEvent& e) { applyGrow(e.value, e.unitMode); });
}

void SplintGrowHandler::publishFinished(bool success, const char* key)
{
    if (context_ && context_->bus)
        context_->bus->publish(GrowFinishedEvent {success, growStatusText(key)});
}

void SplintGrowHandler::applyGrow(double value, int unitMode)
{
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    cancelRequested_.store(false, std::memory_order_release);
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        busy_.store(false, std::memory_order_release);
        publishFinished(false, "status_failed_no_mesh_fmt");
        return;
    }
    if (!context_->dispatcher) {
        busy_.store(false, std::memory_order_release);
        publishFinished(false, "status_failed_fmt");
        return;
    }
    // The kernel refuses such a model too; said here, the user learns why.
    if (const char* refusal = splint::constructionRefusal(mesh->polyData)) {
        busy_.store(false, std::memory_order_release);
        if (context_->bus)
            context_->bus->publish(GrowFinishedEvent {false,
                Lang::tr("splint_input_refused_fmt")
                    .arg(Lang::tr("tool_splint_grow"), Lang::tr(refusal))
                    .toStdString()});
        return;
    }
    if (context_->bus)
        context_->bus->publish(GrowStartedEvent {});

    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    const double unitFactor = splint::unitFactorForMesh(snapshot);

    if (worker_.valid())
        worker_.wait();
    try {
        worker_ = splint::launchSplintWorker(
            context_->dispatcher, alive_,
            [snapshot, value, unitMode, unitFactor] {
                return unitMode != 0 ? splint::growByPercent(snapshot, value)
                                     : splint::growByMillimetres(snapshot, value, unitFactor);
            },
            [this](int percent) {
                if (context_->bus)
                    context_->bus->publish(GrowProgressEvent {percent, growProgressText(percent)});
            },
            [this, snapshot, stamp, unitMode, value, unitFactor](vtkSmartPointer<vtkPolyData> result) {
                finishGrow(snapshot, result, stamp, unitMode, value, unitFactor);
            });
    } catch (const std::exception&) {
        // No thread could be started.
        busy_.store(false, std::memory_order_release);
        publishFinished(false, "status_failed_fmt");
    }
}

void SplintGrowHandler::finishGrow(vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result,
    std::uint64_t stamp, int unitMode, double value, double unitFactor)
{
    busy_.store(false, std::memory_order_release);
    if (cancelRequested_.load(std::memory_order_acquire)) {
        publishFinished(false, "status_cancelled_fmt");
        return;
    }
    if (!result) {
        publishFinished(false, "status_failed_fmt");
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != stamp) {
        publishFinished(false, "status_stale_fmt");
        return;
    }
    auto command = std::make_unique<SplintGrowCommand>(context_->sceneModel, context_->view(),
        std::move(before), std::move(result), value, unitMode, unitFactor);
    // A locked history or a command that could not apply itself changes
    // nothing: that is a failure, not a grow.
    if (!executeRecorded(context_->commands, std::move(command))) {
        publishFinished(false, "status_failed_fmt");
        return;
    }
    if (context_->bus)
        context_->bus->publish(GrowFinishedEvent {true, growProgressText(100)});
}
