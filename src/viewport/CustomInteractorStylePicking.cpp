// Picking and hover feedback of the interactor style: one cell picker per
// purpose with its locator cache, the gizmo and ring hit tests and the hovers.

#include "viewport/CustomInteractorStyle.h"

#include <cmath>

#include <QGuiApplication>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "scene/AxesTranslateGizmo.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorStyleEvents.h"

namespace {

using Purpose = CustomInteractorStyle::PickPurpose;

/// Tolerance of each purpose's picker (fraction of the window diagonal); a
/// negative value keeps VTK's default.
double toleranceOf(Purpose purpose)
{
    // In a window of 800 by 600 the diagonal is 1000 pixels, so 0.01 reaches about 10 pixels,
    // 0.005 about 5 and 0.0005 half a pixel. Thin handles get the wide reach, surface points the
    // narrow one.
    switch (purpose) {
    case Purpose::MeshHit: return -1.0;
    case Purpose::FineSurface: return 0.0005;
    case Purpose::CropCircleHandle:
    case Purpose::StrapSlotGizmo:
    case Purpose::AnchorArrows: return 0.01;
    case Purpose::LimbArrows: return 0.006;
    default: return 0.005;
    }
}

constexpr double kHoverOpacity = 1.0;
constexpr double kHoverAmbient = 0.48;
constexpr double kRestOpacity = 0.95;
constexpr double kRestAmbient = 0.18;

// Empty actor slots are skipped, so callers can pass a whole arrow array without checking its
// entries.
void setEmphasis(vtkActor* actor, bool emphasised)
{
    if (!actor)
        return;
    actor->GetProperty()->SetOpacity(emphasised ? kHoverOpacity : kRestOpacity);
    actor->GetProperty()->SetAmbient(emphasised ? kHoverAmbient : kRestAmbient);
}

} // namespace

// ---- pickers ------------------------------------------------------------------

vtkCellPicker* CustomInteractorStyle::picker(PickPurpose purpose)
{
    // Created on first use and owned by pickers_, so callers must not delete the result. The same
    // picker returns on each call, along with its last result and its pick list.
    PurposePicker& slot = pickers_[static_cast<std::size_t>(purpose)];
    if (!slot.picker) {
        slot.picker = vtkSmartPointer<vtkCellPicker>::New();
        const double tolerance = toleranceOf(purpose);
        if (tolerance > 0.0)
            slot.picker->SetTolerance(tolerance);
    }
    return slot.picker;
}

int CustomInteractorStyle::cachedLocatorCount(PickPurpose purpose) const
{
    return pickers_[static_cast<std::size_t>(purpose)].cache.size();
}

// Without a renderer this returns before the picker is touched, so the picker still holds the
// result of an earlier pick. Read its position or cell only after a pick that really ran.
bool CustomInteractorStyle::pickAt(PickPurpose purpose, int x, int y)
{
    if (!renderer_)
        return false;
    vtkCellPicker* p = picker(purpose);
    const bool hit = p->Pick(x, y, 0.0, renderer_) != 0;
    pickers_[static_cast<std::size_t>(purpose)].cache.offer(p, p->GetDataSet());
    return hit;
}

bool CustomInteractorStyle::meshHitTest(int x, int y)
{
    // The cell id decides, not the return value of the pick; -1 means no cell. The renderer is
    // tested again because without one the id would come from an earlier pick.
    pickAt(PickPurpose::MeshHit, x, y);
    return renderer_ && picker(PickPurpose::MeshHit)->GetCellId() >= 0;
}

// ---- gizmo hit tests ------------------------------------------------------------

int CustomInteractorStyle::hitTranslateArrow(int x, int y)
{
    // A missing first arrow is taken to mean that the gizmo has not been built.
    if (!translateGizmo || !translateGizmo->renderer || !translateGizmo->arrows[0])
        return -1;
    // Six small actors: a fresh picker per test is cheaper than keeping lists in sync.
    auto arrowPicker = vtkSmartPointer<vtkCellPicker>::New();
    arrowPicker->SetTolerance(0.006);
    arrowPicker->PickFromListOn();
    for (const auto& arrow : translateGizmo->arrows) {
        if (arrow)
            arrowPicker->AddPickList(arrow);
    }
    arrowPicker->Pick(x, y, 0.0, translateGizmo->renderer);
    vtkActor* picked = arrowPicker->GetActor();
    if (!picked)
        return -1;
    for (std::size_t i = 0; i < translateGizmo->arrows.size(); ++i) {
        // The arrows are stored in pairs, two for each axis, so halving the index gives the axis:
        // 0 and 1 give 0, 2 and 3 give 1, 4 and 5 give 2.
        if (translateGizmo->arrows[i] == picked)
            return static_cast<int>(i / 2);
    }
    return -1;
}

int CustomInteractorStyle::hitAnchorArrow(int x, int y)
{
    if (!renderer_)
        return -1;
    vtkCellPicker* p = picker(PickPurpose::AnchorArrows);
    // This picker is kept between calls, so its list is emptied and refilled each time. Otherwise
    // actors replaced since the last test would stay pickable.
    p->InitializePickList();
    for (const auto& arrow : anchorArrowActors) {
        if (arrow)
            p->AddPickList(arrow);
    }
    p->PickFromListOn();
    p->Pick(x, y, 0.0, renderer_);
    vtkActor* picked = p->GetActor();
    if (!picked)
        return -1;
    for (std::size_t i = 0; i < anchorArrowActors.size(); ++i) {
        // The first two actors are the X pair and return 0, the rest return 1. moveAnchorArrowDrag
        // relies on this numbering to choose the axis.
        if (anchorArrowActors[i] == picked)
            return i < 2 ? 0 : 1;
    }
    return -1;
}

bool CustomInteractorStyle::hitLimbArrow(int x, int y)
{
    if (!renderer_)
        return false;
    vtkCellPicker* p = picker(PickPurpose::LimbArrows);
    p->InitializePickList();
    for (const auto& arrow : limbArrowActors) {
        if (arrow)
            p->AddPickList(arrow);
    }
    p->PickFromListOn();
    p->Pick(x, y, 0.0, renderer_);
    vtkActor* picked = p->GetActor();
    // The null test matters: after a miss, picked is null and would compare equal to an empty
    // arrow slot, which would report a hit.
    return picked && (picked == limbArrowActors[0] || picked == limbArrowActors[1]);
}

void CustomInteractorStyle::refreshPerimeterRingLocators()
{
    // Created ahead of the dirty check, because hitPerimeterRing uses the picker whether or not
    // the rings have changed.
    if (!ringPicker_) {
        ringPicker_ = vtkSmartPointer<vtkCellPicker>::New();
        ringPicker_->SetTolerance(0.004);
    }
    // Code that changes the rings or their meshes must set this flag. The modification times below
    // are compared only once it is set.
    if (!perimeterRingsDirty)
        return;
    ringPicker_->RemoveAllLocators();
    std::map<vtkPolyData*, RingLocator> refreshed;
    for (const PerimeterRingEntry& entry : perimeterRings) {
        vtkMapper* mapper = entry.actor ? entry.actor->GetMapper() : nullptr;
        auto* input = mapper ? vtkPolyData::SafeDownCast(mapper->GetInput()) : nullptr;
        // Rings without a mesh or without cells get no locator. Entries that share one mesh get a
        // single locator, as the second finds the mesh already in the map.
        if (!input || input->GetNumberOfCells() < 1 || refreshed.count(input))
            continue;
        RingLocator locator;
        auto old = ringLocators_.find(input);
        // A locator is reused while its mesh has the same modification time, so changing one ring
        // does not rebuild the search structures of the others.
        if (old != ringLocators_.end() && old->second.time == input->GetMTime())
            locator = old->second;
        else
            locator = {buildStaticCellLocator(input), input->GetMTime()};
        ringPicker_->AddLocator(locator.locator);
        refreshed.emplace(input, locator);
    }
    // Replacing the map drops the locators of rings that are no longer listed. The flag is cleared
    // last, when picker and map agree.
    ringLocators_ = std::move(refreshed);
    perimeterRingsDirty = false;
}

std::optional<CustomInteractorStyle::PerimeterRingHit> CustomInteractorStyle::hitPerimeterRing(int x, int y)
{
    if (!renderer_ || perimeterRings.empty())
        return std::nullopt;
    refreshPerimeterRingLocators();
    ringPicker_->InitializePickList();
    bool anyVisible = false;
    for (const PerimeterRingEntry& entry : perimeterRings) {
        // Hidden rings stay out of the list, so they cannot be hit. The list is rebuilt on every
        // test because visibility can change without the dirty flag.
        if (entry.actor && entry.actor->GetVisibility()) {
            ringPicker_->AddPickList(entry.actor);
            anyVisible = true;
        }
    }
    if (!anyVisible)
        return std::nullopt;
    ringPicker_->PickFromListOn();
    ringPicker_->Pick(x, y, 0.0, renderer_);
    vtkActor* picked = ringPicker_->GetActor();
    if (!picked)
        return std::nullopt;
    for (const PerimeterRingEntry& entry : perimeterRings) {
        if (entry.actor == picked)
            return PerimeterRingHit{entry.ringId, entry.partId};
    }
    return std::nullopt;
}

int CustomInteractorStyle::hitBridgePoint(int x, int y)
{
    if (!renderer_)
        return -1;
    // Distances are compared as squares, which saves the root. An offset of (10, 9) gives 181 and
    // hits; (10, 10) gives 200 and misses.
    double best = 196.0; // 14 pixels squared
    int winner = -1;
    for (std::size_t i = 0; i < bridgeHandles.points.size(); ++i) {
        // valid runs parallel to points; an unset point keeps its index but cannot win.
        if (!bridgeHandles.valid[i])
            continue;
        const auto& p = bridgeHandles.points[i];
        renderer_->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer_->WorldToDisplay();
        // Measured on screen, so the reach is the same at every zoom. The depth is ignored, so a
        // point behind the surface can be hit as well.
        const double* d = renderer_->GetDisplayPoint();
        const double dx = d[0] - x;
        const double dy = d[1] - y;
        const double distance = dx * dx + dy * dy;
        // Strictly smaller: a point exactly 14 pixels away misses, and of two equally near points
        // the lower index wins.
        if (distance < best) {
            best = distance;
            winner = static_cast<int>(i);
        }
    }
    return winner;
}

int CustomInteractorStyle::hitSlicePlane(const double p[3]) const
{
    const double range = slice.zMax - slice.zMin;
    // The reach is 2 percent of the height range but at least 1.5: a range of 200 gives 4, and a
    // range of 50 gives 1, raised to 1.5. An empty or reversed range gives 2.
    const double tolerance = std::max(range > 0.0 ? 0.02 * range : 2.0, 1.5);
    double best = tolerance;
    int code = -2;
    auto consider = [&](double distance, int candidate) {
        // A tie goes to the later candidate, so the order of the calls below is a ranking: a
        // cutting plane beats the Y plane, then X, then the slice height.
        if (distance <= best) {
            best = distance;
            code = candidate;
        }
    };
    consider(std::abs(p[2] - slice.sliceZ), -1);
    consider(std::abs(p[0] - slice.xPlane), -3);
    consider(std::abs(p[1] - slice.yPlane), -4);
    for (const CuttingPlaneHandle& h : cuttingPlaneHandles) {
        // The offset from the plane's point, projected on its normal. This is a true distance only
        // for a normal of length 1; the sign, which tells the side, is dropped below.
        const double d = (p[0] - h.point[0]) * h.normal[0] + (p[1] - h.point[1]) * h.normal[1]
            + (p[2] - h.point[2]) * h.normal[2];
        consider(std::abs(d), h.id);
    }
    return code;
}

// ---- hovers ---------------------------------------------------------------------

void CustomInteractorStyle::emphasiseTranslateAxis(int axis)
{
    // Nothing is rendered while the axis stays the same, which matters because hovering calls this
    // on every move. An axis of -1 matches no arrow and so clears the emphasis.
    if (!translateGizmo || axis == translateDrag.emphasisedAxis)
        return;
    translateDrag.emphasisedAxis = axis;
    for (std::size_t i = 0; i < translateGizmo->arrows.size(); ++i)
        setEmphasis(translateGizmo->arrows[i], static_cast<int>(i / 2) == axis);
    if (vtkRenderWindow* window = activeRenderWindow())
        window->Render();
}

void CustomInteractorStyle::hoverTranslateGizmo(int x, int y)
{
    if (!translateGizmoEnabled)
        return;
    const int hovered = hitTranslateArrow(x, y);
    // During a drag the dragged axis stays emphasised, even when the pointer slips off its arrow
    // or crosses another one.
    emphasiseTranslateAxis(translateDrag.dragging ? translateDrag.axis : hovered);
    if (hovered >= 0)
        setCursorShape(VTK_CURSOR_HAND);
    else if (!translateDrag.dragging && !ringDrag.active && ringDrag.draggedHeadRing == -1)
        setCursorShape(VTK_CURSOR_DEFAULT);
}

void CustomInteractorStyle::hoverLimbArrows(int x, int y)
{
    // While dragging, the arrows count as hovered without a pick, so they stay lit when the
    // pointer runs ahead of them.
    const bool hovered = limbArrowDrag.dragging || hitLimbArrow(x, y);
    // Appearance and frame change only on entering or leaving, not on every move.
    if (hovered != limbArrowDrag.hovered) {
        limbArrowDrag.hovered = hovered;
        for (const auto& arrow : limbArrowActors)
            setEmphasis(arrow, hovered);
        if (vtkRenderWindow* window = activeRenderWindow())
            window->Render();
    }
    if (hovered)
        setCursorShape(VTK_CURSOR_HAND);
}

void CustomInteractorStyle::hoverAnchorArrows(int x, int y)
{
    if (hitAnchorArrow(x, y) != -1)
        setCursorShape(VTK_CURSOR_HAND);
}

void CustomInteractorStyle::hoverHeadRing(int ring)
{
    // The hovered ring is recorded even during a drag, but the cursor stays as it is until the
    // drag has ended.
    ringDrag.hoveredHeadRing = ring;
    if (ringDrag.draggedHeadRing != -1)
        return;
    const int wanted = ring != -1 ? VTK_CURSOR_CROSSHAIR : VTK_CURSOR_DEFAULT;
    // Skips the call while the wanted shape is the one last set from here.
    if (wanted == ringDrag.cachedCursor)
        return;
    ringDrag.cachedCursor = wanted;
    setCursorShape(wanted);
}

void CustomInteractorStyle::hoverCropCircleHandle(int x, int y)
{
    if (modeState.cropCircleDragging || !cropCircleHandleActor || !renderer_)
        return;
    vtkCellPicker* p = picker(PickPurpose::CropCircleHandle);
    p->InitializePickList();
    p->AddPickList(cropCircleHandleActor);
    p->PickFromListOn();
    pickAt(PickPurpose::CropCircleHandle, x, y);
    // The picked actor is compared instead of using the return value of the pick, as the actor
    // itself answers whether the handle is under the pointer.
    const bool hovered = p->GetActor() == cropCircleHandleActor.Get();
    if (hovered == modeState.cropCircleHandleHovered)
        return;
    modeState.cropCircleHandleHovered = hovered;
    if (hovered)
        cropCircleHandleActor->GetProperty()->SetColor(1.0, 0.55, 0.1);
    else
        cropCircleHandleActor->GetProperty()->SetColor(0.1, 0.9, 0.25);
    ortivex::InteractionPresent::instance().presentThrottled(activeRenderWindow());
}

void CustomInteractorStyle::hoverPerimeterRings(int x, int y)
{
    if (perimeterRingDrag.dragging || perimeterRings.empty())
        return;
    if (const auto hit = hitPerimeterRing(x, y)) {
        // Sent on every hover move over a ring, not only on entry, so listeners also get the
        // current position.
        if (eventBus)
            eventBus->publish(PerimeterRingPointerEvent{0, hit->ringId, hit->partId, x, y});
        perimeterRingDrag.hoveredRing = hit->ringId;
        setCursorShape(VTK_CURSOR_HAND);
        return;
    }
    // Makes the leave event a single one: hoveredRing becomes -1 below, and later moves over empty
    // space return here.
    if (perimeterRingDrag.hoveredRing == -1)
        return;
    const int left = perimeterRingDrag.hoveredRing;
    if (eventBus)
        eventBus->publish(PerimeterRingPointerEvent{1, left, 0, x, y});
    perimeterRingDrag.hoveredRing = -1;
    setCursorShape(VTK_CURSOR_DEFAULT);
}

void CustomInteractorStyle::hoverSliceHandles(int x, int y)
{
    if (sliceHandleDrag.dragging || !renderer_)
        return;
    // A depth near 1 is the far end of the depth buffer, where nothing was drawn. Background is
    // thus settled without a pick, before a point on the far plane could be compared with the
    // planes.
    if (renderer_->GetZ(x, y) >= 0.9999) {
        setCursorShape(VTK_CURSOR_DEFAULT);
        return;
    }
    if (!slicePicker_)
        slicePicker_ = vtkSmartPointer<vtkWorldPointPicker>::New();
    // This picker takes the position from the depth buffer instead of intersecting cells, which is
    // cheap enough for hovering. The press in pressSliceHandle uses a cell picker for the exact
    // surface point.
    slicePicker_->Pick(x, y, 0.0, renderer_);
    double p[3];
    slicePicker_->GetPickPosition(p);
    setCursorShape(hitSlicePlane(p) != -2 ? VTK_CURSOR_SIZEALL : VTK_CURSOR_DEFAULT);
}

bool CustomInteractorStyle::hoverEventDue(HoverKind kind)
{
    // A held left button means a drag or an orbit, so no hover event is due. The time stamp is
    // left alone.
    if (qGuiApp && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        return false;
    const auto index = static_cast<std::size_t>(kind);
    const auto now = Clock::now();
    // Each hover kind has its own stamp, so one kind cannot hold back another. After an accepted
    // event at 0 ms, one at 10 ms is refused and one at 16 ms passes.
    if (hasLastHoverEvent_[index] && now - lastHoverEvent_[index] < std::chrono::milliseconds(16))
        return false;
    lastHoverEvent_[index] = now;
    hasLastHoverEvent_[index] = true;
    return true;
}
