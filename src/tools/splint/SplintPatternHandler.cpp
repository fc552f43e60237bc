/*
 * Turns bus requests into two background jobs: one lays pattern points over a copy of the default
 * mesh and shows them as preview actors, the other cuts the stored points out of a fresh copy. A
 * finished generation leaves its points and half sizes in the handler, and applying reads them
 * from there, so a generation must have delivered points before an apply can start. Both jobs
 * remember the revision of the live mesh they started from, which meshIsCurrent compares later. A
 * successful apply uses up the points and the preview; a failed one keeps them.
 */
#include "tools/splint/SplintPatternHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/RecordedExecution.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/SplintApplyJob.h"
#include "tools/splint/SplintPatternEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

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
    // Side counts below 3 all collapse to 0, so 1, 2 and negative counts preview alike; 6 passes
    // through unchanged.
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
    , patternRunner_(splint::splintJobServices(context))
    , applyRunner_(splint::splintJobServices(context))
{
}

SplintPatternHandler::~SplintPatternHandler()
{
    // The style holds a raw pointer to the editor, which is destroyed with this handler's members,
    // so the pointer is cleared first. The comparison leaves the style alone when another editor
    // has been put there since.
    if (context_ && context_->viewport)
        if (CustomInteractorStyle* style = context_->viewport->interactorStyle();
            style && regionEditor_ && style->splintPatternMarkers == regionEditor_.get())
            style->splintPatternMarkers = nullptr;
    // The renderer keeps its own reference to each added actor, so dropping previewActors_ alone
    // would leave the shapes on screen.
    clearPatternPreview();
}

template <typename E> void SplintPatternHandler::publish(E event)
{
    // Without a context or a bus the event is dropped silently, so callers need no check of their
    // own.
    if (context_ && context_->bus)
        context_->bus->publish(std::move(event));
}

vtkRenderer* SplintPatternHandler::renderer() const
{
    // Null when a link of the chain is missing. Callers have to accept that: finishPattern then
    // adds no actors, and the preview removal is handed the null.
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
    // Set only once the bus is known, so a call without one can be repeated later. activate()
    // comes through here every time, and a second set of subscriptions would run each request
    // twice.
    subscribed_ = true;
    EventBus& bus = *context_->bus;
    // The editor callbacks test regionEditor_ because this method is public and can run before
    // activate() has created the editor.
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
    // When subscribeEvents() ran ahead of the first activation, this event creates the editor; the
    // nested subscribeEvents() call in activate() then returns at once.
    bus.subscribe<SplintPatternActivateRequestedEvent>(
        [this](SplintPatternActivateRequestedEvent&) { activate(); });
    bus.subscribe<ApplyPatternRequestedEvent>([this](ApplyPatternRequestedEvent&) { applyPattern(); });
    bus.subscribe<GeneratePatternForWholeObjectRequestedEvent>(
        [this](GeneratePatternForWholeObjectRequestedEvent& e) { onGeneratePatternRequested(e); });
}

void SplintPatternHandler::activate()
{
    // The editor is created once and survives deactivate(), which only empties it, so the pointer
    // given to the style stays valid between activations.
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
    // The jobs are cancelled before the editor test, since a generation over the whole surface can
    // run without an editor. The preview and its points stay as they are.
    patternRunner_.cancel();
    applyRunner_.cancel();
    if (!regionEditor_)
        return;
    regionEditor_->clearMarkers();
    regionEditor_->clearCurveActors();
}

// Shared by the clear request and the step change. Running jobs and the pattern preview are left
// alone.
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
    // The list is what tells the renderer which actors to drop, so it is emptied only after the
    // removal.
    pointGenerator_.removePreviewActors(previewActors_, renderer());
    previewActors_.clear();
}

// ---- generation -------------------------------------------------------------------------------

void SplintPatternHandler::onGeneratePatternRequested(
    const GeneratePatternForWholeObjectRequestedEvent& event)
{
    shapeSides_ = event.shapeSides;
    // The event carries full sizes, the jobs take half sizes. A size of zero or less falls back to
    // a share of the spacing: a width of 4 gives 2, while no width at spacing 10 gives 3, a shape
    // 6 wide.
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

// Serves regions too: a filled vertexIds limits the pattern to those points, an empty one means
// the whole surface.
void SplintPatternHandler::generateWholeObjectPattern(double spacing, double borderOffset, double halfWidth,
    double halfHeight, std::vector<vtkIdType> vertexIds)
{
    // Tested before anything is cleared or published, so a dropped request leaves no trace here.
    if (patternRunner_.running())
        return;
    clearPatternPreview();
    // The points go together with their preview. An apply requested while the new generation runs
    // therefore reports "no points" and does not cut a pattern that is no longer shown.
    patternPoints_.clear();
    render();
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    // The order of the tests matters: a mesh can only have come from a non-null context_, so
    // context_->dispatcher is reached only when there is a context.
    if (!mesh || !mesh->polyData || !context_->dispatcher) {
        publish(WholeObjectPatternFinishedEvent {
            false, 0, mesh ? "Pattern: failed" : "Pattern: failed (no mesh)"});
        return;
    }
    publish(WholeObjectPatternStartedEvent {});
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy gives the worker its own arrays, so the main thread may go on changing the
    // live mesh meanwhile.
    snapshot->DeepCopy(mesh->polyData);
    // Taken from the live mesh and not from the snapshot, because the live mesh is what
    // meshIsCurrent looks at later.
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);

    ToolJob<std::vector<PatternPoint>> job;
    job.leaseHistory = false; // a preview: nothing enters the history
    // The work captures values only and never `this`, so it can still finish on its thread after
    // the handler is gone.
    job.work = [generator = pointGenerator_, snapshot = std::move(snapshot), spacing, borderOffset, halfWidth,
                   halfHeight, ids = std::move(vertexIds)](const ToolJobControl& control) {
        return generator.generate(
            snapshot, ids, [control](int percent) { control.progress(percent); }, control.cancelFlag(),
            spacing, borderOffset, halfWidth, halfHeight);
    };
    job.stillCurrent = [this, revision] { return meshIsCurrent(revision); };
    job.onProgress = [this](int percent) {
        publish(WholeObjectPatternProgressEvent {percent, "Pattern: " + std::to_string(percent) + "%"});
    };
    // The half sizes travel with the job and reach the members only with its result, so halfWidth_
    // and halfHeight_ keep matching patternPoints_.
    job.onResult = [this, halfWidth, halfHeight](std::vector<PatternPoint> points) {
        finishPattern(std::move(points), halfWidth, halfHeight);
    };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        publish(WholeObjectPatternFinishedEvent {false, 0, "Pattern: " + stoppedText(end)});
    };
    patternRunner_.start(std::move(job));
}

bool SplintPatternHandler::meshIsCurrent(const SurfaceRevision& revision) const
{
    // context_ needs no test: a job starts only after a mesh was found through it. A default mesh
    // that has disappeared counts as changed.
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    return mesh && revision.isCurrent(mesh->polyData);
}

std::string SplintPatternHandler::stoppedText(ToolJobEnd end)
{
    // Failed, a locked history and no worker are all "failed" to the user.
    return end == ToolJobEnd::Cancelled ? "cancelled" : end == ToolJobEnd::Stale ? "stale" : "failed";
}

void SplintPatternHandler::finishPattern(
    std::vector<PatternPoint> points, double halfWidth, double halfHeight)
{
    // An empty result still ends as a success with a count of 0; the next apply then finds no
    // points.
    patternPoints_ = std::move(points);
    halfWidth_ = halfWidth;
    halfHeight_ = halfHeight;
    previewActors_ = pointGenerator_.buildPreviewActors(patternPoints_, shapeSides_, halfWidth_, halfHeight_);
    // Without a renderer the points are kept and the success is still published, so the pattern
    // can be applied without having been shown.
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
    if (applyRunner_.running())
        return;
    // Empty before the first generation, while a new one is running and after a successful apply.
    if (patternPoints_.empty()) {
        publish(ApplyPatternFinishedEvent {false, "Apply: failed (no points)"});
        return;
    }
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || !context_->dispatcher) {
        publish(ApplyPatternFinishedEvent {false, mesh ? "Apply: failed" : "Apply: failed (no mesh)"});
        return;
    }
    publish(ApplyPatternStartedEvent {});
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);

    // Unlike the preview job, this one leaves leaseHistory at its default, as its result ends up
    // in the history.
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    // The points are copied, not moved: a failed apply needs them again, and a new generation may
    // replace the member while the cut runs.
    job.work = [cutter = cutter_, snapshot = std::move(snapshot), points = patternPoints_,
                   halfWidth = halfWidth_, halfHeight = halfHeight_,
                   shape = static_cast<PatternShape>(shapeSides_)](const ToolJobControl& control) {
        return cutter.cut(
            snapshot, points, halfWidth, halfHeight, -1.0, shape,
            [control](int percent) { control.progress(percent); }, control.cancelFlag());
    };
    job.stillCurrent = [this, revision] { return meshIsCurrent(revision); };
    job.onProgress = [this](int percent) {
        publish(ApplyPatternProgressEvent {percent, "Apply: " + std::to_string(percent) + "%"});
    };
    // The revision goes along with the result because the command is built from its surface and
    // stamp.
    job.onResult
        = [this, revision](vtkSmartPointer<vtkPolyData> result) { finishApply(std::move(result), revision); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        publish(ApplyPatternFinishedEvent {false, "Apply: " + stoppedText(end)});
    };
    applyRunner_.start(std::move(job));
}

// Each of the three ways out publishes one finished event, so a listener waiting for the end is
// always answered.
void SplintPatternHandler::finishApply(vtkSmartPointer<vtkPolyData> result, const SurfaceRevision& revision)
{
    if (!result) {
        publish(ApplyPatternFinishedEvent {false, "Apply: failed"});
        return;
    }
    // The command goes first: a refused one keeps the pattern for another try.
    CommandManager* commands = context_->commands;
    // Without a command manager the && stops before installPatternCut, so the mesh is not replaced
    // outside the history.
    const bool installed = commands
        && installPatternCut(context_->sceneModel, context_->view(), revision.surface, revision.stamp, result,
            [commands](
                std::unique_ptr<ICommand> command) { return executeRecorded(commands, std::move(command)); });
    if (!installed) {
        publish(ApplyPatternFinishedEvent {false, "Apply: failed"});
        return;
    }
    // The cut is in the mesh now; emptying the points keeps a second Apply from cutting the same
    // pattern again.
    clearPatternPreview();
    patternPoints_.clear();
    publish(ApplyPatternFinishedEvent {true, "Apply: 100%"});
}
