#include "tools/sidetools/SideToolLocalRemeshTool.h"

#include "core/ViewportEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/BrushStrokeEvents.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

constexpr std::chrono::milliseconds kRemeshRefreshInterval {40};

} // namespace

/// One stamp job: what it was started with and the change list it computed.
struct SideToolLocalRemeshTool::StampOutcome {
    vtkSmartPointer<vtkPolyData> polyData; ///< keeps the stamped polydata alive
    LocalBrushPickRay ray;
    std::uint64_t generation = 0;
    double targetEdgeLength = 0.0;
    LocalRemeshStampResult result;
};

SideToolLocalRemeshTool::SideToolLocalRemeshTool(const LocalBrushToolContext& contextIn)
    : LocalBrushToolFrame(contextIn)
    , overlay(std::make_unique<LocalRemeshHeatmapOverlay>())
    , pickSurface(std::make_shared<LocalBrushPickSurface>())
{
    brush.type = BrushType::Smooth;
    brush.size = 10.0f;
    brush.strength = 0.0;
    jobBrush = brush;
    overlay->setRenderWindow(renderWindow());
}

SideToolLocalRemeshTool::~SideToolLocalRemeshTool()
{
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
        if (e.value > 0.0 && std::isfinite(e.value))
            targetEdgeLength = e.value;
    });
    on<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { refreshTargetMesh(); });
    on<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) { refreshTargetMesh(); });
    on<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) { refreshTargetMesh(); });
}

void SideToolLocalRemeshTool::installOutputMesh()
{
    // A working copy of a mesh that has since been replaced (undo during the
    // stroke) is not put into the new one.
    if (!targetMesh || !engine.modified() || engine.source() != targetMesh->polyData.Get())
        return;
    vtkSmartPointer<vtkPolyData> output = engine.buildOutputMesh();
    if (!output)
        return;
    targetMesh->polyData = output;
    if (targetMesh->mapper)
        targetMesh->mapper->SetInputData(output);
}

void SideToolLocalRemeshTool::deactivate()
{
    active.store(false);
    ++strokeGeneration;
    movePending.store(false);
    waitForJob();
    if (strokeActive.load()) {
        installOutputMesh();
        engine.releaseBrush(&jobBrush);
        strokeActive.store(false);
    }
    hasLastDispatchPixel = false;
    hasRefreshTime = false;
    overlay->hide();
    pickSurface->reset();
    if (targetMesh && targetMesh->polyData && targetMesh->polyData->GetPointData()) {
        targetMesh->polyData->GetPointData()->RemoveArray(LocalRemeshEngine::kCoverageArray);
        targetMesh->polyData->Modified();
    }
}

void SideToolLocalRemeshTool::onPaintStart()
{
    refreshTargetMesh();
    if (!targetMesh)
        return;
    waitForJob();
    ++strokeGeneration;
    jobBrush = brush;
    engine.bindBrush(&jobBrush);
    strokeActive.store(true);
    hasLastDispatchPixel = false;
    movePending.store(false);
    pickSurface->reset();
    record(std::make_unique<LocalRemeshStrokeCommand>(context.meshModule, sceneView(), context.eventBus));
    vtkPolyData* polyData = targetMesh->polyData;
    if (polyData && polyData->GetPoints() && polyData->GetNumberOfPoints() > 0) {
        auto coverage = vtkSmartPointer<vtkFloatArray>::New();
        coverage->SetName(LocalRemeshEngine::kCoverageArray);
        coverage->SetNumberOfComponents(1);
        coverage->SetNumberOfTuples(polyData->GetNumberOfPoints());
        coverage->FillValue(0.0f);
        polyData->GetPointData()->AddArray(coverage);
        polyData->Modified();
    }
    overlay->setRenderWindow(renderWindow());
    overlay->attach(renderer(), polyData, targetMesh->actor);
    overlay->hide();
}

void SideToolLocalRemeshTool::onMouseMove(double x, double y)
{
    if (!active.load() || !strokeActive.load())
        return;
    latestPosition = {x, y};
    movePending.store(true);
    tryDispatchWork();
}

void SideToolLocalRemeshTool::tryDispatchWork()
{
    double x = 0.0, y = 0.0;
    if (!takeDispatchPosition(x, y))
        return;
    jobBrush.size = brush.size;
    jobBrush.x1 = brush.x1;
    jobBrush.x2 = brush.x2;
    jobBrush.k = brush.k;
    auto outcome = std::make_shared<StampOutcome>();
    outcome->polyData = targetMesh->polyData;
    outcome->ray = localBrushPickRay(renderer(), targetMesh->actor, x, y);
    outcome->generation = strokeGeneration.load();
    outcome->targetEdgeLength = targetEdgeLength;
    startJob([this, outcome, surface = pickSurface, alive = aliveFlag] {
        auto current = [this, &outcome] {
            return active.load() && strokeActive.load() && strokeGeneration.load() == outcome->generation;
        };
        if (alive->load() && outcome->polyData && current()) {
            std::array<double, 3> hit {};
            if (surface->pick(outcome->polyData, outcome->ray, hit) && current())
                outcome->result
                    = engine.computeStamp(outcome->polyData, &jobBrush, outcome->targetEdgeLength, hit);
        }
        post(guarded([this, outcome] { finishStamp(outcome); }));
    });
}

void SideToolLocalRemeshTool::finishStamp(const std::shared_ptr<StampOutcome>& outcome)
{
    const bool current
        = strokeGeneration.load() == outcome->generation && active.load() && strokeActive.load();
    if (current && !outcome->result.empty()) {
        vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
        if (polyData && polyData->GetPoints() && polyData->GetPolys())
            LocalRemeshEngine::applyStampResult(polyData, outcome->result);
        overlay->showRange(engine.maxCoverage());
    }
    if (refreshDue(kRemeshRefreshInterval)) {
        updateAndRender();
        markRefreshed();
    }
    workerBusy.store(false);
    if (current && movePending.load())
        tryDispatchWork();
}

void SideToolLocalRemeshTool::onPaintEnd()
{
    ++strokeGeneration;
    waitForJob();
    if (strokeActive.load()) {
        if (movePending.load() && targetMesh && targetMesh->polyData) {
            const auto position = latestPosition;
            movePending.store(false);
            const LocalBrushPickRay ray
                = localBrushPickRay(renderer(), targetMesh->actor, position[0], position[1]);
            std::array<double, 3> hit {};
            if (pickSurface->pick(targetMesh->polyData, ray, hit)) {
                jobBrush.size = brush.size;
                (void)engine.computeStamp(targetMesh->polyData, &jobBrush, targetEdgeLength, hit);
            }
        }
        installOutputMesh();
        engine.releaseBrush(&jobBrush);
        strokeActive.store(false);
    }
    hasLastDispatchPixel = false;
    movePending.store(false);
    updateAndRender();
    markRefreshed();
    pickSurface->reset(); // the stroke's surface copy is not needed any more
    if (targetMesh && targetMesh->polyData) {
        overlay->attach(renderer(), targetMesh->polyData, targetMesh->actor);
        overlay->showRange(engine.maxCoverage());
        overlay->fadeOut();
    }
}
