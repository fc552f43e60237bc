// Per-mode routing of the interactor style's presses, moves, releases and
// keys. The style never runs tool logic: it publishes the mode's events, arms
// pending clicks or hands the event to the trackball camera. Probe events are
// answered synchronously by their handlers, which write the style's answer
// fields before `publish` returns; the style reads them right afterwards.

#include <string_view>

#include <QGuiApplication>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "viewport/IRegionMarkerLookup.h"
#include "scene/Mesh.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/InteractorModeRouting.h"
#include "viewport/RotationAxisRings.h"
#include "scene/ToolClickEvents.h"

using R = InteractorModeRouting;

namespace {

using Purpose = CustomInteractorStyle::PickPurpose;
using Kind = ToolType;

// Gives the int form of a tool type, so a mode can be compared directly with the style's
// `interactionMode_`.
constexpr int id(ToolType t) { return toolId(t); }

/// Modes whose press goes to the camera when the style has no bus.
bool cameraWithoutBus(int mode)
{
    // `press` negates this answer. Without a bus, AngleMeasure gives true here, so `press` returns
    // false and the camera takes the event. Constriction gives false here, so its press is
    // swallowed and nothing is published.
    switch (static_cast<ToolType>(mode)) {
    case Kind::DistanceMeasure:
    case Kind::PerimeterMeasure:
    case Kind::AngleMeasure:
    case Kind::StrapSlot:
    case Kind::HsdHoleRegion:
    case Kind::HsdSlice:
    case Kind::HsdBumpRegion:
    case Kind::InsolesArchFill: return true;
    default: return false;
    }
}

/// Modes whose press is a pending click (the action runs at a release
/// without drag; a drag orbits the camera instead).
bool isClickMode(int mode)
{
    // Each mode listed here needs a matching case in `pressPickClick`. Without one, that switch
    // falls to its default and returns false, so no click is armed.
    switch (static_cast<ToolType>(mode)) {
    case Kind::Ring:
    case Kind::InsolesRegionSelection:
    case Kind::SplintFlarePicker:
    case Kind::HsdHinge:
    case Kind::ToeCap:
    case Kind::TrimLinePick:
    case Kind::AfoAlign:
    case Kind::InsolesLandmarks:
    case Kind::ScoliosisLandmark: return true;
    default: return false;
    }
}

/// Modes with their own routing; every other mode is a pure camera mode.
bool isRoutedMode(int mode)
{
    // This is the gate for `press`, `move` and `release`. A mode with a case in one of their
    // switches but no entry here never reaches that case. `rightPress`, `rightRelease` and the key
    // handlers test the mode themselves and don't consult this list.
    switch (static_cast<ToolType>(mode)) {
    case Kind::ImportCleanup: case Kind::Alignment: case Kind::Marker: case Kind::CropCircle:
    case Kind::DrawingPlane: case Kind::Ring: case Kind::Constriction: case Kind::HeadAlignment:
    case Kind::HeadSlices: case Kind::Sculpt: case Kind::DistanceMeasure:
    case Kind::PerimeterMeasure: case Kind::AngleMeasure: case Kind::LocalSmooth:
    case Kind::LocalRemesh: case Kind::LocalInflate: case Kind::FingerRotationSelection:
    case Kind::FingerRotation: case Kind::InsolesRegionSelection: case Kind::LegEdgeCurl:
    case Kind::SplintPattern: case Kind::SplintPalmarCut: case Kind::SplintFlarePicker:
    case Kind::SplintBridgePicker: case Kind::StrapSlot: case Kind::RegionSelect:
    case Kind::RegionPush: case Kind::HsdHinge: case Kind::HsdHoleRegion: case Kind::HsdSlice:
    case Kind::CranialSand: case Kind::Defeature: case Kind::LassoCleanup: case Kind::ToeCap:
    case Kind::Mold: case Kind::TrimLinePick: case Kind::AfoAlign: case Kind::HsdBumpRegion:
    case Kind::ScoliosisLandmark: case Kind::InsolesLandmarks: case Kind::InsolesArchFill:
        return true;
    default: return false;
    }
}

// Copies the picker's last pick position into an array, so the event keeps its own values when the
// picker is used again. Call it after a successful pick, since the picker holds the result of its
// latest one.
std::array<double, 3> pickPosition(vtkCellPicker* picker)
{
    std::array<double, 3> p{};
    picker->GetPickPosition(p.data());
    return p;
}

// Tests a key symbol against one or two accepted names. A null symbol matches nothing.
bool keyIs(const char* sym, std::string_view a, std::string_view b = {})
{
    if (!sym)
        return false;
    const std::string_view key(sym);
    // The emptiness test matters when `b` is left at its default: without it, an empty key symbol
    // would equal the empty `b` and count as a match.
    return key == a || (!b.empty() && key == b);
}

} // namespace

// ---- shared helpers ------------------------------------------------------------------

bool R::eventPosition(Style& s, int& x, int& y)
{
    // On false, `x` and `y` are left as they were, so callers start them at 0 and return before
    // using them. On true they hold the interactor's display position in pixels.
    vtkRenderWindowInteractor* iren = s.activeInteractor();
    if (!iren)
        return false;
    const int* pos = iren->GetEventPosition();
    x = pos[0];
    y = pos[1];
    return true;
}

bool R::altHeld(Style& s)
{
    // Reads the Alt state the interactor stored with its event, not the live keyboard. With no
    // interactor, Alt counts as not held.
    vtkRenderWindowInteractor* iren = s.activeInteractor();
    return iren && iren->GetAltKey() != 0;
}

bool R::leftButtonDown()
{
    // Asks Qt for the current button state instead of relying on a release event. Drag moves use
    // this to notice that the button went up without a release reaching the style. With no
    // application object the answer is false, which such a move treats as the end of the drag.
    return qGuiApp && (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

bool R::anyButtonDown()
{
    return qGuiApp && QGuiApplication::mouseButtons() != Qt::NoButton;
}

// ---- the style's step functions ----------------------------------------------------------

bool CustomInteractorStyle::routeModePress() { return R::press(*this); }
// In these forwarders, a true result means the mode took the event and false leaves it to the
// style's further handling. `routeModeKey` gives no such answer.
bool CustomInteractorStyle::routeModeMove() { return R::move(*this); }
bool CustomInteractorStyle::routeModeRelease() { return R::release(*this); }
bool CustomInteractorStyle::routeRightPress() { return R::rightPress(*this); }
bool CustomInteractorStyle::routeRightRelease() { return R::rightRelease(*this); }
bool CustomInteractorStyle::routeKeyBeforePendingClick() { return R::keyBeforePendingClick(*this); }
void CustomInteractorStyle::routeModeKey() { R::key(*this); }
bool CustomInteractorStyle::moveCropCircle() { return R::moveCropCircle(*this); }

// ---- entry points ------------------------------------------------------------------------

bool R::press(Style& s)
{
    // The order of the tests decides who gets the press: unrouted modes leave first, click modes
    // come before the bus test, and brush modes are split off before the tool switch. `pressTool`
    // and `brushPress` can therefore count on a bus, a renderer and a valid position.
    const int mode = s.interactionMode_;
    if (!isRoutedMode(mode))
        return false;
    int x = 0;
    int y = 0;
    if (!eventPosition(s, x, y) || !s.renderer_)
        return false;
    if (isClickMode(mode))
        return pressPickClick(s, mode);
    if (!s.eventBus)
        return !cameraWithoutBus(mode);
    if (isBrushMode(mode))
        return brushPress(s, mode, x, y);
    return pressTool(s, mode, x, y);
}

bool R::move(Style& s)
{
    // Click modes aren't filtered out here. They have no case in `moveTool`, so their moves come
    // back false and the camera can orbit while a click is pending. Unlike `press`, this path
    // tests neither the bus nor the renderer.
    const int mode = s.interactionMode_;
    int x = 0;
    int y = 0;
    if (!isRoutedMode(mode) || !eventPosition(s, x, y))
        return false;
    if (isBrushMode(mode))
        return brushMove(s, mode, x, y);
    return moveTool(s, mode, x, y);
}

bool R::release(Style& s)
{
    // The mode is read afresh on each event, so a release is routed by the mode active now, not by
    // the one active at the press.
    const int mode = s.interactionMode_;
    int x = 0;
    int y = 0;
    if (!isRoutedMode(mode) || !eventPosition(s, x, y))
        return false;
    if (isBrushMode(mode))
        return brushRelease(s, mode, x, y);
    return releaseTool(s, mode, x, y);
}

bool R::rightPress(Style& s)
{
    int x = 0;
    int y = 0;
    if (!s.eventBus || !s.renderer_ || !eventPosition(s, x, y))
        return false;
    switch (static_cast<ToolType>(s.interactionMode_)) {
    case Kind::ImportCleanup: return cleanupPress(s, true, x, y);
    case Kind::LegEdgeCurl:
        // The flag is cleared before the probe so that a grab left from an earlier press can't be
        // taken for this one's answer. The handler sets it during `publish`, and the return value
        // reports it.
        s.legEdgeHandleGrabbed = false;
        publish(s, LegEdgeSecondaryPressEvent{double(x), double(y), s.renderer_});
        return s.legEdgeHandleGrabbed;
    default: return false;
    }
}

bool R::rightRelease(Style& s)
{
    int x = 0;
    int y = 0;
    // The result is false even when a cleanup stroke was finished, so the release also continues
    // to the style's own right-button handling.
    if (s.interactionMode_ == id(Kind::ImportCleanup) && eventPosition(s, x, y))
        cleanupRelease(s, true, x, y);
    return false;
}

bool R::keyBeforePendingClick(Style& s)
{
    vtkRenderWindowInteractor* iren = s.activeInteractor();
    // Escape is claimed here only in Marker mode while a crop segment is being dragged. In every
    // other case the result is false and the key stays available to a pending click.
    if (!iren || !s.eventBus || s.interactionMode_ != id(Kind::Marker) || !s.cropSegmentDragging)
        return false;
    if (!keyIs(iren->GetKeySym(), "Escape"))
        return false;
    // The flag drops before the event goes out, so a handler already sees the drag as over. The
    // `true` marks an end by Escape; the ends in `moveMarkerMode` and `releaseMarkerMode` send
    // false.
    s.cropSegmentDragging = false;
    publish(s, CropSegmentDragEndEvent{true});
    return true;
}

void R::key(Style& s)
{
    vtkRenderWindowInteractor* iren = s.activeInteractor();
    if (!iren || !s.eventBus)
        return;
    // Keys are matched by symbol name, so main and keypad variants such as Return and KP_Enter
    // must each be listed to work.
    const char* sym = iren->GetKeySym();
    switch (static_cast<ToolType>(s.interactionMode_)) {
    case Kind::Constriction:
        if (keyIs(sym, "Delete", "BackSpace"))
            publish(s, RingDeleteRequestedEvent{-1});
        break;
    case Kind::PerimeterMeasure:
        // Deletion is ignored while a perimeter ring is being dragged, so the ring can't vanish
        // under an active drag.
        if (!s.perimeterRingDrag.dragging && keyIs(sym, "Delete", "BackSpace"))
            publish(s, PerimeterRingDeleteRequestedEvent{-1});
        break;
    case Kind::HsdBumpRegion:
        if (keyIs(sym, "Return", "KP_Enter"))
            publish(s, HsdBumpRegionCloseRequestedEvent{});
        break;
    case Kind::LegEdgeCurl: {
        // Shift comes from Qt's keyboard state and travels as the event's second field. Up with
        // Shift held publishes {+1, true}, and Left without Shift publishes {-1, false}.
        const bool fine = qGuiApp && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        if (keyIs(sym, "Up", "Right"))
            publish(s, LegEdgeNudgeAngleEvent{+1, fine});
        else if (keyIs(sym, "Down", "Left"))
            publish(s, LegEdgeNudgeAngleEvent{-1, fine});
        break;
    }
    default: break;
    }
}

bool R::moveCropCircle(Style& s)
{
    int x = 0;
    int y = 0;
    if (!eventPosition(s, x, y))
        return false;
    // `moveTool` has no CropCircle case, so this method carries the handle drag. If the left
    // button is no longer down, the move ends the drag itself; `releaseTool` then finds the flag
    // cleared and sends no second end event.
    if (s.modeState.cropCircleDragging) {
        if (leftButtonDown()) {
            publish(s, CropCircleDragMoveEvent{x, y});
        } else {
            s.modeState.cropCircleDragging = false;
            publish(s, CropCircleDragEndEvent{});
        }
        return true;
    }
    // With no drag running the move just updates the handle's hover state and returns false, so
    // the camera still gets it.
    s.hoverCropCircleHandle(x, y);
    return false;
}

// ---- press ---------------------------------------------------------------------------------

bool R::pressPickClick(Style& s, int mode)
{
    // Each case stores an action through `armClick` and returns true at once. Picking happens
    // inside the action, so a press that turns into an orbit costs no pick and publishes nothing.
    // The lambdas take the style and the position as parameters, since the locals of this call are
    // gone when they run.
    switch (static_cast<ToolType>(mode)) {
    case Kind::Ring:
        armClick(s, [](Style& st, int x, int y) {
            publish(st, ClickedOnObjectForRingEvent{double(x), double(y), 0.0});
        });
        break;
    case Kind::InsolesRegionSelection:
        armClick(s, [](Style& st, int x, int y) {
            publish(st, ClickedOnObjectForInsolesRegionSelectionEvent{double(x), double(y), 0.0,
                                                                        st.renderer_});
        });
        break;
    case Kind::SplintFlarePicker:
        armClick(s, [](Style& st, int x, int y) {
            // A pick must also name a cell: VTK reports cell id -1 when no cell was hit, and such
            // a pick is dropped.
            if (st.pickAt(Purpose::FlareSegment, x, y) && st.picker(Purpose::FlareSegment)->GetCellId() >= 0)
                publish(st, FlareSegmentPickedEvent{pickPosition(st.picker(Purpose::FlareSegment))});
        });
        break;
    case Kind::HsdHinge:
    case Kind::TrimLinePick: {
        // Captured by value, so the mode at the press decides which event is sent, even if the
        // mode has changed when the action runs.
        const bool hinge = mode == id(Kind::HsdHinge);
        armClick(s, [hinge](Style& st, int x, int y) {
            if (!st.pickAt(Purpose::FineSurface, x, y))
                return;
            const auto p = pickPosition(st.picker(Purpose::FineSurface));
            if (hinge)
                publish(st, HsdHingePointPickedEvent{p});
            else
                publish(st, TrimLinePointPickedEvent{p});
        });
        break;
    }
    case Kind::ToeCap:
        armClick(s, [](Style& st, int x, int y) {
            if (st.pickAt(Purpose::ToeCapPoint, x, y)) {
                vtkCellPicker* p = st.picker(Purpose::ToeCapPoint);
                publish(st, ToeCapPointPickedEvent{pickPosition(p), p->GetCellId()});
            }
        });
        break;
    // Both modes publish the same event with position and cell id. Nothing in it tells them apart,
    // so a handler that needs the difference must know the mode from elsewhere.
    case Kind::AfoAlign:
    case Kind::InsolesLandmarks:
        armClick(s, [](Style& st, int x, int y) {
            if (st.pickAt(Purpose::Landmark, x, y)) {
                vtkCellPicker* p = st.picker(Purpose::Landmark);
                publish(st, AfoAlignPointPickedEvent{pickPosition(p), p->GetCellId()});
            }
        });
        break;
    case Kind::ScoliosisLandmark:
        armClick(s, [](Style& st, int x, int y) {
            if (st.pickAt(Purpose::ScoliosisLandmark, x, y)) {
                vtkCellPicker* p = st.picker(Purpose::ScoliosisLandmark);
                publish(st, ScoliosisPointPickedEvent{pickPosition(p), p->GetCellId()});
            }
        });
        break;
    default: return false;
    }
    return true;
}

bool R::pressTool(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    switch (static_cast<ToolType>(mode)) {
    case Kind::Alignment:
        publish(s, ClickedOnObjectEvent{dx, dy, 0.0});
        // The handler answers by writing the ring index during `publish`. It isn't reset here,
        // because `releaseTool` sets it back to -1 at the end of each alignment press.
        return s.activeAlignmentRing != -1;
    case Kind::Marker: return pressMarkerMode(s, x, y);
    case Kind::CropCircle: return pressCropCircle(s, x, y);
    case Kind::DrawingPlane:
        if (!altHeld(s))
            return false;
        publish(s, PlaneDrawStartedEvent{x, y});
        return true;
    case Kind::Constriction:
        // Alt is latched at the press, since the move and release steps need to know how the
        // gesture began. The object click is published either way; without Alt the result is false
        // and the camera may follow.
        s.modeState.constrainedRingMove = altHeld(s);
        publish(s, ClickedOnObjectForConstrictionEvent{dx, dy, 0.0});
        if (!s.modeState.constrainedRingMove)
            return false;
        publish(s, RingConstrainedMoveBeginEvent{});
        return true;
    case Kind::HeadAlignment:
        publish(s, ClickedOnObjectEvent{dx, dy, 0.0});
        // If the handler grabbed no ring, the press becomes a pending marker placement. The result
        // is true in both cases, but with no ring grabbed `moveTool` returns false, so a drag can
        // still orbit.
        if (s.ringDrag.draggedHeadRing == -1) {
            armClick(s, [](Style& st, int px, int py) {
                publish(st, HeadMarkerPlaceRequestedEvent{px, py});
            });
        }
        return true;
    case Kind::HeadSlices:
        s.modeState.headSlicesPressed = true;
        publish(s, ClickedOnObjectEvent{dx, dy, 0.0});
        return s.headSlicerShown;
    case Kind::PerimeterMeasure:
    case Kind::DistanceMeasure:
    case Kind::AngleMeasure: return pressMeasurement(s, mode, x, y);
    case Kind::FingerRotationSelection: return pressFingerSelection(s, x, y);
    case Kind::FingerRotation: {
        RotationAxisRings* rings = s.fingerRotationRings;
        vtkRenderer* ringRenderer = s.fingerRotationRenderer;
        // The tests run left to right, so `pickAxis` is called only with existing, attached rings
        // and a renderer. A negative axis means no ring was hit, and the press goes to the camera.
        if (!rings || !ringRenderer || !rings->attached || rings->pickAxis(x, y, ringRenderer) < 0)
            return false;
        s.modeState.fingerRotationDragging = true;
        publish(s, FingerRotationDragStartedEvent{x, y});
        return true;
    }
    case Kind::SplintPattern: return pressSplintPattern(s, x, y);
    case Kind::SplintPalmarCut: return pressPalmarCut(s, x, y);
    case Kind::SplintBridgePicker: return pressBridge(s, x, y);
    case Kind::StrapSlot: return s.pressStrapSlot();
    case Kind::HsdSlice: return s.pressSliceHandle();
    case Kind::LegEdgeCurl:
    case Kind::RegionSelect:
    case Kind::RegionPush:
    case Kind::Defeature: return pressSurfaceTool(s, mode, x, y);
    case Kind::HsdHoleRegion:
    case Kind::Mold:
    case Kind::HsdBumpRegion: return pressGrabMarkerMode(s, mode, x, y);
    case Kind::LassoCleanup:
        s.modeState.lassoCleanupPainting = true;
        publish(s, LassoCleanupStartedEvent{x, y});
        return true;
    case Kind::InsolesArchFill:
        // Reset, publish, read: if the handler writes 2, the press is taken and later moves drag
        // handle 2. If it writes nothing, -1 remains and the press is left to the camera.
        s.grabbedArchFillHandle = -1;
        publish(s, InsolesArchFillClickedEvent{dx, dy, s.renderer_});
        return s.grabbedArchFillHandle != -1;
    default: return false;
    }
}

bool R::pressCropCircle(Style& s, int x, int y)
{
    // One pick serves to tell a handle grab from a click on the surface. The null test on the
    // handle actor keeps a missing handle from matching a pick that has no actor.
    const bool picked = s.pickAt(Purpose::CropCirclePoint, x, y);
    if (picked && s.cropCircleHandleActor
        && s.picker(Purpose::CropCirclePoint)->GetActor() == s.cropCircleHandleActor.Get()) {
        s.modeState.cropCircleDragging = true;
        publish(s, CropCircleDragBeginEvent{x, y});
        return true;
    }
    armClick(s, [](Style& st, int px, int py) {
        // The pick is repeated when the click completes, because the position passed in may differ
        // from the press and the picker may have been used since.
        if (!st.pickAt(Purpose::CropCirclePoint, px, py))
            return;
        vtkCellPicker* p = st.picker(Purpose::CropCirclePoint);
        std::array<double, 3> normal{};
        p->GetPickNormal(normal.data());
        publish(st, CropCirclePointPickedEvent{pickPosition(p), normal});
    });
    return true;
}

bool R::pressMeasurement(Style& s, int mode, int x, int y)
{
    // Angle points are published at the press, not as pending clicks. A disabled mode or a missed
    // pick returns false and leaves the press to the camera.
    if (mode == id(Kind::AngleMeasure)) {
        if (!s.anglePickingEnabled || !s.pickAt(Purpose::AnglePoint, x, y))
            return false;
        publish(s, AngleMeasurePointPickedEvent{pickPosition(s.picker(Purpose::AnglePoint))});
        // Renders right away so that whatever the handlers changed in the scene shows without
        // waiting for another event.
        if (vtkRenderWindow* window = s.activeRenderWindow())
            window->Render();
        return true;
    }
    // In perimeter mode an existing ring has priority over a new point. If no ring takes the
    // press, it continues as a point pick, which also needs `distancePickingEnabled`; the event's
    // bool tells perimeter from distance points.
    if (mode == id(Kind::PerimeterMeasure) && s.pressPerimeterRing())
        return true;
    if (!s.distancePickingEnabled || !s.pickAt(Purpose::DistancePoint, x, y))
        return false;
    publish(s, DistanceMeasurePointPickedEvent{pickPosition(s.picker(Purpose::DistancePoint)),
                                               mode == id(Kind::PerimeterMeasure)});
    return true;
}

bool R::pressSplintPattern(Style& s, int x, int y)
{
    // The result of `pickAt` is ignored because the actor decides. No actor, or no marker set to
    // look it up in, gives -1, and the press is left to the camera.
    s.pickAt(Purpose::SplintPatternMarker, x, y);
    vtkActor* picked = s.picker(Purpose::SplintPatternMarker)->GetActor();
    const int markerId = picked && s.splintPatternMarkers ? s.splintPatternMarkers->markerIdForActor(picked) : -1;
    if (markerId < 0)
        return false;
    s.modeState.splintPatternSelection = markerId;
    s.modeState.splintPatternDragging = true;
    publish(s, MarkerSelectedEvent{markerId, double(x), double(y)});
    return true;
}

bool R::pressBridge(Style& s, int x, int y)
{
    // The tool has two phases. Until the handles are enabled, a press is a pending click that
    // picks a segment; afterwards a press must hit a handle point, or it goes to the camera.
    if (!s.bridgeHandles.enabled) {
        armClick(s, [](Style& st, int px, int py) {
            if (st.pickAt(Purpose::BridgeSegment, px, py)
                && st.picker(Purpose::BridgeSegment)->GetCellId() >= 0)
                publish(st, BridgeSegmentPickedEvent{pickPosition(st.picker(Purpose::BridgeSegment))});
        });
        return true;
    }
    const int point = s.hitBridgePoint(x, y);
    if (point < 0)
        return false;
    s.bridgeHandles.dragging = true;
    s.bridgeHandles.dragIndex = point;
    publish(s, BridgePointDragStartedEvent{point});
    return true;
}

bool R::pressMarkerMode(Style& s, int x, int y)
{
    s.modeState.markerButtonDown = true;
    // A marker still grabbed at a new press means its drag was never closed. Its end event goes
    // out first, with the old index, before the field is reset for the new probe.
    if (s.grabbedMarker != -1)
        publish(s, MarkerDragEndedEvent{s.grabbedMarker});
    s.grabbedMarker = -1;
    s.cropSegmentDragging = false;
    // The crop segment is asked first, and the marker probe is sent only if the segment didn't
    // claim the press. So a single press can't start both drags. If neither answers, the press
    // becomes a pending marker click.
    publish(s, CropSegmentPressEvent{double(x), double(y), s.renderer_});
    if (!s.cropSegmentDragging)
        publish(s, MarkerGrabProbeEvent{double(x), double(y), s.renderer_});
    if (!s.cropSegmentDragging && s.grabbedMarker == -1) {
        armClick(s, [](Style& st, int px, int py) {
            publish(st, ClickedOnObjectForMarkerEvent{double(px), double(py), 0.0, st.renderer_});
        });
        return true;
    }
    // The trackball enters its rotate state, but the drag moves below never reach it.
    s.vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
    return true;
}

// ---- move ------------------------------------------------------------------------------------

bool R::moveTool(Style& s, int mode, int x, int y)
{
    const double dx = x;
    const double dy = y;
    auto& state = s.modeState;
    switch (static_cast<ToolType>(mode)) {
    case Kind::Alignment:
        if (s.activeAlignmentRing == -1)
            return false;
        publish(s, RingMouseMoveEvent{s.activeAlignmentRing, dx, dy});
        return true;
    case Kind::Marker: return moveMarkerMode(s, x, y);
    case Kind::DrawingPlane:
        if (!altHeld(s))
            return false;
        publish(s, PlaneDrawUpdatedEvent{dx, dy, 0.0, 0.0});
        return true;
    case Kind::Constriction:
        // Needs both the Alt latched at the press and Alt held now. Letting go of Alt in mid-drag
        // returns the moves to the camera, and pressing it again resumes the constrained move.
        if (!state.constrainedRingMove || !altHeld(s))
            return false;
        publish(s, RingConstrainedMoveEvent{x, y});
        return true;
    case Kind::HeadAlignment:
        if (s.ringDrag.draggedHeadRing == -1)
            return false;
        publish(s, RingMouseMoveEvent{s.ringDrag.draggedHeadRing, dx, dy});
        return true;
    case Kind::HeadSlices: {
        publish(s, HeadSlicerHoverMoveEvent{x, y});
        // Read after the hover event, so a change its handler makes to these flags already counts
        // for this move. The drag event also needs the press seen by `pressTool`.
        const bool dragging = s.headSliceDragging || s.headSlicerThirdDrag;
        if (state.headSlicesPressed && dragging)
            publish(s, HeadSlicerMouseMoveEvent{x, y});
        return dragging;
    }
    case Kind::FingerRotationSelection: return moveFingerSelection(s, x, y);
    case Kind::FingerRotation:
        if (!state.fingerRotationDragging)
            return false;
        publish(s, FingerRotationDragUpdatedEvent{x, y});
        return true;
    case Kind::SplintPattern:
        if (!state.splintPatternDragging)
            return false;
        publish(s, MarkerDragEvent{state.splintPatternSelection, dx, dy});
        return true;
    case Kind::SplintPalmarCut: return movePalmarCut(s, x, y);
    case Kind::SplintBridgePicker:
        if (!s.bridgeHandles.dragging)
            return false;
        publish(s, BridgePointDragMoveEvent{x, y});
        return true;
    case Kind::StrapSlot: return s.moveStrapSlot();
    case Kind::HsdSlice:
        // A running handle drag takes the move. Otherwise only the hover highlight is updated, and
        // the camera still receives the event.
        if (s.moveSliceHandle())
            return true;
        s.hoverSliceHandles(x, y);
        return false;
    case Kind::LegEdgeCurl:
    case Kind::RegionSelect:
    case Kind::RegionPush:
    case Kind::Defeature: return moveSurfaceTool(s, mode, x, y);
    case Kind::HsdHoleRegion:
    case Kind::Mold:
    case Kind::HsdBumpRegion: return moveGrabMarkerMode(s, mode, x, y);
    case Kind::LassoCleanup:
        if (!state.lassoCleanupPainting)
            return false;
        // A move without the left button closes the stroke in place of the missing release. The
        // flag goes down with it, so a late release publishes no second finish.
        if (leftButtonDown()) {
            publish(s, LassoCleanupUpdatedEvent{x, y});
        } else {
            state.lassoCleanupPainting = false;
            publish(s, LassoCleanupFinishedEvent{x, y});
        }
        return true;
    case Kind::InsolesArchFill: {
        // The index is copied because the field is reset to -1 before the end event, which must
        // still name the handle that was dragged.
        const int handle = s.grabbedArchFillHandle;
        if (handle == -1)
            return false;
        if (leftButtonDown()) {
            publish(s, InsolesArchFillHandleDragEvent{handle, dx, dy});
        } else {
            s.grabbedArchFillHandle = -1;
            publish(s, InsolesArchFillHandleDragEndEvent{handle});
        }
        return true;
    }
    default: return false;
    }
}

bool R::moveMarkerMode(Style& s, int x, int y)
{
    // Either the style's own press flag or Qt's live state counts as held, so the drag goes on as
    // long as one of them says so.
    const bool buttonDown = s.modeState.markerButtonDown || leftButtonDown();
    if (s.cropSegmentDragging) {
        if (buttonDown) {
            publish(s, CropSegmentDragMoveEvent{x, y});
        } else {
            s.cropSegmentDragging = false;
            publish(s, CropSegmentDragEndEvent{false});
        }
        return true;
    }
    if (s.grabbedMarker == -1) {
        // `hoverEventDue` comes last, so it isn't consulted while a button is down. The result is
        // false in any case, because hovering must not block the camera.
        if (!s.modeState.markerButtonDown && !anyButtonDown()
            && s.hoverEventDue(Style::HoverKind::CropMarker))
            publish(s, CropMarkerHoverEvent{double(x), double(y), s.renderer_});
        return false;
    }
    if (buttonDown)
        publish(s, MarkerMouseMoveEvent{s.grabbedMarker, double(x), double(y)});
    else
        s.grabbedMarker = -1;
    return true;
}

// ---- release ---------------------------------------------------------------------------------

bool R::releaseTool(Style& s, int mode, int x, int y)
{
    auto& state = s.modeState;
    switch (static_cast<ToolType>(mode)) {
    case Kind::Alignment:
        // The event goes out before the index is reset, so its handler can still read which ring
        // was active; the event itself carries -1.
        if (s.activeAlignmentRing != -1)
            publish(s, AlignRingRotationStoppedEvent{-1, 0.0, {0.0, 0.0, 0.0}});
        s.activeAlignmentRing = -1;
        return false;
    // Reported as not taken even after a drag, so the trackball that `pressMarkerMode` put into
    // its rotate state can see the release too.
    case Kind::Marker: releaseMarkerMode(s); return false;
    case Kind::CropCircle:
        if (!state.cropCircleDragging)
            return false;
        state.cropCircleDragging = false;
        publish(s, CropCircleDragEndEvent{});
        return true;
    case Kind::DrawingPlane:
        if (altHeld(s))
            publish(s, PlaneDrawFinishedEvent{double(x), double(y), 0.0, 0.0});
        return false;
    case Kind::Constriction:
        // Tests the latched flag and not Alt, so a begun constrained move gets its end event even
        // if Alt was let go first.
        if (state.constrainedRingMove) {
            state.constrainedRingMove = false;
            publish(s, RingConstrainedMoveEndEvent{});
        }
        return false;
    case Kind::HeadAlignment:
        if (s.ringDrag.draggedHeadRing == -1)
            return false;
        s.releaseRingDrag();
        return true;
    case Kind::HeadSlices:
        // Published while the pressed and dragging flags are still set, so handlers can tell a
        // drag's end from a plain click. Clearing them first would lose that.
        publish(s, HeadSlicerLeftButtonUpEvent{x, y});
        state.headSlicesPressed = false;
        s.headSliceDragging = false;
        return false;
    case Kind::FingerRotationSelection: return releaseFingerSelection(s);
    case Kind::FingerRotation:
        if (state.fingerRotationDragging) {
            state.fingerRotationDragging = false;
            publish(s, FingerRotationDragFinishedEvent{});
        }
        return false;
    case Kind::SplintPattern:
        // The selection is cleared before the event, which carries no marker id. It is sent for
        // every release in this mode, including one that dragged nothing.
        state.splintPatternDragging = false;
        state.splintPatternSelection = -1;
        publish(s, MarkerReleasedEvent{});
        return false;
    case Kind::SplintPalmarCut: return releasePalmarCut(s, x, y);
    case Kind::SplintBridgePicker:
        if (s.bridgeHandles.dragging) {
            s.bridgeHandles.dragging = false;
            s.bridgeHandles.dragIndex = -1;
            publish(s, BridgePointDragEndEvent{});
        }
        return false;
    case Kind::StrapSlot: return s.releaseStrapSlot();
    case Kind::HsdSlice: return s.releaseSliceHandle();
    case Kind::LegEdgeCurl:
    case Kind::RegionSelect:
    case Kind::RegionPush:
    case Kind::Defeature: return releaseSurfaceTool(s, mode);
    case Kind::HsdHoleRegion:
    case Kind::Mold:
    case Kind::HsdBumpRegion: releaseGrabMarkerMode(s, mode); return false;
    case Kind::LassoCleanup:
        if (state.lassoCleanupPainting) {
            state.lassoCleanupPainting = false;
            publish(s, LassoCleanupFinishedEvent{x, y});
        }
        // The release is taken even if no stroke was running, for example after a move had already
        // finished it.
        return true;
    case Kind::InsolesArchFill:
        if (s.grabbedArchFillHandle != -1) {
            const int handle = s.grabbedArchFillHandle;
            s.grabbedArchFillHandle = -1;
            publish(s, InsolesArchFillHandleDragEndEvent{handle});
        }
        return false;
    default: return false;
    }
}

void R::releaseMarkerMode(Style& s)
{
    s.modeState.markerButtonDown = false;
    // `pressMarkerMode` allows a segment drag or a marker drag, not both, so one end event is
    // enough. A plain click has neither and publishes nothing here.
    if (s.cropSegmentDragging) {
        s.cropSegmentDragging = false;
        publish(s, CropSegmentDragEndEvent{false});
    } else if (s.grabbedMarker != -1) {
        // Saved before the reset so the end event names the released marker: with marker 4
        // grabbed, the field becomes -1 and the event carries 4.
        const int index = s.grabbedMarker;
        s.grabbedMarker = -1;
        publish(s, MarkerDragEndedEvent{index});
    }
}

