// The head alignment tool: lifetime, subscriptions, the landmark alignment,
// the midline check and the marker visibility per step.

#include "tools/alignment/HeadAlignmentHandler.h"

#include <cmath>

#include <vtkGenericOpenGLRenderWindow.h>

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/AlignRing.h"
#include "scene/FileManagerEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "viewport/RotationAngleIndicator.h"
#include "viewport/VtkWidget.h"

HeadAlignmentHandler::HeadAlignmentHandler()
    : service_(std::make_unique<HeadAlignmentService>())
{
    snap_.reset();
}

HeadAlignmentHandler::~HeadAlignmentHandler()
{
    // The rings go first, while the bus and the viewport are still connected. Dropping the bus
    // then removes the subscriptions, whose callbacks capture this object.
    hideRotationRings();
    setEventBus(nullptr);
    indicator_.reset();
    picker_ = nullptr;
    targetActor = nullptr;
}

void HeadAlignmentHandler::activate()
{
    active_ = true;
    if (viewport)
        viewport->setHeadAlignmentMode(1);
}

// Subscriptions stay in place, so the tool still follows history, step and mesh events while
// inactive. The persist request goes out last, after the rings are hidden.
void HeadAlignmentHandler::deactivate()
{
    active_ = false;
    hideRotationRings();
    if (viewport)
        viewport->setHeadAlignmentMode(0);
    if (bus_)
        bus_->publish(HeadAlignmentPersistRequestedEvent{});
}

// Switches buses, or disconnects when given null. The old bus must still be alive here, because
// every subscription is removed from it before the new one is stored.
void HeadAlignmentHandler::setEventBus(EventBus* bus)
{
    if (bus_) {
        for (std::uint64_t id : subscriptions_) {
            if (id != 0)
                bus_->unsubscribe(id);
        }
    }
    subscriptions_.clear();
    bus_ = bus;
    if (!bus_)
        return;
    // Axis drags move the rings along through onAxesTranslate. The rings are refitted when a drag
    // stops or an alignment operation completes.
    subscriptions_.push_back(bus_->subscribe<AxesTranslateEvent>(
        [this](AxesTranslateEvent& e) { onAxesTranslate(e.axis, e.delta); }));
    subscriptions_.push_back(
        bus_->subscribe<AxesTranslateStoppedEvent>([this](AxesTranslateStoppedEvent&) { refitRotationRings(); }));
    subscriptions_.push_back(bus_->subscribe<AlignmentOperationCompletedEvent>(
        [this](AlignmentOperationCompletedEvent&) { refitRotationRings(); }));
    subscriptions_.push_back(
        bus_->subscribe<UndoRedoPerformedEvent>([this](UndoRedoPerformedEvent&) { onHistoryMoved(); }));
    subscriptions_.push_back(bus_->subscribe<WorkflowStepEnteredEvent>([this](WorkflowStepEnteredEvent& e) {
        // Remembered for later events: markers placed or replayed afterwards take their visibility
        // from this flag, not from the event.
        inHeadAlignStep_ = e.stepId == "head_align";
        // The step change asks for the view's frame itself: one is only
        // asked for here when a marker appears or disappears, and it is the
        // same coalesced frame (on a million-triangle scan a frame is a
        // visible pause).
        if (applyHeadMarkerVisibility(inHeadAlignStep_) && viewport)
            viewport->requestRender();
    }));
    // A new marker comes with its own visibility, so the rule of the current step is applied to
    // it: shown in the alignment step, hidden elsewhere.
    subscriptions_.push_back(bus_->subscribe<HeadMarkerPlacedEvent>(
        [this](HeadMarkerPlacedEvent&) { setHeadMarkersVisible(inHeadAlignStep_); }));
    subscriptions_.push_back(bus_->subscribe<HeadAlignmentHistoryReplayedEvent>(
        [this](HeadAlignmentHistoryReplayedEvent&) { setHeadMarkersVisible(inHeadAlignStep_); }));
    // A newly loaded scan has not been aligned yet, so the state of the previous one must not
    // carry over.
    subscriptions_.push_back(
        bus_->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { setHeadAligned(false); }));
    subscriptions_.push_back(bus_->subscribe<HeadAlignRingInteractionStoppedEvent>(
        [this](HeadAlignRingInteractionStoppedEvent&) { commitRingRotation(); }));
}

// False means the service refused the landmarks; the reason is not passed on, but
// lastAlignmentRefused_ keeps the outcome. The midline check runs only after a success and cannot
// turn it into a failure.
bool HeadAlignmentHandler::alignToHeadMarkers(vtkSmartPointer<vtkPolyData> polyData,
                                              std::shared_ptr<HeadMarkerHandler> markers)
{
    lastAlignmentRefused_ = !service_->alignToMarkers(polyData, markers);
    if (lastAlignmentRefused_)
        return false;
    checkMidline(markers);
    return true;
}

void HeadAlignmentHandler::setHeadAligned(bool aligned)
{
    // Listeners hear about real changes only, so setting the same state twice publishes one event.
    if (aligned == headAligned_)
        return;
    headAligned_ = aligned;
    if (bus_)
        bus_->publish(HeadAlignmentStateChangedEvent {aligned});
}

vtkSmartPointer<vtkMatrix4x4> HeadAlignmentHandler::alignmentMatrix() const
{
    return service_->alignmentMatrix();
}

bool HeadAlignmentHandler::applyAlignmentMatrix(vtkPolyData* polyData, vtkMatrix4x4* matrix,
                                                std::shared_ptr<HeadMarkerHandler> markers)
{
    return service_->applyAlignmentMatrix(polyData, matrix, markers);
}

// Compares how far the orbitale marker lies from each ear and reports the difference. With 90 to
// the left ear and 72 to the right, the difference is 18 and the flag is true; at exactly 15 it is
// still false. Nothing is published unless all three positions are known.
void HeadAlignmentHandler::checkMidline(const std::shared_ptr<HeadMarkerHandler>& markers)
{
    if (!bus_ || !markers)
        return;
    const auto l = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::LeftEar));
    const auto r = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::RightEar));
    const auto o = scene::headMarkerWorldPosition(markers->firstMarkerOfType(HeadMarker::Orbitale));
    if (!l || !r || !o)
        return;
    auto distance = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    const double d = std::abs(distance(*o, *l) - distance(*o, *r));
    bus_->publish(HeadAlignmentMidlineCheckEvent{d, d > 15.0});
}

// Renders even when no marker changed, unlike the step handler, which asks for a frame only on a
// change. Without a marker handler there is no render at all.
void HeadAlignmentHandler::setHeadMarkersVisible(bool visible)
{
    HeadMarkerHandler* markers = meshModule ? meshModule->getHeadMarkerHandler() : headMarkers;
    if (!markers)
        return;
    applyHeadMarkerVisibility(visible);
    renderViewport();
}

bool HeadAlignmentHandler::applyHeadMarkerVisibility(bool visible)
{
    // The mesh module's handler takes precedence; headMarkers is used only when no module is set.
    HeadMarkerHandler* markers = meshModule ? meshModule->getHeadMarkerHandler() : headMarkers;
    if (!markers)
        return false;
    bool changed = false;
    for (const auto& marker : markers->markers) {
        // Only actors whose visibility differs are touched, so the result tells the caller whether
        // a new frame is needed.
        if (marker && marker->mesh && marker->mesh->actor
            && marker->mesh->actor->GetVisibility() != (visible ? 1 : 0)) {
            marker->mesh->actor->SetVisibility(visible ? 1 : 0);
            changed = true;
        }
    }
    return changed;
}

// Draws at once, in contrast to requestRender, whose frames are coalesced.
void HeadAlignmentHandler::renderViewport()
{
    if (viewport && viewport->renderWindow())
        viewport->renderWindow()->Render();
}

// The viewport's own scene view wins; the separately set one serves when there is no viewport.
// previewLayer follows the same rule.
ortivex::ISceneView* HeadAlignmentHandler::sceneView() const
{
    return viewport ? viewport->sceneView() : view;
}

BodyPreviewLayer* HeadAlignmentHandler::previewLayer() const
{
    return viewport ? &viewport->bodyPreview() : bodyPreviewLayer;
}

AlignRing* HeadAlignmentHandler::ring(int axis) const
{
    // The range test comes before the cast, since a negative axis would become a huge index. A
    // valid axis without a ring also gives null, so callers must check the result.
    return axis >= 0 && axis <= 2 ? rings_[static_cast<std::size_t>(axis)].get() : nullptr;
}
