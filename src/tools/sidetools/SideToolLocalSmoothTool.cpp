#include "tools/sidetools/SideToolLocalSmoothTool.h"

#include "core/ViewportEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/BrushStrokeEvents.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <cmath>

namespace {

constexpr std::chrono::milliseconds kSmoothRefreshInterval {40};

} // namespace

/// What one stamp job produced; filled by the job, applied once on the main
/// thread (by its completion, or earlier by a step that waited for the job).
struct SideToolLocalSmoothTool::StampOutcome {
    vtkSmartPointer<vtkPolyData> polyData; ///< keeps the stamped polydata alive
    LocalBrushPickRay ray;
    bool ran = false; ///< the job got past its activity check
    std::vector<LocalSmoothUpdate> updates;
    std::vector<vtkIdType> touched;
    bool applied = false;
};

SideToolLocalSmoothTool::SideToolLocalSmoothTool(const LocalBrushToolContext& contextIn)
    : LocalBrushToolFrame(contextIn)
    , overlay(std::make_unique<LocalSmoothHeatmapOverlay>())
    , pickSurface(std::make_shared<LocalBrushPickSurface>())
{
    brush.type = BrushType::Smooth;
    brush.size = 10.0f;
    brush.strength = 4.0;
    jobBrush = brush;
    overlay->setRenderWindow(renderWindow());
}

SideToolLocalSmoothTool::~SideToolLocalSmoothTool()
{
    shutDown();
}

void SideToolLocalSmoothTool::registerEvents()
{
    if (eventsRegistered)
        return;
    eventsRegistered = true;
    onStrokeEvents<LocalSmoothPaintStartEvent, LocalSmoothMouseMoveEvent, LocalSmoothPaintEndEvent,
        LocalSmoothBrushSizeChangedEvent>(this, brush.size);
    on<LocalSmoothBrushStrengthChangedEvent>([this](LocalSmoothBrushStrengthChangedEvent& e) {
        if (std::isfinite(e.value))
            brush.strength = e.value;
    });
    on<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { refreshTargetMesh(); });
    on<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) { refreshTargetMesh(); });
    on<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) { refreshTargetMesh(); });
}

void SideToolLocalSmoothTool::deactivate()
{
    active.store(false);
    movePending.store(false);
    waitForJob();
    applyOutcome(inFlight);
    if (strokeActive.load()) {
        engine.releaseBrush(&jobBrush);
        strokeActive.store(false);
    }
    hasLastDispatchPixel = false;
    hasRefreshTime = false;
    overlay->hide();
    pickSurface->reset();
    engine.clearDisplacement(targetMesh);
}

void SideToolLocalSmoothTool::onPaintStart()
{
    refreshTargetMesh();
    if (!targetMesh || !targetMesh->polyData)
        return;
    waitForJob();
    applyOutcome(inFlight);
    jobBrush = brush;
    engine.bindBrush(&jobBrush);
    strokeActive.store(true);
    hasLastDispatchPixel = false;
    movePending.store(false);
    vtkPolyData* polyData = targetMesh->polyData;
    strokeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    strokeLocator->SetDataSet(polyData);
    if (polyData->GetNumberOfPoints() > 0)
        strokeLocator->BuildLocator();
    touchedPoints.clear();
    pickSurface->reset();
    engine.beginStroke(targetMesh);
    overlay->setRenderWindow(renderWindow());
    overlay->attach(renderer(), polyData, targetMesh->actor);
    overlay->hide();
    record(std::make_unique<LocalSmoothStrokeCommand>(context.meshModule, sceneView(), context.eventBus));
}

void SideToolLocalSmoothTool::onMouseMove(double x, double y)
{
    if (!active.load() || !strokeActive.load())
        return;
    latestPosition = {x, y};
    movePending.store(true);
    tryDispatchWork();
}

void SideToolLocalSmoothTool::tryDispatchWork()
{
    double x = 0.0, y = 0.0;
    if (!takeDispatchPosition(x, y))
        return;
    syncJobBrush();
    auto outcome = std::make_shared<StampOutcome>();
    outcome->polyData = targetMesh->polyData;
    outcome->ray = localBrushPickRay(renderer(), targetMesh->actor, x, y);
    startJob([this, outcome, surface = pickSurface, locator = strokeLocator, alive = aliveFlag] {
        if (alive->load() && active.load() && strokeActive.load()) {
            outcome->ran = true;
            std::array<double, 3> hit {};
            if (surface->pick(outcome->polyData, outcome->ray, hit) && active.load() && strokeActive.load()
                && locator) {
                auto ids = vtkSmartPointer<vtkIdList>::New();
                locator->FindPointsWithinRadius(jobBrush.size, hit.data(), ids);
                outcome->touched.assign(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
                outcome->updates = engine.computeStamp(outcome->polyData, &jobBrush, hit);
            }
        }
        post(guarded([this, outcome] { finishStamp(outcome); }));
    });
    inFlight = outcome;
}

void SideToolLocalSmoothTool::syncJobBrush()
{
    jobBrush.size = brush.size;
    jobBrush.strength = brush.strength;
    jobBrush.x1 = brush.x1;
    jobBrush.x2 = brush.x2;
    jobBrush.k = brush.k;
}

void SideToolLocalSmoothTool::applyOutcome(const std::shared_ptr<StampOutcome>& outcome)
{
    if (!outcome || outcome->applied)
        return;
    outcome->applied = true;
    if (!targetMesh || targetMesh->polyData.Get() != outcome->polyData.Get())
        return; // the scene mesh was replaced meanwhile
    engine.applyUpdates(outcome->polyData, outcome->updates);
    if (strokeActive.load())
        touchedPoints.insert(outcome->touched.begin(), outcome->touched.end());
}

void SideToolLocalSmoothTool::finishStamp(const std::shared_ptr<StampOutcome>& outcome)
{
    applyOutcome(outcome);
    if (inFlight == outcome)
        inFlight.reset();
    if (outcome->ran && refreshDue(kSmoothRefreshInterval)) {
        vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
        if (polyData && strokeActive.load()) {
            if (auto* array = vtkFloatArray::SafeDownCast(
                    polyData->GetPointData()->GetArray(LocalSmoothEngine::kDisplacementArray))) {
                const vtkIdType tuples = array->GetNumberOfTuples();
                for (vtkIdType id : touchedPoints) {
                    if (id >= 0 && id < tuples)
                        array->SetValue(id, 1.0f);
                }
                array->Modified();
                overlay->showRange(1.0);
            }
        }
        updateAndRender();
        markRefreshed();
    }
    workerBusy.store(false);
    if (active.load() && strokeActive.load() && movePending.load())
        tryDispatchWork();
}

void SideToolLocalSmoothTool::onPaintEnd()
{
    waitForJob();
    applyOutcome(inFlight);
    if (strokeActive.load()) {
        if (movePending.load() && targetMesh && targetMesh->polyData) {
            const auto position = latestPosition;
            movePending.store(false);
            const LocalBrushPickRay ray
                = localBrushPickRay(renderer(), targetMesh->actor, position[0], position[1]);
            std::array<double, 3> hit {};
            if (pickSurface->pick(targetMesh->polyData, ray, hit)) {
                syncJobBrush();
                engine.applyStamp(targetMesh, &jobBrush, hit);
            }
        }
        engine.releaseBrush(&jobBrush);
        strokeActive.store(false);
    }
    hasLastDispatchPixel = false;
    movePending.store(false);
    touchedPoints.clear();
    overlay->hide();
    updateAndRender();
    markRefreshed();
    pickSurface->reset(); // the stroke's surface copy is not needed any more
}
