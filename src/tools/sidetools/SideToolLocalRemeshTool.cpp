/*
 * Turns a brush drag into a chain of remesh stamps on the scene mesh. beginStroke binds the brush,
 * records the undo command and zeroes the coverage array; tryDispatchWork then sends a job with a
 * pick ray, and finishStamp patches the live polydata with the change list it returns. The
 * engine's working copy runs ahead of the live mesh, so endStroke can install that copy as the
 * stroke's final mesh. strokeActive is the gate between the two sides: once it is cleared, a late
 * result changes nothing.
 */
#include "tools/sidetools/SideToolLocalRemeshTool.h"

#include "core/ViewportEvents.h"
#include "scene/Mesh.h"
#include "viewport/BrushStrokeEvents.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

// A stamp that returns before this interval has passed is still applied to the mesh, just without
// a render; endStroke renders in any case, so the last state is shown.
constexpr std::chrono::milliseconds kRemeshRefreshInterval {40};

} // namespace

/// One stamp job: what it was started with and the change list it computed.
struct SideToolLocalRemeshTool::StampOutcome {
    vtkSmartPointer<vtkPolyData> polyData; ///< keeps the stamped polydata alive
    LocalBrushPickRay ray;
    double targetEdgeLength = 0.0;
    LocalRemeshStampResult result;
};

SideToolLocalRemeshTool::SideToolLocalRemeshTool(const LocalBrushToolContext& contextIn)
    : LocalBrushToolFrame(contextIn)
    , jobBrush(std::make_shared<Brush>())
    , engine(std::make_shared<LocalRemeshEngine>())
    , overlay(std::make_unique<LocalRemeshHeatmapOverlay>())
{
    *jobBrush = brush;
    overlay->setRenderWindow(renderWindow());
}

SideToolLocalRemeshTool::~SideToolLocalRemeshTool()
{
    // Called here because the base destructor runs after this class's engine, brush and overlay
    // members are already gone.
    shutDown();
}

void SideToolLocalRemeshTool::registerEvents()
{
    if (eventsRegistered)
        return;
    eventsRegistered = true;
    onStrokeEvents<LocalRemeshPaintStartEvent, LocalRemeshMouseMoveEvent, LocalRemeshPaintEndEvent,
        LocalRemeshBrushSizeChangedEvent>(this, brush.size);
    on<LocalRemeshTargetDensityChangedEvent>([this](LocalRemeshTargetDensityChangedEvent& e) {
        // The comparison rejects NaN as well as zero and negative lengths; the finite check is
        // there for infinity.
        if (e.value > 0.0 && std::isfinite(e.value))
            targetEdgeLength = e.value;
    });
    onTargetReplaced([this] { refreshTargetMesh(); });
}

void SideToolLocalRemeshTool::installOutputMesh()
{
    // A working copy of a mesh that has since been replaced (undo during the
    // stroke) is not put into the new one.
    if (!targetMesh || !engine->modified() || engine->source() != targetMesh->polyData.Get())
        return;
    installMesh(engine->buildOutputMesh());
}

void SideToolLocalRemeshTool::installMesh(vtkSmartPointer<vtkPolyData> output)
{
    if (!output || !targetMesh)
        return;
    targetMesh->polyData = output;
    // The mapper holds its own input reference and would go on drawing the old polydata.
    if (targetMesh->mapper)
        targetMesh->mapper->SetInputData(output);
}

void SideToolLocalRemeshTool::deactivate()
{
    stopInput();
    ++strokeGeneration;
    if (strokeActive.load()) {
        strokeActive.store(false); // a running stamp's result is dropped
        // With no job outstanding the working copy is free, so it can be compacted on the spot. It
        // must be installed before the brush is released.
        if (!jobOutstanding()) {
            installOutputMesh();
            engine->releaseBrush(jobBrush.get());
        } else {
            // The working copy is the running stamp's until it returns and
            // holds that stamp too: the stamps applied before it are compacted
            // from the live mesh instead.
            if (topologyApplied && targetMesh)
                installMesh(LocalRemeshEngine::compactApplied(targetMesh->polyData));
            whenIdle([this] { engine->releaseBrush(jobBrush.get()); });
        }
    }
    overlay->hide();
    pickSurface = std::make_shared<LocalBrushPickSurface>(); // a running stamp keeps the old copy
    whenIdle([this] { // a running first stamp may still read the live arrays
        if (targetMesh && targetMesh->polyData && targetMesh->polyData->GetPointData()) {
            targetMesh->polyData->GetPointData()->RemoveArray(LocalRemeshEngine::kCoverageArray);
            targetMesh->polyData->Modified();
        }
    });
}

void SideToolLocalRemeshTool::beginStroke()
{
    refreshTargetMesh();
    if (!targetMesh)
        return;
    ++strokeGeneration;
    topologyApplied = false;
    *jobBrush = brush;
    // Paired with a releaseBrush in endStroke or deactivate.
    engine->bindBrush(jobBrush.get());
    strokeActive.store(true);
    hasLastDispatchPixel = false;
    movePending.store(false);
    pickSurface->reset();
    // Created before the coverage array and the first stamp change the polydata.
    record(std::make_unique<LocalRemeshStrokeCommand>(context.meshModule, sceneView(), context.eventBus));
    vtkPolyData* polyData = targetMesh->polyData;
    if (polyData && polyData->GetPoints() && polyData->GetNumberOfPoints() > 0) {
        auto coverage = vtkSmartPointer<vtkFloatArray>::New();
        coverage->SetName(LocalRemeshEngine::kCoverageArray);
        coverage->SetNumberOfComponents(1);
        coverage->SetNumberOfTuples(polyData->GetNumberOfPoints());
        coverage->FillValue(0.0f);
        // AddArray replaces an array of the same name, so the coverage of an earlier stroke does
        // not carry over.
        polyData->GetPointData()->AddArray(coverage);
        polyData->Modified();
    }
    overlay->setRenderWindow(renderWindow());
    overlay->attach(renderer(), polyData, targetMesh->actor);
    overlay->hide();
}

void SideToolLocalRemeshTool::tryDispatchWork()
{
    double x = 0.0, y = 0.0;
    if (!takeDispatchPosition(x, y))
        return;
    // A brush size changed in mid-stroke takes effect here, with the next stamp.
    jobBrush->size = brush.size;
    jobBrush->x1 = brush.x1;
    jobBrush->x2 = brush.x2;
    jobBrush->k = brush.k;
    auto outcome = std::make_shared<StampOutcome>();
    outcome->polyData = targetMesh->polyData;
    outcome->ray = localBrushPickRay(renderer(), targetMesh->actor, x, y);
    outcome->targetEdgeLength = targetEdgeLength;
    // The job holds shared pointers of its own, so deactivate can swap pickSurface while a stamp
    // still reads the old one.
    startStamp<std::shared_ptr<StampOutcome>>(
        [outcome, engine = engine, brush = jobBrush, surface = pickSurface](const ToolJobControl& control) {
            std::array<double, 3> hit {};
            // A missed pick or a cancelled job skips the computation and hands back the outcome
            // with its default result.
            if (outcome->polyData && surface->pick(outcome->polyData, outcome->ray, hit) && !control.cancelled())
                outcome->result
                    = engine->computeStamp(outcome->polyData, brush.get(), outcome->targetEdgeLength, hit);
            return outcome;
        },
        [this](std::shared_ptr<StampOutcome> outcome) { finishStamp(outcome); });
}

void SideToolLocalRemeshTool::finishStamp(const std::shared_ptr<StampOutcome>& outcome)
{
    if (!active.load() || !strokeActive.load())
        return; // deactivated while it ran
    if (!outcome->result.empty()) {
        vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
        // The flag is raised by new or replaced cells; a stamp without either leaves it as it was.
        // deactivate reads it to decide whether the live mesh needs compacting.
        if (polyData && polyData->GetPoints() && polyData->GetPolys()
            && LocalRemeshEngine::applyStampResult(polyData, outcome->result))
            topologyApplied = topologyApplied || !outcome->result.newCells.empty()
                || !outcome->result.replacedCells.empty();
        overlay->showRange(engine->maxCoverage());
    }
    if (refreshDue(kRemeshRefreshInterval)) {
        updateAndRender();
        markRefreshed();
    }
}

void SideToolLocalRemeshTool::endStroke()
{
    ++strokeGeneration;
    if (strokeActive.load()) {
        // A pointer position that no job has taken yet gets a last stamp, computed right here. Its
        // change list can be discarded: the stamp is already in the working copy, which
        // installOutputMesh puts in place next.
        if (movePending.load() && targetMesh && targetMesh->polyData) {
            const auto position = latestPosition;
            movePending.store(false);
            const LocalBrushPickRay ray
                = localBrushPickRay(renderer(), targetMesh->actor, position[0], position[1]);
            std::array<double, 3> hit {};
            if (pickSurface->pick(targetMesh->polyData, ray, hit)) {
                jobBrush->size = brush.size;
                (void)engine->computeStamp(targetMesh->polyData, jobBrush.get(), targetEdgeLength, hit);
            }
        }
        installOutputMesh();
        engine->releaseBrush(jobBrush.get());
        strokeActive.store(false);
    }
    hasLastDispatchPixel = false;
    movePending.store(false);
    updateAndRender();
    markRefreshed();
    pickSurface->reset(); // the stroke's surface copy is not needed any more
    if (targetMesh && targetMesh->polyData) {
        // Attached again because installOutputMesh may have replaced the polydata that the overlay
        // was attached to at the press.
        overlay->attach(renderer(), targetMesh->polyData, targetMesh->actor);
        overlay->showRange(engine->maxCoverage());
        overlay->fadeOut();
    }
}
