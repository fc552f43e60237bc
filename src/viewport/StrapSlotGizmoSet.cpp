/*
 * Builds the on-screen handles of strap slots as VTK actors and tells which handle a pick hit.
 * setGeometry turns a slot into four meshes through the static build functions, which share
 * strapSlotFrame for the axes and gizmoSizes for the dimensions, and puts them on the entry's
 * actors. addSlot creates those actors, updateSlot swaps only their geometry, and refreshStates
 * derives visibility and pickability from visible_ and activeIndex_. An entry's place in entries_
 * is its index, so hitTest, slotPosition and activeIndex_ fit the caller's slots only while both
 * lists change in step.
 */
#include "viewport/StrapSlotGizmoSet.h"

#include "tools/geom/Vec3Math.h"
#include "viewport/IndicatorOverlay.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using geom::vec3::Vec3;

constexpr double kGizmoPi = 3.14159265358979323846;

/// The in-plane sizes of a slot's gizmo: straight half length, end radius and the arc's semi-axes.
struct GizmoSizes {
    double hs = 0.0;
    double r = 0.0;
    double r1 = 0.0;
    double r2 = 0.0;
};

// Measures from the larger of length and width, so a slot shorter than it is wide becomes a circle
// (hs = 0). For 20 x 6 mm: r = 3, hs = 7, r1 = 13 and r2 = 10.4; the arc thus starts 3 mm beyond
// the outline's tip at 10.
GizmoSizes gizmoSizes(const StrapSlot& slot)
{
    GizmoSizes s;
    const double longest = std::max(slot.lengthMm, slot.widthMm);
    s.r = slot.widthMm / 2.0;
    s.hs = std::max(0.0, (longest - slot.widthMm) / 2.0);
    s.r1 = s.hs + s.r + 3.0;
    s.r2 = 0.8 * s.r1;
    return s;
}

/// position + a u + b v + lift n
Vec3 inSlotPlane(const StrapSlot& slot, const StrapSlotFrame& f, double a, double b, double lift)
{
    using namespace geom::vec3;
    return add(slot.position, add(add(scale(f.u, a), scale(f.v, b)), scale(f.n, lift)));
}

// Gives the actor an empty mapper until showGeometry replaces it. Lighting is off so that the
// handle keeps its flat colour from every viewing angle.
vtkSmartPointer<vtkActor> makeGizmoActor(double r, double g, double b, bool shown)
{
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->LightingOff();
    actor->SetVisibility(shown ? 1 : 0);
    return actor;
}

// Replaces the mapper and keeps the actor. hitTest recognises handles by actor pointer, and
// colour, visibility and pickability sit on the actor, so a rebuild must not create a new one.
void showGeometry(vtkActor* actor, vtkPolyData* geometry)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(geometry);
    actor->SetMapper(mapper);
}

} // namespace

StrapSlotGizmoSet::~StrapSlotGizmoSet()
{
    // Null is enough when an overlay exists, because removeActors takes the overlay first.
    // overlayRenderer_ is still alive here, since members are destroyed after this body.
    clear(nullptr);
}

vtkSmartPointer<vtkPolyData> StrapSlotGizmoSet::buildSlotOutline(const StrapSlot& slot)
{
    const StrapSlotFrame f = strapSlotFrame(slot);
    const GizmoSizes s = gizmoSizes(slot);
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The +u end cap, from -90 to +90 degrees around (hs, 0): point 0 is (hs, -r) and point 10 is
    // (hs, r).
    for (int k = 0; k <= 10; ++k) {
        const double a = k * kGizmoPi / 10.0 - kGizmoPi / 2.0;
        points->InsertNextPoint(
            inSlotPlane(slot, f, s.hs + s.r * std::cos(a), s.r * std::sin(a), 0.5).data());
    }
    // The -u end cap, from 90 to 270 degrees around (-hs, 0), as points 11 to 21. The straight
    // sides need no points of their own: they are the rim edges 10-11 and 21-0.
    for (int k = 0; k <= 10; ++k) {
        const double a = k * kGizmoPi / 10.0 + kGizmoPi / 2.0;
        points->InsertNextPoint(
            inSlotPlane(slot, f, -s.hs + s.r * std::cos(a), s.r * std::sin(a), 0.5).data());
    }
    const vtkIdType centre = points->InsertNextPoint(inSlotPlane(slot, f, 0.0, 0.0, 0.5).data());
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    // A fan around the centre, which has id 22. The modulo closes the rim: i = 22 gives the
    // triangle (22, 21, 0). The counts here must follow the two loops of 11 points above.
    for (vtkIdType i = 1; i <= 22; ++i) {
        const vtkIdType ids[3] = {centre, i - 1, i % 22};
        triangles->InsertNextCell(3, ids);
    }
    auto outline = vtkSmartPointer<vtkPolyData>::New();
    outline->SetPoints(points);
    outline->SetPolys(triangles);
    return outline;
}

vtkSmartPointer<vtkPolyData> StrapSlotGizmoSet::buildRotationArc(const StrapSlot& slot)
{
    const StrapSlotFrame f = strapSlotFrame(slot);
    const GizmoSizes s = gizmoSizes(slot);
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Runs from the +u end (k = 0) through the -v side (k = 16) to the -u end (k = 32).
    // buildArrowHead evaluates the same ellipse at t = 0 and t = pi, so a change of formula or
    // lift has to be made in both.
    for (int k = 0; k <= 32; ++k) {
        const double t = k * kGizmoPi / 32.0;
        points->InsertNextPoint(inSlotPlane(slot, f, s.r1 * std::cos(t), -s.r2 * std::sin(t), 1.0).data());
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType k = 0; k < 32; ++k) {
        const vtkIdType ids[2] = {k, k + 1};
        lines->InsertNextCell(2, ids);
    }
    auto arc = vtkSmartPointer<vtkPolyData>::New();
    arc->SetPoints(points);
    arc->SetLines(lines);
    return arc;
}

vtkSmartPointer<vtkPolyData> StrapSlotGizmoSet::buildArrowHead(const StrapSlot& slot, bool plusEnd)
{
    const StrapSlotFrame f = strapSlotFrame(slot);
    const GizmoSizes s = gizmoSizes(slot);
    const double t = plusEnd ? 0.0 : kGizmoPi;
    const double pu = s.r1 * std::cos(t);
    const double pv = -s.r2 * std::sin(t);
    // The derivative of the arc point by t, which gives the direction of increasing t. At t = 0
    // that is (0, -r2), into the arc, so the plus end flips it; at t = pi it already points out of
    // the arc, to +v.
    double tu = -s.r1 * std::sin(t);
    double tv = -s.r2 * std::cos(t);
    if (plusEnd) {
        tu = -tu;
        tv = -tv;
    }
    const double length = std::hypot(tu, tv);
    if (length > 1e-9) {
        tu /= length;
        tv /= length;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The tip lies 2.5 mm ahead along the tangent, and the base corners 1.5 mm to either side
    // along its perpendicular (-tv, tu). For the 20 x 6 mm slot the plus head has its tip at (13,
    // 2.5) and its base at (11.5, 0) and (14.5, 0) in u and v.
    points->InsertNextPoint(inSlotPlane(slot, f, pu + 2.5 * tu, pv + 2.5 * tv, 1.0).data());
    points->InsertNextPoint(inSlotPlane(slot, f, pu - 1.5 * tv, pv + 1.5 * tu, 1.0).data());
    points->InsertNextPoint(inSlotPlane(slot, f, pu + 1.5 * tv, pv - 1.5 * tu, 1.0).data());
    auto triangle = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    triangle->InsertNextCell(3, ids);
    auto head = vtkSmartPointer<vtkPolyData>::New();
    head->SetPoints(points);
    head->SetPolys(triangle);
    return head;
}

void StrapSlotGizmoSet::ensureOverlayRenderer(vtkRenderer* renderer)
{
    // Creates the overlay once; with one in place, a different renderer passed later has no
    // effect. Without a window nothing is made and a later addSlot tries again.
    if (overlayRenderer_ || !renderer || !renderer->GetRenderWindow())
        return;
    overlayRenderer_ = ortivex::indicator::addOverlayRenderer(renderer);
}

void StrapSlotGizmoSet::setGeometry(StrapSlotGizmo& entry, const StrapSlot& slot) const
{
    vtkSmartPointer<vtkPolyData> outline;
    // An add-mode slot is outlined by its actual part. If that comes back null or without cells,
    // the flat stadium stands in, so the slot still has something to see and pick.
    if (slot.addMode) {
        outline = splint::makeStrapSlotPart(slot);
        if (outline && outline->GetNumberOfCells() == 0)
            outline = nullptr;
    }
    showGeometry(entry.outline, outline ? outline.Get() : buildSlotOutline(slot).Get());

    vtkSmartPointer<vtkPolyData> arc = buildRotationArc(slot);
    vtkNew<vtkTubeFilter> tube;
    tube->SetInputData(arc);
    tube->SetRadius(0.6);
    tube->SetNumberOfSides(8);
    tube->Update();
    // A deep copy cuts the link to the tube filter, which is destroyed when this method returns.
    // The tube gives the thin line a body 1.2 mm thick that can be picked.
    auto tubed = vtkSmartPointer<vtkPolyData>::New();
    tubed->DeepCopy(tube->GetOutput());
    showGeometry(entry.ring, tubed);
    showGeometry(entry.arrowMinus, buildArrowHead(slot, false));
    showGeometry(entry.arrowPlus, buildArrowHead(slot, true));
    entry.position = slot.position;
}

void StrapSlotGizmoSet::addSlot(const StrapSlot& slot, vtkRenderer* renderer)
{
    ensureOverlayRenderer(renderer);
    StrapSlotGizmo entry;
    entry.outline = makeGizmoActor(1.0, 0.55, 0.1, true);
    entry.outline->GetProperty()->SetOpacity(0.65);
    entry.outline->PickableOn();
    entry.ring = makeGizmoActor(0.2, 0.5, 0.95, false);
    entry.arrowMinus = makeGizmoActor(0.15, 0.4, 0.9, false);
    entry.arrowPlus = makeGizmoActor(0.15, 0.4, 0.9, false);
    setGeometry(entry, slot);
    // The overlay must be set up before this choice, which is why ensureOverlayRenderer runs
    // first. With neither renderer the entry is still stored, so that indices stay in step.
    if (vtkRenderer* target = overlayRenderer_ ? overlayRenderer_.Get() : renderer) {
        for (vtkActor* actor :
            {entry.outline.Get(), entry.ring.Get(), entry.arrowMinus.Get(), entry.arrowPlus.Get()})
            target->AddActor(actor);
    }
    entries_.push_back(entry);
    // Has to follow the push: if the new entry's index equals activeIndex_ while the set is
    // visible, its arc and arrows appear at once.
    refreshStates();
}

void StrapSlotGizmoSet::updateSlot(int index, const StrapSlot& slot, vtkRenderer* /*renderer*/)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    setGeometry(entries_[static_cast<std::size_t>(index)], slot);
}

void StrapSlotGizmoSet::removeActors(const StrapSlotGizmo& entry, vtkRenderer* renderer) const
{
    vtkRenderer* target = overlayRenderer_ ? overlayRenderer_.Get() : renderer;
    if (!target)
        return;
    for (vtkActor* actor :
        {entry.outline.Get(), entry.ring.Get(), entry.arrowMinus.Get(), entry.arrowPlus.Get()})
        if (actor)
            target->RemoveActor(actor);
}

void StrapSlotGizmoSet::removeSlot(int index, vtkRenderer* renderer)
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    // The actors come out before the erase, because the erase destroys the entry that points to
    // them.
    removeActors(entries_[static_cast<std::size_t>(index)], renderer);
    entries_.erase(entries_.begin() + index);
}

void StrapSlotGizmoSet::clear(vtkRenderer* renderer)
{
    for (const StrapSlotGizmo& entry : entries_)
        removeActors(entry, renderer);
    // visible_ and activeIndex_ survive, so with active index 0 and the set visible, the next slot
    // added shows its arc straight away.
    entries_.clear();
}

void StrapSlotGizmoSet::setVisible(bool visible)
{
    visible_ = visible;
    refreshStates();
}

void StrapSlotGizmoSet::setActiveIndex(int index)
{
    activeIndex_ = index;
    refreshStates();
}

void StrapSlotGizmoSet::refreshStates()
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // An activeIndex_ of -1 matches no entry, which turns the handles of the whole set off.
        // The outline's visibility is left alone below; only its pickability follows this value.
        const int on = visible_ && static_cast<int>(i) == activeIndex_ ? 1 : 0;
        const StrapSlotGizmo& e = entries_[i];
        for (vtkActor* handle : {e.ring.Get(), e.arrowMinus.Get(), e.arrowPlus.Get()})
            handle->SetVisibility(on);
        for (vtkActor* actor : {e.outline.Get(), e.ring.Get(), e.arrowMinus.Get(), e.arrowPlus.Get()})
            actor->SetPickable(on);
    }
}

void StrapSlotGizmoSet::hitTest(const vtkProp* prop, int& index, int& part) const
{
    // Part 0 is also the value of Outline, so a caller has to test index >= 0 before it reads
    // part. A hit on the ring of entry 1 gives index 1 and part 3.
    index = -1;
    part = 0;
    if (!prop)
        return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const StrapSlotGizmo& e = entries_[i];
        const std::pair<const vtkActor*, StrapSlotGizmoPart> order[]
            = {{e.outline, StrapSlotGizmoPart::Outline}, {e.ring, StrapSlotGizmoPart::RotationRing},
                {e.arrowMinus, StrapSlotGizmoPart::ArrowMinus}, {e.arrowPlus, StrapSlotGizmoPart::ArrowPlus}};
        for (const auto& [actor, which] : order) {
            if (actor && actor == prop) {
                index = static_cast<int>(i);
                part = static_cast<int>(which);
                return;
            }
        }
    }
}

bool StrapSlotGizmoSet::slotPosition(int index, double xyz[3]) const
{
    if (index < 0 || index >= static_cast<int>(entries_.size()))
        return false;
    // This is the position from the last setGeometry, so a slot moved without updateSlot still
    // reports its old place.
    const auto& p = entries_[static_cast<std::size_t>(index)].position;
    for (std::size_t i = 0; i < 3; ++i)
        xyz[i] = p[i];
    return true;
}

void StrapSlotGizmoSet::setActiveGizmoInteractive(bool interactive)
{
    if (activeIndex_ < 0 || activeIndex_ >= static_cast<int>(entries_.size()))
        return;
    const StrapSlotGizmo& e = entries_[static_cast<std::size_t>(activeIndex_)];
    // A temporary override: the next refreshStates, reached through setVisible, setActiveIndex or
    // addSlot, computes pickability afresh.
    for (vtkActor* actor : {e.outline.Get(), e.ring.Get(), e.arrowMinus.Get(), e.arrowPlus.Get()})
        actor->SetPickable(interactive ? 1 : 0);
}
