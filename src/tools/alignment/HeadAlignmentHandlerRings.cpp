// The head rotation rings: three rings around the head in the main scene,
// picking with a throttled present, drags and typed angles shown through user
// transforms, and the commit of the whole turn as one RotateMeshCommand.

#include "tools/alignment/HeadAlignmentHandler.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <vtkCamera.h>
#include <vtkMapper.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkTransform.h>

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/AlignRing.h"
#include "scene/GizmoDragEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/ToolClickEvents.h"
#include "tools/alignment/RingDragTurn.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "viewport/GizmoAngleAnchor.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RotationAngleIndicator.h"

namespace {

// Gives null for an empty slot or a ring without a mesh, so callers can loop over the slots before
// the rings are built and after they are dropped.
vtkActor* ringActor(const std::unique_ptr<AlignRing>& ring)
{
    return ring && ring->mesh ? ring->mesh->actor.Get() : nullptr;
}

// Indexes without a check: `axis` must be 0, 1 or 2, which both callers test first.
std::array<double, 3> unitAxis(int axis)
{
    std::array<double, 3> u{0.0, 0.0, 0.0};
    u[static_cast<std::size_t>(axis)] = 1.0;
    return u;
}

} // namespace

// ---- showing, hiding, refitting --------------------------------------------------------

void HeadAlignmentHandler::addRing(int axis, double radius, double tube)
{
    // ringCentre_ must already hold the new centre, because the actor is placed from it here. An
    // actor left in the slot has to leave the renderer before the slot is overwritten, or the
    // renderer would go on drawing the old ring.
    auto& slot = rings_[static_cast<std::size_t>(axis)];
    if (vtkActor* old = ringActor(slot); old && renderer)
        renderer->RemoveActor(old);
    slot = std::make_unique<AlignRing>(axis, radius, tube);
    vtkActor* actor = ringActor(slot);
    if (!actor)
        return;
    actor->PickableOn();
    actor->SetPosition(ringCentre_.data());
    vtkProperty* property = actor->GetProperty();
    property->SetOpacity(1.0);
    property->SetAmbient(0.35);
    property->SetDiffuse(0.75);
    property->SetSpecular(0.15);
    property->SetSpecularPower(20.0);
    // This VTK setting is static on vtkMapper, so it applies to every mapper in the process and
    // not just to this ring.
    if (vtkPolyDataMapper::SafeDownCast(actor->GetMapper()))
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    if (renderer)
        renderer->AddActor(actor);
}

void HeadAlignmentHandler::showRotationRings(vtkRenderWindowInteractor* interactor, vtkRenderer* target)
{
    if (!interactor || !target)
        return;
    // Rings already shown are taken down first, while `renderer` still names the renderer that
    // holds their actors.
    if (ringsShown)
        hideRotationRings();
    renderer = target;
    hoveredAxis_ = -1;
    std::array<double, 3> centre{0.0, 0.0, 0.0};
    // Without a target actor the rings stand at the origin with radius 110.
    double extent = 110.0;
    if (targetActor) {
        const double* b = targetActor->GetBounds();
        centre = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
        // For a head of 160 x 200 x 240 the radius is 0.55 x 240 = 132 and the tube 0.02 x 132 =
        // 2.64. The rings then get radii 132, 137.28 and 142.56, which keeps them from meeting
        // where they cross.
        extent = 0.55 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    }
    const double radius = std::max(10.0, extent);
    const double tube = std::max(0.8, 0.02 * radius);
    ringCentre_ = centre;
    static constexpr double kScale[3] = {1.0, 1.04, 1.08};
    for (int axis = 0; axis < 3; ++axis)
        addRing(axis, radius * kScale[axis], tube);
    ringRadius_ = radius;
    // Fresh rings count from zero: the typed-angle rows describe turns made since the rings
    // appeared, so the recorded turns are cleared together with the angles.
    axisAngles_ = {0.0, 0.0, 0.0};
    turns_.clear();
    if (!indicator_)
        indicator_ = std::make_unique<RotationAngleIndicator>(std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    indicator_->attachOverlay(renderer);
    ringsShown = true;
    updateRingAppearance();
    GizmoAngleTargetRegistry::instance().setActive(this);
    if (vtkRenderWindow* window = interactor->GetRenderWindow())
        window->Render();
}

void HeadAlignmentHandler::hideRotationRings()
{
    // The order matters here. A running drag is ended while the rings and the indicator still
    // exist, since endRingRotation uses both, and the actors are removed before `renderer` is set
    // to null. The turn kept in recorded_ is not cleared, so commitRingRotation can still run it
    // afterwards.
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    if (dragging)
        endRingRotation();
    for (auto& ring : rings_) {
        if (vtkActor* actor = ringActor(ring); actor && renderer)
            renderer->RemoveActor(actor);
    }
    if (indicator_) {
        indicator_->rotationStopped();
        indicator_->detach();
    }
    renderer = nullptr;
    for (auto& ring : rings_)
        ring.reset();
    hoveredAxis_ = -1;
    ringsShown = false;
    dragging = false;
    dragAxis = -1;
    axisAngles_ = {0.0, 0.0, 0.0};
    turns_.clear();
}

void HeadAlignmentHandler::onHistoryMoved()
{
    // During a drag axisAngles_ holds the live angle of the dragged ring, so the history must not
    // overwrite it. The refit below runs in either case.
    if (ringsShown && !dragging && commandManager)
        axisAngles_ = turns_.anglesNow(*commandManager);
    refitRotationRings();
}

void HeadAlignmentHandler::refitRotationRings()
{
    if (!ringsShown || !targetActor)
        return;
    // An actor's bounds include its user transform, so the centre follows a turn that is shown but
    // not yet written into the polydata. The rings are only moved, not rebuilt; the new
    // ringRadius_ serves the indicator and the anchor of the angle input.
    const double* b = targetActor->GetBounds();
    ringCentre_ = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
    ringRadius_ = std::max(10.0, 0.55 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]}));
    for (const auto& ring : rings_) {
        if (vtkActor* actor = ringActor(ring))
            actor->SetPosition(ringCentre_.data());
    }
    if (indicator_) {
        const double up[3] = {0.0, 0.0, 1.0};
        indicator_->setWorldFrame(ringCentre_.data(), up, ringRadius_ * 0.75);
    }
    if (renderer && renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

void HeadAlignmentHandler::onAxesTranslate(int axis, double delta)
{
    // Keeps the rings on the head while it is dragged along an axis. ringCentre_ has to shift with
    // the actors because the next drag or typed angle takes its centre of rotation from it.
    // Nothing is rendered here.
    if (!ringsShown || axis < 0 || axis > 2)
        return;
    for (const auto& ring : rings_) {
        if (vtkActor* actor = ringActor(ring)) {
            double p[3];
            actor->GetPosition(p);
            p[axis] += delta;
            actor->SetPosition(p);
        }
    }
    ringCentre_[static_cast<std::size_t>(axis)] += delta;
}

void HeadAlignmentHandler::updateRingAppearance()
{
    ringdrag::applyRingAppearance({ringActor(rings_[0]), ringActor(rings_[1]), ringActor(rings_[2])}, hoveredAxis_);
}

// ---- picking and dragging --------------------------------------------------------------

int HeadAlignmentHandler::pickRotationRing(int x, int y, vtkRenderer* pickRenderer)
{
    if (!ringsShown)
        return -1;
    // The renderer that holds the rings wins over the one passed in.
    vtkRenderer* target = renderer ? renderer : pickRenderer;
    if (!target)
        return -1;
    if (!picker_) {
        picker_ = vtkSmartPointer<vtkCellPicker>::New();
        // VTK measures this tolerance as a fraction of the window diagonal: in a 1600 x 1200
        // window, with a diagonal of 2000 pixels, 0.006 is 12 pixels. Picking from a list keeps
        // the head from hiding a ring that runs behind it.
        picker_->SetTolerance(0.006);
        picker_->PickFromListOn();
    }
    // The list is refilled for each pick because showing the rings again creates new actors.
    picker_->InitializePickList();
    for (const auto& ring : rings_) {
        if (vtkActor* actor = ringActor(ring))
            picker_->AddPickList(actor);
    }
    int result = -1;
    if (picker_->Pick(x, y, 0.0, target)) {
        for (int axis = 0; axis < 3; ++axis) {
            if (ringActor(rings_[static_cast<std::size_t>(axis)]) == picker_->GetActor())
                result = axis;
        }
    }
    // The highlight is redrawn only when the hovered ring changes, so moving the pointer along one
    // ring or over empty space costs a pick but no frame.
    if (result != hoveredAxis_) {
        hoveredAxis_ = result;
        updateRingAppearance();
        if (renderer && renderer->GetRenderWindow())
            ortivex::InteractionPresent::instance().presentThrottled(renderer->GetRenderWindow());
    }
    return result;
}

void HeadAlignmentHandler::beginRingRotationOn(int ring, int x, int y, vtkActor* headActor, IMeshModule* headScene)
{
    // Null arguments keep the actor, the mesh module and the markers set earlier. They are
    // replaced before the drag starts, because beginRingRotation refuses to run without a target
    // actor.
    if (headActor)
        targetActor = headActor;
    if (headScene) {
        meshModule = headScene;
        headMarkers = headScene->getHeadMarkerHandler();
    }
    beginRingRotation(ring, x, y);
}

bool HeadAlignmentHandler::beginRingRotation(int ring, int x, int y)
{
    if (!targetActor || ring < 0 || ring > 2)
        return false;
    dragAxis = ring;
    pointer_.last = {static_cast<double>(x), static_cast<double>(y)};
    dragging = true;
    // appliedTotal counts this interaction alone, while axisAngles_ carries on from earlier turns.
    appliedTotal = 0.0;
    // The centre is copied, so a refit during the drag does not move the point the head turns
    // about.
    if (ringsShown) {
        rotationCentre = ringCentre_;
    } else if (!ringdrag::boundsCentre(targetActor, rotationCentre.data())) {
        rotationCentre = {0.0, 0.0, 0.0};
    }
    pointer_.angular = false;
    if (renderer) {
        double display[3];
        renderer->SetWorldPoint(rotationCentre[0], rotationCentre[1], rotationCentre[2], 1.0);
        renderer->WorldToDisplay();
        renderer->GetDisplayPoint(display);
        pointer_.centre = {display[0], display[1]};
        // The pointer's angle around the projected centre is the starting value for angular
        // turning.
        pointer_.lastAngle = std::atan2(y - display[1], x - display[0]);
        if (vtkCamera* camera = renderer->GetActiveCamera()) {
            const double* position = camera->GetPosition();
            // A positive turn about an axis looks counter-clockwise from its positive end and
            // clockwise from the other. With the centre at z = 0 and the camera at z = -500,
            // `along` is -500 and the sign becomes -1, so the head still follows the pointer.
            const double along = position[ring] - rotationCentre[static_cast<std::size_t>(ring)];
            pointer_.sign = along >= 0.0 ? 1.0 : -1.0;
            pointer_.angular = true;
        }
    }
    const double a = axisAngles_[static_cast<std::size_t>(ring)];
    dragStartAngle_ = a;
    dragCurrentAngle_ = a;
    dragAccumulated_ = 0.0;
    // Snapping works on the absolute angle of the axis, so it starts at the angle reached by
    // earlier turns. The indicator receives that angle as its first delta and the drag's own steps
    // after it.
    snap_.resetAt(a);
    if (indicator_) {
        const auto axis = unitAxis(ring);
        indicator_->setWorldFrame(ringCentre_.data(), axis.data(), ringRadius_ * 0.75);
        indicator_->rotationStarted(ring);
        indicator_->rotationDelta(ring, a);
    }
    return true;
}

void HeadAlignmentHandler::updateRingRotation(int x, int y)
{
    if (!dragging || !targetActor || dragAxis < 0 || dragAxis > 2)
        return;
    // A zero increment returns before pointer_.last is updated, so the last accepted position
    // stays the reference.
    const double c = pointer_.increment(x, y);
    if (c == 0.0)
        return;
    // The unsnapped movement is summed separately, so snapping does not swallow pointer travel.
    // Starting at 10° with 19.5° accumulated, the snap is asked about 29.5°. If it answers 30° and
    // 29° was shown, the step applied is 1°.
    dragAccumulated_ += c;
    const double angle = snap_.apply(dragStartAngle_ + dragAccumulated_);
    const double delta = angle - dragCurrentAngle_;
    dragCurrentAngle_ = angle;
    axisAngles_[static_cast<std::size_t>(dragAxis)] = angle;
    if (std::abs(delta) >= 1e-6) {
        if (indicator_)
            indicator_->rotationDelta(dragAxis, delta);
        applyRingRotation(dragAxis, delta);
    }
    pointer_.last = {static_cast<double>(x), static_cast<double>(y)};
}

void HeadAlignmentHandler::applyRingRotation(int axis, double degrees)
{
    if (axis < 0 || axis > 2 || !targetActor)
        return;
    // The sum of the steps is the net turn to commit: a drag from 10° to 30° leaves 20 here, not
    // 30.
    appliedTotal += degrees;
    vtkSmartPointer<vtkTransform> turned
        = ringdrag::turnedUserTransform(targetActor, axis, degrees, rotationCentre.data());
    targetActor->SetUserTransform(turned);
    if (!headMarkers)
        return;
    // The markers share the head's transform object instead of composing their own, which keeps
    // them fixed to the head. A user transform a marker had before is replaced.
    for (int type = HeadMarker::Landmark0; type <= HeadMarker::Orbitale; ++type) {
        const auto marker = headMarkers->firstMarkerOfType(type);
        if (marker && marker->mesh && marker->mesh->actor)
            marker->mesh->actor->SetUserTransform(turned);
    }
}

void HeadAlignmentHandler::resetDragState()
{
    dragging = false;
    dragAxis = -1;
    hoveredAxis_ = -1;
    appliedTotal = 0.0;
    // Clears the interaction but leaves axisAngles_ and recorded_ alone: the first is where the
    // next drag starts, the second still waits for its commit.
    snap_ = RotationSnap{30.0, 1.0, 2.0, 0.5};
    snap_.reset();
    dragStartAngle_ = 0.0;
    dragAccumulated_ = 0.0;
    dragCurrentAngle_ = 0.0;
}

void HeadAlignmentHandler::endRingRotation()
{
    // Must come before resetDragState, which clears the axis and the total that are stored here.
    if (dragging && dragAxis >= 0 && dragAxis <= 2 && appliedTotal != 0.0)
        recorded_ = {true, dragAxis, appliedTotal, rotationCentre};
    resetDragState();
    if (indicator_)
        indicator_->rotationStopped();
    updateRingAppearance();
}

void HeadAlignmentHandler::commitRingRotation()
{
    if (dragging)
        endRingRotation();
    // The record is taken and cleared before the command runs, so a second stop notification finds
    // nothing valid and cannot turn the head twice.
    const RecordedRotation turn = recorded_;
    recorded_ = {};
    if (!turn.valid)
        return;
    if (commandManager && meshModule) {
        // A refused command (locked history) leaves the turn shown only in the
        // user transforms: take it off again so that the picture matches the
        // geometry, and report no completed operation.
        auto command = std::make_unique<RotateMeshCommand>(meshModule, sceneView(), previewLayer(), turn.axis,
            turn.angle, turn.centre[0], turn.centre[1], turn.centre[2]);
        // The raw pointer is read before the move, since `command` is empty afterwards. It
        // identifies the history entry so that anglesNow can later tell which turns still apply.
        const ICommand* entry = command.get();
        const bool ran = commandManager->executeCommand(std::move(command));
        if (ran)
            turns_.record(entry, axisAngles_);
        if (!ran) {
            axisAngles_ = turns_.anglesNow(*commandManager);
            if (targetActor)
                targetActor->SetUserTransform(nullptr);
            // This covers every marker in the handler, a wider set than the one applyRingRotation
            // turned.
            if (headMarkers) {
                for (const auto& marker : headMarkers->markers) {
                    if (marker && marker->mesh && marker->mesh->actor)
                        marker->mesh->actor->SetUserTransform(nullptr);
                }
            }
            return;
        }
        if (bus_)
            bus_->publish(AlignmentOperationCompletedEvent{});
        return;
    }
    // Without a command manager or a mesh module the turn is handed to the subscribers as an event
    // instead.
    if (bus_)
        bus_->publish(AlignRingRotationStoppedEvent{turn.axis, turn.angle, turn.centre});
}

// ---- typed angles ----------------------------------------------------------------------

std::vector<GizmoAxisInfo> HeadAlignmentHandler::gizmoAxes()
{
    if (!ringsShown || !targetActor)
        return {};
    return ringdrag::axisRows(axisAngles_);
}

int HeadAlignmentHandler::activeAxis()
{
    // A running drag decides over the hover, and -1 means neither applies.
    return dragging ? dragAxis : hoveredAxis_;
}

bool HeadAlignmentHandler::angleInputAnchor(int& x, int& y)
{
    if (!ringsShown || !renderer)
        return false;
    // 1.08 is the scale of the largest ring, so the anchor is worked out for the outermost circle:
    // 142.56 for a radius of 132.
    return gizmoAngleInputScreenAnchor(renderer, ringCentre_.data(), x, y, ringRadius_ * 1.08);
}

void HeadAlignmentHandler::beginAngleInput(int axis)
{
    if (axis < 0 || axis > 2 || !targetActor)
        return;
    // Picks the centre as a drag does, but leaves `dragging` false, so pointer moves do not turn
    // the head while an angle is typed.
    if (ringsShown) {
        rotationCentre = ringCentre_;
    } else if (!ringdrag::boundsCentre(targetActor, rotationCentre.data())) {
        rotationCentre = {0.0, 0.0, 0.0};
    }
    appliedTotal = 0.0;
    if (indicator_) {
        const auto unit = unitAxis(axis);
        indicator_->setWorldFrame(ringCentre_.data(), unit.data(), ringRadius_ * 0.75);
        indicator_->rotationStarted(axis);
        indicator_->rotationDelta(axis, axisAngles_[static_cast<std::size_t>(axis)]);
    }
}

void HeadAlignmentHandler::setAngle(int axis, double degrees)
{
    if (!targetActor)
        return;
    // A typed value is the absolute angle of the axis, whereas applyRingRotation takes a step, so
    // only the difference is passed on. An unchanged value causes no render.
    const double delta = ringdrag::takeTypedAngle(axisAngles_, axis, degrees, indicator_.get());
    if (delta == 0.0)
        return;
    applyRingRotation(axis, delta);
    if (renderer && renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

void HeadAlignmentHandler::endAngleInput(int axis, bool commit)
{
    if (indicator_)
        indicator_->rotationStopped();
    if (axis >= 0 && axis <= 2)
        snap_.resetAt(axisAngles_[static_cast<std::size_t>(axis)]);
    // The tolerance absorbs rounding when typed values cancel out: 30° and then back to the start
    // leaves a total near zero and no command.
    if (commit && axis >= 0 && axis <= 2 && std::abs(appliedTotal) >= 1e-9) {
        // The turn is recorded before the reset clears appliedTotal, and the event goes out last
        // so that a commit it sets off finds the record complete.
        recorded_ = {true, axis, appliedTotal, rotationCentre};
        resetDragState();
        if (indicator_)
            indicator_->rotationStopped();
        updateRingAppearance();
        if (bus_)
            bus_->publish(HeadAlignRingInteractionStoppedEvent{});
        return;
    }
    appliedTotal = 0.0;
}
