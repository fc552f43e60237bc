// Gizmo drags of the interactor style, part two: the arrow handles of the
// anchor extension and limb lengthening tools, the slice and cutting-plane
// handles of the helmet slice tool (mode 49), the strap slot gizmo (mode 41)
// and the perimeter measurement rings (mode 21). The style converts pointer
// motion into world movement along the handle and publishes it; the tool
// that owns the handle applies it.

#include "viewport/CustomInteractorStyle.h"

#include <algorithm>
#include <cmath>

#include <vtkCellPicker.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "viewport/StrapSlotGizmoSet.h"
#include "scene/GizmoDragEvents.h"
#include "viewport/InteractorStyleEvents.h"

namespace {

// Both offsets must stay under half a pixel. For whole-pixel pointer positions that means no
// movement at all: (0, 0) passes, (1, 0) does not.
bool subPixel(double dx, double dy) { return std::abs(dx) < 0.5 && std::abs(dy) < 0.5; }

/// `value` limited to [low, high]; a reversed range gives `low`.
double clampTo(double value, double low, double high) { return std::max(low, std::min(value, high)); }

/// Brings an angle difference in degrees into (-180, 180].
double wrapDegrees(double degrees)
{
    // Loops instead of one correction, so differences of several turns also come into range: 350
    // gives -10, and 730 gives 10 after two steps.
    while (degrees > 180.0)
        degrees -= 360.0;
    // The lower bound is excluded, so -180 becomes 180 and a half turn has a single
    // representation.
    while (degrees <= -180.0)
        degrees += 360.0;
    return degrees;
}

} // namespace

// ---- anchor extension arrows ----------------------------------------------------------------

bool CustomInteractorStyle::pressAnchorArrow()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren)
        return false;
    const int* pos = iren->GetEventPosition();
    // The result is 0 for the first pair of arrow actors, 1 for the others and -1 for a miss. On a
    // miss no drag state has been touched and the press is left to the caller.
    const int arrow = hitAnchorArrow(pos[0], pos[1]);
    if (arrow == -1)
        return false;
    anchorArrowDrag.activeArrow = arrow;
    anchorArrowDrag.dragging = true;
    // Kept for the whole drag, so that endAnchorArrowDrag can report where the origin was at the
    // press beside where it is at the release.
    anchorArrowDrag.startOriginX = anchorArrowOrigin[0];
    anchorArrowDrag.startOriginY = anchorArrowOrigin[1];
    anchorArrowDrag.lastX = pos[0];
    anchorArrowDrag.lastY = pos[1];
    eventBus->publish(AnchorExtensionArrowDragStartedEvent{arrow});
    setCursorShape(VTK_CURSOR_HAND);
    return true;
}

// Each event carries the step since the last handled pointer position, not the total since the
// press. While a drag is active the result is true even when nothing is published, so the move
// still counts as taken.
bool CustomInteractorStyle::moveAnchorArrowDrag()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!anchorArrowDrag.dragging || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    // The early return leaves the last position as it was, so movement that is too small is not
    // lost but counts towards a later step.
    if (subPixel(pos[0] - anchorArrowDrag.lastX, pos[1] - anchorArrowDrag.lastY) || !renderer_)
        return true;
    // Both pointer positions go back into the world at the depth of the arrows' origin.
    const auto& o = anchorArrowOrigin;
    // Projecting the origin gives its display depth. With one shared depth for both pointer
    // positions, their difference is measured in a single plane, so under a perspective camera the
    // step fits the distance of the arrows.
    renderer_->SetWorldPoint(o[0], o[1], o[2], 1.0);
    renderer_->WorldToDisplay();
    const double depth = renderer_->GetDisplayPoint()[2];
    auto toWorld = [this, depth](double x, double y, double out[2]) {
        renderer_->SetDisplayPoint(x, y, depth);
        renderer_->DisplayToWorld();
        const double* w = renderer_->GetWorldPoint();
        // DisplayToWorld returns homogeneous coordinates, which become world coordinates only
        // after division by the fourth one. A zero there would make the division meaningless, so 1
        // is used in its place.
        const double h = w[3] != 0.0 ? w[3] : 1.0;
        out[0] = w[0] / h;
        out[1] = w[1] / h;
    };
    double last[2];
    double now[2];
    toWorld(anchorArrowDrag.lastX, anchorArrowDrag.lastY, last);
    toWorld(pos[0], pos[1], now);
    // Arrow 0 moves along world X and arrow 1 along world Y; the other component is forced to
    // zero. With last = (10, 5) and now = (12, 9), arrow 0 publishes (2, 0) and arrow 1 publishes
    // (0, 4).
    const bool horizontal = anchorArrowDrag.activeArrow == 0;
    if (eventBus) {
        eventBus->publish(AnchorExtensionArrowDragEvent{horizontal ? now[0] - last[0] : 0.0,
                                                        horizontal ? 0.0 : now[1] - last[1]});
    }
    // Advancing the last position after the event keeps the steps additive: the next move starts
    // where this one ended.
    anchorArrowDrag.lastX = pos[0];
    anchorArrowDrag.lastY = pos[1];
    presentDragFrame();
    return true;
}

// The stop event goes out before the drag state is reset and carries the origin at the press, then
// the origin as it stands now. The origin is only read here; whoever applies the drag events has
// to keep it current.
void CustomInteractorStyle::endAnchorArrowDrag()
{
    if (eventBus) {
        eventBus->publish(AnchorExtensionArrowDragStoppedEvent{anchorArrowDrag.startOriginX,
                                                               anchorArrowDrag.startOriginY, anchorArrowOrigin[0],
                                                               anchorArrowOrigin[1]});
    }
    anchorArrowDrag.dragging = false;
    anchorArrowDrag.activeArrow = -1;
    finishDragFrames();
    setCursorShape(VTK_CURSOR_DEFAULT);
}

// ---- limb lengthening arrows ------------------------------------------------------------------

bool CustomInteractorStyle::pressLimbArrow()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!iren)
        return false;
    const int* pos = iren->GetEventPosition();
    // A plain yes or no is enough here, because both limb arrows drive the same axis and the drag
    // need not remember which one was pressed.
    if (!hitLimbArrow(pos[0], pos[1]))
        return false;
    limbArrowDrag.dragging = true;
    limbArrowDrag.lastX = pos[0];
    limbArrowDrag.lastY = pos[1];
    eventBus->publish(LimbLengtheningArrowDragStartedEvent{});
    setCursorShape(VTK_CURSOR_HAND);
    return true;
}

bool CustomInteractorStyle::moveLimbArrowDrag()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!limbArrowDrag.dragging || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    const double mx = pos[0] - limbArrowDrag.lastX;
    const double my = pos[1] - limbArrowDrag.lastY;
    if (subPixel(mx, my))
        return true;
    // The arrows work along world Z only. The pixel offset is turned into a distance along that
    // axis through limbArrowOrigin, so pointer motion across the axis does not become a sideways
    // shift.
    const double up[3] = {0.0, 0.0, 1.0};
    const double t = projectAlong(limbArrowOrigin.data(), up, mx, my);
    // Stored even when the projection gives zero, so a pointer step without effect is dropped and
    // not added to the next one.
    limbArrowDrag.lastX = pos[0];
    limbArrowDrag.lastY = pos[1];
    if (t != 0.0 && eventBus)
        eventBus->publish(LimbLengtheningArrowDragEvent{t});
    presentDragFrame();
    return true;
}

void CustomInteractorStyle::endLimbArrowDrag()
{
    // The flag is cleared before the stop event, the reverse of endAnchorArrowDrag, so code that
    // runs from the event already sees the drag as ended.
    limbArrowDrag.dragging = false;
    if (eventBus)
        eventBus->publish(LimbLengtheningArrowDragStoppedEvent{});
    finishDragFrames();
    setCursorShape(VTK_CURSOR_DEFAULT);
}

// ---- helmet slice handles (mode 49) -------------------------------------------------------------

bool CustomInteractorStyle::pressSliceHandle()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!eventBus || !iren || !renderer_)
        return false;
    const int* pos = iren->GetEventPosition();
    // The pick position is meaningful only after a hit, so a press on the background ends here,
    // before any plane is tested.
    if (!pickAt(PickPurpose::FineSurface, pos[0], pos[1]))
        return false;
    double p[3];
    picker(PickPurpose::FineSurface)->GetPickPosition(p);
    // The code names what is dragged: -1 the slice height, -3 the X plane, -4 the Y plane, -2
    // nothing, and any other value the id of a cutting plane. Cutting plane ids must therefore
    // stay clear of these four values.
    const int code = hitSlicePlane(p);
    if (code == -2)
        return false;
    sliceHandleDrag.dragging = true;
    sliceHandleDrag.code = code;
    sliceHandleDrag.lastX = pos[0];
    sliceHandleDrag.lastY = pos[1];
    return true;
}

bool CustomInteractorStyle::moveSliceHandle()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!sliceHandleDrag.dragging || !eventBus || !iren || !renderer_)
        return false;
    const int* pos = iren->GetEventPosition();
    const double mx = pos[0] - sliceHandleDrag.lastX;
    const double my = pos[1] - sliceHandleDrag.lastY;
    // The moves below add each pointer step to the values currently in `slice`, which this method
    // never writes. The drag advances only as far as `slice` is updated between moves.
    const SliceState& s = slice;
    switch (sliceHandleDrag.code) {
    case -1: {
        const double origin[3] = {s.centreX, s.centreY, s.sliceZ};
        const double z[3] = {0.0, 0.0, 1.0};
        const double t = projectAlong(origin, z, mx, my);
        // The event holds the new absolute height, limited to the slice range: at height 95 with a
        // step of 10 and a maximum of 100 it publishes 100.
        eventBus->publish(HsdSliceZChangedEvent{clampTo(s.sliceZ + t, s.zMin, s.zMax)});
        break;
    }
    case -3: {
        const double origin[3] = {s.xPlane, s.centreY, s.sliceZ};
        const double x[3] = {1.0, 0.0, 0.0};
        const double t = projectAlong(origin, x, mx, my);
        // The first field tells the planes apart, 0 for X and 1 for Y; the second is the new
        // absolute position within that plane's own range.
        eventBus->publish(HsdSlicePlaneMovedEvent{0, clampTo(s.xPlane + t, s.xMin, s.xMax)});
        break;
    }
    case -4: {
        const double origin[3] = {s.centreX, s.yPlane, s.sliceZ};
        const double y[3] = {0.0, 1.0, 0.0};
        const double t = projectAlong(origin, y, mx, my);
        eventBus->publish(HsdSlicePlaneMovedEvent{1, clampTo(s.yPlane + t, s.yMin, s.yMax)});
        break;
    }
    default:
        // The handle is looked up by id on every move, so the drag holds no pointer into the list.
        // If the id is no longer there, nothing is published and the drag stays active.
        for (const CuttingPlaneHandle& h : cuttingPlaneHandles) {
            if (h.id != sliceHandleDrag.code)
                continue;
            const double t = projectAlong(h.point.data(), h.normal.data(), mx, my);
            // Unlike the slice planes, a cutting plane gets an offset vector and no range limit. A
            // step of 2 along the normal (0, 0, 1) publishes (0, 0, 2).
            eventBus->publish(
                HsdCranialDragCuttingPlaneEvent{h.id, {t * h.normal[0], t * h.normal[1], t * h.normal[2]}});
            break;
        }
        break;
    }
    sliceHandleDrag.lastX = pos[0];
    sliceHandleDrag.lastY = pos[1];
    return true;
}

// Returns false in every case, so even the release that ends a drag is not reported as taken. The
// closing frame work runs only if a drag was active, and -2 puts the code back to "no handle".
bool CustomInteractorStyle::releaseSliceHandle()
{
    if (sliceHandleDrag.dragging)
        finishDragFrames();
    sliceHandleDrag.dragging = false;
    sliceHandleDrag.code = -2;
    return false;
}

// ---- strap slot gizmo (mode 41) -------------------------------------------------------------------

bool CustomInteractorStyle::pressStrapSlot()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!eventBus || !renderer_ || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    // The gizmo goes first, because it lies near the mesh it edits. A press that misses it falls
    // through to the mesh pick below.
    if (strapSlotDrag.gizmoMode && strapSlotGizmos && pressStrapSlotGizmo(pos[0], pos[1]))
        return true;
    if (pickAt(PickPurpose::StrapSlotMesh, pos[0], pos[1])) {
        vtkCellPicker* p = picker(PickPurpose::StrapSlotMesh);
        std::array<double, 3> point{};
        p->GetPickPosition(point.data());
        eventBus->publish(MeshPickedForSlotEvent{point, p->GetCellId()});
    }
    return false; // the camera still orbits
}

// Relies on pressStrapSlot having checked the gizmo set, the renderer and the event bus. Drag
// state is written only once the slot is known, so a failed press leaves it unchanged.
bool CustomInteractorStyle::pressStrapSlotGizmo(int x, int y)
{
    vtkRenderer* overlay = strapSlotGizmos->overlayRenderer();
    // A pick finds only props of the renderer it is given, so gizmos drawn in an overlay must be
    // picked there. The centre is projected through the same renderer to match.
    vtkRenderer* gizmoRenderer = overlay ? overlay : renderer_.Get();
    vtkCellPicker* p = picker(PickPurpose::StrapSlotGizmo);
    if (!p->Pick(x, y, 0.0, gizmoRenderer))
        return false;
    int slot = -1;
    int part = 0;
    strapSlotGizmos->hitTest(p->GetActor(), slot, part);
    if (slot == -1)
        return false;
    // The outline slides the slot over the mesh (kind 0, state 1); any other part turns it (kind
    // 1, state 2).
    const int kind = part == static_cast<int>(StrapSlotGizmoPart::Outline) ? 0 : 1;
    std::array<double, 3> point{};
    if (kind == 1) {
        if (!strapSlotGizmos->slotPosition(slot, point.data()))
            return false;
        gizmoRenderer->SetWorldPoint(point[0], point[1], point[2], 1.0);
        gizmoRenderer->WorldToDisplay();
        strapSlotDrag.centreX = gizmoRenderer->GetDisplayPoint()[0];
        strapSlotDrag.centreY = gizmoRenderer->GetDisplayPoint()[1];
        // The starting angle is taken in display pixels around the projected slot centre. A press
        // 10 pixels right of and 10 above the centre gives 45 degrees.
        strapSlotDrag.lastAngle = vtkMath::DegreesFromRadians(
            std::atan2(y - strapSlotDrag.centreY, x - strapSlotDrag.centreX));
        strapSlotDrag.state = 2;
    } else {
        p->GetPickPosition(point.data());
        strapSlotDrag.state = 1;
    }
    strapSlotDrag.slot = slot;
    // Switched off for the length of the drag; releaseStrapSlot switches it back on, so the two
    // calls must stay paired.
    strapSlotGizmos->setActiveGizmoInteractive(false);
    eventBus->publish(StrapSlotGizmoDragStartEvent{slot, kind, point});
    return true;
}

bool CustomInteractorStyle::moveStrapSlot()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (strapSlotDrag.state == 0 || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    if (strapSlotDrag.state == 2) {
        const double dx = pos[0] - strapSlotDrag.centreX;
        const double dy = pos[1] - strapSlotDrag.centreY;
        // Too close to the centre the angle jumps about.
        if (dx * dx + dy * dy <= 4.0)
            return true;
        // Moves within 2 pixels of the centre have returned by now without changing lastAngle, so
        // the first move outside measures the turn from the last good angle.
        const double angle = vtkMath::DegreesFromRadians(std::atan2(dy, dx));
        // Wrapping keeps the step small where atan2 jumps from 180 to -180: from 179 to -179 the
        // raw difference is -358, which becomes 2.
        const double difference = wrapDegrees(angle - strapSlotDrag.lastAngle);
        strapSlotDrag.lastAngle = angle;
        if (eventBus)
            eventBus->publish(StrapSlotGizmoRotateMoveEvent{difference * strapSlotDrag.rotationFactor});
    } else if (pickAt(PickPurpose::StrapSlotMesh, pos[0], pos[1])) {
        // Reached only when the pointer is over the mesh. Off the mesh no event goes out, but the
        // drag goes on and resumes once the pointer returns.
        vtkCellPicker* p = picker(PickPurpose::StrapSlotMesh);
        std::array<double, 3> point{};
        p->GetPickPosition(point.data());
        if (eventBus)
            eventBus->publish(StrapSlotGizmoDragMoveEvent{point, p->GetCellId()});
    }
    presentDragFrame();
    return true;
}

bool CustomInteractorStyle::releaseStrapSlot()
{
    // State 0 means no gizmo drag, so a release after a plain mesh press returns false and is left
    // to the caller.
    if (strapSlotDrag.state == 0)
        return false;
    strapSlotDrag.state = 0;
    strapSlotDrag.slot = -1;
    if (strapSlotGizmos)
        strapSlotGizmos->setActiveGizmoInteractive(true);
    if (eventBus)
        eventBus->publish(StrapSlotGizmoDragEndEvent{});
    finishDragFrames();
    return true;
}

// ---- perimeter rings (mode 21) ----------------------------------------------------------------------

bool CustomInteractorStyle::pressPerimeterRing()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!eventBus || !renderer_ || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    const auto hit = hitPerimeterRing(pos[0], pos[1]);
    if (!hit)
        return false;
    perimeterRingDrag.dragging = true;
    // The ring and part are copied at the press, so later moves and the release keep naming them
    // even when the pointer has left the ring.
    perimeterRingDrag.pressed = *hit;
    // The first field is the phase: 2 press, 3 drag, 4 release. The hover code uses 0 over a ring
    // and 1 on leaving it.
    eventBus->publish(PerimeterRingPointerEvent{2, hit->ringId, hit->partId, pos[0], pos[1]});
    setCursorShape(VTK_CURSOR_SIZEALL);
    return true;
}

bool CustomInteractorStyle::movePerimeterRing()
{
    vtkRenderWindowInteractor* iren = activeInteractor();
    if (!perimeterRingDrag.dragging || !iren)
        return false;
    const int* pos = iren->GetEventPosition();
    if (eventBus) {
        eventBus->publish(PerimeterRingPointerEvent{3, perimeterRingDrag.pressed.ringId,
                                                    perimeterRingDrag.pressed.partId, pos[0], pos[1]});
    }
    return true;
}

void CustomInteractorStyle::endPerimeterRingDrag()
{
    perimeterRingDrag.dragging = false;
    vtkRenderWindowInteractor* iren = activeInteractor();
    // The release is published even without an interactor, with (0, 0) as its position, so that
    // every started drag also gets its end event.
    const int x = iren ? iren->GetEventPosition()[0] : 0;
    const int y = iren ? iren->GetEventPosition()[1] : 0;
    if (eventBus) {
        eventBus->publish(PerimeterRingPointerEvent{4, perimeterRingDrag.pressed.ringId,
                                                    perimeterRingDrag.pressed.partId, x, y});
    }
    // Hovering is suspended during a drag, so hoveredRing still holds its value from before the
    // press and decides between hand and default.
    setCursorShape(perimeterRingDrag.hoveredRing != -1 ? VTK_CURSOR_HAND : VTK_CURSOR_DEFAULT);
}
