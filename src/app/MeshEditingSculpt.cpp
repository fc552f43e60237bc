// Mesh editing controller: the sculpt apply pipeline (a tool job under the
// history lease, retries while the history is locked, the replace chain).

#include "app/MeshEditingController.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshEditingEvents.h"
#include "scene/MeshLookup.h"
#include "tools/common/ToolJobPool.h"
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/sculpt/SculptingStrategy.h"
#include "viewport/VtkWidget.h"

#include <QTimer>

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace application {

namespace {

/// The worker: runs the workspace's strategy on a private copy. A brush
/// without its falloff functions, which the kernel refuses by returning the
/// surface unchanged, and anything thrown become a failed result, never a
/// crash or an empty undo step.
MeshEditingController::SculptJobResult sculptCopy(
    const vtkSmartPointer<vtkPolyData>& copy, const Brush& brush, SculptWorkspaceKind kind)
{
    MeshEditingController::SculptJobResult out;
    if (!brush.falloff || !brush.parametricFalloff) {
        out.failed = true;
        out.detail = "the brush has no falloff function";
        return out;
    }
    try {
        // A null or empty surface returned without an exception does not count as failed;
        // handleSculptResult then applies nothing and shows no hint.
        out.mesh = createSculptingStrategy(kind)->apply(copy, brush);
    } catch (const std::exception& e) {
        out.failed = true;
        out.detail = e.what();
    } catch (...) {
        out.failed = true;
        out.detail = "unknown exception";
    }
    return out;
}

} // namespace

Brush MeshEditingController::sanitisedBrush(const Brush& source)
{
    // Works on a copy, so the brush shown in the panel keeps its values. Non-finite fields are
    // replaced before the range checks, because NaN fails every comparison and would slip through
    // them.
    Brush b = source;
    if (!std::isfinite(b.strength))
        b.strength = 0.0;
    if (!std::isfinite(b.x1))
        b.x1 = 0.0;
    b.x1 = std::clamp(b.x1, 0.0, 0.99);
    if (!std::isfinite(b.x2))
        b.x2 = 1.0;
    if (!std::isfinite(b.k))
        b.k = 1.0;
    // Relies on x1 being clamped already. With x1 = 0.5, an x2 of 0.4 becomes 0.51 and an x2 of
    // 1.7 becomes 1.0; with x1 at its maximum of 0.99, x2 can only be 1.0.
    b.x2 = b.x2 < b.x1 + 0.01 ? b.x1 + 0.01 : std::min(b.x2, 1.0);
    b.k = b.k < 0.2 ? 0.2 : std::min(b.k, 5.0);
    return b;
}

void MeshEditingController::scheduleRetry(int brushIndex)
{
    // Merges requests that share one timer. A plain request (-1) does not displace a waiting
    // brush, while a newer brush does: with 2 waiting, -1 leaves 2 and 3 replaces it.
    if (brushIndex >= 0 || pendingBrushIndex < 0)
        pendingBrushIndex = brushIndex;
    if (retryScheduled)
        return;
    retryScheduled = true;
    // With `this` as context object, Qt drops the timer when the controller is destroyed.
    QTimer::singleShot(retryIntervalMs, this, [this] {
        // Flag and index are reset before the call, because the history may still be locked and
        // the call may schedule the next retry. With the flag still set, that retry would get no
        // timer.
        retryScheduled = false;
        const int index = std::exchange(pendingBrushIndex, -1);
        if (index >= 0)
            reapplySculptForBrush(index);
        else
            onApplySculptRequested();
    });
}

void MeshEditingController::onApplySculptRequested()
{
    if (!deps.toolContainer || !deps.toolManager || !deps.meshModule || !deps.viewport
        || !deps.commandManager)
        return;
    // Tested before the lock, because a running apply itself keeps the history locked. In this
    // order the request is remembered and run once at the end, not polled by the timer.
    if (sculptBusy) {
        reapplyPending = true;
        return;
    }
    if (deps.commandManager->isHistoryLocked()) {
        scheduleRetry(-1);
        return;
    }
    reapplyPending = false;
    SculptHandler* handler = sculptHandler();
    if (!handler || !handler->isValidBrushIndex(handler->activeBrushIndex))
        return;
    const Brush* active = handler->activeBrush();
    if (!active)
        return;
    // The worker gets this snapshot, so brush edits made during the run do not reach it.
    const Brush brush = sanitisedBrush(*active);
    Mesh* mesh = scene::defaultMesh(deps.meshModule);
    // Without painted regions there is nothing to bake, so no job starts and no undo step appears.
    if (brush.regions.empty() || !mesh || !mesh->polyData)
        return;

    // The runner takes its own lease on the same history, so the controller's must be free before
    // the start.
    historyLease.release();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // Copied on the main thread before the start, so the worker never reads the mesh that the
    // scene is using.
    copy->DeepCopy(mesh->polyData);
    ToolJob<SculptJobResult> job;
    job.work = [copy = std::move(copy), brush, kind = handler->workspaceKind](
                   const ToolJobControl&) { return sculptCopy(copy, brush, kind); };
    job.onResult = [this](SculptJobResult result) {
        handleSculptResult(std::move(result), std::exchange(reapplyPending, false));
    };
    // A locked history leads to a retry. A cancelled job needs nothing more, since
    // cancelPendingSculpt has already reset the state. Other ends are turned into a failed result
    // and take the normal path, which clears the busy flag and resumes the handler.
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::HistoryLocked) {
            scheduleRetry(-1);
        } else if (end != ToolJobEnd::Cancelled) {
            SculptJobResult failed;
            failed.failed = true;
            failed.detail = detail;
            handleSculptResult(std::move(failed), std::exchange(reapplyPending, false));
        }
    };
    // Busy flag and suspension are set only for a job that really started; after a refused start
    // no result would arrive to undo them.
    if (sculptRunner_->start(std::move(job)) != ToolJobRunner::Start::Started)
        return;
    sculptBusy = true;
    handler->setSuspended(true);
}

void MeshEditingController::handleSculptResult(SculptJobResult job, bool reapply)
{
    SculptHandler* handler = sculptHandler();
    // While the index is being built, the result is passed on to a later call of this method every
    // retryIntervalMs. The lease is taken on the first round and kept through the others, and
    // sculptBusy stays set, so new apply requests are only remembered.
    if (handler && handler->indexBusy) {
        // The history stays closed until the result is in place.
        if (!historyLease && deps.commandManager)
            historyLease = deps.commandManager->acquireHistoryLease();
        QTimer::singleShot(retryIntervalMs, this,
            [this, job = std::move(job), reapply]() mutable { handleSculptResult(std::move(job), reapply); });
        return;
    }
    // Must come before executeCommand below, which needs an unlocked history.
    historyLease.release();
    // No early return: a failed job carries no mesh, so the command is skipped, yet the clean-up
    // and a remembered request at the end still run.
    if (job.failed) {
        qWarning("Sculpt apply failed: %s", job.detail.c_str());
        if (deps.eventBus)
            deps.eventBus->publish(
                OverlayHintRequestedEvent {Lang::tr("sculpt_apply_failed").toStdString(), 0});
    }
    const vtkSmartPointer<vtkPolyData>& result = job.mesh;
    bool executed = false;
    if (deps.meshModule && deps.viewport && deps.commandManager && deps.toolContainer && result
        && result->GetNumberOfPoints() > 0) {
        ortivex::ISceneView* view = deps.sceneView ? deps.sceneView : deps.viewport->sceneView();
        executed = deps.commandManager->executeCommand(
            std::make_unique<ApplySculptedPolyDataCommand>(deps.meshModule, view, result, this));
    }
    if (executed) {
        if (deps.eventBus) {
            deps.eventBus->publish(SmoothingRequestedWithoutCommandEvent {40, 0.3});
            deps.eventBus->publish(SculptApplyFinishedEvent {});
        }
        if (handler) {
            // Opens the replace chain: the next strength or falloff change on this brush may undo
            // this sculpt and apply it anew.
            lastSculptReplaceable = true;
            lastSculptBrushIndex = handler->activeBrushIndex;
        }
        onSculptToolActivateRequested();
    }
    sculptBusy = false;
    // Looked up again, since the command and the event subscribers have run since the first
    // lookup.
    if (SculptHandler* current = sculptHandler())
        current->setSuspended(false);
    if (reapply) {
        // Queued, so the next apply starts from the event loop after this call has returned, and
        // the choice between replacing and plain applying uses the state at that moment.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (lastSculptReplaceable && lastSculptBrushIndex >= 0)
                    reapplySculptForBrush(lastSculptBrushIndex);
                else
                    onApplySculptRequested();
            },
            Qt::QueuedConnection);
    }
}

void MeshEditingController::reapplySculptForBrush(int brushIndex)
{
    CommandManager* commands = deps.commandManager;
    // Checked before the undo, so the old sculpt is not touched while the history is closed; the
    // retry keeps the brush index and comes back here.
    if (commands && commands->isHistoryLocked()) {
        scheduleRetry(brushIndex);
        return;
    }
    if (lastSculptReplaceable && brushIndex == lastSculptBrushIndex) {
        // Only a sculpt on top of the undo stack is undone. If another command has followed it,
        // that command stays and the new sculpt is added above it.
        if (commands && !commands->undoStack().empty()
            && dynamic_cast<ApplySculptedPolyDataCommand*>(commands->undoStack().back().get())) {
            // The command was given this controller as its reapply state, so the flag marks this
            // undo as part of a replacement; it must cover the whole undo call.
            undoingForReapply = true;
            commands->undo();
            undoingForReapply = false;
        }
        // Cleared before the new apply, which sets both again only if its command is executed.
        lastSculptReplaceable = false;
        lastSculptBrushIndex = -1;
    }
    onApplySculptRequested();
}

void MeshEditingController::bind(const ControllerDeps& newDeps)
{
    // Must run before `deps` is replaced, because cancelling resumes the sculpt handler of the
    // workspace that is still bound.
    if (sculptRunner_ && sculptRunner_->running())
        cancelPendingSculpt();
    deps = newDeps;
    // The runner lends the bound workspace's history.
    sculptRunner_ = std::make_unique<ToolJobRunner>(
        ToolJobServices {&dispatcher_, deps.commandManager, nullptr, qtPoolLaunch()});
}

void MeshEditingController::cancelPendingSculpt()
{
    sculptBusy = false;
    reapplyPending = false;
    if (SculptHandler* handler = sculptHandler())
        handler->setSuspended(false);
    // The state is reset above because the Cancelled end does nothing in onStopped.
    if (sculptRunner_)
        sculptRunner_->cancel();
}

void MeshEditingController::resetApplyState()
{
    // Resets the bookkeeping only: the worker is not stopped and the sculpt handler is not
    // resumed, which is the part of cancelPendingSculpt.
    lastSculptReplaceable = false;
    sculptBusy = false;
    reapplyPending = false;
    undoingForReapply = false;
    lastSculptBrushIndex = -1;
    historyLease.release();
}

} // namespace application
