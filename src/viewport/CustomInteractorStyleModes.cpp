// The brush cursors that follow the interaction mode and the strokes of the
// brush tools: sculpt (15), local smooth (24), local remesh (25), local
// inflate (26), cranial sand (50) and the import cleanup brush (2), whose left
// button removes and right button restores.

#include <chrono>

#include <QGuiApplication>

#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "viewport/BrushStrokeEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorModeRouting.h"

using R = InteractorModeRouting;

namespace {

using Kind = ToolType;
constexpr int id(ToolType t) { return toolId(t); }

/// Idle cursor frames and cranial sand strokes are paced to one per this interval.
constexpr std::chrono::milliseconds kPaceInterval{16};

// The visible flag is set even when there is no actor yet. followPointer goes by this flag, not by
// the actor.
void showCursor(BrushCursor& cursor, bool shown)
{
    if (cursor.actor)
        cursor.actor->SetVisibility(shown ? 1 : 0);
    cursor.visible = shown;
}

/// Whether a paced action is due now; restamps when it is.
bool paceDue(std::chrono::steady_clock::time_point& last, bool& hasLast)
{
    // A refused call does not restamp, so the interval runs from the last accepted one: calls at
    // 0, 10 and 20 ms give yes, no, yes. hasLast lets the very first call through.
    const auto now = std::chrono::steady_clock::now();
    if (hasLast && now - last < kPaceInterval)
        return false;
    last = now;
    hasLast = true;
    return true;
}

// Gives null outside the six brush modes. brushPress, brushMove and brushRelease use the result
// unchecked, so they may be called only with a mode that isBrushMode accepts.
BrushCursor* cursorOf(CustomInteractorStyle& s, int mode)
{
    switch (static_cast<ToolType>(mode)) {
    case Kind::ImportCleanup: return &s.cleanupCursor;
    case Kind::Sculpt: return &s.sculptCursor;
    case Kind::LocalSmooth: return &s.localSmoothCursor;
    case Kind::LocalRemesh: return &s.localRemeshCursor;
    case Kind::LocalInflate: return &s.localInflateCursor;
    case Kind::CranialSand: return &s.cranialSandCursor;
    default: return nullptr;
    }
}

} // namespace

void CustomInteractorStyle::applyModeCursors() { R::applyModeCursors(*this); }

// ---- mode switch ------------------------------------------------------------------------

void R::applyModeCursors(Style& s)
{
    const int mode = s.interactionMode_;
    // These three are hidden first on every switch; the other three are handled by the default
    // branch or by the loop further down.
    showCursor(s.cranialSandCursor, false);
    showCursor(s.localInflateCursor, false);
    showCursor(s.cleanupCursor, false);

    BrushCursor* shown = nullptr;
    switch (static_cast<ToolType>(mode)) {
    case Kind::ImportCleanup: shown = &s.cleanupCursor; break;
    case Kind::Sculpt: shown = &s.sculptCursor; break;
    case Kind::LocalSmooth:
        shown = &s.localSmoothCursor;
        s.anglePickingEnabled = false;
        s.distancePickingEnabled = false;
        break;
    case Kind::LocalRemesh: shown = &s.localRemeshCursor; break;
    case Kind::LocalInflate: shown = &s.localInflateCursor; break;
    case Kind::CranialSand: shown = &s.cranialSandCursor; break;
    // Has no cursor but needs its own case: it must skip the measuring flags of the default
    // branch, yet still hide the remaining cursors and get a new frame.
    case Kind::SplintPalmarCut: break;
    default:
        // Modes without a brush end here: the remaining cursors go and the measuring flags follow
        // the mode. The return skips the frame request below.
        showCursor(s.sculptCursor, false);
        showCursor(s.localSmoothCursor, false);
        showCursor(s.localRemeshCursor, false);
        s.anglePickingEnabled = mode == id(Kind::AngleMeasure);
        // Perimeter measurement also picks distances; perimeterMode is what tells the two modes
        // apart.
        s.distancePickingEnabled = mode == id(Kind::DistanceMeasure) || mode == id(Kind::PerimeterMeasure);
        s.perimeterMode = mode == id(Kind::PerimeterMeasure);
        return;
    }
    // The cursors have different types, so each is cast to the common base for one list. Comparing
    // addresses then leaves at most one of them visible.
    for (BrushCursor* cursor : {static_cast<BrushCursor*>(&s.sculptCursor),
                                static_cast<BrushCursor*>(&s.localSmoothCursor),
                                static_cast<BrushCursor*>(&s.localRemeshCursor)})
        showCursor(*cursor, cursor == shown);
    // Needed for the cleanup, inflate and sand cursors, which were hidden at the top and are not
    // in the loop.
    if (shown)
        showCursor(*shown, true);

    vtkRenderWindowInteractor* iren = s.activeInteractor();
    if (!iren || !s.renderer_)
        return;
    if (shown) {
        // The new cursor waits in the middle of the view until the pointer moves: a view of 800 by
        // 600 puts it at (400, 300).
        const int* size = s.renderer_->GetSize();
        if (shown->actor)
            shown->actor->SetPosition(size[0] / 2.0, size[1] / 2.0);
        shown->updateScreenRadius();
    }
    // The frame callback takes precedence; a direct render is only the fallback when none is set.
    if (s.requestFrame)
        s.requestFrame();
    else if (vtkRenderWindow* window = s.activeRenderWindow())
        window->Render();
}

// ---- brush strokes ------------------------------------------------------------------------

bool R::isBrushMode(int mode)
{
    // Must list the same modes as cursorOf. A mode accepted here without a cursor there would make
    // the stroke methods use a null pointer.
    switch (static_cast<ToolType>(mode)) {
    case Kind::ImportCleanup:
    case Kind::Sculpt:
    case Kind::LocalSmooth:
    case Kind::LocalRemesh:
    case Kind::LocalInflate:
    case Kind::CranialSand: return true;
    default: return false;
    }
}

void R::followPointer(Style& s, BrushCursor& cursor, int x, int y, bool idle)
{
    if (!cursor.renderer || !cursor.visible)
        return;
    if (cursor.actor)
        cursor.actor->SetPosition(x, y);
    cursor.updateScreenRadius();
    // The idle test comes first, so moves during a stroke neither present a frame here nor use up
    // the pacing interval. The cursor position above is updated on every call.
    if (idle && paceDue(cursor.lastIdleFrame, cursor.hasLastIdleFrame))
        ortivex::InteractionPresent::instance().presentThrottled(s.activeRenderWindow());
}

bool R::brushPress(Style& s, int mode, int x, int y)
{
    if (mode == id(Kind::ImportCleanup))
        return cleanupPress(s, false, x, y);
    const bool hit = s.meshHitTest(x, y);
    if (mode == id(Kind::Sculpt)) {
        // Recorded before the miss returns, because brushMove and brushRelease must know that this
        // press began off the mesh and belongs to the camera.
        s.modeState.sculptPressHandled = true;
        s.modeState.sculptPressHit = hit;
    }
    if (!hit)
        return false;
    BrushCursor* cursor = cursorOf(s, mode);
    cursor->painting = true;
    switch (static_cast<ToolType>(mode)) {
    // Alt is read once, at the press. The later move and end events do not carry it, so it holds
    // for the whole stroke.
    case Kind::Sculpt: publish(s, SculptPaintStartEvent{altHeld(s)}); break;
    case Kind::LocalSmooth: publish(s, LocalSmoothPaintStartEvent{}); break;
    case Kind::LocalRemesh: publish(s, LocalRemeshPaintStartEvent{}); break;
    case Kind::LocalInflate: publish(s, LocalInflatePaintStartEvent{}); break;
    default: publish(s, CranialSandPaintStartEvent{}); break;
    }
    return true;
}

bool R::brushMove(Style& s, int mode, int x, int y)
{
    if (mode == id(Kind::ImportCleanup))
        return cleanupMove(s, x, y);
    if (mode == id(Kind::Sculpt) && s.modeState.sculptPressHandled && !s.modeState.sculptPressHit)
        return false; // the press orbits the camera; the cursor stays where the stroke would start
    BrushCursor* cursor = cursorOf(s, mode);
    // The cursor follows the pointer during a stroke too; only the idle frame is left out then.
    followPointer(s, *cursor, x, y, !cursor->painting);
    if (!cursor->painting)
        return false;
    switch (static_cast<ToolType>(mode)) {
    case Kind::Sculpt: publish(s, SculptMouseMoveEvent{x, y}); break;
    case Kind::LocalSmooth: publish(s, LocalSmoothMouseMoveEvent{x, y}); break;
    case Kind::LocalRemesh: publish(s, LocalRemeshMouseMoveEvent{x, y}); break;
    case Kind::LocalInflate: publish(s, LocalInflateMouseMoveEvent{x, y}); break;
    default:
        // Sand strokes alone are paced. A move that comes too early is dropped, not queued, but
        // still counts as taken.
        if (paceDue(s.cranialSandCursor.lastStrokeEvent, s.cranialSandCursor.hasLastStrokeEvent))
            publish(s, CranialSandMouseMoveEvent{x, y});
        break;
    }
    return true;
}

bool R::brushRelease(Style& s, int mode, int x, int y)
{
    if (mode == id(Kind::ImportCleanup)) {
        cleanupRelease(s, false, x, y);
        return false;
    }
    BrushCursor* cursor = cursorOf(s, mode);
    // Guards the pairing of events: an end event goes out only if a start event did.
    if (cursor->painting) {
        cursor->painting = false;
        switch (static_cast<ToolType>(mode)) {
        case Kind::Sculpt: publish(s, SculptPaintEndEvent{}); break;
        case Kind::LocalSmooth: publish(s, LocalSmoothPaintEndEvent{}); break;
        case Kind::LocalRemesh: publish(s, LocalRemeshPaintEndEvent{}); break;
        case Kind::LocalInflate: publish(s, LocalInflatePaintEndEvent{}); break;
        default: publish(s, CranialSandPaintEndEvent{}); break;
        }
    }
    if (mode != id(Kind::Sculpt))
        return false;
    auto& state = s.modeState;
    // The release counts as taken only when the sculpt press hit the mesh. After a miss, handled
    // is true and hit is false, so the result is false and the camera can finish its orbit. Both
    // flags are read before they are reset.
    const bool cameraRelease = !state.sculptPressHandled || !state.sculptPressHit;
    state.sculptPressHandled = false;
    state.sculptPressHit = false;
    return !cameraRelease;
}

// ---- cleanup brush ------------------------------------------------------------------------

bool R::cleanupPress(Style& s, bool rightButton, int x, int y)
{
    if (!s.meshHitTest(x, y))
        return false;
    // One flag per button, so that each release ends only its own stroke.
    if (rightButton)
        s.cleanupCursor.paintingRight = true;
    else
        s.cleanupCursor.painting = true;
    // Only the start event says which button is down; the update and finish events carry just the
    // position.
    publish(s, ImportCleanupStartedEvent{double(x), double(y), rightButton});
    return true;
}

bool R::cleanupMove(Style& s, int x, int y)
{
    CleanupBrushCursor& cursor = s.cleanupCursor;
    // Without an application object no button counts as held, so a running stroke ends at the next
    // move.
    const Qt::MouseButtons buttons = qGuiApp ? QGuiApplication::mouseButtons() : Qt::MouseButtons();
    // A release outside the view never reached the style: end that stroke now.
    if (cursor.painting && !(buttons & Qt::LeftButton)) {
        cursor.painting = false;
        publish(s, ImportCleanupFinishedEvent{x, y});
    }
    if (cursor.paintingRight && !(buttons & Qt::RightButton)) {
        cursor.paintingRight = false;
        publish(s, ImportCleanupFinishedEvent{x, y});
    }
    // Evaluated after the checks above, so a stroke that has just been ended gets no further
    // update event.
    const bool painting = cursor.painting || cursor.paintingRight;
    followPointer(s, cursor, x, y, !painting);
    if (!painting)
        return false;
    publish(s, ImportCleanupUpdatedEvent{x, y});
    return true;
}

void R::cleanupRelease(Style& s, bool rightButton, int x, int y)
{
    // Chooses the flag of the released button. If cleanupMove has already ended that stroke the
    // flag is down, and no second finish event is sent.
    bool& painting = rightButton ? s.cleanupCursor.paintingRight : s.cleanupCursor.painting;
    if (!painting)
        return;
    painting = false;
    publish(s, ImportCleanupFinishedEvent{x, y});
}
