/*
 * Splits the slot list by kind, runs the kernels on a snapshot and turns what comes back into a
 * scene command plus events. The panel's apply and the queue's apply each fill an ApplyJob and
 * meet in startWorker, which hands it to runner_; from there control returns through a finish
 * method when there is a result or through the stop path when there is none. Both entries give way
 * while runner_ is busy, so one job at a time owns the slots in flight. The list apply reports by
 * finished events, the queued one by overlay hints.
 */
#include "tools/splint/StrapSlotHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/common/RecordedExecution.h"
#include "tools/splint/SplintApplyJob.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/StrapSlotApplyCommand.h"
#include "tools/splint/StrapSlotEvents.h"

#include <vtkPolyData.h>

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
    SurfaceRevision revision; ///< the mesh the snapshot was taken of
    // First kernel pass; the add pass works on the mesh this one returns.
    std::vector<StrapSlot> cut;
    // Add slots for this run, filled only when the mesh already has its volume.
    std::vector<StrapSlot> addNow;
    // Add slots that must wait for a volume. They become the command's after list, then the new
    // queue and slot list.
    std::vector<StrapSlot> later;
    // The full slot list at the start, handed to the command as the state before the apply.
    std::vector<StrapSlot> before;
    // Slots this run really processes, as reported on success; those in `later` are not counted.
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

// A call during a running job returns without any event. The other early exits do publish, so the
// panel gets an answer.
void StrapSlotHandler::applySlots()
{
    if (runner_.running())
        return;
    if (slots_.empty()) {
        publishFinished(false, 0, Lang::tr("strap_slot_status_no_slots").toStdString());
        return;
    }
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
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
    // The slots stay in the list as well. The queue is assigned, not appended to, so pressing
    // apply twice does not queue a slot twice. The false in the event tells that nothing was cut,
    // in contrast to the true sent by finishApply.
    if (cut.empty() && !volume) {
        // Only add slots and no wall yet: they wait for the Volume tool.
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
    // The worker reads this copy, so the scene mesh can change meanwhile. The revision below is
    // taken of the scene mesh itself, because that is what stillCurrent compares against later.
    job.snapshot->DeepCopy(mesh->polyData);
    job.revision = SurfaceRevision::of(mesh->polyData);
    job.cut = std::move(cut);
    if (volume)
        job.addNow = std::move(add);
    else
        job.later = std::move(add);
    job.before = slots_;
    // Counted from the job, since the local vectors have been moved from. With 3 cut and 2 add
    // slots this gives 5 on a mesh with volume, and 3 without, where the 2 go to `later`.
    job.count = static_cast<int>(job.cut.size() + job.addNow.size());
    startWorker(std::move(job));
}

void StrapSlotHandler::applyQueuedAddSlots()
{
    if (runner_.running())
        return;
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || !mesh->volumeApplied)
        return; // the queue stays
    ApplyJob job;
    job.queued = true;
    job.addNow = queuedAddSlots_;
    job.count = static_cast<int>(job.addNow.size());
    // The job now carries the slots. stopQueuedAdd or finishQueuedAdd puts them back when they
    // have to wait again, so a new ending must decide this too.
    queuedAddSlots_.clear();
    hasQueuedAdds_ = false;
    job.snapshot = vtkSmartPointer<vtkPolyData>::New();
    job.snapshot->DeepCopy(mesh->polyData);
    job.revision = SurfaceRevision::of(mesh->polyData);
    publishHint(Lang::tr("strap_slot_queue_applying").toStdString(), 4000);
    startWorker(std::move(job));
}

// Uses context_ without a check: both callers have found a mesh through it before they get here.
void StrapSlotHandler::startWorker(ApplyJob job)
{
    // Both end callbacks share this job and move vectors out of it, so one run may end in only one
    // of them, once. The worker gets its own copies of the slots instead and does not read the
    // shared job.
    auto shared = std::make_shared<ApplyJob>(std::move(job));
    ToolJob<vtkSmartPointer<vtkPolyData>> tool;
    tool.work = [snapshot = shared->snapshot, cut = shared->cut, addNow = shared->addNow,
                    queued = shared->queued](const ToolJobControl& control) {
        splint::SlotProgress progress;
        if (!queued)
            progress = [control](int percent) { control.progress(percent); };
        vtkSmartPointer<vtkPolyData> result = snapshot;
        if (!cut.empty())
            result = splint::cutStrapSlots(result, cut, progress, control.cancelFlag());
        // A null from the cut kernel skips this pass and is returned as the result.
        if (result && !addNow.empty())
            result = splint::addStrapSlots(result, addNow, progress, control.cancelFlag());
        return result;
    };
    // Looks the mesh up again instead of keeping the pointer, as it may have been replaced or
    // removed during the run; no mesh counts as stale.
    tool.stillCurrent = [this, revision = shared->revision] {
        Mesh* mesh = scene::defaultMesh(context_->sceneModel);
        return mesh && revision.isCurrent(mesh->polyData);
    };
    tool.onProgress = [this](int percent) {
        if (context_->bus)
            context_->bus->publish(StrapSlotApplyProgressEvent {percent, strapSlotProgressText(percent)});
    };
    tool.onResult = [this, shared](vtkSmartPointer<vtkPolyData> result) {
        if (shared->queued)
            finishQueuedAdd(std::move(result), std::move(shared->addNow));
        else
            finishApply(
                std::move(result), shared->count, std::move(shared->later), std::move(shared->before));
    };
    tool.onStopped = [this, shared](ToolJobEnd end, const std::string&) {
        if (shared->queued)
            stopQueuedAdd(end, std::move(shared->addNow));
        else
            publishFinished(false, 0, stoppedText(end));
    };
    runner_.start(std::move(tool));
}

std::string StrapSlotHandler::stoppedText(ToolJobEnd end)
{
    if (end == ToolJobEnd::HistoryLocked)
        return Lang::tr("history_locked_hint").toStdString();
    return strapSlotStatus(splint::stoppedStatusKey(end));
}

// Slots taken for a failed or stale run are dropped. After other ends they return to the queue,
// and a cancel does so without a hint.
void StrapSlotHandler::stopQueuedAdd(ToolJobEnd end, std::vector<StrapSlot> taken)
{
    if (end == ToolJobEnd::Failed || end == ToolJobEnd::Stale) {
        // The slots were made for the surface the kernel saw: they are placed again.
        publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
        return;
    }
    // Nothing ran (no worker, locked history) or it was called off: the slots wait again.
    queuedAddSlots_ = std::move(taken);
    hasQueuedAdds_ = true;
    if (end == ToolJobEnd::HistoryLocked)
        publishHint(Lang::tr("history_locked_hint").toStdString(), 6000);
    else if (end == ToolJobEnd::LaunchFailed)
        publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
}

// False means nothing was recorded, either for lack of a command manager or because the history
// refused. Callers must then leave their slot state alone or restore it.
bool StrapSlotHandler::executeApplyCommand(
    vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> before, std::vector<StrapSlot> after)
{
    if (!context_->commands)
        return false;
    auto command = std::make_unique<StrapSlotApplyCommand>(
        context_->sceneModel, context_->view(), context_->bus, result, std::move(before), std::move(after));
    return executeRecorded(context_->commands, std::move(command));
}

void StrapSlotHandler::finishApply(vtkSmartPointer<vtkPolyData> result, int count,
    std::vector<StrapSlot> later, std::vector<StrapSlot> before)
{
    if (!result) {
        publishFinished(false, 0, strapSlotStatus("status_failed_fmt"));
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
    // Example: 2 cut and 1 add slot without volume. The cuts are done and reported as 2, then the
    // add slot is put back in the list and also queued for the volume.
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

void StrapSlotHandler::finishQueuedAdd(vtkSmartPointer<vtkPolyData> result, std::vector<StrapSlot> taken)
{
    if (result) {
        const auto count = static_cast<int>(taken.size());
        if (executeApplyCommand(result, {}, {})) {
            publishHint(Lang::trForCount("strap_slot_queue_applied_fmt", count).arg(count).toStdString(), 6000);
            return;
        }
        // Refused by the history: the slots wait again for the next volume or apply.
        queuedAddSlots_ = std::move(taken);
        hasQueuedAdds_ = true;
        publishHint(Lang::tr("history_locked_hint").toStdString(), 6000);
        return;
    }
    // No result: the slots are not queued again, just as for a failed run in stopQueuedAdd.
    publishHint(Lang::tr("strap_slot_queue_failed").toStdString(), 6000);
}
