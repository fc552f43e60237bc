/*
 * Turns pointer events into a loop of markers on the scan and, on apply, into a background job
 * whose result replaces the scan's surface. Marker edits run as commands that receive pointers to
 * this handler's markers, loop and closed flag, so pointer handling and undo work on the same
 * state. Apply copies the surface and the marker centres first, the worker sees just those copies,
 * and finishApply installs the result before it clears the loop. Bus events arrive only after
 * subscribeToEvents, and pointer events are acted on only while the tool is active.
 */
#include "tools/defeature/DefeatureHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/defeature/ApplyDefeatureCommand.h"
#include "tools/defeature/DefeatureRegion.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "tools/region/SelectRegionInsideLoop.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <QtDebug>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Point = std::array<double, 3>;

using loopedit::distance;
using loopedit::firstMarkerSpacing;
using loopedit::kCloseRadiusFactor;
using loopedit::kPreviewRadiusFactor;
constexpr double kDragHighlight[3] = {1.0, 0.55, 0.15};

vtkActor* actorOf(const MarkerHandler& markers, int id)
{
    return loopedit::markerActor(markers, id);
}

/// The cut-and-fair job: cells inside the loop, then the faired patch.
/// Null when nothing is enclosed or the kernel fails (also by throwing).
vtkSmartPointer<vtkPolyData> defeatureInsideLoop(vtkPolyData* mesh, const std::vector<Point>& centres)
{
    // Exceptions end here as a null result, which finishApply treats as nothing to install. The
    // catch in defeatureRegion does not cover the cell selection, so this one is needed as well.
    try {
        auto loop = vtkSmartPointer<vtkPoints>::New();
        // vtkPoints stores floats by default; double keeps the marker centres unrounded for the
        // selection.
        loop->SetDataTypeToDouble();
        for (const Point& c : centres)
            loop->InsertNextPoint(c.data());
        const std::vector<vtkIdType> cells = selectRegionInsideLoop(mesh, loop);
        if (cells.empty())
            return nullptr;
        // The 2 is the fairing continuity, the highest value defeatureRegion lets through its
        // clamp.
        return defeatureRegion(mesh, cells, 2);
    } catch (const std::exception& e) {
        qWarning("Defeature failed: %s", e.what());
    } catch (...) {
        qWarning("Defeature failed with an unknown exception");
    }
    return nullptr;
}

} // namespace

DefeatureHandler::DefeatureHandler(const DefeatureToolContext& context)
    : context_(context)
    , runner_(ToolJobServices {context.dispatcher, context.commandManager, nullptr, {}})
{
    markers_.markerShape = 0;
}

DefeatureHandler::~DefeatureHandler() = default;

ortivex::ISceneView* DefeatureHandler::view() const
{
    if (context_.sceneView)
        return context_.sceneView;
    return context_.viewport ? context_.viewport->sceneView() : nullptr;
}

void DefeatureHandler::render()
{
    if (ortivex::ISceneView* v = view())
        v->requestRender();
}

void DefeatureHandler::activate()
{
    active_ = true;
    if (ortivex::ISceneView* v = view()) {
        v->addActor(loop_.curveActor());
        v->addActor(loop_.previewActor());
    }
}

void DefeatureHandler::deactivate()
{
    // The job is cancelled before the markers go, so its result cannot replace the scan after the
    // tool was left.
    runner_.cancel();
    clear();
    if (ortivex::ISceneView* v = view()) {
        v->removeActor(loop_.curveActor());
        v->removeActor(loop_.previewActor());
    }
    active_ = false;
    render();
}

void DefeatureHandler::subscribeToEvents()
{
    if (subscribed_ || !context_.bus)
        return;
    subscribed_ = true;
    EventBus& bus = *context_.bus;
    bus.subscribe<DefeaturePressEvent>([this](DefeaturePressEvent& e) {
        if (active_)
            onPress(e.x, e.y, e.renderer);
    });
    bus.subscribe<DefeatureDragEvent>([this](DefeatureDragEvent& e) {
        if (active_)
            onDrag(e.x, e.y, e.renderer);
    });
    bus.subscribe<DefeatureReleaseEvent>([this](DefeatureReleaseEvent&) {
        if (active_)
            onRelease();
    });
    bus.subscribe<DefeatureHoverEvent>([this](DefeatureHoverEvent& e) {
        if (active_)
            onHover(e.x, e.y, e.renderer);
    });
    // Neither of these two tests active_ here: handleApply does so itself, and clear has to work
    // for an inactive tool too.
    bus.subscribe<DefeatureApplyRequestedEvent>([this](DefeatureApplyRequestedEvent&) { handleApply(); });
    bus.subscribe<DefeatureClearRequestedEvent>([this](DefeatureClearRequestedEvent&) { clear(); });
}

int DefeatureHandler::pickMarker(double x, double y, vtkRenderer* renderer)
{
    return loopedit::pickMarker(markerPicker_, markers_, x, y, renderer);
}

bool DefeatureHandler::pickSurface(double x, double y, vtkRenderer* renderer, Point& hit, bool ignoreMarkers)
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !renderer)
        return false;
    PickedPoint picked;
    if (ignoreMarkers) {
        // A dragged marker sits under the pointer on the surface: look through it.
        picked = context_.meshModule->getMeshHandler()->pickPointOnMesh(mesh, renderer, x, y);
    } else {
        picked = context_.meshModule->getInteractionPoint(mesh, x, y, renderer);
    }
    if (!picked)
        return false;
    hit = *picked;
    return true;
}

void DefeatureHandler::onPress(double x, double y, vtkRenderer* renderer)
{
    // Markers are tried before the surface. They sit on the scan, so a press meant to drag one
    // would otherwise add a new marker there. Ids below 1 count as a miss.
    const int id = pickMarker(x, y, renderer);
    if (id >= 1) {
        startDrag(id);
        return;
    }
    Point p {};
    if (!pickSurface(x, y, renderer, p, false))
        return;
    pressOnSurface(p);
    render();
}

void DefeatureHandler::startDrag(int id)
{
    vtkActor* actor = actorOf(markers_, id);
    if (!actor)
        return;
    draggedId_ = id;
    // Position and colour are copied value by value, because VTK returns pointers into the actor's
    // own storage, which the highlight and the following drag steps overwrite.
    const double* position = actor->GetPosition();
    dragStart_ = {position[0], position[1], position[2]};
    const double* colour = actor->GetProperty()->GetColor();
    savedColour_ = {colour[0], colour[1], colour[2]};
    savedOpacity_ = actor->GetProperty()->GetOpacity();
    actor->GetProperty()->SetColor(kDragHighlight[0], kDragHighlight[1], kDragHighlight[2]);
    actor->GetProperty()->SetOpacity(1.0);
    render();
}

void DefeatureHandler::pressOnSurface(const Point& p)
{
    if (!context_.commandManager)
        return;
    const std::vector<Point> centres = regionMarkerCentres(&markers_);
    const int n = static_cast<int>(centres.size());
    if (loopClosed_) {
        context_.commandManager->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &markers_, view(), &loop_, loopedit::closedLoopInsertIndex(p, centres), p, kMarkerSize, kMarkerCategory));
        return;
    }
    // The spline keeps a closed flag of its own beside loopClosed_; it is brought in line before
    // the loop is extended or closed.
    loop_.setClosed(false);
    // The count is tested first, so centres[0] is not read from an empty list. With the factor of
    // 0.6 and a nearest spacing of 10 mm at the first marker, a press 5 mm away closes the loop (5
    // <= 6), while one 7 mm away appends a marker.
    if (n >= 3 && distance(p, centres[0]) <= kCloseRadiusFactor * firstMarkerSpacing(centres)) {
        context_.commandManager->executeCommand(std::make_unique<RegionSelectCloseLoopCommand>(
            &loopClosed_, &markers_, view(), &loop_, kMarkerCategory));
        loop_.hidePreviewLine();
        return;
    }
    // Index n is one past the last marker, so the new one goes to the end of the open loop.
    context_.commandManager->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
        &markers_, view(), &loop_, n, p, kMarkerSize, kMarkerCategory));
}

// Moves the actor and rebuilds the loop directly, without a command. The whole drag becomes a
// single history entry in onRelease, from dragStart_ to the final position.
void DefeatureHandler::onDrag(double x, double y, vtkRenderer* renderer)
{
    if (draggedId_ < 1)
        return;
    auto it = markers_.markers.find(draggedId_);
    vtkActor* actor = actorOf(markers_, draggedId_);
    Point p {};
    if (!actor || !pickSurface(x, y, renderer, p, true))
        return;
    // The actor's position is an offset added to the marker's own geometry, so the geometry's
    // centre is subtracted. With a centre at (10, 0, 0) and a hit at (12, 1, 0) the position
    // becomes (2, 1, 0), which puts the marker's centre on the hit.
    const double* centre = it->second->mesh->polyData->GetCenter();
    actor->SetPosition(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
    // The loop receives the scan's present surface before the rebuild that follows, not one set
    // earlier.
    if (Mesh* mesh = scene::defaultMesh(context_.meshModule))
        loop_.setSurface(mesh->polyData);
    rebuildRegionLoop(&markers_, &loop_);
    render();
}

void DefeatureHandler::onRelease()
{
    if (draggedId_ < 1)
        return;
    if (vtkActor* actor = actorOf(markers_, draggedId_)) {
        actor->GetProperty()->SetColor(savedColour_.data());
        actor->GetProperty()->SetOpacity(savedOpacity_);
        const double* position = actor->GetPosition();
        const Point now {position[0], position[1], position[2]};
        // A press and release without a drag leaves the position as it was, so a mere click on a
        // marker adds no history entry.
        const bool moved = std::abs(now[0] - dragStart_[0]) > 1e-9 || std::abs(now[1] - dragStart_[1]) > 1e-9
            || std::abs(now[2] - dragStart_[2]) > 1e-9;
        if (moved && context_.commandManager) {
            context_.commandManager->executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
                &markers_, view(), &loop_, draggedId_, dragStart_, now, kMarkerCategory));
        }
    }
    // Reset even when the actor is gone or nothing moved; otherwise later drag events would go on
    // moving this marker.
    draggedId_ = -1;
    render();
}

void DefeatureHandler::onHover(double x, double y, vtkRenderer* renderer)
{
    if (loopClosed_) {
        loop_.hidePreviewLine();
        return;
    }
    const std::vector<Point> centres = regionMarkerCentres(&markers_);
    Point p {};
    // The count comes first, which saves a surface pick on each hover while there are too few
    // markers to close a loop.
    if (centres.size() <= 2 || !pickSurface(x, y, renderer, p, false)) {
        loop_.hidePreviewLine();
        render();
        return;
    }
    // The preview runs from the last marker to the first, the segment that closing would add, and
    // not to the pointer.
    if (distance(p, centres[0]) <= kPreviewRadiusFactor * firstMarkerSpacing(centres))
        loop_.showPreviewLine(centres.back().data(), centres.front().data());
    else
        loop_.hidePreviewLine();
    render();
}

void DefeatureHandler::handleApply()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    // loopClosed_ is not required: three markers are enough, because the job works from their
    // centres alone.
    if (!active_ || markers_.markers.size() < 3 || !mesh || !mesh->polyData || !context_.dispatcher)
        return;
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    // An undo meanwhile is allowed: it moves the scan on and the result is dropped.
    job.leaseHistory = false;
    // Both captures are evaluated now, on the calling thread. Marker edits made while the job runs
    // therefore do not reach it.
    job.work = [copy = deepCopyPolyData(mesh->polyData), centres = regionMarkerCentres(&markers_)](
                   const ToolJobControl&) { return defeatureInsideLoop(copy, centres); };
    // The revision is taken at the start and compared with whatever default mesh exists at the
    // end. The mesh is looked up again because it may have been removed or replaced; a missing one
    // is passed on as null.
    job.stillCurrent = [this, revision = SurfaceRevision::of(mesh->polyData)] {
        Mesh* now = scene::defaultMesh(context_.meshModule);
        return revision.isCurrent(now ? now->polyData.Get() : nullptr);
    };
    job.onResult = [this](vtkSmartPointer<vtkPolyData> result) { finishApply(std::move(result)); };
    job.onStopped = [](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::LaunchFailed)
            qWarning("Defeature could not start: %s", detail.c_str());
    };
    runner_.start(std::move(job));
}

void DefeatureHandler::waitForApply()
{
    ToolJobRunner::waitForWorkers(std::chrono::hours(1));
}

void DefeatureHandler::finishApply(vtkSmartPointer<vtkPolyData> result)
{
    // A null result, from an empty selection or a failed fill, ends here with the markers still in
    // place, so the user can adjust the loop and apply again.
    if (!result || !context_.commandManager)
        return;
    auto command = std::make_unique<ApplyDefeatureCommand>(
        context_.meshModule, view(), context_.bus, std::move(result));
    // A refused entry (locked history) applied nothing: keep the loop for another try.
    if (!context_.commandManager->executeCommand(std::move(command)))
        return;
    // Done only after the surface was replaced. The marker commands refer to markers that clear()
    // removes next, so undoing one later would act on a loop that no longer exists.
    context_.commandManager->removeCommandsByCategory(kMarkerCategory);
    clear();
}

void DefeatureHandler::clear()
{
    ortivex::ISceneView* v = view();
    int largestId = 0;
    // This pass takes the actors out of the view and finds the highest id. Removal waits for the
    // next loop, since erasing entries from the map while iterating over it would invalidate the
    // iterator.
    for (const auto& [id, marker] : markers_.markers) {
        if (v) {
            if (vtkActor* actor = actorOf(markers_, id))
                v->removeActor(actor);
        }
        largestId = std::max(largestId, id);
    }
    // Ids may have gaps: markers 1, 2 and 5 give calls for 0 to 5, including ids without a marker.
    for (int id = 0; id <= largestId; ++id)
        markers_.removeMarker(id);
    markers_.markers.clear(); // null entries are not removed by removeMarker
    loop_.clear();
    // The spline's flag and loopClosed_ are reset together; if one stayed set, the next press and
    // the drawn curve would disagree about the loop being closed.
    loop_.setClosed(false);
    loopClosed_ = false;
    draggedId_ = -1;
    render();
}
