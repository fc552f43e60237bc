/*
 * Moves mesh points under a brush stroke, one stamp at a time, and shows the displacement as a
 * heatmap. beginStroke() prepares the locator, pick surface and height array and records the
 * stroke's command. tryDispatchWork() then packs the brush settings and view ray into an outcome,
 * and the job fills in point updates without writing the mesh points. finishStamp() applies them
 * and redraws at a limited rate, and endStroke() draws the final state. strokeActive and the
 * polydata pointer decide whether a late result still counts.
 */
#include "tools/sidetools/SideToolLocalInflateTool.h"

#include "core/ViewportEvents.h"
#include "scene/Mesh.h"
#include "viewport/BrushStrokeEvents.h"

#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <cmath>

namespace {

// At 33 ms the redraw rate during a stroke stays near 30 per second, however quickly stamps
// finish.
constexpr std::chrono::milliseconds kInflateRefreshInterval {33};

} // namespace

/// What one stamp job produced; applied once on the main thread.
struct SideToolLocalInflateTool::StampOutcome {
    vtkSmartPointer<vtkPolyData> polyData; ///< keeps the stamped polydata alive
    LocalBrushPickRay ray;
    double amount = 0.0;
    double radius = 0.0;
    std::vector<LocalInflateUpdate> updates;
};

SideToolLocalInflateTool::SideToolLocalInflateTool(const LocalBrushToolContext& contextIn)
    : LocalBrushToolFrame(contextIn)
    , engine(std::make_shared<LocalInflateEngine>())
    , overlay(std::make_unique<LocalInflateHeatmapOverlay>())
{
    overlay->setRenderWindow(renderWindow());
}

SideToolLocalInflateTool::~SideToolLocalInflateTool()
{
    // Called here because the engine and overlay still exist; by the time the base destructor runs
    // they are already destroyed.
    shutDown();
}

void SideToolLocalInflateTool::registerEvents()
{
    if (eventsRegistered)
        return;
    eventsRegistered = true;
    onStrokeEvents<LocalInflatePaintStartEvent, LocalInflateMouseMoveEvent, LocalInflatePaintEndEvent,
        LocalInflateBrushSizeChangedEvent>(this, brush.size);
    on<LocalInflateAmountChangedEvent>([this](LocalInflateAmountChangedEvent& e) {
        // A NaN or infinite value is ignored and the previous amount stays in force, as it would
        // otherwise flow into the computed point positions.
        if (std::isfinite(e.value))
            amount = e.value;
    });
    onTargetReplaced([this] { onMeshReplaced(); });
}

void SideToolLocalInflateTool::onMeshReplaced()
{
    refreshTargetMesh();
    // A running stamp of the replaced mesh is dropped by applyOutcome; the
    // heights are its until it returns.
    whenIdle([this] { engine->clear(); });
    // A stroke under way goes on over the new surface.
    vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
    // The job skips its work if the locator belongs to another polydata, so without a new one the
    // rest of the stroke would have no effect. A new object is made because a running job may
    // still be searching the old one.
    if (strokeActive.load() && polyData && strokeLocator && strokeLocator->GetDataSet() != polyData) {
        strokeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
        strokeLocator->SetDataSet(polyData);
        if (polyData->GetNumberOfPoints() > 0)
            strokeLocator->BuildLocator();
    }
}

void SideToolLocalInflateTool::deactivate()
{
    stopInput();
    strokeActive.store(false); // a running stamp's result is dropped
    overlay->hide();
    pickSurface = std::make_shared<LocalBrushPickSurface>(); // a running stamp keeps the old copy
}

void SideToolLocalInflateTool::beginStroke()
{
    refreshTargetMesh();
    if (!targetMesh || !targetMesh->polyData)
        return;
    // Set only once a mesh is known to exist, so a stroke begun without one never becomes active.
    strokeActive.store(true);
    hasLastDispatchPixel = false;
    movePending.store(false);
    vtkPolyData* polyData = targetMesh->polyData;
    strokeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    strokeLocator->SetDataSet(polyData);
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n > 0)
        strokeLocator->BuildLocator();
    pickSurface->reset();
    auto* heights
        = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(LocalInflateEngine::kHeightArray));
    // The array is reused only if it has one value per point; otherwise a new one takes its place
    // under the same name. Either way the stroke starts from zero heights.
    if (heights && heights->GetNumberOfTuples() == n) {
        heights->FillValue(0.0f);
        heights->Modified();
    } else {
        auto array = vtkSmartPointer<vtkFloatArray>::New();
        array->SetName(LocalInflateEngine::kHeightArray);
        array->SetNumberOfComponents(1);
        array->SetNumberOfTuples(n);
        array->FillValue(0.0f);
        polyData->GetPointData()->AddArray(array);
    }
    overlay->setRenderWindow(renderWindow());
    overlay->attach(renderer(), polyData, targetMesh->actor);
    overlay->hide();
    record(std::make_unique<LocalInflateStrokeCommand>(context.meshModule, sceneView(), context.eventBus));
}

void SideToolLocalInflateTool::tryDispatchWork()
{
    // With a zero amount a stamp would move nothing, so the move is discarded instead of being
    // left pending.
    if (amount == 0.0) {
        movePending.store(false);
        return;
    }
    double x = 0.0, y = 0.0;
    if (!takeDispatchPosition(x, y))
        return;
    // Everything the job needs is fixed here at dispatch, so a change of size, amount or camera
    // affects later stamps only. The job captures shared pointers rather than the tool, which lets
    // deactivate() and onMeshReplaced() swap those objects while it runs.
    auto outcome = std::make_shared<StampOutcome>();
    outcome->polyData = targetMesh->polyData;
    outcome->ray = localBrushPickRay(renderer(), targetMesh->actor, x, y);
    outcome->amount = amount;
    outcome->radius = static_cast<double>(brush.size);
    startStamp<std::shared_ptr<StampOutcome>>(
        [outcome, engine = engine, surface = pickSurface, locator = strokeLocator](const ToolJobControl& control) {
            // Returning the outcome without updates is enough to cancel the stamp, since
            // applyOutcome() ignores an empty list.
            if (!outcome->polyData || !locator || locator->GetDataSet() != outcome->polyData.Get())
                return outcome;
            std::array<double, 3> hit {};
            if (surface->pick(outcome->polyData, outcome->ray, hit) && !control.cancelled()) {
                auto found = vtkSmartPointer<vtkIdList>::New();
                locator->FindPointsWithinRadius(outcome->radius, hit.data(), found);
                const std::vector<vtkIdType> ids(
                    found->GetPointer(0), found->GetPointer(0) + found->GetNumberOfIds());
                outcome->updates = engine->computeStamp(
                    outcome->polyData, ids, hit, outcome->radius, outcome->amount, kApproachRate);
            }
            return outcome;
        },
        [this](std::shared_ptr<StampOutcome> outcome) { finishStamp(outcome); });
}

void SideToolLocalInflateTool::applyOutcome(const StampOutcome& outcome)
{
    vtkPolyData* polyData = targetMesh ? targetMesh->polyData.Get() : nullptr;
    // The pointer comparison drops stamps computed for a polydata that has since been replaced;
    // their ids would refer to other points.
    if (!polyData || polyData != outcome.polyData.Get() || !polyData->GetPoints() || outcome.updates.empty())
        return;
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = polyData->GetNumberOfPoints();
    auto* heights
        = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(LocalInflateEngine::kHeightArray));
    for (const LocalInflateUpdate& update : outcome.updates) {
        if (update.pointId < 0 || update.pointId >= n)
            continue;
        points->SetPoint(update.pointId, update.position.data());
        // Stores the magnitude, so a height of -0.4 is written as 0.4 and matches the range
        // finishStamp() passes to the overlay, which is also an absolute value.
        if (heights && update.pointId < heights->GetNumberOfTuples())
            heights->SetValue(update.pointId, static_cast<float>(std::abs(engine->heightOf(update.pointId))));
    }
    // SetPoint() and SetValue() don't update modification times; without these calls the pipeline
    // could go on showing the old surface.
    points->Modified();
    if (heights)
        heights->Modified();
    polyData->Modified();
}

void SideToolLocalInflateTool::finishStamp(const std::shared_ptr<StampOutcome>& outcome)
{
    if (!active.load() || !strokeActive.load())
        return; // deactivated while it ran
    // Applied before the rate check, so a stamp that gets no redraw of its own still changes the
    // mesh and appears with a later one.
    applyOutcome(*outcome);
    if (refreshDue(kInflateRefreshInterval)) {
        overlay->showRange(std::abs(outcome->amount));
        updateAndRender();
        markRefreshed();
    }
}

void SideToolLocalInflateTool::endStroke()
{
    // From here until the next beginStroke(), finishStamp() drops any result that comes in.
    strokeActive.store(false);
    hasLastDispatchPixel = false;
    movePending.store(false);
    // Redraws without asking refreshDue(), so the last stamps show even if the rate limit had held
    // them back.
    updateAndRender();
    markRefreshed();
    pickSurface->reset(); // the stroke's surface copy is not needed any more
    overlay->fadeOut();
}
