/*
 * Smooths the scene mesh along a brush drag. beginStroke prepares the locator, the pick surface
 * and the engine; tryDispatchWork starts a job that picks the surface, collects the point ids
 * within the brush radius and computes new positions, and finishStamp writes them through
 * applyOutcome. touchedPoints gathers the ids of the whole stroke and feeds the heat map.
 * endStroke smooths once more at a pointer position still waiting, then clears the stroke's state.
 */
#include "tools/sidetools/SideToolLocalSmoothTool.h"

#include "core/ViewportEvents.h"
#include "scene/Mesh.h"
#include "viewport/BrushStrokeEvents.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <cmath>

namespace {

// Stamps that return faster than this are applied at once, but share one heat map update and
// render.
constexpr std::chrono::milliseconds kSmoothRefreshInterval {40};

} // namespace

/// What one stamp job produced; filled by the job, applied on the main thread.
struct SideToolLocalSmoothTool::StampOutcome {
    vtkSmartPointer<vtkPolyData> polyData; ///< keeps the stamped polydata alive
    LocalBrushPickRay ray;
    std::vector<LocalSmoothUpdate> updates;
    std::vector<vtkIdType> touched;
};

SideToolLocalSmoothTool::SideToolLocalSmoothTool(const LocalBrushToolContext& contextIn)
    : LocalBrushToolFrame(contextIn)
    , jobBrush(std::make_shared<Brush>())
    , engine(std::make_shared<LocalSmoothEngine>())
    , overlay(std::make_unique<LocalSmoothHeatmapOverlay>())
{
    // Set before the copy below, so that jobBrush starts with the same strength.
    brush.strength = 4.0;
    *jobBrush = brush;
    overlay->setRenderWindow(renderWindow());
}

SideToolLocalSmoothTool::~SideToolLocalSmoothTool()
{
    // The base destructor would come too late: by then the members a job's completion uses are
    // destroyed.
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
        // Zero and negative strengths pass; just NaN and infinity are refused.
        if (std::isfinite(e.value))
            brush.strength = e.value;
    });
    onTargetReplaced([this] { refreshTargetMesh(); });
}

void SideToolLocalSmoothTool::deactivate()
{
    stopInput();
    strokeActive.store(false); // a running stamp's result is dropped
    overlay->hide();
    pickSurface = std::make_shared<LocalBrushPickSurface>(); // a running stamp keeps the old copy
    // The engine and the mesh's arrays are left to a running stamp until it returns.
    whenIdle([this] {
        engine->releaseBrush(jobBrush.get());
        engine->clearDisplacement(targetMesh);
    });
}

void SideToolLocalSmoothTool::beginStroke()
{
    refreshTargetMesh();
    if (!targetMesh || !targetMesh->polyData)
        return;
    *jobBrush = brush;
    engine->bindBrush(jobBrush.get());
    strokeActive.store(true);
    hasLastDispatchPixel = false;
    movePending.store(false);
    vtkPolyData* polyData = targetMesh->polyData;
    strokeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    strokeLocator->SetDataSet(polyData);
    // Built once per stroke, before the first job queries it. An empty mesh has nothing to build
    // from.
    if (polyData->GetNumberOfPoints() > 0)
        strokeLocator->BuildLocator();
    touchedPoints.clear();
    pickSurface->reset();
    engine->beginStroke(targetMesh);
    overlay->setRenderWindow(renderWindow());
    overlay->attach(renderer(), polyData, targetMesh->actor);
    overlay->hide();
    record(std::make_unique<LocalSmoothStrokeCommand>(context.meshModule, sceneView(), context.eventBus));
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
    startStamp<std::shared_ptr<StampOutcome>>(
        [outcome, engine = engine, brush = jobBrush, surface = pickSurface, locator = strokeLocator](
            const ToolJobControl& control) {
            std::array<double, 3> hit {};
            // If the pick misses or the job is cancelled, both lists stay empty and applying the
            // outcome moves nothing.
            if (surface->pick(outcome->polyData, outcome->ray, hit) && !control.cancelled() && locator) {
                auto ids = vtkSmartPointer<vtkIdList>::New();
                // The radius comes from jobBrush and not from brush, which a size event may change
                // while the job runs.
                locator->FindPointsWithinRadius(brush->size, hit.data(), ids);
                outcome->touched.assign(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
                outcome->updates = engine->computeStamp(outcome->polyData, brush.get(), hit);
            }
            return outcome;
        },
        [this](std::shared_ptr<StampOutcome> outcome) { finishStamp(outcome); });
}

// Called before each job and before the final stamp, so that changes of size or strength in
// mid-stroke count from the next stamp on.
void SideToolLocalSmoothTool::syncJobBrush()
{
    jobBrush->size = brush.size;
    jobBrush->strength = brush.strength;
    jobBrush->x1 = brush.x1;
    jobBrush->x2 = brush.x2;
    jobBrush->k = brush.k;
}

void SideToolLocalSmoothTool::applyOutcome(const StampOutcome& outcome)
{
    // The ids in the outcome index the points of the polydata it was computed on; in another mesh
    // they would name different points.
    if (!targetMesh || targetMesh->polyData.Get() != outcome.polyData.Get())
        return; // the scene mesh was replaced meanwhile
    engine->applyUpdates(outcome.polyData, outcome.updates);
    touchedPoints.insert(outcome.touched.begin(), outcome.touched.end());
}

void SideToolLocalSmoothTool::finishStamp(const std::shared_ptr<StampOutcome>& outcome)
{
    if (!active.load() || !strokeActive.load())
        return; // deactivated while it ran
    applyOutcome(*outcome);
    if (refreshDue(kSmoothRefreshInterval)) {
        vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
        if (polyData) {
            if (auto* array = vtkFloatArray::SafeDownCast(
                    polyData->GetPointData()->GetArray(LocalSmoothEngine::kDisplacementArray))) {
                const vtkIdType tuples = array->GetNumberOfTuples();
                // Writes the ids of the whole stroke, not just this stamp's, so stamps whose
                // refresh was skipped still show up at the next one. Each reached point gets a
                // flat 1.0, which is why the range shown below is 1.0.
                for (vtkIdType id : touchedPoints) {
                    // SetValue does no range check, so ids outside the array are skipped.
                    if (id >= 0 && id < tuples)
                        array->SetValue(id, 1.0f);
                }
                // SetValue does not mark the array as changed; without this call the colours could
                // stay stale.
                array->Modified();
                overlay->showRange(1.0);
            }
        }
        updateAndRender();
        markRefreshed();
    }
}

void SideToolLocalSmoothTool::endStroke()
{
    if (strokeActive.load()) {
        // The last position not yet taken by a job is smoothed right here, straight into the mesh.
        // Its points are not added to touchedPoints, as the heat map is hidden a few lines below.
        if (movePending.load() && targetMesh && targetMesh->polyData) {
            const auto position = latestPosition;
            movePending.store(false);
            const LocalBrushPickRay ray
                = localBrushPickRay(renderer(), targetMesh->actor, position[0], position[1]);
            std::array<double, 3> hit {};
            if (pickSurface->pick(targetMesh->polyData, ray, hit)) {
                syncJobBrush();
                engine->applyStamp(targetMesh, jobBrush.get(), hit);
            }
        }
        // Released after the final stamp, which still reads the bound brush.
        engine->releaseBrush(jobBrush.get());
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
