#include "tools/splint/SplintPatternHandler.h"

#include "tools/splint/SplintWorker.h"
#include "tools/common/RecordedExecution.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/SplintPatternEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <exception>
#include <utility>

// ---- PatternPointGenerator ------------------------------------------------------------------

std::vector<PatternPoint> PatternPointGenerator::generate(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<vtkIdType>& vertexIds, std::function<void(int)> progress,
    const std::atomic<bool>* cancel, double spacing, double borderOffset, double halfWidth,
    double halfHeight) const
{
    return placement_.generateSurfacePattern(std::move(mesh), vertexIds, std::move(progress), cancel, spacing,
        borderOffset, halfWidth, halfHeight, {});
}

std::vector<vtkSmartPointer<vtkActor>> PatternPointGenerator::buildPreviewActors(
    const std::vector<PatternPoint>& points, int sideCount, double halfWidth, double halfHeight) const
{
    return placement_.buildPreviewActors(points, sideCount >= 3 ? sideCount : 0, halfWidth, halfHeight);
}

void PatternPointGenerator::removePreviewActors(
    const std::vector<vtkSmartPointer<vtkActor>>& actors, vtkRenderer* renderer) const
{
    placement_.removePreviewActors(actors, renderer);
}

// ---- SplintPatternHandler -------------------------------------------------------------------

SplintPatternHandler::SplintPatternHandler(const SplintToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

SplintPatternHandler::~SplintPatternHandler()
{
    splint::retireSplintWorkers(*alive_, {&patternCancel_, &applyCancel_}, {&patternTask_, &applyTask_});
    if (context_ && context_->viewport)
        if (CustomInteractorStyle* style = context_->viewport->interactorStyle();
            style && regionEditor_ && style->splintPatternMarkers == regionEditor_.get())
            style->splintPatternMarkers = nullptr;
    clearPatternPreview();
}

template <typename E> void SplintPatternHandler::publish(E event)
{
    if (context_ && context_->bus)
        context_->bus->publish(std::move(event));
}

vtkRenderer* SplintPatternHandler::renderer() const
{
    if (!context_ || !context_->viewport || !context_->viewport->sceneLayer())
        return nullptr;
    return context_->viewport->sceneLayer()->renderer();
}

void SplintPatternHandler::render()
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->requestRender();
}

void SplintPatternHandler::subscribeEvents()
{
    if (subscribed_ || !context_ || !context_->bus)
        return;
    subscribed_ = true;
    EventBus& bus = *context_->bus;
    bus.subscribe<MarkerDragEvent>([this](MarkerDragEvent& e) {
        if (regionEditor_)
            regionEditor_->moveMarker(e.index, e.x, e.y);
    });
    bus.subscribe<MarkerSelectedEvent>([this](MarkerSelectedEvent& e) {
        if (regionEditor_)
            regionEditor_->selectMarker(e.index);
    });
    bus.subscribe<RegionGenerateRequestedEvent>([this](RegionGenerateRequestedEvent&) {
        if (regionEditor_)
            regionEditor_->generate();
    });
    bus.subscribe<ClearRegionSplinesRequestedEvent>(
        [this](ClearRegionSplinesRequestedEvent&) { clearRegionOverlays(); });
    bus.subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) { clearRegionOverlays(); });
    bus.subscribe<SplintPatternActivateRequestedEvent>(
        [this](SplintPatternActivateRequestedEvent&) { activate(); });
    bus.subscribe<ApplyPatternRequestedEvent>([this](ApplyPatternRequestedEvent&) { applyPattern(); });
    bus.subscribe<GeneratePatternForWholeObjectRequestedEvent>(
        [this](GeneratePatternForWholeObjectRequestedEvent& e) { onGeneratePatternRequested(e); });
}

void SplintPatternHandler::activate()
{
    if (!regionEditor_ && context_) {
        regionEditor_
            = std::make_unique<RegionSplineEditor>(context_->bus, context_->sceneModel, context_->viewport);
        if (context_->viewport)
            if (CustomInteractorStyle* style = context_->viewport->interactorStyle())
                style->splintPatternMarkers = regionEditor_.get();
    }
    subscribeEvents();
}

void SplintPatternHandler::deactivate()
{
    if (!regionEditor_)
        return;
    regionEditor_->clearMarkers();
    regionEditor_->clearCurveActors();
}

void SplintPatternHandler::clearRegionOverlays()
{
    if (!regionEditor_)
        return;
    regionEditor_->clearMarkers();
    regionEditor_->clearCurveActors();
    render();
}

void SplintPatternHandler::clearPatternPreview()
{
    pointGenerator_.removePreviewActors(previewActors_, renderer());
    previewActors_.clear();
}

// ---- generation -------------------------------------------------------------------------------

void SplintPatternHandler::onGeneratePatternRequested(
    const GeneratePatternForWholeObjectRequestedEvent& event)
{
    shapeSides_ = event.shapeSides;
    const double halfWidth = event.shapeWidth > 0.0 ? event.shapeWidth / 2.0 : 0.3 * event.spacing;
    const double halfHeight = event.shapeHeight > 0.0 ? event.shapeHeight / 2.0 : 0.3 * event.spacing;
    std::vector<vtkIdType> vertexIds;
    double borderOffset = event.borderOffset;
    if (event.insideRegion && regionEditor_) {
        // Inside a region the bands around the curves already keep the shapes off the edge.
        vertexIds = regionEditor_->collectEnclosedPointIds(event.borderOffset);
        borderOffset = 0.0;
    }
    generateWholeObjectPattern(event.spacing, borderOffset, halfWidth, halfHeight, std::move(vertexIds));
}

void SplintPatternHandler::generateWholeObjectPattern(double spacing, double borderOffset, double halfWidth,
    double halfHeight, std::vector<vtkIdType> vertexIds)
{
    bool idle = false;
    if (!patternBusy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    patternCancel_.store(false, std::memory_order_release);
    clearPatternPreview();
    patternPoints_.clear();
    render();
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    IMainThreadDispatcher* dispatcher = context_ ? context_->dispatcher : nullptr;
    if (!mesh || !mesh->polyData || !dispatcher) {
        patternBusy_.store(false, std::memory_order_release);
        publish(WholeObjectPatternFinishedEvent {
            false, 0, mesh ? "Pattern: failed" : "Pattern: failed (no mesh)"});
        return;
    }
    publish(WholeObjectPatternStartedEvent {});
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    if (patternTask_.valid())
        patternTask_.wait();
    try {
        patternTask_ = std::async(std::launch::async,
            [this, alive = alive_, dispatcher, snapshot, spacing, borderOffset, halfWidth, halfHeight, stamp,
                ids = std::move(vertexIds)]() {
                auto progress = [this, alive, dispatcher](int percent) {
                    dispatcher->post([this, alive, percent]() {
                        if (alive->load(std::memory_order_acquire))
                            publish(WholeObjectPatternProgressEvent {
                                percent, "Pattern: " + std::to_string(percent) + "%"});
                    });
                };
                std::vector<PatternPoint> points;
                try {
                    points = pointGenerator_.generate(snapshot, ids, progress, &patternCancel_, spacing,
                        borderOffset, halfWidth, halfHeight);
                } catch (const std::exception&) {
                    points.clear();
                }
                dispatcher->post(
                    [this, alive, points = std::move(points), stamp, halfWidth, halfHeight]() mutable {
                        if (alive->load(std::memory_order_acquire))
                            finishPattern(std::move(points), stamp, halfWidth, halfHeight);
                    });
            });
    } catch (const std::exception&) {
        patternBusy_.store(false, std::memory_order_release);
        publish(WholeObjectPatternFinishedEvent {false, 0, "Pattern: failed"});
    }
}

void SplintPatternHandler::finishPattern(
    std::vector<PatternPoint> points, std::uint64_t stamp, double halfWidth, double halfHeight)
{
    patternBusy_.store(false, std::memory_order_release);
    if (patternCancel_.load(std::memory_order_acquire)) {
        publish(WholeObjectPatternFinishedEvent {false, 0, "Pattern: cancelled"});
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != stamp) {
        publish(WholeObjectPatternFinishedEvent {false, 0, "Pattern: stale"});
        return;
    }
    patternPoints_ = std::move(points);
    halfWidth_ = halfWidth;
    halfHeight_ = halfHeight;
    previewActors_ = pointGenerator_.buildPreviewActors(patternPoints_, shapeSides_, halfWidth_, halfHeight_);
    if (vtkRenderer* r = renderer()) {
        for (const auto& actor : previewActors_)
            r->AddActor(actor);
        render();
    }
    publish(WholeObjectPatternFinishedEvent {true, static_cast<int>(patternPoints_.size()), "Pattern: 100%"});
}

// ---- cutting --------------------------------------------------------------------------------

void SplintPatternHandler::applyPattern()
{
    bool idle = false;
    if (!applyBusy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    applyCancel_.store(false, std::memory_order_release);
    if (patternPoints_.empty()) {
        applyBusy_.store(false, std::memory_order_release);
        publish(ApplyPatternFinishedEvent {false, "Apply: failed (no points)"});
        return;
    }
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    IMainThreadDispatcher* dispatcher = context_ ? context_->dispatcher : nullptr;
    if (!mesh || !mesh->polyData || !dispatcher) {
        applyBusy_.store(false, std::memory_order_release);
        publish(ApplyPatternFinishedEvent {false, mesh ? "Apply: failed" : "Apply: failed (no mesh)"});
        return;
    }
    publish(ApplyPatternStartedEvent {});
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    if (applyTask_.valid())
        applyTask_.wait();
    try {
        applyTask_ = std::async(std::launch::async,
            [this, alive = alive_, dispatcher, snapshot, points = patternPoints_, halfWidth = halfWidth_,
                halfHeight = halfHeight_, shape = static_cast<PatternShape>(shapeSides_), stamp]() {
                auto progress = [this, alive, dispatcher](int percent) {
                    dispatcher->post([this, alive, percent]() {
                        if (alive->load(std::memory_order_acquire))
                            publish(ApplyPatternProgressEvent {
                                percent, "Apply: " + std::to_string(percent) + "%"});
                    });
                };
                vtkSmartPointer<vtkPolyData> result;
                try {
                    result = cutter_.cut(
                        snapshot, points, halfWidth, halfHeight, -1.0, shape, progress, &applyCancel_);
                } catch (const std::exception&) {
                    result = nullptr;
                }
                dispatcher->post([this, alive, result, stamp]() {
                    if (alive->load(std::memory_order_acquire))
                        finishApply(result, stamp);
                });
            });
    } catch (const std::exception&) {
        applyBusy_.store(false, std::memory_order_release);
        publish(ApplyPatternFinishedEvent {false, "Apply: failed"});
    }
}

void SplintPatternHandler::finishApply(vtkSmartPointer<vtkPolyData> result, std::uint64_t stamp)
{
    applyBusy_.store(false, std::memory_order_release);
    if (applyCancel_.load(std::memory_order_acquire)) {
        publish(ApplyPatternFinishedEvent {false, "Apply: cancelled"});
        return;
    }
    if (!result) {
        publish(ApplyPatternFinishedEvent {false, "Apply: failed"});
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != stamp) {
        publish(ApplyPatternFinishedEvent {false, "Apply: stale"});
        return;
    }
    // The command goes first: a refused one keeps the pattern for another try.
    CommandManager* commands = context_->commands;
    const bool installed = commands
        && installPatternCut(context_->sceneModel, context_->view(), mesh->polyData, stamp, result,
            [commands](std::unique_ptr<ICommand> command) { return executeRecorded(commands, std::move(command)); });
    if (!installed) {
        publish(ApplyPatternFinishedEvent {false, "Apply: failed"});
        return;
    }
    clearPatternPreview();
    patternPoints_.clear();
    publish(ApplyPatternFinishedEvent {true, "Apply: 100%"});
}
