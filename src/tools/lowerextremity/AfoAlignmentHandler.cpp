/*
 * Collects three landmark picks and turns them into an undoable alignment of the scan. requestPick
 * opens a slot, pointPicked fills it and moves on to the next empty one, and applyAlignment asks
 * the strategy for a matrix and runs it as a command. `markerActors_`, `points_` and `placed_`
 * share the slot index 0 to 2, and `placed_` alone tells whether a slot's point counts.
 * setWorkspace has to supply a strategy before an alignment can run.
 */
#include "tools/lowerextremity/AfoAlignmentHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/lowerextremity/AfoAlignCommand.h"
#include "tools/lowerextremity/AfoAlignEvents.h"
#include "tools/lowerextremity/FootLandmarkMarker.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace {

std::string afoStatusText(const char* key)
{
    return Lang::tr(key).toStdString();
}

} // namespace

AfoAlignmentHandler::AfoAlignmentHandler(AfoAlignToolContext context)
    : context_(std::move(context))
{
}

// Callbacks capture `this` and the markers belong to this tool, so both are withdrawn here. The
// bus and the view must still exist at this point.
AfoAlignmentHandler::~AfoAlignmentHandler()
{
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
    if (context_.view) {
        for (auto& actor : markerActors_)
            if (actor)
                context_.view->removeActor(actor);
    }
}

template <typename E> void AfoAlignmentHandler::publish(E event)
{
    if (context_.bus)
        context_.bus->publish(std::move(event));
}

// Leaving the tool also discards the landmarks already placed, not just the awaited pick.
void AfoAlignmentHandler::deactivate()
{
    active_ = false;
    pendingIndex_ = -1;
    clearMarkers();
    render();
}

void AfoAlignmentHandler::subscribeEvents()
{
    // Subscribing twice would handle each pick and each Apply twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    subscriptions_.push_back(
        bus.subscribe<AfoAlignPickPointRequestedEvent>([this](auto& e) { requestPick(e.index); }));
    subscriptions_.push_back(
        bus.subscribe<AfoAlignPointPickedEvent>([this](auto& e) { pointPicked(e.point); }));
    subscriptions_.push_back(bus.subscribe<AfoAlignApplyRequestedEvent>([this](auto&) { applyAlignment(); }));
    subscriptions_.push_back(bus.subscribe<AfoAlignClearRequestedEvent>([this](auto&) { clear(); }));
}

// Landmarks already placed stay; what changes is how many are required and how the matrix is
// computed.
void AfoAlignmentHandler::setWorkspace(const std::string& workspaceName)
{
    strategy_ = createAfoAlignmentStrategy(workspaceName);
}

vtkActor* AfoAlignmentHandler::marker(int slot) const
{
    return slot >= 0 && slot < 3 ? markerActors_[slot].Get() : nullptr;
}

// A slot that is already filled can be asked for again; the next pick then replaces its marker and
// point.
void AfoAlignmentHandler::requestPick(std::int32_t index)
{
    activate();
    pendingIndex_ = index >= 0 && index <= 2 ? index : 0;
    publish(AfoAlignPendingEvent {pendingIndex_});
}

// After each pick the lowest empty slot is awaited. Starting at slot 1, the picks fill 1, then 0,
// then 2, after which the pending index is -1 and further picks are ignored.
void AfoAlignmentHandler::pointPicked(const Point& point)
{
    if (pendingIndex_ < 0)
        return; // another tool's pick
    const int slot = pendingIndex_;
    pendingIndex_ = -1;
    placePoint(slot, point);
    const auto next = std::find(placed_.begin(), placed_.end(), false);
    pendingIndex_ = next == placed_.end() ? -1 : static_cast<std::int32_t>(next - placed_.begin());
    publish(AfoAlignPendingEvent {pendingIndex_});
    publishState({});
}

void AfoAlignmentHandler::placePoint(int slot, const Point& point)
{
    if (slot < 0 || slot > 2 || !context_.view)
        return;
    // The old marker leaves the view first; once its pointer is overwritten, nothing here could
    // remove it.
    if (markerActors_[slot])
        context_.view->removeActor(markerActors_[slot]);
    auto actor = makeFootLandmarkMarker(context_.meshModule, slot, point);
    markerActors_[slot] = actor;
    context_.view->addActor(actor);
    points_[slot] = point;
    placed_[slot] = true;
    render();
    publish(AfoAlignMarkerPlacedEvent {slot});
}

void AfoAlignmentHandler::clearMarkers()
{
    for (auto& actor : markerActors_) {
        if (actor && context_.view)
            context_.view->removeActor(actor);
        actor = nullptr;
    }
    // `points_` keeps its old coordinates, which no longer count once these flags are false.
    placed_ = {false, false, false};
    pendingIndex_ = -1;
    publish(AfoAlignPendingEvent {-1});
}

void AfoAlignmentHandler::clear()
{
    clearMarkers();
    render();
    publishState(afoStatusText("ort_afo_align_cleared"));
}

// Without a strategy the panel is told three points are required and Apply stays off, however many
// are placed.
void AfoAlignmentHandler::publishState(const std::string& message)
{
    AfoAlignStateChangedEvent state;
    state.requiredCount = strategy_ ? strategy_->requiredPointCount() : 3;
    state.pickedCount = static_cast<std::int32_t>(std::count(placed_.begin(), placed_.end(), true));
    state.canApply = strategy_ && state.pickedCount >= state.requiredCount;
    state.message = message;
    publish(std::move(state));
}

// This is the plain mean of the mesh points, not weighted by area, so densely sampled parts pull
// it towards them. An absent or empty mesh gives no value, which also avoids a division by zero.
std::optional<AfoAlignmentHandler::Point> AfoAlignmentHandler::computeMeshCentroid() const
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    vtkPoints* points = mesh && mesh->polyData ? mesh->polyData->GetPoints() : nullptr;
    if (!points || points->GetNumberOfPoints() == 0)
        return std::nullopt;
    Point sum {0, 0, 0};
    double p[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k];
    }
    const double n = static_cast<double>(points->GetNumberOfPoints());
    return Point {sum[0] / n, sum[1] / n, sum[2] / n};
}

// Nothing changes until the command has run: each failed check publishes its message and keeps the
// landmarks, so the user can correct and apply again. After success the order matters, as the
// markers are cleared before the final state is published.
void AfoAlignmentHandler::applyAlignment()
{
    if (!strategy_) {
        publishState(afoStatusText("ort_afo_align_no_strategy"));
        return;
    }
    const auto placedCount = std::count(placed_.begin(), placed_.end(), true);
    if (placedCount < strategy_->requiredPointCount()) {
        publishState(afoStatusText("ort_afo_align_pick_all_first"));
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData) {
        publishState(afoStatusText("ort_afo_align_no_mesh"));
        return;
    }
    const auto centroid = computeMeshCentroid();
    if (!centroid) {
        publishState(afoStatusText("ort_afo_align_no_centroid"));
        return;
    }
    const std::vector<Point> landmarks(points_.begin(), points_.end());
    const AfoAlignResult result = strategy_->align(landmarks, *centroid);
    if (!result.ok) {
        publishState(result.message);
        return;
    }

    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    // vtkMatrix4x4 reads the 16 numbers row by row, so the translation sits at indices 3, 7 and
    // 11.
    matrix->DeepCopy(result.matrix.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    // The filter writes to its own output and leaves the mesh's surface as it is, so the command
    // can still capture the earlier state.
    filter->SetInputData(mesh->polyData);
    filter->SetTransform(transform);
    filter->Update();
    auto aligned = vtkSmartPointer<vtkPolyData>::New();
    aligned->DeepCopy(filter->GetOutput());

    // The command takes the finished surface and the same transform, so scan and body preview move
    // by one matrix.
    auto command = std::make_unique<AfoAlignCommand>(
        context_.meshModule, context_.view, context_.bodyPreview, aligned, transform);
    if (!context_.commands || !context_.commands->executeCommand(std::move(command))) {
        // The scan did not move: the picks stay valid in its frame.
        publishState(afoStatusText("history_locked_hint"));
        return;
    }
    // The markers were placed in the frame before the move and would now float beside the scan.
    clearMarkers();
    double bounds[6];
    aligned->GetBounds(bounds);
    frameCamera(bounds);
    render();
    publish(AfoAlignAppliedEvent {});

    auto mapped = [&](const Point& p) {
        // The fourth coordinate of 1 makes the translation count: with a pure shift of 5 along z,
        // (1, 2, 3) becomes (1, 2, 8).
        double in[4] = {p[0], p[1], p[2], 1.0};
        double out[4];
        matrix->MultiplyPoint(in, out);
        return Point {out[0], out[1], out[2]};
    };
    // The landmarks are sent in the new frame, in slot order: first metatarsal, fifth metatarsal,
    // heel. They come from the local copy, not from the cleared slots.
    publish(FootLandmarksSharedEvent {
        true, mapped(landmarks[0]), mapped(landmarks[1]), mapped(landmarks[2]), false});
    publishState(result.message);
}

// Looks at the centre of the box from the +y side with z up. The distance is 1.5 times the box
// diagonal: a box of 30 by 40 by 0 has a diagonal of 50 and puts the camera 75 away.
void AfoAlignmentHandler::frameCamera(const double bounds[6])
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    const double c[3]
        = {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    const double d = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0])
        + (bounds[3] - bounds[2]) * (bounds[3] - bounds[2])
        + (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    // The lower limit keeps the camera off its focal point when the box has no size, where it
    // would have no viewing direction.
    const double distance = std::max(1.5 * d, 1.0);
    camera->SetPosition(c[0], c[1] + distance, c[2]);
    camera->SetFocalPoint(c[0], c[1], c[2]);
    camera->SetViewUp(0, 0, 1);
    // The near and far planes still fit the old camera position and could cut the scan off.
    renderer->ResetCameraClippingRange();
}

void AfoAlignmentHandler::render()
{
    if (context_.view)
        context_.view->requestRender();
}
