// Gizmo drags of the interactor style, part one: the translate arrows of the
// axes gizmo (with magnetic 5 mm snapping and the distance ruler), the
// rotation rings of the alignment tools and the release clean-up shared by
// all left-button drags. The handle drags (anchor and limb arrows, slice
// handles, strap slots, perimeter rings) are in ...GizmoHandles.cpp.
//
// Each press answers whether it took the press; a drag publishes what it
// moved and leaves the applying to the tool that owns the handle.

#include "viewport/CustomInteractorStyle.h"

#include <algorithm>
#include <cmath>

#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "scene/AxesTranslateGizmo.h"
#include "scene/IMeshModule.h"
#include "scene/GizmoDragEvents.h"
#include "viewport/IHeadRingDragTarget.h"
#include "viewport/InteractionPresent.h"
#include "scene/ToolClickEvents.h"

namespace {

/// Movements below half a pixel on both axes are sub-pixel noise.
bool subPixel(double dx, double dy) { return std::abs(dx) < 0.5 && std::abs(dy) < 0.5; }

} // namespace

// ---- shared helpers -------------------------------------------------------------------

double CustomInteractorStyle::projectAlong(const double origin[3], const double direction[3], double mx, double my)
{
    // Measures how far one step of direction reaches on screen at origin, then expresses the
    // pointer movement in such steps. The result is in world units only if direction has length 1,
    // as the unit axes of the translate drag have.
    if (!renderer_)
        return 0.0;
    auto toDisplay = [this](double x, double y, double z, double out[3]) {
        renderer_->SetWorldPoint(x, y, z, 1.0);
        renderer_->WorldToDisplay();
        renderer_->GetDisplayPoint(out);
    };
    double a[3];
    double b[3];
    toDisplay(origin[0], origin[1], origin[2], a);
    toDisplay(origin[0] + direction[0], origin[1] + direction[1], origin[2] + direction[2], b);
    const double sx = b[0] - a[0];
    const double sy = b[1] - a[1];
    const double length2 = sx * sx + sy * sy;
    // An axis seen end-on would turn a pixel into an unbounded distance.
    if (length2 < 1e-6)
        return 0.0;
    // One factor of the length projects the movement onto the axis, the other turns pixels into
    // world units. If one unit spans (4, 0) pixels, a movement of (8, 3) gives (8*4 + 3*0) / 16 =
    // 2; the part across the axis is ignored.
    return (mx * sx + my * sy) / length2;
}

void CustomInteractorStyle::presentDragFrame()
{
    ortivex::InteractionPresent::instance().presentFast(activeRenderWindow(), renderer_);
}

void CustomInteractorStyle::finishDragFrames()
{
    if (vtkRenderWindowInteractor* iren = activeInteractor())
        iren->EnableRenderOn();
    ortivex::InteractionPresent::instance().endFast(renderer_, activeRenderWindow());
}

bool CustomInteractorStyle::endArrowDrags()
{
    // The three flags are tested independently, so one call ends every arrow drag that is running.
    bool ended = false;
    if (translateDrag.dragging) {
        endTranslateDrag();
        ended = true;
    }
    if (anchorArrowDrag.dragging) {
        endAnchorArrowDrag();
        ended = true;
    }
    if (limbArrowDrag.dragging) {
        endLimbArrowDrag();
        ended = true;
    }
    return ended;
}

bool CustomInteractorStyle::releaseGizmoDrags()
{
    bool ended = endArrowDrags();
    if (ringDrag.active || ringDrag.phase != 0) {
        releaseRingDrag();
        ended = true;
    }
    // The perimeter ring drag ends here too, but the camera still gets its release.
    if (perimeterRingDrag.dragging)
        endPerimeterRingDrag();
    return ended;
}

// ---- translate arrows -------------------------------------------------------------------

void CustomInteractorStyle::attachTranslateGizmo(AxesTranslateGizmo* gizmo)
{
    // Must come before the pointer is replaced: endTranslateDrag rebuilds the gizmo that
    // translateGizmo points to, so the old gizmo still has to exist here.
    if (translateDrag.dragging && gizmo != translateGizmo)
        endTranslateDrag();
    translateGizmo = gizmo;
    translateDrag.accumulated = {0.0, 0.0, 0.0};
    translateDrag.emphasisedAxis = -1;
    if (!gizmo && translationIndicator_) {
        translationIndicator_->translationStopped();
        translationIndicator_->detach();
    }
}

bool CustomInteractorStyle::pressTranslateGizmo()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren || !translateGizmo)
        return false;
    const int* pos = iren->GetEventPosition();
    const int axis = hitTranslateArrow(pos[0], pos[1]);
    if (axis < 0)
        return false;
    // The press position becomes the base of the first move's pixel difference.
    translateDrag.axis = axis;
    translateDrag.dragging = true;
    translateDrag.lastX = pos[0];
    translateDrag.lastY = pos[1];
    beginTranslateDrag(axis);
    eventBus->publish(AxesTranslateStartedEvent{axis});
    setCursorShape(VTK_CURSOR_HAND);
    return true;
}

void CustomInteractorStyle::beginTranslateDrag(int axis)
{
    const auto k = static_cast<std::size_t>(axis);
    // The total of earlier drags on this axis carries over. With 10 mm accumulated, a pointer
    // movement of 3 mm asks the snap for 13, not 3.
    const double start = translateDrag.accumulated[k];
    translateDrag.start = start;
    translateDrag.raw = 0.0;
    translateDrag.lastSnapped = start;
    // A drag that starts on (or near) a multiple must not jump back onto it.
    translateSnap.resetAt(start);

    if (!translationIndicator_) {
        translationIndicator_ = std::make_unique<TranslationDistanceIndicator>(
            std::make_unique<TransientTranslationDistanceStrategy>());
    }
    translationIndicator_->attachOverlay(renderer_ ? renderer_.Get() : translateGizmo->renderer.Get());
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    // The ruler starts where the mesh stood before the first drag on this axis.
    double origin[3] = {translateGizmo->centre[0], translateGizmo->centre[1], translateGizmo->centre[2]};
    // With the centre at 30 on this axis and 10 already accumulated, the ruler starts at 20.
    origin[axis] -= start;
    // The last argument is 30 percent of the arrow length but at least 4: a length of 50 gives 15,
    // a length of 10 gives 4.
    translationIndicator_->setWorldFrame(origin, direction, std::max(4.0, 0.3 * translateGizmo->arrowLength));
    translationIndicator_->translationStarted(axis);
    // The carried-over total is sent as the first delta, so the ruler continues from it; later
    // moves send only their own step.
    translationIndicator_->translationDelta(axis, start);
}

bool CustomInteractorStyle::moveTranslateDrag()
{
    const int axis = translateDrag.axis;
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!translateDrag.dragging || axis < 0 || axis > 2 || !eventBus || !translateGizmo || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    const double mx = pos[0] - translateDrag.lastX;
    const double my = pos[1] - translateDrag.lastY;
    // Event positions are whole pixels, so this holds only when the pointer has not moved on
    // either axis.
    if (subPixel(mx, my))
        return true;
    double direction[3] = {0.0, 0.0, 0.0};
    direction[axis] = 1.0;
    const double t = projectAlong(translateGizmo->centre.data(), direction, mx, my);
    // Updated even when the projection gives 0, so pixels moved while the axis is seen end-on are
    // dropped instead of causing a jump later.
    translateDrag.lastX = pos[0];
    translateDrag.lastY = pos[1];
    if (t == 0.0)
        return true;
    // Unsnapped movement is summed and the snap is applied to the total, so small moves are not
    // lost while a multiple holds the mesh. With start 10, raw 4.7 and a last value of 14, a snap
    // of 14.7 to 15 gives a step of 1.
    translateDrag.raw += t;
    const double snapped = translateSnap.apply(translateDrag.start + translateDrag.raw);
    const double step = snapped - translateDrag.lastSnapped;
    // While the snap holds its value, nothing moves and no event is sent.
    if (std::abs(step) < 1e-9)
        return true;
    translateDrag.lastSnapped = snapped;
    translateDrag.accumulated[static_cast<std::size_t>(axis)] = snapped;
    if (translationIndicator_)
        translationIndicator_->translationDelta(axis, step);
    double shift[3] = {0.0, 0.0, 0.0};
    shift[axis] = step;
    // The arrows are shifted at once by the same step that is published, which keeps them level
    // with a mesh that applies it.
    for (const auto& arrow : translateGizmo->arrows) {
        if (arrow)
            arrow->AddPosition(shift);
    }
    // The event carries the increment since the last one, not the total, so a handler has to add
    // the steps up.
    eventBus->publish(AxesTranslateEvent{axis, step});
    return true;
}

void CustomInteractorStyle::endTranslateDrag()
{
    if (translateDrag.dragging && translationIndicator_)
        translationIndicator_->translationStopped();
    if (translateDrag.dragging && eventBus) {
        // Published before the rebuild, so what handlers change on the gizmo while handling it is
        // included in the new arrows. The dragging flag is still set at this point.
        eventBus->publish(AxesTranslateStoppedEvent{});
        if (translateGizmo && translateGizmo->renderer && translateGizmo->meshActor && translateGizmo->arrows[0]) {
            translateGizmo->rebuild();
            translateDrag.emphasisedAxis = -1; // the new arrows are in their resting look
        }
    }
    // Reached without a running drag as well; it then only resets the axis and the cursor.
    translateDrag.dragging = false;
    translateDrag.axis = -1;
    setCursorShape(VTK_CURSOR_DEFAULT);
}

// ---- rotation rings -----------------------------------------------------------------------

void CustomInteractorStyle::beginRingDrag(int ring)
{
    ringDrag.active = true;
    ringDrag.phase = 1;
    vtkRenderWindowInteractor* iren = activeInteractor();
    const int x = iren ? iren->GetEventPosition()[0] : 0;
    const int y = iren ? iren->GetEventPosition()[1] : 0;
    IHeadRingDragTarget* target = headAlignmentTarget;
    // The head alignment target gets the ring in its own mode, while its rings show or while its
    // rotation runs. Otherwise the ring goes to activeAlignmentRing and is driven by events.
    if (target
        && (interactionMode_ == toolId(ToolType::HeadAlignment) || target->ringsVisible()
            || target->ringRotationRunning())) {
        ringDrag.draggedHeadRing = ring;
        if (target->ringRotationRunning()) {
            // A press while the tool's own drag still runs only ends that drag.
            endRingDrag(false);
            // endRingDrag has already cleared the ring state set above, so the following moves
            // have no ring to turn.
            return;
        }
        target->beginRingRotationOn(ring, x, y, headMeshActor, headScene);
        setCursorShape(VTK_CURSOR_HAND);
        return;
    }
    // Set before the click is published, so handlers can read the ring or replace it during the
    // event.
    activeAlignmentRing = ring;
    if (eventBus)
        eventBus->publish(ClickedOnObjectEvent{double(x), double(y), 0.0});
    setCursorShape(VTK_CURSOR_HAND);
}

void CustomInteractorStyle::moveRingDrag()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren)
        return;
    const int* pos = iren->GetEventPosition();
    if (ringDrag.draggedHeadRing != -1 && headAlignmentTarget) {
        if (headAlignmentTarget->ringRotationRunning()) {
            headAlignmentTarget->updateRingRotation(pos[0], pos[1]);
            presentDragFrame();
        }
        // Returns even when the target's rotation is not running, so a head ring never sends the
        // move event of the other route.
        return;
    }
    if (activeAlignmentRing != -1 && eventBus)
        eventBus->publish(RingMouseMoveEvent{activeAlignmentRing, double(pos[0]), double(pos[1])});
}

void CustomInteractorStyle::releaseRingDrag()
{
    if (ringDrag.draggedHeadRing != -1) {
        ringDrag.draggedHeadRing = -1;
        setCursorShape(VTK_CURSOR_DEFAULT);
        ringDrag.cachedCursor = 0;
        if (vtkRenderWindow* window = activeRenderWindow())
            ortivex::InteractionPresent::instance().presentNow(window);
    } else {
        // The values are fixed placeholders, not the result of the turn. Handlers can still read
        // the ring from activeAlignmentRing, which is cleared only afterwards.
        if (eventBus && activeAlignmentRing != -1)
            eventBus->publish(AlignRingRotationStoppedEvent{-1, 0.0, {0.0, 0.0, 0.0}});
        activeAlignmentRing = -1;
    }
    // active and phase are left untouched until here, because endRingDrag needs them to see that a
    // drag was running and publish its stop event.
    endRingDrag(true);
}

void CustomInteractorStyle::endRingDrag(bool publishStop)
{
    // Read before the fields are cleared, otherwise the stop event below would never be sent.
    const bool wasDragging = ringDrag.phase != 0 || ringDrag.active;
    ringDrag.active = false;
    ringDrag.phase = 0;
    ringDrag.draggedHeadRing = -1;
    activeAlignmentRing = -1;
    // Ending a ring drag also drops the splint pattern selection and the grabbed hole and bump
    // region markers, so none stays held after the release.
    modeState.splintPatternSelection = -1;
    grabbedHoleRegionMarker = -1;
    grabbedBumpRegionMarker = -1;
    // The target's rotation ends before full quality is restored.
    if (headAlignmentTarget && headAlignmentTarget->ringRotationRunning())
        headAlignmentTarget->endRingRotation();
    finishDragFrames();
    // Sent after the state is cleared, so handlers find no ring drag running.
    if (publishStop && wasDragging && eventBus)
        eventBus->publish(HeadAlignRingInteractionStoppedEvent{});
    setCursorShape(VTK_CURSOR_DEFAULT);
}
