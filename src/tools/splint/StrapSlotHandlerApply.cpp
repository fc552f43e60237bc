#include "tools/splint/StrapSlotHandler.h"

#include "tools/common/RecordedExecution.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/StrapSlotApplyCommand.h"
#include "tools/splint/StrapSlotEvents.h"

#include <vtkPolyData.h>

#include <exception>
#include <utility>

namespace {

/// A status text of the tool: `key` with the tool's title as %1.
std::string strapSlotStatus(const char* key)
{
    return Lang::tr(key).arg(Lang::tr("tool_strap_slot")).toStdString();
}

std::string strapSlotProgressText(int percent)
{
    return Lang::tr("strap_slot_status_fmt").arg(percent).toStdString();
}

} // namespace

/// What one worker computes: the snapshot, the slots of each kernel and what
/// the finish step needs.
struct StrapSlotHandler::ApplyJob {
    vtkSmartPointer<vtkPolyData> snapshot;
    std::uint64_t stamp = 0;
    std::vector<StrapSlot> cut;
    std::vector<StrapSlot> addNow;
    std::vector<StrapSlot> later;
    std::vector<StrapSlot> before;
    int count = 0;
    bool queued = false; ///< the queued add apply after a volume: no progress, finishQueuedAdd
};

void StrapSlotHandler::publishFinished(bool success, int count, const std::string& message)
{
    if (context_ && context_->bus)
        context_->bus->publish(StrapSlotApplyFinishedEvent {success, count, message});
}

void StrapSlotHandler::publishHint(const std::string& text, int durationMs)
{
    if (context_ && context_->bus)
        context_->bus->publish(OverlayHintRequestedEvent {text, durationMs});
}

void StrapSlotHandler::applySlots()
{
    bool idle = false;
    if (!applying_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    cancelRequested_.store(false, std::memory_order_release);
    if (slots_.empty()) {
        applying_.store(false, std::memory_order_release);
        publishFinished(false, 0, Lang::tr("strap_slot_status_no_slots").toStdString());
        return;
    }
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        applying_.store(false, std::memory_order_release);
        publishFinished(false, 0, strapSlotStatus("status_failed_no_mesh_fmt"));
        return;
    }
    std::vector<StrapSlot> cut, add;
    for (const StrapSlot& slot : slots_)
        (slot.addMode ? add : cut).push_back(slot);
    const bool volume = mesh->volumeApplied;
    if (volume) {
        queuedAddSlots_.clear();
        hasQueuedAdds_ = false;
    }
    if (cut.empty() && !volume) {
        // Only add slots and no wall yet: they wait for the Volume tool.
        applying_.store(false, std::memory_order_release);
        queuedAddSlots_ = add;
        hasQueuedAdds_ = true;
        if (context_->bus)
            context_->bus->publish(StrapSlotAddRequiresVolumeEvent {false});
        return;
    }
    if (context_->bus)
        context_->bus->publish(StrapSlotApplyStartedEvent {});
    ApplyJob job;
    job.snapshot = vtkSmartPointer<vtkPolyData>::New();
    job.snapshot->DeepCopy(mesh->polyData);
    job.stamp = mesh->polyData->GetMTime();
    job.cut = std::move(cut);
    if (volume)
        job.addNow = std::move(add);
    else
        job.later = std::move(add);
    job.before = slots_;
    job.count = static_cast<int>(job.cut.size() + job.addNow.size());
    startWorker(std::move(job));
}

void StrapSlotHandler::applyQueuedAddSlots()
{
    bool idle = false;
    if (!applying_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || !mesh->volumeApplied) {
        applying_.store(false, std::memory_order_release);
        return; // the queue stays
    }
    ApplyJob job;
    job.queued = true;
    job.addNow = queuedAddSlots_;
    job.count = static_cast<int>(job.addNow.size());
    queuedAddSlots_.clear();
    hasQueuedAdds_ = false;
    cancelRequested_.store(false, std::memory_order_release);
    job.snapshot = vtkSmartPointer<vtkPolyData>::New();
    job.snapshot->DeepCopy(mesh->polyData);
    job.stamp = mesh->polyData->GetMTime();
    publishHint(Lang::tr("strap_slot_queue_applying").toStdString(), 4000);
    startWorker(std::move(job));
}

void StrapSlotHandler::startWorker(ApplyJob job)
{
    IMainThreadDispatcher* dispatcher = context_->dispatcher;
    if (!dispatcher) {
        applying_.store(false, std::memory_order_release);
        if (job.queued) {
            queuedAddSlots_ = job.addNow;
            hasQueuedAdds_ = true;
            publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
        } else {
            publishFinished(false, 0, strapSlotStatus("status_failed_fmt"));
        }
        return;
    }
    if (worker_.valid())
        worker_.wait();
    const std::vector<StrapSlot> queuedCopy = job.queued ? job.addNow : std::vector<StrapSlot> {};
    try {
        worker_ = std::async(
            std::launch::async, [this, alive = alive_, dispatcher, job = std::move(job)]() mutable {
                splint::SlotProgress progress;
                if (!job.queued)
                    progress = [this, alive, dispatcher](int percent) {
                        dispatcher->post([this, alive, percent]() {
                            if (alive->load(std::memory_order_acquire) && context_->bus)
                                context_->bus->publish(
                                    StrapSlotApplyProgressEvent {percent, strapSlotProgressText(percent)});
                        });
                    };
                vtkSmartPointer<vtkPolyData> result = job.snapshot;
                try {
                    if (!job.cut.empty())
                        result = splint::cutStrapSlots(result, job.cut, progress, &cancelRequested_);
                    if (result && !job.addNow.empty())
                        result = splint::addStrapSlots(result, job.addNow, progress, &cancelRequested_);
                } catch (const std::exception&) {
                    result = nullptr;
                }
                dispatcher->post([this, alive, result, job = std::move(job)]() mutable {
                    if (!alive->load(std::memory_order_acquire))
                        return;
                    if (job.queued)
                        finishQueuedAdd(result, job.stamp, std::move(job.addNow));
                    else
                        finishApply(
                            result, job.stamp, job.count, std::move(job.later), std::move(job.before));
                });
            });
    } catch (const std::exception&) {
        // No thread could be started: nothing ran, the queue comes back.
        applying_.store(false, std::memory_order_release);
        if (!queuedCopy.empty()) {
            queuedAddSlots_ = queuedCopy;
            hasQueuedAdds_ = true;
            publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
        } else {
            publishFinished(false, 0, strapSlotStatus("status_failed_fmt"));
        }
    }
}

bool StrapSlotHandler::executeApplyCommand(
    vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> before, std::vector<StrapSlot> after)
{
    if (!context_->commands)
        return false;
    auto command = std::make_unique<StrapSlotApplyCommand>(
        context_->sceneModel, context_->view(), context_->bus, result, std::move(before), std::move(after));
    return executeRecorded(context_->commands, std::move(command));
}

void StrapSlotHandler::finishApply(vtkSmartPointer<vtkPolyData> result, std::uint64_t stamp, int count,
    std::vector<StrapSlot> later, std::vector<StrapSlot> before)
{
    applying_.store(false, std::memory_order_release);
    if (cancelRequested_.load(std::memory_order_acquire)) {
        publishFinished(false, 0, strapSlotStatus("status_cancelled_fmt"));
        return;
    }
    if (!result) {
        publishFinished(false, 0, strapSlotStatus("status_failed_fmt"));
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != stamp) {
        publishFinished(false, 0, strapSlotStatus("status_stale_fmt"));
        return;
    }
    // The command goes first: when the history refuses it, the slots and
    // the queue stay as they were and the user can apply again.
    if (!executeApplyCommand(result, std::move(before), later)) {
        publishFinished(false, 0, Lang::tr("history_locked_hint").toStdString());
        return;
    }
    gizmos_.clear(renderer());
    slots_.clear();
    if (editMode_ && context_->bus)
        context_->bus->publish(StrapSlotEditModeChangedEvent {false});
    publishFinished(true, count, strapSlotProgressText(100));
    if (!later.empty()) {
        queuedAddSlots_ = later;
        hasQueuedAdds_ = true;
        for (const StrapSlot& slot : later)
            appendSlot(slot);
        render();
        if (context_->bus)
            context_->bus->publish(StrapSlotAddRequiresVolumeEvent {true});
    }
}

void StrapSlotHandler::finishQueuedAdd(
    vtkSmartPointer<vtkPolyData> result, std::uint64_t stamp, std::vector<StrapSlot> taken)
{
    applying_.store(false, std::memory_order_release);
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    const bool current = mesh && mesh->polyData && mesh->polyData->GetMTime() == stamp;
    if (current && result && !cancelRequested_.load(std::memory_order_acquire)) {
        const auto count = static_cast<int>(taken.size());
        if (executeApplyCommand(result, {}, {})) {
            publishHint(Lang::tr("strap_slot_queue_applied_fmt").arg(count).toStdString(), 6000);
            return;
        }
        // Refused by the history: the slots wait again for the next volume or apply.
        queuedAddSlots_ = std::move(taken);
        hasQueuedAdds_ = true;
        publishHint(Lang::tr("history_locked_hint").toStdString(), 6000);
        return;
    }
    publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
}
