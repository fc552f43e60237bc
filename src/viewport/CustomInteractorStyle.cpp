// The interactor style's wiring, subscriptions and the decision order of its
// press, move, release, wheel and camera callbacks. Picking and hover live in
// CustomInteractorStylePicking.cpp, gizmo drags, tool routing and the mode
// switch in their own files.

#include "viewport/CustomInteractorStyle.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "core/WorkspaceConnectionEvents.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/LegEdgeCurlEvents.h"
#include "viewport/FingerRotationEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorStyleEvents.h"

vtkStandardNewMacro(CustomInteractorStyle);

namespace {

/// An interval in ms from the environment, read with Qt's integer reader;
/// unset, unparsable or not positive gives `fallback`.
int envIntervalMs(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

int mouseMoveMinMs()
{
    // The environment is read once, on the first call; later changes to the variable have no
    // effect in the running process.
    static const int ms = envIntervalMs("ORTIVEX_MOUSE_MOVE_MIN_MS", 4);
    return ms;
}

int hudHoverMinMs()
{
    static const int ms = envIntervalMs("ORTIVEX_HUD_HOVER_MIN_MS", 16);
    return ms;
}

Qt::MouseButtons liveMouseButtons()
{
    // Asks Qt for the current button state instead of relying on events seen by the style, which
    // is how missed releases are noticed. Without a Qt application it reports no button.
    return qGuiApp ? QGuiApplication::mouseButtons() : Qt::MouseButtons();
}

} // namespace

CustomInteractorStyle::CustomInteractorStyle()
{
    localSmoothCursor.worldRadius = 10.0;
    localRemeshCursor.worldRadius = 10.0;
    localInflateCursor.worldRadius = 10.0;
    subscribeToEvents();
}

CustomInteractorStyle::~CustomInteractorStyle()
{
    // The destructor passes false, unlike the mode switch and the button handlers, which pass
    // true.
    if (ringDrag.active || ringDrag.phase != 0)
        endRingDrag(false);
    // The handlers capture this, so they must be off the bus before the style is gone. If the bus
    // went first, lock() gives null and there is nothing to unsubscribe.
    if (auto bus = subscriptionBus_.lock()) {
        for (std::uint64_t id : subscriptionIds_)
            bus->unsubscribe(id);
    }
    subscriptionIds_.clear();
    subscriptionBus_.reset();
    releaseBrushCursors();
}

// ---- wiring ---------------------------------------------------------------------

vtkRenderWindowInteractor* CustomInteractorStyle::activeInteractor() const
{
    // An interactor set explicitly on the style wins over the one VTK assigned. The cast is needed
    // because GetInteractor is not const.
    if (renderWindowInteractor)
        return renderWindowInteractor;
    return const_cast<CustomInteractorStyle*>(this)->GetInteractor();
}

vtkRenderWindow* CustomInteractorStyle::activeRenderWindow() const
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    return iren ? iren->GetRenderWindow() : nullptr;
}

vtkRenderer* CustomInteractorStyle::sceneRenderer() const { return renderer_; }

void CustomInteractorStyle::setSceneRenderer(vtkRenderer* renderer)
{
    // The cursors are released while renderer_ still names the old renderer, then built again for
    // the new one. A null renderer leaves the style without brush cursors.
    releaseBrushCursors();
    renderer_ = renderer;
    if (renderer_)
        buildBrushCursors();
}

void CustomInteractorStyle::setCursorShape(int vtkCursor)
{
    if (vtkRenderWindow* window = activeRenderWindow())
        window->SetCurrentCursor(vtkCursor);
}

void CustomInteractorStyle::subscribeToEvents()
{
    // If no bus exists when the style is constructed, it stays without subscriptions, since the
    // constructor is the only caller here.
    std::shared_ptr<EventBus> bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    subscriptionBus_ = bus;
    auto& ids = subscriptionIds_;
    // The style ends its own subscriptions when it goes. A viewport built
    // ahead, before a workspace's teardown clears the workspace subscriptions,
    // must still hear the step changes of the workspace that takes it.
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Session;
    ids.push_back(bus->subscribe<workspaceStepChangedEvent>(
        [this](workspaceStepChangedEvent&) {
            // Going through setInteractionMode also ends an active ring drag and, when the mode
            // changes, drops a click armed in the old step.
            setInteractionMode(0);
            setCursorShape(VTK_CURSOR_DEFAULT);
        },
        lifetime));
    ids.push_back(bus->subscribe<FingerRotationLassoEditModeChangedEvent>(
        [this](FingerRotationLassoEditModeChangedEvent& e) {
            // Leaving edit mode clears the grabbed flag too, so a grab cannot outlast the mode it
            // belongs to.
            fingerLassoEditMode = e.active;
            if (!e.active)
                modeState.fingerLassoEditGrabbed = false;
        },
        lifetime));
    ids.push_back(bus->subscribe<FingerRotationAddJointModeChangedEvent>(
        [this](FingerRotationAddJointModeChangedEvent& e) { fingerAddJointMode = e.active; }, lifetime));
    ids.push_back(bus->subscribe<LegEdgeHandleGrabbedEvent>(
        [this](LegEdgeHandleGrabbedEvent& e) { legEdgeHandleGrabbed = e.grabbed; }, lifetime));
    ids.push_back(bus->subscribe<HsdSliceStateEvent>(
        [this](HsdSliceStateEvent& e) {
            // The values are assigned by position, so their order must match the field order of
            // slice.
            slice = {e.sliceZ, e.zMin, e.zMax, e.centreX, e.centreY, e.xPlane, e.xMin, e.xMax, e.yPlane,
                e.yMin, e.yMax};
        },
        lifetime));
    ids.push_back(bus->subscribe<HsdCranialCuttingStatesEvent>(
        [this](HsdCranialCuttingStatesEvent& e) {
            // Each event carries the full set of handles; clearing first removes those that are no
            // longer in it.
            cuttingPlaneHandles.clear();
            for (const auto& h : e.handles)
                cuttingPlaneHandles.push_back({h.id, h.point, h.normal});
        },
        lifetime));
}

// Ends work that belongs to the old mode before the new one is stored, so endRingDrag still sees
// the old mode. The cursors are applied even when the mode stays the same.
void CustomInteractorStyle::setInteractionMode(int mode)
{
    if (mode != interactionMode_) {
        if (ringDrag.active)
            endRingDrag(true);
        // The mode is compared again in case endRingDrag has itself switched to the requested one.
        if (mode != interactionMode_)
            cancelPendingClick();
    }
    interactionMode_ = mode;
    applyModeCursors();
}

// ---- pending click ----------------------------------------------------------------

double CustomInteractorStyle::pendingClickThreshold() const
{
    // The distance is 5 pixels scaled by the ratio of the screen under the pointer, so a ratio of
    // 2 gives 10. If no screen is found there, the application's ratio is used.
    double ratio = 1.0;
    if (qGuiApp) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        ratio = screen ? screen->devicePixelRatio() : qGuiApp->devicePixelRatio();
    }
    return ratio > 0.0 ? 5.0 * ratio : 5.0;
}

// Holds a click back until release. The press position and threshold are kept so that
// pendingClickSwallowsMove can tell a click from a drag, and firePendingClick runs the handler if
// it stayed a click. Arming again replaces the earlier handler; without an interactor nothing is
// armed.
void CustomInteractorStyle::armPendingClick(std::function<void()> handler)
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    pendingClick_.handler = std::move(handler);
    pendingClick_.armed = iren != nullptr;
    if (!iren) {
        pendingClick_.handler = nullptr;
        return;
    }
    const int* pos = iren->GetEventPosition();
    pendingClick_.x = pos[0];
    pendingClick_.y = pos[1];
    pendingClick_.threshold = pendingClickThreshold();
}

void CustomInteractorStyle::cancelPendingClick()
{
    pendingClick_.armed = false;
    pendingClick_.handler = nullptr;
}

// Returns true when the move is used up, either because it is still within the click distance or
// because it has just started an orbit.
bool CustomInteractorStyle::pendingClickSwallowsMove()
{
    if (!pendingClick_.armed)
        return false;
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren) {
        cancelPendingClick();
        return false;
    }
    const int* pos = iren->GetEventPosition();
    const double dx = pos[0] - pendingClick_.x;
    const double dy = pos[1] - pendingClick_.y;
    // Squared lengths are compared. With a threshold of 5, a move of (3, 3) gives 18 against 25
    // and is swallowed, while (3, 4) gives 25 and starts the drag.
    if (dx * dx + dy * dy < pendingClick_.threshold * pendingClick_.threshold)
        return true;
    // The press turned into a drag: orbit from where the button went down.
    const int pressX = pendingClick_.x;
    const int pressY = pendingClick_.y;
    cancelPendingClick();
    vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
    // Setting the last position to the press point makes the first orbit step cover the whole
    // distance moved so far, so the motion held back by the threshold is not lost.
    iren->SetLastEventPosition(pressX, pressY);
    vtkInteractorStyleTrackballCamera::OnMouseMove();
    return true;
}

bool CustomInteractorStyle::firePendingClick()
{
    if (!pendingClick_.armed)
        return false;
    // The handler is moved out and the click disarmed before it runs, so a handler that arms a new
    // click does not have it cancelled here.
    std::function<void()> handler = std::move(pendingClick_.handler);
    cancelPendingClick();
    vtkRenderWindowInteractor* iren = activeInteractor();
    // A click was pending, so the result is true even though nothing can be run.
    if (!handler || !iren)
        return true;
    int current[2];
    int last[2];
    iren->GetEventPosition(current);
    iren->GetLastEventPosition(last);
    // The handler sees the press position, not the release position, which may be a few pixels
    // away.
    iren->SetEventPosition(pendingClick_.x, pendingClick_.y);
    handler();
    // The order matters: SetEventPosition also overwrites the last position, so the last position
    // has to be restored second.
    iren->SetEventPosition(current);
    iren->SetLastEventPosition(last);
    return true;
}

// ---- presses ----------------------------------------------------------------------

void CustomInteractorStyle::notePress()
{
    // A press counts as a seen position, so the next busy move measures its delta from here. It
    // also restarts the throttle interval.
    if (vtkRenderWindowInteractor* iren = activeInteractor()) {
        const int* pos = iren->GetEventPosition();
        lastSeenX_ = pos[0];
        lastSeenY_ = pos[1];
        hasLastSeen_ = true;
    }
    lastMove_ = Clock::now();
    hasLastMove_ = true;
}

// Works once: the flag is cleared by the next press whether or not it hits a rectangle, so a press
// elsewhere uses up the guard. The right and top edges are exclusive: x 10 with width 20 covers 10
// to 29.
bool CustomInteractorStyle::chromeGuardTakesPress()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!ignoreNextChromePress || !iren)
        return false;
    ignoreNextChromePress = false;
    const int* pos = iren->GetEventPosition();
    for (const ChromeRect& r : chromeOpaqueRects) {
        if (pos[0] >= r.x && pos[0] < r.x + r.width && pos[1] >= r.y && pos[1] < r.y + r.height)
            return true;
    }
    return false;
}

bool CustomInteractorStyle::ringPickTakesPress()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!ringPickCallback || !iren)
        return false;
    const int mode = interactionMode_;
    // In the measuring modes the rings are not tested at all, so the press goes on to the later
    // handlers.
    if (mode == toolId(ToolType::DistanceMeasure) || mode == toolId(ToolType::PerimeterMeasure)
        || mode == toolId(ToolType::AngleMeasure))
        return false;
    // A second press during a drag is consumed without starting another one.
    if (ringDrag.active)
        return true;
    const int* pos = iren->GetEventPosition();
    const int ring = ringPickCallback(pos[0], pos[1]);
    if (ring == -1)
        return false;
    beginRingDrag(ring);
    return true;
}

// The first handler that takes the press ends the chain, so the order is the priority: chrome,
// gizmo and arrows, rings, navigation cube, mode tools. The orbit of the base class starts only
// when none of them wants the press.
void CustomInteractorStyle::OnLeftButtonDown()
{
    notePress();
    if (chromeGuardTakesPress())
        return;
    if (translateGizmoEnabled && eventBus && renderer_ && pressTranslateGizmo())
        return;
    if (eventBus && renderer_ && anchorArrowActors[0] && pressAnchorArrow())
        return;
    if (eventBus && renderer_ && limbArrowActors[0] && pressLimbArrow())
        return;
    if (ringPickTakesPress())
        return;
    if (navigationCube && navigationCubeTakesPress())
        return;
    if (routeModePress())
        return;
    vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
}

void CustomInteractorStyle::OnLeftButtonUp()
{
    if (releaseGizmoDrags())
        return;
    // The result is ignored on purpose of the flow below: after the click has run, the mode and
    // the base class still receive the release and can finish their own state.
    firePendingClick();
    if (routeModeRelease())
        return;
    vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
}

// Shared by the middle and right buttons and by the wheel, so all three stay off while the lasso
// is edited or the head slicer is in use.
bool CustomInteractorStyle::middleRightBlocked() const
{
    const bool lassoEdit = interactionMode_ == toolId(ToolType::FingerRotationSelection) && fingerLassoEditMode;
    const bool slicer = interactionMode_ == toolId(ToolType::HeadSlices)
        && (headSlicerShown || headSliceDragging || headSlicerThirdDrag);
    return lassoEdit || slicer;
}

void CustomInteractorStyle::OnMiddleButtonDown()
{
    notePress();
    // The ring drag is ended before the block test, so it stops even in a mode that then ignores
    // the button.
    if (ringDrag.active || ringDrag.phase != 0)
        endRingDrag(true);
    if (middleRightBlocked())
        return;
    vtkInteractorStyleTrackballCamera::OnMiddleButtonDown();
}

void CustomInteractorStyle::OnMiddleButtonUp()
{
    if (middleRightBlocked())
        return;
    vtkInteractorStyleTrackballCamera::OnMiddleButtonUp();
}

void CustomInteractorStyle::OnRightButtonDown()
{
    notePress();
    // As with the middle button, a running ring drag ends first, and only then may the mode or the
    // base class use the press.
    if (ringDrag.active || ringDrag.phase != 0)
        endRingDrag(true);
    if (middleRightBlocked())
        return;
    if (routeRightPress())
        return;
    vtkInteractorStyleTrackballCamera::OnRightButtonDown();
}

void CustomInteractorStyle::OnRightButtonUp()
{
    if (middleRightBlocked())
        return;
    if (routeRightRelease())
        return;
    vtkInteractorStyleTrackballCamera::OnRightButtonUp();
}

// ---- moves ------------------------------------------------------------------------

bool CustomInteractorStyle::moveIsBusy()
{
    // A busy move belongs to a drag, a stroke or a waiting click. OnMouseMove exempts such moves
    // from the throttle, so that no part of the gesture is skipped.
    const bool cameraState = GetState() != VTKIS_NONE;
    const bool buttonDown = liveMouseButtons() != Qt::NoButton;
    const bool brushPainting = cleanupCursor.painting || cleanupCursor.paintingRight;
    const bool markerWork = modeState.markerButtonDown
        || (interactionMode_ == toolId(ToolType::Marker) && cropSegmentDragging);
    return cameraState || buttonDown || pendingClick_.armed || brushPainting
        || modeState.lassoCleanupPainting || markerWork || perimeterRingDrag.dragging
        || modeState.cropCircleDragging;
}

// The interval runs from the last accepted move, and a dropped one does not restart it. With 4 ms,
// moves at 0, 2 and 5 ms are accepted, dropped and accepted.
bool CustomInteractorStyle::moveThrottled()
{
    const auto now = Clock::now();
    if (hasLastMove_ && now - lastMove_ < std::chrono::milliseconds(mouseMoveMinMs()))
        return true;
    lastMove_ = now;
    hasLastMove_ = true;
    return false;
}

// Finishes drags whose release never reached the style, judged by the live button state. Returns
// true when something was ended, and the caller then uses up the move.
bool CustomInteractorStyle::endMissedReleases()
{
    bool ended = false;
    // Arrow and perimeter drags depend on the left button alone, so they end even if another
    // button is held.
    if (!(liveMouseButtons() & Qt::LeftButton)) {
        ended = endArrowDrags();
        if (perimeterRingDrag.dragging) {
            endPerimeterRingDrag();
            ended = true;
        }
    }
    // Camera motions can be started by different buttons, so they end only when no button is down.
    if (liveMouseButtons() == Qt::NoButton) {
        switch (GetState()) {
        case VTKIS_ROTATE: EndRotate(); ended = true; break;
        case VTKIS_PAN: EndPan(); ended = true; break;
        case VTKIS_SPIN: EndSpin(); ended = true; break;
        case VTKIS_DOLLY: EndDolly(); ended = true; break;
        default: break;
        }
    }
    return ended;
}

bool CustomInteractorStyle::moveRunningDrags()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    // The translate drag does not end the chain; the arrow drags below are still asked, and their
    // result decides whether the move is used up.
    moveTranslateDrag();
    if (moveAnchorArrowDrag() || moveLimbArrowDrag())
        return true;
    if (interactionMode_ == toolId(ToolType::PerimeterMeasure)) {
        if (movePerimeterRing())
            return true;
        // Rings are hovered only while no camera motion runs.
        if (iren && GetState() == VTKIS_NONE) {
            const int* pos = iren->GetEventPosition();
            hoverPerimeterRings(pos[0], pos[1]);
        }
    }
    return false;
}

void CustomInteractorStyle::hudHover()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!ringPickCallback || !iren)
        return;
    const auto now = Clock::now();
    // This interval is separate from the move throttle and applies to busy moves too, because ring
    // picking runs on its own schedule.
    if (hasLastHudHover_ && now - lastHudHover_ < std::chrono::milliseconds(hudHoverMinMs()))
        return;
    lastHudHover_ = now;
    hasLastHudHover_ = true;
    const int* pos = iren->GetEventPosition();
    const int ring = ringPickCallback(pos[0], pos[1]);
    // The callback is called in every mode, but the ring it returns is used only in head
    // alignment.
    if (interactionMode_ == toolId(ToolType::HeadAlignment))
        hoverHeadRing(ring);
}

// Accepts or drops the move, updates the tracked position, then offers the move to running drags,
// hover, the navigation cube, the ring drag, the pending click and the mode, in that order. The
// base class gets what is left.
void CustomInteractorStyle::OnMouseMove()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    const bool busy = moveIsBusy();
    if (!busy && moveThrottled())
        return;
    if (busy) {
        // Busy moves restart the interval as well, so the first idle move after a gesture is
        // throttled against its last move.
        lastMove_ = Clock::now();
        hasLastMove_ = true;
    }
    if (iren) {
        // The delta is taken from the last press or move handled here, not from the interactor's
        // own record. Last seen at x 100 and now at 108 gives 8, even if the interactor had noted
        // 105 in between.
        if (busy && hasLastSeen_)
            iren->SetLastEventPosition(lastSeenX_, lastSeenY_);
        const int* pos = iren->GetEventPosition();
        lastSeenX_ = pos[0];
        lastSeenY_ = pos[1];
        hasLastSeen_ = true;
    }

    if (interactionMode_ == toolId(ToolType::CropCircle) && moveCropCircle())
        return;
    // The left button is up although the drag is still active, so its release was missed. This
    // must come before the ring drag step below, which would go on turning the ring.
    if (ringDrag.active && !(liveMouseButtons() & Qt::LeftButton)) {
        endRingDrag(true);
        return;
    }
    if (endMissedReleases())
        return;
    if (moveRunningDrags())
        return;
    if (iren) {
        const int* pos = iren->GetEventPosition();
        if (translateGizmoEnabled)
            hoverTranslateGizmo(pos[0], pos[1]);
        if (limbArrowActors[0])
            hoverLimbArrows(pos[0], pos[1]);
        if (anchorArrowActors[0])
            hoverAnchorArrows(pos[0], pos[1]);
    }
    if (navigationCube && navigationCubeTakesMove())
        return;
    if (ringDrag.active) {
        // Phase 2 is set only here, once the pointer has moved with the drag active.
        ringDrag.phase = 2;
        moveRingDrag();
        return;
    }
    hudHover();
    // Tested after hover and before the mode, so the mode's tools see no move while the press may
    // still become a click.
    if (pendingClickSwallowsMove())
        return;
    if (routeModeMove())
        return;
    vtkInteractorStyleTrackballCamera::OnMouseMove();
}

// ---- wheel ------------------------------------------------------------------------

void CustomInteractorStyle::OnMouseWheelForward() { applyWheel(true); }

void CustomInteractorStyle::OnMouseWheelBackward() { applyWheel(false); }

void CustomInteractorStyle::applyWheel(bool forward)
{
    // The wheel obeys the same block as the middle and right buttons.
    if (middleRightBlocked())
        return;
    if (interactionMode_ == toolId(ToolType::CropCircle)) {
        // The wheel slides the circle in this mode and does not zoom, even when there is no bus to
        // publish on. Comparing with != flips the direction when zoom is inverted.
        if (eventBus)
            eventBus->publish(CropCircleSlideEvent{(forward != invertZoom) ? 1.0 : -1.0});
        return;
    }
    vtkRenderWindowInteractor* iren = activeInteractor();
    // In trackpad mode scrolling pans, and holding Control gives the zoom back.
    if (trackpadMode && iren && !iren->GetControlKey()) {
        double dy = forward ? -30.0 : 30.0;
        if (invertZoom)
            dy = -dy;
        trackpadPan(dy);
        return;
    }
    const bool zoomForward = forward != invertZoom;
    withMotionFactor(zoomSensitivity, [this, zoomForward] {
        if (zoomForward)
            vtkInteractorStyleTrackballCamera::OnMouseWheelForward();
        else
            vtkInteractorStyleTrackballCamera::OnMouseWheelBackward();
    });
}

// Shifts the camera vertically by dy display pixels, measured at the depth of the focal point. A
// negative dy, as from a forward scroll without inversion, moves the camera up, so the scene
// appears lower.
void CustomInteractorStyle::trackpadPan(double dy)
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren)
        return;
    const int* pos = iren->GetEventPosition();
    // Sets CurrentRenderer to the renderer under the pointer, which the coordinate conversions
    // below depend on.
    FindPokedRenderer(pos[0], pos[1]);
    vtkRenderer* renderer = CurrentRenderer;
    if (!renderer)
        return;
    vtkCamera* camera = renderer->GetActiveCamera();
    double focal[4];
    camera->GetFocalPoint(focal);
    focal[3] = 1.0;
    double display[3];
    ComputeWorldToDisplay(focal[0], focal[1], focal[2], display);
    double oldPoint[4];
    double newPoint[4];
    // Both points use the focal point's depth, so their difference is the world distance that dy
    // pixels cover there.
    ComputeDisplayToWorld(display[0], display[1], display[2], oldPoint);
    ComputeDisplayToWorld(display[0], display[1] + dy, display[2], newPoint);
    double position[3];
    camera->GetPosition(position);
    double shift[3];
    for (int i = 0; i < 3; ++i)
        shift[i] = oldPoint[i] - newPoint[i];
    // Focal point and position get the same shift, which keeps the viewing direction and distance.
    camera->SetFocalPoint(focal[0] + shift[0], focal[1] + shift[1], focal[2] + shift[2]);
    camera->SetPosition(position[0] + shift[0], position[1] + shift[1], position[2] + shift[2]);
    if (AutoAdjustCameraClippingRange)
        renderer->ResetCameraClippingRange();
    if (iren->GetLightFollowCamera())
        renderer->UpdateLightsGeometryToFollowCamera();
    iren->Render();
}

// ---- camera overrides ----------------------------------------------------------------

void CustomInteractorStyle::withMotionFactor(double percent, const std::function<void()>& motion)
{
    // The percentage applies to this motion only, and the factor is restored afterwards. With a
    // MotionFactor of 10, 50 percent runs the motion at 5.
    const double ratio = percent / 100.0;
    const double saved = MotionFactor;
    if (ratio != 1.0)
        MotionFactor = saved * ratio;
    motion();
    MotionFactor = saved;
}

// Shows the frame after a camera step; the base class's own render is switched off during that
// step.
void CustomInteractorStyle::presentCameraMotion()
{
    ortivex::InteractionPresent::instance().presentFast(activeRenderWindow(), renderer_);
}

void CustomInteractorStyle::finishCameraMotion()
{
    // Called after the base class has ended a motion. If the state is still not idle, fast
    // presentation stays on.
    if (GetState() != VTKIS_NONE)
        return;
    ortivex::InteractionPresent::instance().endFast(renderer_, activeRenderWindow());
}

namespace {

/// Runs a base camera motion with the interactor's own rendering off; the
/// interactor's previous setting is restored afterwards (the widget host
/// decides whether it renders directly).
template <typename Motion>
void withoutInteractorRender(vtkRenderWindowInteractor* iren, Motion&& motion)
{
    // Without an interactor there is no setting to save, so the motion simply runs.
    if (!iren) {
        motion();
        return;
    }
    const bool enabled = iren->GetEnableRender();
    iren->EnableRenderOff();
    motion();
    iren->SetEnableRender(enabled);
}

} // namespace

void CustomInteractorStyle::Rotate()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (iren && (invertOrbitX || invertOrbitY)) {
        const int* current = iren->GetEventPosition();
        const int* last = iren->GetLastEventPosition();
        // Mirroring the last position around the current one reverses the delta. With last 90 and
        // current 100 the delta is 10; the last position becomes 110 and the delta -10. Each axis
        // is mirrored on its own.
        const int lx = invertOrbitX ? 2 * current[0] - last[0] : last[0];
        const int ly = invertOrbitY ? 2 * current[1] - last[1] : last[1];
        iren->SetLastEventPosition(lx, ly);
    }
    // The interactor is kept from rendering inside the motion, so presentCameraMotion is what
    // shows the result.
    withoutInteractorRender(iren, [this] {
        withMotionFactor(orbitSensitivity, [this] { vtkInteractorStyleTrackballCamera::Rotate(); });
    });
    presentCameraMotion();
}

// Zooming by drag uses the same sensitivity as the wheel.
void CustomInteractorStyle::Dolly()
{
    withoutInteractorRender(activeInteractor(), [this] {
        withMotionFactor(zoomSensitivity, [this] { vtkInteractorStyleTrackballCamera::Dolly(); });
    });
    presentCameraMotion();
}

// Spin, like Pan, runs at the unscaled motion factor; the sensitivities apply to orbit and zoom.
void CustomInteractorStyle::Spin()
{
    withoutInteractorRender(activeInteractor(), [this] { vtkInteractorStyleTrackballCamera::Spin(); });
    presentCameraMotion();
}

void CustomInteractorStyle::Pan()
{
    withoutInteractorRender(activeInteractor(), [this] { vtkInteractorStyleTrackballCamera::Pan(); });
    presentCameraMotion();
}

void CustomInteractorStyle::EnvironmentRotate()
{
    withoutInteractorRender(activeInteractor(),
                            [this] { vtkInteractorStyleTrackballCamera::EnvironmentRotate(); });
    presentCameraMotion();
}

void CustomInteractorStyle::EndRotate()
{
    // The base call must come first: it resets the state that finishCameraMotion tests. The other
    // End methods keep the same order.
    vtkInteractorStyleTrackballCamera::EndRotate();
    finishCameraMotion();
}

void CustomInteractorStyle::EndPan()
{
    vtkInteractorStyleTrackballCamera::EndPan();
    finishCameraMotion();
}

void CustomInteractorStyle::EndSpin()
{
    vtkInteractorStyleTrackballCamera::EndSpin();
    finishCameraMotion();
}

void CustomInteractorStyle::EndDolly()
{
    vtkInteractorStyleTrackballCamera::EndDolly();
    finishCameraMotion();
}

void CustomInteractorStyle::EndEnvRotate()
{
    vtkInteractorStyleTrackballCamera::EndEnvRotate();
    finishCameraMotion();
}

// ---- keys -------------------------------------------------------------------------------

void CustomInteractorStyle::OnChar() {}

// Special keys are routed first. Escape then cancels a pending click and goes no further, so the
// mode does not also react to it; with no click pending it reaches the mode like other keys.
void CustomInteractorStyle::OnKeyPress()
{
    if (routeKeyBeforePendingClick())
        return;
    vtkRenderWindowInteractor* iren = activeInteractor();
    // The key symbol may be null, and a string_view must not be built from null, so it is tested
    // first.
    if (pendingClick_.armed && iren && iren->GetKeySym()
        && std::string_view(iren->GetKeySym()) == "Escape") {
        cancelPendingClick();
        return;
    }
    routeModeKey();
}
