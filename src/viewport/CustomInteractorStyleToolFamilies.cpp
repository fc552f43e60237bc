// Routing of the tool families that share one pattern across several
// interaction modes: the marker editing of the hole region, mould and bump
// region tools (47, 54, 60), the surface press tools (leg edge 32, region
// select 43, region push 44, defeature 51), the finger rotation selection (27)
// and the palmar cut handles (36).

#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "viewport/InteractorModeRouting.h"
#include "scene/ToolClickEvents.h"

using R = InteractorModeRouting;

namespace {

using Kind = ToolType;
constexpr int id(ToolType t) { return toolId(t); }

} // namespace

// Offers a press to the mode's marker first and arms a click if none takes it. The index is read
// straight after publish(), so a handler must store the grabbed marker in the style before
// publish() returns. False leaves the press to the camera; true means a click was armed.
bool R::pressGrabMarkerMode(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    vtkRenderWindowInteractor* iren = s.activeInteractor();
    // A repeat count above 0 marks the second press of a double click. In the bump region mode it
    // asks for the region to be closed and returns before any marker is probed or click armed.
    if (mode == id(Kind::HsdBumpRegion) && iren && iren->GetRepeatCount() > 0) {
        publish(s, HsdBumpRegionCloseRequestedEvent{});
        return false;
    }
    int* grabbed = nullptr;
    // Each case picks the mode's own index and resets it to -1 before the probe. Without the
    // reset, an index left from an earlier grab would pass for a hit in the check below.
    switch (static_cast<ToolType>(mode)) {
    case Kind::HsdHoleRegion:
        grabbed = &s.grabbedHoleRegionMarker;
        *grabbed = -1;
        publish(s, HsdHoleRegionGrabProbeEvent{dx, dy, s.renderer_});
        break;
    case Kind::Mold:
        grabbed = &s.grabbedMoldMarker;
        *grabbed = -1;
        publish(s, MoldGrabProbeEvent{dx, dy, s.renderer_});
        break;
    default:
        grabbed = &s.grabbedBumpRegionMarker;
        *grabbed = -1;
        publish(s, HsdBumpRegionGrabProbeEvent{dx, dy, s.renderer_});
        break;
    }
    if (*grabbed != -1)
        return false; // the camera's press handler runs as well, as in marker mode
    // The callback can run after this call has returned, so it captures the mode by value and
    // takes the style and position as arguments instead of holding references to the locals here.
    armClick(s, [mode](Style& st, int px, int py) {
        const double cx = px;
        const double cy = py;
        if (mode == id(Kind::HsdHoleRegion))
            publish(st, HsdHoleRegionClickedEvent{cx, cy, st.renderer_});
        else if (mode == id(Kind::Mold))
            publish(st, MoldClickedEvent{cx, cy, st.renderer_});
        else
            publish(st, HsdBumpRegionClickedEvent{cx, cy, st.renderer_});
    });
    return true;
}

// Decides who owns the press and records it for moveSurfaceTool() and releaseSurfaceTool():
// pressHandled says a press is in progress, cameraTookPress says the tool did not get it. Returns
// true when the tool owns the press.
bool R::pressSurfaceTool(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    vtkRenderer* renderer = s.renderer_;
    auto& state = s.modeState;
    if (mode == id(Kind::LegEdgeCurl)) {
        // The leg edge tool decides by its handle instead of by a mesh hit. The flag is cleared
        // first and read back after the event, so it has to be set while publish() runs.
        s.legEdgeHandleGrabbed = false;
        publish(s, LegEdgePressEvent{dx, dy, renderer});
        state.pressHandled = true;
        state.cameraTookPress = !s.legEdgeHandleGrabbed;
        return s.legEdgeHandleGrabbed;
    }
    // The other tools own a press that hits the mesh. A miss is still recorded as handled, which
    // keeps the following moves from being sent as hover events while the camera has the drag.
    const bool hit = s.meshHitTest(x, y);
    state.pressHandled = true;
    state.cameraTookPress = !hit;
    if (!hit)
        return false;
    if (mode == id(Kind::RegionSelect))
        publish(s, RegionSelectPressEvent{dx, dy, renderer});
    else if (mode == id(Kind::RegionPush))
        publish(s, RegionPushPressEvent{dx, dy, renderer});
    else
        publish(s, DefeaturePressEvent{dx, dy, renderer});
    return true;
}

// Tries the meanings of a press in a fixed order: lasso edit mode takes every press, add-joint
// mode takes one without Alt, and otherwise Alt starts a selection lasso. A plain press outside
// both modes returns false.
bool R::pressFingerSelection(Style& s, int x, int y)
{
    auto& state = s.modeState;
    const bool alt = altHeld(s);
    if (s.fingerLassoEditMode) {
        state.fingerLassoEditGrabbed = true;
        publish(s, FingerRotationLassoEditGrabRequestedEvent{x, y});
        return true;
    }
    if (s.fingerAddJointMode && !alt) {
        publish(s, FingerRotationJointPointClickedEvent{x, y});
        return true;
    }
    // Assigned for a plain press too, so a lasso flag left over from before is cleared here and
    // later moves do not extend an old lasso.
    state.fingerLassoStarted = alt;
    if (!alt)
        return false;
    publish(s, FingerRotationSelectionLassoStartedEvent{x, y});
    return true;
}

// Probes for a handle and otherwise remembers the press as a possible click. The press position is
// what movePalmarCut() measures against, and palmarClickCandidate is what lets releasePalmarCut()
// insert a handle.
bool R::pressPalmarCut(Style& s, int x, int y)
{
    auto& state = s.modeState;
    state.palmarPressed = true;
    state.palmarClickCandidate = false;
    // Cleared before the event so that an index other than -1 afterwards comes from this press.
    s.grabbedPalmarCutHandle = -1;
    publish(s, PalmarCutHandleClickEvent{x, y});
    if (s.grabbedPalmarCutHandle != -1)
        return true;
    state.palmarPressX = x;
    state.palmarPressY = y;
    state.palmarClickCandidate = true;
    return false;
}

// With no marker grabbed, publishes a hover event when one is due and returns false; with one
// grabbed, publishes the drag and returns true.
bool R::moveGrabMarkerMode(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    // Bound by reference, so writing -1 below clears the style's own field.
    int& grabbed = mode == id(Kind::HsdHoleRegion) ? s.grabbedHoleRegionMarker
        : mode == id(Kind::Mold)                   ? s.grabbedMoldMarker
                                                   : s.grabbedBumpRegionMarker;
    if (grabbed == -1) {
        if (mode == id(Kind::HsdHoleRegion) && s.hoverEventDue(Style::HoverKind::HoleRegion))
            publish(s, HsdHoleRegionHoverEvent{dx, dy, s.renderer_});
        else if (mode == id(Kind::Mold) && s.hoverEventDue(Style::HoverKind::Mold))
            publish(s, MoldHoverEvent{dx, dy, s.renderer_});
        else if (mode == id(Kind::HsdBumpRegion) && s.hoverEventDue(Style::HoverKind::BumpRegion))
            publish(s, HsdBumpRegionHoverEvent{dx, dy, s.renderer_});
        return false;
    }
    if (!leftButtonDown()) {
        grabbed = -1; // released outside the view: drop the grab without an end event
        return true;
    }
    if (mode == id(Kind::HsdHoleRegion))
        publish(s, HsdHoleRegionMarkerDragEvent{grabbed, dx, dy});
    else if (mode == id(Kind::Mold))
        publish(s, MoldMarkerDragEvent{grabbed, dx, dy});
    else
        publish(s, HsdBumpRegionMarkerDragEvent{grabbed, dx, dy});
    return true;
}

// Follows the ownership recorded by pressSurfaceTool(). During a tool press it sends drags and
// returns true, during a camera press it sends nothing, and with no press in progress it sends
// hover events when due.
bool R::moveSurfaceTool(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    vtkRenderer* renderer = s.renderer_;
    const auto& state = s.modeState;
    if (state.pressHandled) {
        if (state.cameraTookPress)
            return false;
        // With the button up no drag is sent, yet the move still counts as the tool's:
        // pressHandled stays set until releaseSurfaceTool() clears it.
        if (leftButtonDown()) {
            switch (static_cast<ToolType>(mode)) {
            case Kind::LegEdgeCurl: publish(s, LegEdgeDragEvent{dx, dy, renderer}); break;
            case Kind::RegionSelect: publish(s, RegionSelectDragEvent{dx, dy, renderer}); break;
            case Kind::RegionPush: publish(s, RegionPushDragEvent{dx, dy, renderer}); break;
            default: publish(s, DefeatureDragEvent{dx, dy, renderer}); break;
            }
        }
        return true;
    }
    switch (static_cast<ToolType>(mode)) {
    case Kind::LegEdgeCurl:
        if (s.hoverEventDue(Style::HoverKind::LegEdge))
            publish(s, LegEdgeHoverEvent{dx, dy, renderer});
        break;
    case Kind::RegionSelect:
        if (s.hoverEventDue(Style::HoverKind::RegionSelect))
            publish(s, RegionSelectHoverEvent{dx, dy, renderer});
        break;
    case Kind::RegionPush:
        if (s.hoverEventDue(Style::HoverKind::RegionPush))
            publish(s, RegionPushHoverEvent{dx, dy, renderer});
        break;
    default:
        if (s.hoverEventDue(Style::HoverKind::Defeature))
            publish(s, DefeatureHoverEvent{dx, dy, renderer});
        break;
    }
    return false;
}

bool R::moveFingerSelection(Style& s, int x, int y)
{
    const auto& state = s.modeState;
    // Edit mode takes moves even when nothing is grabbed; the move event itself needs the grab
    // flag set by the press.
    if (s.fingerLassoEditMode) {
        if (state.fingerLassoEditGrabbed)
            publish(s, FingerRotationLassoEditMoveEvent{x, y});
        return true;
    }
    // Letting go of Alt during the drag pauses the lasso but keeps fingerLassoStarted, so pressing
    // Alt again continues it and the release still finishes it.
    if (!state.fingerLassoStarted || !altHeld(s))
        return false;
    publish(s, FingerRotationSelectionLassoUpdatedEvent{x, y});
    return true;
}

// Drags a grabbed handle, or checks whether the pointer has travelled too far for the press to
// remain a click. Returns true for a handle drag.
bool R::movePalmarCut(Style& s, int x, int y)
{
    auto& state = s.modeState;
    if (!state.palmarPressed)
        return false;
    if (s.grabbedPalmarCutHandle != -1) {
        publish(s, PalmarCutHandleDragEvent{x, y});
        return true;
    }
    const int dx = x - state.palmarPressX;
    const int dy = y - state.palmarPressY;
    // Compares squared distances, so the limit is 4 pixels: a move of (4, 0) gives 16 and is still
    // a click, (3, 3) gives 18 and is not. Moving back does not restore the click.
    if (dx * dx + dy * dy > 16)
        state.palmarClickCandidate = false;
    return false;
}

void R::releaseGrabMarkerMode(Style& s, int mode)
{
    int& grabbed = mode == id(Kind::HsdHoleRegion) ? s.grabbedHoleRegionMarker
        : mode == id(Kind::Mold)                   ? s.grabbedMoldMarker
                                                   : s.grabbedBumpRegionMarker;
    if (grabbed == -1)
        return;
    // Copied first because grabbed refers to the style's field; reading it after the reset would
    // put -1 into the event. Handlers of the end event already find the grab cleared.
    const int index = grabbed;
    grabbed = -1;
    if (mode == id(Kind::HsdHoleRegion))
        publish(s, HsdHoleRegionMarkerDragEndEvent{index});
    else if (mode == id(Kind::Mold))
        publish(s, MoldMarkerDragEndEvent{index});
    else
        publish(s, HsdBumpRegionMarkerDragEndEvent{index});
}

bool R::releaseSurfaceTool(Style& s, int mode)
{
    auto& state = s.modeState;
    // Worked out before the two flags are reset, since the reset erases who owned the press.
    const bool toolRelease = state.pressHandled && !state.cameraTookPress;
    state.pressHandled = false;
    state.cameraTookPress = false;
    if (!toolRelease)
        return false;
    switch (static_cast<ToolType>(mode)) {
    case Kind::LegEdgeCurl: publish(s, LegEdgeReleaseEvent{}); break;
    case Kind::RegionSelect: publish(s, RegionSelectReleaseEvent{}); break;
    case Kind::RegionPush: publish(s, RegionPushReleaseEvent{}); break;
    default: publish(s, DefeatureReleaseEvent{}); break;
    }
    return true;
}

// Ends a lasso edit or a selection lasso. In edit mode the release is taken even without a grab,
// while finishing a selection lasso still returns false.
bool R::releaseFingerSelection(Style& s)
{
    auto& state = s.modeState;
    if (s.fingerLassoEditMode) {
        if (state.fingerLassoEditGrabbed) {
            state.fingerLassoEditGrabbed = false;
            publish(s, FingerRotationLassoEditReleaseEvent{});
        }
        return true;
    }
    if (state.fingerLassoStarted) {
        state.fingerLassoStarted = false;
        publish(s, FingerRotationSelectionLassoFinishedEvent{});
    }
    return false;
}

bool R::releasePalmarCut(Style& s, int x, int y)
{
    auto& state = s.modeState;
    if (!state.palmarPressed)
        return false;
    // Saved before the press state is cleared; it is true if no handle was grabbed and the pointer
    // stayed within the click distance.
    const bool insert = state.palmarClickCandidate;
    state.palmarPressed = false;
    state.palmarClickCandidate = false;
    if (s.grabbedPalmarCutHandle != -1) {
        s.grabbedPalmarCutHandle = -1;
        publish(s, PalmarCutHandleDragEndEvent{});
        return true;
    }
    // Without a grabbed handle the press was left to the camera, so its release handler runs here,
    // before the insert event. Returning true then tells the caller that the release has been
    // dealt with.
    s.vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
    if (insert)
        publish(s, PalmarCutHandleInsertEvent{x, y});
    return true;
}
