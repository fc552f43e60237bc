/*
 * Keeps the list of strap slots with one gizmo for each and turns bus events into changes of both.
 * slots_ and gizmos_ share their indices, so adding, removing and clearing must touch the two
 * together. A pick places a slot; gizmo drags and typed angles then move or turn it and report the
 * new state on the bus. A drag runs start, move or rotate, end, and shares its angle state and
 * indicator with typed input. Add slots may wait in queuedAddSlots_ until a volume apply succeeds.
 */
#include "tools/splint/StrapSlotHandler.h"

#include "core/EventBus.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeshLookup.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/SplintApplyJob.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/StrapSlotApplyCommand.h"
#include "tools/splint/StrapSlotEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoAngleAnchor.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/RotationAngleIndicator.h"
#include "viewport/VtkWidget.h"

#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

/// Degrees wrapped into -180..180.
double wrapSlotDegrees(double degrees)
{
    // Takes off one turn at a time: 270 becomes -90 and -540 becomes -180. The tests are strict,
    // so 180 and -180 both stay as they are.
    while (degrees > 180.0)
        degrees -= 360.0;
    while (degrees < -180.0)
        degrees += 360.0;
    return degrees;
}

} // namespace

StrapSlotHandler::StrapSlotHandler(const SplintToolContext* context)
    : context_(context)
    , runner_(splint::splintJobServices(context))
{
}

StrapSlotHandler::~StrapSlotHandler()
{
    // The registry may hold a pointer to this handler as the target of typed angles; a different
    // active target is left in place.
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    if (context_ && context_->viewport)
        if (CustomInteractorStyle* style = context_->viewport->interactorStyle();
            style && style->strapSlotGizmos == &gizmos_) {
            // The style points at the member gizmos_, which is about to be destroyed, so pointer
            // and gizmo mode go together. The comparison above spares gizmos handed over by
            // another handler.
            style->strapSlotGizmos = nullptr;
            style->strapSlotDrag.gizmoMode = false;
        }
    gizmos_.clear(renderer());
}

// Has to run once, before the activation event can arrive: activate() does not subscribe by
// itself, and a second call would register each reaction twice.
void StrapSlotHandler::subscribeEvents()
{
    if (!context_ || !context_->bus)
        return;
    EventBus& bus = *context_->bus;
    bus.subscribe<StrapSlotActivateRequestedEvent>([this](StrapSlotActivateRequestedEvent&) { activate(); });
    bus.subscribe<StrapSlotPickModeStartRequestedEvent>([this](StrapSlotPickModeStartRequestedEvent&) {
        pickMode_ = true;
        // Editing is ended over the bus and not by a direct call, so setEditMode(false) runs
        // through the subscription below and the panel hears of it too.
        if (editMode_ && context_->bus)
            context_->bus->publish(StrapSlotEditModeChangedEvent {false});
    });
    bus.subscribe<StrapSlotClearAllRequestedEvent>([this](StrapSlotClearAllRequestedEvent&) { clearAll(); });
    bus.subscribe<StrapSlotRemoveRequestedEvent>(
        [this](StrapSlotRemoveRequestedEvent& e) { removeSlot(e.slotIndex); });
    // Picks that arrive outside pick mode are ignored. placeSlot ends the mode, so one start
    // request places one slot.
    bus.subscribe<MeshPickedForSlotEvent>([this](MeshPickedForSlotEvent& e) {
        if (pickMode_)
            placeSlot(e.point, e.cellId);
    });
    bus.subscribe<StrapSlotEditRequestedEvent>([this](StrapSlotEditRequestedEvent& e) {
        editSlot(e.slotIndex, e.lengthMm, e.widthMm, e.extrusionMm, e.rotationDeg);
    });
    // A failed volume apply leaves the queue as it is, so the add slots wait for the next
    // successful one.
    bus.subscribe<VolumeApplyFinishedEvent>([this](VolumeApplyFinishedEvent& e) {
        if (e.success && !queuedAddSlots_.empty())
            applyQueuedAddSlots();
    });
    bus.subscribe<ApplyStrapSlotsRequestedEvent>([this](ApplyStrapSlotsRequestedEvent&) { applySlots(); });
    bus.subscribe<StrapSlotEditModeChangedEvent>(
        [this](StrapSlotEditModeChangedEvent& e) { setEditMode(e.enabled); });
    bus.subscribe<StrapSlotCutAddModeChangedEvent>(
        [this](StrapSlotCutAddModeChangedEvent& e) { addMode_ = e.addMode; });
    // Undo and redo of an apply come back this way with the slot list that belongs to the restored
    // mesh.
    bus.subscribe<StrapSlotRestoreListEvent>(
        [this](StrapSlotRestoreListEvent& e) { restoreSlots(e.slotList); });
    bus.subscribe<StrapSlotActiveSlotChangedEvent>(
        [this](StrapSlotActiveSlotChangedEvent& e) { setActiveSlot(e.slotIndex); });
    bus.subscribe<StrapSlotGizmoDragStartEvent>(
        [this](StrapSlotGizmoDragStartEvent& e) { startDrag(e.slot, e.kind); });
    bus.subscribe<StrapSlotGizmoDragMoveEvent>(
        [this](StrapSlotGizmoDragMoveEvent& e) { moveDrag(e.point, e.cellId); });
    bus.subscribe<StrapSlotGizmoRotateMoveEvent>(
        [this](StrapSlotGizmoRotateMoveEvent& e) { rotateDrag(e.deltaDegrees); });
    bus.subscribe<StrapSlotGizmoDragEndEvent>([this](StrapSlotGizmoDragEndEvent&) { endDrag(); });
}

// ---- lifecycle ------------------------------------------------------------------------------

void StrapSlotHandler::activate()
{
    active_ = true;
    handGizmosToStyle();
    // Waiting slots return only into an empty list, so a second activation does not double them.
    // restoreSlots gets a copy, which keeps the list it walks unchanged even if a listener alters
    // the queue meanwhile.
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    // Coming back before the shell was thickened: the waiting add slots reappear.
    if (hasQueuedAdds_ && !queuedAddSlots_.empty() && slots_.empty() && mesh && !mesh->volumeApplied)
        restoreSlots(std::vector<StrapSlot>(queuedAddSlots_));
}

// Empties the slot list but leaves queuedAddSlots_ and hasQueuedAdds_ alone; activate() relies on
// them to bring waiting add slots back.
void StrapSlotHandler::deactivate()
{
    runner_.cancel();
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    active_ = false;
    pickMode_ = false;
    activeSlot_ = -1;
    gizmos_.clear(renderer());
    if (angleIndicator_) {
        angleIndicator_->rotationStopped();
        angleIndicator_->detach();
    }
    render();
    slots_.clear();
}

vtkRenderer* StrapSlotHandler::renderer() const
{
    if (!context_ || !context_->viewport || !context_->viewport->sceneLayer())
        return nullptr;
    return context_->viewport->sceneLayer()->renderer();
}

void StrapSlotHandler::render()
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->requestRender();
}

// Runs on activation and on each change of the edit mode, which keeps the style's gizmoMode equal
// to editMode_.
void StrapSlotHandler::handGizmosToStyle()
{
    if (!context_ || !context_->viewport)
        return;
    if (CustomInteractorStyle* style = context_->viewport->interactorStyle()) {
        style->strapSlotGizmos = &gizmos_;
        style->strapSlotDrag.gizmoMode = editMode_;
    }
}

// ---- placing and editing ------------------------------------------------------------------

std::array<double, 3> StrapSlotHandler::cellNormal(long long cellId) const
{
    using namespace geom::vec3;
    // The answer whenever no usable normal exists: no mesh, a cell id out of range, a cell with
    // fewer than three points or one without area.
    Vec3 n {0.0, 0.0, 1.0};
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    vtkPolyData* poly = mesh ? mesh->polyData.Get() : nullptr;
    if (!poly || cellId < 0 || cellId >= poly->GetNumberOfCells())
        return n;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    poly->GetCellPoints(static_cast<vtkIdType>(cellId), count, ids);
    if (count <= 2)
        return n;
    Vec3 p0, p1, p2;
    poly->GetPoint(ids[0], p0.data());
    poly->GetPoint(ids[1], p1.data());
    poly->GetPoint(ids[2], p2.data());
    // Only the first three points count. Counter-clockwise corners give the outward side: (0,0,0),
    // (1,0,0), (0,1,0) yield (0,0,1).
    Vec3 c = cross(sub(p2, p1), sub(p0, p1));
    const double length = norm(c);
    if (length != 0.0)
        c = scale(c, 1.0 / length);
    // After the scaling the squared length is about 1, or 0 when the three points lie on one line;
    // the second case takes the default.
    return dot(c, c) < 1e-12 ? n : c;
}

void StrapSlotHandler::appendSlot(const StrapSlot& slot)
{
    slots_.push_back(slot);
    gizmos_.addSlot(slot, renderer());
    // The index is read after push_back, so it names the new slot: the third one reports 2.
    // Placing and restoring both come through here and announce their slots alike.
    if (context_ && context_->bus)
        context_->bus->publish(StrapSlotAddedEvent {
            static_cast<int>(slots_.size()) - 1, slot.position, slot.lengthMm, slot.widthMm});
}

void StrapSlotHandler::placeSlot(const std::array<double, 3>& position, long long cellId)
{
    using namespace geom::vec3;
    pickMode_ = false;
    StrapSlot slot;
    slot.position = position;
    slot.addMode = addMode_;
    slot.normal = cellNormal(cellId);
    // The reference must not run nearly parallel to the normal, or almost nothing would be left
    // after the projection below. Y replaces Z once the normal is within about 18 degrees of the Z
    // axis.
    const Vec3 reference = std::abs(slot.normal[2]) > 0.95 ? Vec3 {0.0, 1.0, 0.0} : Vec3 {0.0, 0.0, 1.0};
    // Takes the normal's share out of the reference, which leaves a direction in the surface.
    // Normal (0, 0.6, 0.8) keeps Z as reference and gives (0, -0.48, 0.36), scaled to (0, -0.8,
    // 0.6).
    Vec3 d = sub(reference, scale(slot.normal, dot(reference, slot.normal)));
    const double length = norm(d);
    if (length > 1e-12)
        d = scale(d, 1.0 / length);
    slot.direction = d;
    appendSlot(slot);
    render();
}

// Stores the values unchecked and publishes no StrapSlotUpdatedEvent, since they have just come
// from the panel. An unknown index is ignored.
void StrapSlotHandler::editSlot(
    int index, double lengthMm, double widthMm, double extrusionMm, double rotationDeg)
{
    if (!validIndex(index))
        return;
    StrapSlot& slot = slots_[static_cast<std::size_t>(index)];
    slot.lengthMm = lengthMm;
    slot.widthMm = widthMm;
    slot.extrusionMm = extrusionMm;
    slot.rotationDeg = rotationDeg;
    gizmos_.updateSlot(index, slot, renderer());
    render();
}

void StrapSlotHandler::removeSlot(int index)
{
    if (!validIndex(index))
        return;
    // Gizmo and slot leave at the same index, otherwise later updates would reach the wrong gizmo.
    gizmos_.removeSlot(index, renderer());
    slots_.erase(slots_.begin() + index);
    // The queue holds add slots only, so its indices differ from those of slots_ and it is rebuilt
    // instead of erased by index. With cut, add, add, removing index 1 leaves one queued slot.
    if (hasQueuedAdds_) {
        queuedAddSlots_.clear();
        for (const StrapSlot& slot : slots_)
            if (slot.addMode)
                queuedAddSlots_.push_back(slot);
    }
    render();
}

void StrapSlotHandler::clearAll()
{
    gizmos_.clear(renderer());
    slots_.clear();
    // Waiting add slots are forgotten as well; otherwise the next volume apply would still add
    // slots the user has cleared.
    if (hasQueuedAdds_) {
        queuedAddSlots_.clear();
        hasQueuedAdds_ = false;
    }
    render();
}

void StrapSlotHandler::restoreSlots(const std::vector<StrapSlot>& slotList)
{
    // While the tool is inactive, an undo or redo changes the mesh without bringing slots back on
    // screen.
    if (!active_)
        return;
    activeSlot_ = -1;
    gizmos_.setActiveIndex(-1);
    gizmos_.clear(renderer());
    slots_.clear();
    // The reset goes out before the first added event, so listeners empty their list before it is
    // filled again from index 0.
    if (context_ && context_->bus)
        context_->bus->publish(StrapSlotListResetEvent {});
    for (const StrapSlot& slot : slotList)
        appendSlot(slot);
    render();
}

void StrapSlotHandler::setEditMode(bool enabled)
{
    // Has to be set before handGizmosToStyle(), which copies it into the style.
    editMode_ = enabled;
    if (enabled)
        GizmoAngleTargetRegistry::instance().setActive(this);
    else
        GizmoAngleTargetRegistry::instance().clearIfActive(this);
    gizmos_.setVisible(enabled);
    handGizmosToStyle();
    render();
}

void StrapSlotHandler::setActiveSlot(int index)
{
    // Stored without a check: -1 or an index past the end simply means that no slot is active, and
    // the typed angle methods test it before use.
    activeSlot_ = index;
    gizmos_.setActiveIndex(index);
    render();
    if (validIndex(index))
        publishUpdated(index);
}

void StrapSlotHandler::publishUpdated(int index)
{
    if (!context_ || !context_->bus || !validIndex(index))
        return;
    const StrapSlot& s = slots_[static_cast<std::size_t>(index)];
    context_->bus->publish(
        StrapSlotUpdatedEvent {index, s.position, s.lengthMm, s.widthMm, s.extrusionMm, s.rotationDeg});
}

// ---- gizmo drags ------------------------------------------------------------------------------

void StrapSlotHandler::prepareRotation(int index)
{
    // No index check here; both callers, startDrag and beginAngleInput, have done it.
    const StrapSlot& slot = slots_[static_cast<std::size_t>(index)];
    // The turn starts from the slot's present rotation, with the movement counted separately from
    // zero.
    baseAngle_ = currentAngle_ = slot.rotationDeg;
    accumulatedAngle_ = 0.0;
    snap_.resetAt(baseAngle_);
    if (!angleIndicator_)
        angleIndicator_ = std::make_unique<RotationAngleIndicator>(
            std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    angleIndicator_->attachOverlay(renderer());
    angleIndicator_->setWorldFrame(slot.position.data(), slot.normal.data(), slot.lengthMm * 0.6);
    angleIndicator_->rotationStarted(2);
    // The indicator is given the whole present rotation as its first step, so the later
    // differences add up from the slot's angle and not from zero.
    angleIndicator_->rotationDelta(2, slot.rotationDeg);
}

void StrapSlotHandler::startDrag(int index, int kind)
{
    dragSlot_ = index;
    // Kind 0 moves the slot, 1 and above turns it. moveDrag and rotateDrag each ignore events of
    // the other kind.
    dragKind_ = kind;
    if (kind >= 1 && validIndex(index))
        prepareRotation(index);
}

void StrapSlotHandler::moveDrag(const std::array<double, 3>& position, long long cellId)
{
    using namespace geom::vec3;
    if (dragSlot_ < 0 || dragKind_ != 0 || !validIndex(dragSlot_))
        return;
    StrapSlot& slot = slots_[static_cast<std::size_t>(dragSlot_)];
    slot.position = position;
    slot.normal = cellNormal(cellId);
    // Projects the old direction onto the new surface plane, so the slot keeps its heading while
    // it slides over a curve. Direction (1,0,0) on normal (0.6, 0, 0.8) gives (0.64, 0, -0.48),
    // scaled to (0.8, 0, -0.6).
    const Vec3 tangent = sub(slot.direction, scale(slot.normal, dot(slot.direction, slot.normal)));
    const double length = norm(tangent);
    // When the old direction points along the new normal nothing is left to scale, and the
    // previous direction is kept.
    if (length > 1e-9)
        slot.direction = scale(tangent, 1.0 / length);
    gizmos_.updateSlot(dragSlot_, slot, renderer());
    publishUpdated(dragSlot_);
}

void StrapSlotHandler::rotateDrag(double deltaDeg)
{
    if (dragSlot_ < 0 || dragKind_ < 1 || !validIndex(dragSlot_))
        return;
    // The raw movement is summed apart from the snapped angle. Snapping the previous result again
    // would lose small steps that change nothing by themselves.
    accumulatedAngle_ += deltaDeg;
    const double snapped = snap_.apply(baseAngle_ + accumulatedAngle_);
    const double previous = currentAngle_;
    currentAngle_ = snapped;
    if (std::abs(snapped - previous) < 1e-9)
        return;
    if (angleIndicator_)
        angleIndicator_->rotationDelta(2, snapped - previous);
    StrapSlot& slot = slots_[static_cast<std::size_t>(dragSlot_)];
    // Only the stored angle is wrapped. A running angle of 190 is stored as -170 while
    // currentAngle_ stays at 190, so the next difference is a small step and not nearly a full
    // turn.
    slot.rotationDeg = wrapSlotDegrees(snapped);
    gizmos_.updateSlot(dragSlot_, slot, renderer());
    publishUpdated(dragSlot_);
}

void StrapSlotHandler::endDrag()
{
    // With both at -1, a move or rotate event that arrives late returns at once.
    dragSlot_ = dragKind_ = -1;
    snap_.resetAt(0.0);
    baseAngle_ = accumulatedAngle_ = currentAngle_ = 0.0;
    if (angleIndicator_)
        angleIndicator_->rotationStopped();
}

// ---- typed angles ---------------------------------------------------------------------------

std::vector<GizmoAxisInfo> StrapSlotHandler::gizmoAxes()
{
    // An empty list says that there is no angle to type. Otherwise there is one entry, on the same
    // axis number 2 that the indicator is driven with.
    if (!active_ || !editMode_ || !validIndex(activeSlot_))
        return {};
    GizmoAxisInfo axis;
    axis.axis = 2;
    axis.label = "↻";
    axis.value = slots_[static_cast<std::size_t>(activeSlot_)].rotationDeg;
    // The limits match the range into which setAngle wraps its input.
    axis.min = -180.0;
    axis.max = 180.0;
    axis.color = {1.0, 0.78, 0.25};
    return {axis};
}

bool StrapSlotHandler::angleInputAnchor(int& x, int& y)
{
    vtkRenderer* main = renderer();
    if (!active_ || !editMode_ || !validIndex(activeSlot_) || !main)
        return false;
    const StrapSlot& slot = slots_[static_cast<std::size_t>(activeSlot_)];
    // Uses the same 0.6 of the slot length as the indicator in prepareRotation, so a 40 mm slot
    // gives 24 for both.
    return gizmoAngleInputScreenAnchor(main, slot.position.data(), x, y, slot.lengthMm * 0.6);
}

void StrapSlotHandler::beginAngleInput(int /*axis*/)
{
    // Prepares the same state as a rotate drag but leaves dragSlot_ alone, so drag events do not
    // act on typed input.
    if (active_ && validIndex(activeSlot_))
        prepareRotation(activeSlot_);
}

void StrapSlotHandler::setAngle(int /*axis*/, double degrees)
{
    if (!active_ || !validIndex(activeSlot_))
        return;
    // Wrapped before the comparison, so 360 typed for a slot at 0 counts as no change, and 200 is
    // stored as -160. Typed values do not pass through snap_.
    degrees = wrapSlotDegrees(degrees);
    StrapSlot& slot = slots_[static_cast<std::size_t>(activeSlot_)];
    const double diff = degrees - slot.rotationDeg;
    if (std::abs(diff) < 1e-9)
        return;
    slot.rotationDeg = degrees;
    currentAngle_ = degrees;
    if (angleIndicator_)
        angleIndicator_->rotationDelta(2, diff);
    gizmos_.updateSlot(activeSlot_, slot, renderer());
    publishUpdated(activeSlot_);
    render();
}

void StrapSlotHandler::endAngleInput(int /*axis*/, bool /*commit*/)
{
    // setAngle has already written each value into the slot, so only the helper state is reset
    // here.
    baseAngle_ = accumulatedAngle_ = currentAngle_ = 0.0;
    // Snapping restarts from the angle the slot now has, or from 0 when no slot is active any
    // more.
    snap_.resetAt(validIndex(activeSlot_) ? slots_[static_cast<std::size_t>(activeSlot_)].rotationDeg : 0.0);
    if (angleIndicator_)
        angleIndicator_->rotationStopped();
}
