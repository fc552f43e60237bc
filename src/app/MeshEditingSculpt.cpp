// Mesh editing controller: the sculpt apply pipeline (worker under a history
// lease, retries while the history is locked, the replace chain).

#include "app/MeshEditingController.h"

#include "scene/MeshEditingEvents.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"
#include "tools/sculpt/SculptHandler.h"
#include "tools/sculpt/SculptingStrategy.h"
#include "viewport/VtkWidget.h"

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace application {

namespace {

/// The worker: bakes the brush into a private copy; null when nothing came out.
vtkSmartPointer<vtkPolyData> sculptCopy(
    const vtkSmartPointer<vtkPolyData>& input, const Brush& brush, int kind)
{
    auto working = vtkSmartPointer<vtkPolyData>::New();
    working->DeepCopy(input);
    auto strategy = createSculptingStrategy(kind);
    if (!strategy)
        return nullptr;
    vtkSmartPointer<vtkPolyData> sculpted = strategy->apply(working, brush);
    if (!sculpted)
        return nullptr;
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(sculpted);
    return result;
}

} // namespace

Brush MeshEditingController::sanitisedBrush(const Brush& source)
{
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
    b.x2 = b.x2 < b.x1 + 0.01 ? b.x1 + 0.01 : std::min(b.x2, 1.0);
    b.k = b.k < 0.2 ? 0.2 : std::min(b.k, 5.0);
    return b;
}

void MeshEditingController::scheduleRetry(int brushIndex)
{
    if (brushIndex >= 0 || pendingBrushIndex < 0)
        pendingBrushIndex = brushIndex;
    if (retryScheduled)
        return;
    retryScheduled = true;
    QTimer::singleShot(retryIntervalMs, this, [this] {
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
    const Brush* active = handler->brushes[static_cast<std::size_t>(handler->activeBrushIndex)].get();
    if (!active)
        return;
    const Brush brush = sanitisedBrush(*active);
    Mesh* mesh = scene::defaultMesh(deps.meshModule);
    if (brush.regions.empty() || !mesh || !mesh->polyData)
        return;

    historyLease.release();
    historyLease = deps.commandManager->acquireHistoryLease();
    sculptBusy = true;
    handler->setSuspended(true);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);
    const int kind = handler->strategyKind;
    sculptWatcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [copy, brush, kind]() {
        // A failure is an empty result: the result handling still ends the
        // busy state and gives the lease back.
        try {
            return sculptCopy(copy, brush, kind);
        } catch (...) {
            return vtkSmartPointer<vtkPolyData>();
        }
    }));
}

void MeshEditingController::onSculptWorkerFinished()
{
    const bool reapply = std::exchange(reapplyPending, false);
    const QFuture<vtkSmartPointer<vtkPolyData>> future = sculptWatcher.future();
    vtkSmartPointer<vtkPolyData> result;
    if (!future.isCanceled() && future.resultCount() > 0)
        result = future.result();
    handleSculptResult(result, reapply);
}

void MeshEditingController::handleSculptResult(vtkSmartPointer<vtkPolyData> result, bool reapply)
{
    SculptHandler* handler = sculptHandler();
    if (handler && handler->rebuildingIndex) {
        QTimer::singleShot(
            retryIntervalMs, this, [this, result, reapply] { handleSculptResult(result, reapply); });
        return;
    }
    historyLease.release();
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
            lastSculptReplaceable = true;
            lastSculptBrushIndex = handler->activeBrushIndex;
        }
        onSculptToolActivateRequested();
    }
    sculptBusy = false;
    if (SculptHandler* current = sculptHandler())
        current->setSuspended(false);
    if (reapply) {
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
    if (commands && commands->isHistoryLocked()) {
        scheduleRetry(brushIndex);
        return;
    }
    if (lastSculptReplaceable && brushIndex == lastSculptBrushIndex) {
        if (commands && !commands->undoStack().empty()
            && dynamic_cast<ApplySculptedPolyDataCommand*>(commands->undoStack().back().get())) {
            undoingForReapply = true;
            commands->undo();
            undoingForReapply = false;
        }
        lastSculptReplaceable = false;
        lastSculptBrushIndex = -1;
    }
    onApplySculptRequested();
}

void MeshEditingController::cancelPendingSculpt()
{
    sculptBusy = false;
    reapplyPending = false;
    if (SculptHandler* handler = sculptHandler())
        handler->setSuspended(false);
    sculptWatcher.cancel();
    sculptWatcher.waitForFinished();
}

void MeshEditingController::resetApplyState()
{
    lastSculptReplaceable = false;
    sculptBusy = false;
    reapplyPending = false;
    undoingForReapply = false;
    lastSculptBrushIndex = -1;
    historyLease.release();
}

} // namespace application
