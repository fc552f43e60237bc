/*
 * Turns ring drags and typed angles into rotations of the active segment, and handles reset and
 * apply. Both kinds of edit follow one path: snapshot the mesh and segment map, change the
 * segment's angles, deform the mesh from them, then rebase and push a command. Each segment
 * carries two sets of angles: `angles` counts from the current rest points and drives the
 * deformation, while `displayAngles` is the total shown to the user and survives a rebase. The
 * snapshot has to come before the first angle change, and the rebase before the command is
 * recorded, because the command copies the segment map as it then stands.
 */
#include "tools/splint/FingerRotationHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/splint/FingerRotationDragCommand.h"
#include "tools/splint/FingerRotationEvents.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"
#include "viewport/GizmoAngleAnchor.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/ISceneView.h"
#include "viewport/RotationAngleIndicator.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <cmath>
#include <unordered_set>

namespace {

// One RGB triple per axis index, components from 0 to 1; gizmoAxes hands them to the angle box.
constexpr double kRingColours[3][3] = {{1.0, 0.25, 0.25}, {0.25, 1.0, 0.25}, {0.25, 0.55, 1.0}};

double dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

FingerRotationHandler::FingerRotationHandler(const FingerRotationToolContext* context)
    : context_(context)
{
    segments_.max_load_factor(1.0f);
    snap_.reset();
}

FingerRotationHandler::~FingerRotationHandler()
{
    // The registry holds a plain pointer to this object, so it has to let go before the object is
    // destroyed.
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    // From here on the weak tokens held by recorded commands no longer lock, and those commands
    // leave this object alone.
    alive_.reset();
    editStartMesh_ = nullptr;
    resetMesh_ = nullptr;
    angleIndicator_.reset();
}

vtkPolyData* FingerRotationHandler::meshPolyData() const
{
    Mesh* mesh = context_ ? scene::defaultMesh(context_->meshModule) : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

vtkRenderer* FingerRotationHandler::renderer() const
{
    return context_ && context_->renderer ? context_->renderer() : nullptr;
}

// Prefers a render request to the scene view; without one it renders the window directly, and with
// neither it does nothing.
void FingerRotationHandler::render() const
{
    if (context_ && context_->sceneView)
        context_->sceneView->requestRender();
    else if (vtkRenderer* r = renderer(); r && r->GetRenderWindow())
        r->GetRenderWindow()->Render();
}

void FingerRotationHandler::subscribeToEvents()
{
    if (!context_ || !context_->bus)
        return;
    EventBus* bus = context_->bus;
    bus->subscribe<FingerRotationRegionSelectedEvent>(
        [this](FingerRotationRegionSelectedEvent& e) { selectRegion(e.selectionId); });
    bus->subscribe<FingerRotationDragStartedEvent>([this](FingerRotationDragStartedEvent& e) {
        // The three drag events are ignored while the tool is inactive; region selection is not,
        // so the choice is already in place when the tool is activated.
        if (active_)
            beginDrag(e.x, e.y);
    });
    bus->subscribe<FingerRotationDragUpdatedEvent>([this](FingerRotationDragUpdatedEvent& e) {
        if (active_)
            updateDrag(e.x, e.y);
    });
    bus->subscribe<FingerRotationDragFinishedEvent>([this](FingerRotationDragFinishedEvent&) {
        if (active_)
            finishDrag();
    });
    bus->subscribe<FingerRotationResetRequestedEvent>(
        [this](FingerRotationResetRequestedEvent&) { resetRotations(); });
    bus->subscribe<FingerRotationApplyRequestedEvent>([this, bus](FingerRotationApplyRequestedEvent&) {
        // While inactive the request gets no answer event, not even one with success false.
        if (active_)
            bus->publish(FingerRotationApplyFinishedEvent {applyRotations()});
    });
}

void FingerRotationHandler::activate()
{
    // Set first, because updateGizmo hides the rings whenever the tool is not active.
    active_ = true;
    if (context_ && context_->setRingTarget)
        context_->setRingTarget(&rings_, renderer());
    if (vtkPolyData* mesh = meshPolyData()) {
        // recomputeMeshNormals works only on a float array, so the normals are brought into that
        // form before any rotation. The segments are then built before the gizmo, since
        // rebuildSegments may also choose the active segment.
        splint::ensureFloatNormals(mesh);
        rebuildSegments(mesh);
        updateGizmo(mesh);
    }
}

// Takes the gizmo, gauge and angle target off the view. The segments and the reset baseline are
// kept, so a reset still works afterwards.
void FingerRotationHandler::deactivate()
{
    active_ = false;
    dragAxis_ = -1;
    rings_.removeFromRenderer(renderer());
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    if (angleIndicator_) {
        angleIndicator_->rotationStopped();
        angleIndicator_->detach();
    }
    if (context_ && context_->setRingTarget)
        context_->setRingTarget(nullptr, nullptr);
    render();
}

// Looked up on each call instead of being stored, because rebuildSegments can erase entries.
// Returns null for id -1 and for a region that has no segment.
FingerRotationSegment* FingerRotationHandler::activeSegment()
{
    if (activeSegmentId_ == -1)
        return nullptr;
    auto it = segments_.find(activeSegmentId_);
    return it == segments_.end() ? nullptr : &it->second;
}

void FingerRotationHandler::selectRegion(int regionId)
{
    // The rebase comes before the assignment because rebuildSegments may itself change
    // activeSegmentId_; the other way round, the requested id could be overwritten. An id without
    // a segment is accepted and simply hides the gizmo.
    if (active_)
        rebaseSegments();
    activeSegmentId_ = regionId;
    if (active_)
        updateGizmo();
}

// ---- gizmo -----------------------------------------------------------------------------------------

void FingerRotationHandler::hideGizmo(bool renderAfter)
{
    rings_.removeFromRenderer(renderer());
    GizmoAngleTargetRegistry::instance().clearIfActive(this);
    if (angleIndicator_) {
        angleIndicator_->rotationStopped();
        angleIndicator_->detach();
    }
    if (renderAfter)
        render();
}

// Places the rings and gauge at the active segment, or hides them when there is none. A null
// `mesh` means the default mesh. Call it after anything that changes the pivot, the axes or the
// active id, since the rings get their values only here.
void FingerRotationHandler::updateGizmo(vtkPolyData* mesh)
{
    vtkRenderer* r = renderer();
    if (!r)
        return;
    FingerRotationSegment* segment = activeSegment();
    if (!active_ || !selectionHandler_ || !segment) {
        hideGizmo(true);
        return;
    }
    if (!mesh)
        mesh = meshPolyData();
    if (!mesh) {
        hideGizmo(false);
        return;
    }
    // The radius follows the size of the region: a bounds diagonal of 50 gives rings of radius 30.
    // The gauge and the angle box anchor use the same value.
    ringRadius_ = 0.6 * splint::regionBoundsDiagonal(mesh, segment->regionVertexIds);
    double axes[3][3];
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t c = 0; c < 3; ++c)
            axes[a][c] = segment->axes[a][c];
    rings_.addToRenderer(r, segment->pivot.data(), axes, ringRadius_);
    // Created on first use and then kept; hiding the gizmo only detaches it.
    if (!angleIndicator_)
        angleIndicator_ = std::make_unique<RotationAngleIndicator>(
            std::make_unique<TransientRotationAngleStrategy>(), 7.6);
    angleIndicator_->attachOverlay(r);
    GizmoAngleTargetRegistry::instance().setActive(this);
    render();
}

std::vector<GizmoAxisInfo> FingerRotationHandler::gizmoAxes()
{
    FingerRotationSegment* segment = activeSegment();
    if (!active_ || !segment || !rings_.attached)
        return {};
    std::vector<GizmoAxisInfo> axes;
    const char* labels[3] = {"1", "2", "3"};
    for (int a = 0; a < 3; ++a) {
        GizmoAxisInfo info;
        info.axis = a;
        info.label = labels[a];
        // The displayed total, not `angles`, which returns to zero after each finished edit.
        info.value = vtkMath::DegreesFromRadians(segment->displayAngles[static_cast<std::size_t>(a)]);
        info.color = {kRingColours[a][0], kRingColours[a][1], kRingColours[a][2]};
        axes.push_back(info);
    }
    return axes;
}

bool FingerRotationHandler::angleInputAnchor(int& x, int& y)
{
    FingerRotationSegment* segment = activeSegment();
    if (!active_ || !segment || !rings_.attached)
        return false;
    return gizmoAngleInputScreenAnchor(renderer(), segment->pivot.data(), x, y, ringRadius_);
}

// ---- ring drag -------------------------------------------------------------------------------------

bool FingerRotationHandler::rayOnRingPlane(
    const FingerRotationSegment& segment, int axis, double x, double y, double out[3])
{
    // Intersects the view ray through the display point with the plane of the ring and returns the
    // hit relative to the pivot. Example: pivot (0,0,0), axis (0,0,1), ray from (3,4,10) along
    // (0,0,-1): den is -1, t is -10 / -1 = 10, and out is (3,4,0).
    double origin[3];
    double direction[3];
    if (!displayPointRay(renderer(), x, y, origin, direction))
        return false;
    const double* k = segment.axes[static_cast<std::size_t>(axis)].data();
    const double den = dot3(k, direction);
    // The ray runs almost parallel to the ring plane, so the ring is seen edge-on and dividing by
    // den would give a huge or undefined t.
    if (std::abs(den) < 1e-10)
        return false;
    const double toPivot[3]
        = {segment.pivot[0] - origin[0], segment.pivot[1] - origin[1], segment.pivot[2] - origin[2]};
    const double t = dot3(k, toPivot) / den;
    for (int i = 0; i < 3; ++i)
        out[i] = origin[i] + t * direction[i] - segment.pivot[static_cast<std::size_t>(i)];
    return true;
}

// Must run before the angles change. The edit snapshot is replaced at each edit and becomes the
// undo state.
void FingerRotationHandler::takeEditSnapshot(vtkPolyData* mesh)
{
    if (mesh)
        editStartMesh_ = deepCopyPolyData(mesh);
    editStartSegments_ = segments_;
    // The reset baseline is taken only when there is none, so several edits in a row share the
    // shape from before the first. resetRotations drops it, and the next edit takes a new one.
    if (!resetMesh_ && mesh) {
        resetMesh_ = deepCopyPolyData(mesh);
        resetSegments_ = segments_;
    }
}

void FingerRotationHandler::beginDrag(double x, double y)
{
    dragging_ = false;
    dragAxis_ = -1;
    vtkRenderer* r = renderer();
    if (!r || !rings_.attached)
        return;
    dragAxis_ = rings_.pickAxis(static_cast<int>(x), static_cast<int>(y), r);
    if (dragAxis_ < 0)
        return;
    FingerRotationSegment* segment = activeSegment();
    // Without a usable start vector no angle can be measured, so the axis is cleared again and
    // updateDrag ignores the moves that follow.
    if (!segment || !rayOnRingPlane(*segment, dragAxis_, x, y, dragStartVector_)) {
        dragAxis_ = -1;
        return;
    }
    const auto axis = static_cast<std::size_t>(dragAxis_);
    // Both starting angles are kept, as they differ after an earlier edit: following a finished
    // 40° drag, `angles` is 0 while the displayed angle is 40.
    dragStartAngle_ = segment->angles[axis];
    dragging_ = true;
    dragStartDisplayDegrees_ = dragDisplayDegrees_
        = vtkMath::DegreesFromRadians(segment->displayAngles[axis]);
    snap_.resetAt(dragStartDisplayDegrees_);
    if (angleIndicator_) {
        angleIndicator_->setWorldFrame(segment->pivot.data(), segment->axes[axis].data(), 0.72 * ringRadius_);
        angleIndicator_->rotationStarted(dragAxis_);
        // The gauge is fed with differences, so the first one after rotationStarted is the whole
        // angle already displayed.
        angleIndicator_->rotationDelta(dragAxis_, dragStartDisplayDegrees_);
    }
    // Taken only once a ring has been hit, so a press beside the rings does not copy the mesh.
    takeEditSnapshot(meshPolyData());
    rings_.highlightAxis(dragAxis_);
}

void FingerRotationHandler::updateDrag(double x, double y)
{
    FingerRotationSegment* segment = activeSegment();
    if (!dragging_ || dragAxis_ < 0 || !segment || !renderer())
        return;
    double v[3];
    if (!rayOnRingPlane(*segment, dragAxis_, x, y, v))
        return;
    const double* s = dragStartVector_;
    const double lv = std::sqrt(dot3(v, v));
    const double ls = std::sqrt(dot3(s, s));
    // At the pivot itself the vector has no direction, and the division below would fail.
    if (lv < 1e-6 || ls < 1e-6)
        return;
    const auto axis = static_cast<std::size_t>(dragAxis_);
    double sxv[3];
    vtkMath::Cross(s, v, sxv);
    // Signed angle about the axis from the start vector to the current one, within -180 to 180.
    // With axis z, s = (1,0,0) and v = (0,2,0), the cross product is (0,0,2), the atan2 arguments
    // are 1 and 0, and the result is 90. Measuring from the start vector each time keeps rounding
    // errors from adding up over many moves.
    const double delta = vtkMath::DegreesFromRadians(
        std::atan2(dot3(segment->axes[axis].data(), sxv) / (ls * lv), dot3(s, v) / (ls * lv)));
    if (!std::isfinite(delta))
        return;
    const double previous = dragDisplayDegrees_;
    dragDisplayDegrees_ = snap_.apply(dragStartDisplayDegrees_ + delta);
    // Snapping acts on the displayed angle, and only its change since the start goes into
    // `angles`. With 40 displayed at the start, `angles` at 0 and a snapped value of 60, the
    // segment is rotated by 20° from its rest points.
    const double a
        = dragStartAngle_ + vtkMath::RadiansFromDegrees(dragDisplayDegrees_ - dragStartDisplayDegrees_);
    if (!std::isfinite(a))
        return;
    segment->angles[axis] = a;
    segment->displayAngles[axis] = vtkMath::RadiansFromDegrees(dragDisplayDegrees_);
    // While the snap holds the angle still there is no difference to send to the gauge.
    if (angleIndicator_ && std::abs(dragDisplayDegrees_ - previous) > 1e-9)
        angleIndicator_->rotationDelta(dragAxis_, dragDisplayDegrees_ - previous);
    applyActiveSegmentRotation();
}

// Ends a ring drag and also commits a typed angle, which took the same kind of snapshot.
void FingerRotationHandler::finishDrag()
{
    dragging_ = false;
    dragAxis_ = -1;
    rings_.highlightAxis(-1);
    dragDisplayDegrees_ = 0.0;
    snap_.reset();
    if (angleIndicator_)
        angleIndicator_->rotationStopped();
    // No snapshot means that no edit began, for example when the press missed the rings, so there
    // is nothing to record.
    if (!editStartMesh_) {
        render();
        return;
    }
    vtkPolyData* mesh = meshPolyData();
    if (!mesh)
        return;
    auto after = deepCopyPolyData(mesh);
    // Makes the rotated shape the new rest shape before recordCommand copies the segment map; the
    // rest points stored for redo therefore match the `after` mesh.
    rebaseSegments();
    updateGizmo();
    FingerRotationSegmentMap before = std::move(editStartSegments_);
    editStartSegments_.clear();
    recordCommand(editStartMesh_, std::move(before), after);
    editStartMesh_ = nullptr;
    render();
}

// Stores the current segments_ as the redo state, so callers bring the map up to date first.
// Without a command manager the change stays on the mesh but gets no undo record.
void FingerRotationHandler::recordCommand(vtkSmartPointer<vtkPolyData> before,
    FingerRotationSegmentMap beforeSegments, vtkSmartPointer<vtkPolyData> after)
{
    if (!context_ || !context_->commands)
        return;
    context_->commands->pushCommand(std::make_unique<FingerRotationDragCommand>(this, context_->meshModule,
        context_->sceneView, std::move(before), std::move(beforeSegments), std::move(after), segments_));
}

// ---- typed angles ----------------------------------------------------------------------------------

void FingerRotationHandler::beginAngleInput(int axis)
{
    FingerRotationSegment* segment = activeSegment();
    if (!active_ || axis < 0 || axis > 2 || !segment)
        return;
    // The same snapshot as for a drag, which is what lets a commit go through finishDrag.
    takeEditSnapshot(meshPolyData());
    if (angleIndicator_) {
        const auto a = static_cast<std::size_t>(axis);
        angleIndicator_->setWorldFrame(segment->pivot.data(), segment->axes[a].data(), 0.72 * ringRadius_);
        angleIndicator_->rotationStarted(axis);
        angleIndicator_->rotationDelta(axis, vtkMath::DegreesFromRadians(segment->displayAngles[a]));
    }
}

// `degrees` is the new displayed total, not a step. With 40 displayed and `angles` at 0, typing 55
// gives a difference of 15: `angles` becomes 15° and the display 55.
void FingerRotationHandler::setAngle(int axis, double degrees)
{
    FingerRotationSegment* segment = activeSegment();
    if (!active_ || axis < 0 || axis > 2 || !segment)
        return;
    const auto a = static_cast<std::size_t>(axis);
    const double x = vtkMath::RadiansFromDegrees(degrees);
    const double d = x - segment->displayAngles[a];
    // Entering the same value again, or one that is not finite, leaves the mesh untouched.
    if (!std::isfinite(d) || std::abs(d) < 1e-9)
        return;
    segment->angles[a] += d;
    segment->displayAngles[a] = x;
    if (angleIndicator_)
        angleIndicator_->rotationDelta(axis, vtkMath::DegreesFromRadians(d));
    applyActiveSegmentRotation();
}

void FingerRotationHandler::endAngleInput(int axis, bool commit)
{
    (void)axis;
    if (commit) {
        finishDrag();
        return;
    }
    // Without a commit nothing is recorded: the snapshot is dropped and the mesh as it now stands
    // becomes the rest shape.
    editStartMesh_ = nullptr;
    editStartSegments_.clear();
    if (angleIndicator_)
        angleIndicator_->rotationStopped();
    snap_.reset();
    rebaseSegments();
    updateGizmo();
    render();
}

// ---- reset and apply -------------------------------------------------------------------------------

void FingerRotationHandler::resetRotations()
{
    vtkPolyData* mesh = meshPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !selectionHandler_ || !resetMesh_)
        return;
    // A baseline with another point count belongs to a different mesh layout and cannot be copied
    // back point by point, so it is discarded.
    if (resetMesh_->GetNumberOfPoints() != mesh->GetNumberOfPoints()) {
        resetMesh_ = nullptr;
        resetSegments_.clear();
        return;
    }
    auto before = deepCopyPolyData(mesh);
    FingerRotationSegmentMap beforeSegments = segments_;
    mesh->GetPoints()->DeepCopy(resetMesh_->GetPoints());
    mesh->GetPoints()->Modified();
    auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals());
    auto* resetNormals = vtkFloatArray::SafeDownCast(resetMesh_->GetPointData()->GetNormals());
    if (normals && resetNormals && normals->GetNumberOfTuples() == resetNormals->GetNumberOfTuples()) {
        normals->DeepCopy(resetNormals);
        normals->Modified();
    }
    mesh->Modified();
    if (Mesh* m = scene::defaultMesh(context_->meshModule); m && m->mapper)
        m->mapper->Modified();
    // The segments go back together with the mesh, so that their rest points and angles describe
    // the restored shape. The preview, the gizmo and recordCommand all read this map and therefore
    // come after it.
    segments_ = resetSegments_;
    restorePreviewFromRest();
    updateGizmo();
    recordCommand(std::move(before), std::move(beforeSegments), deepCopyPolyData(mesh));
    // The baseline is used up; a second reset does nothing until another edit has taken a new one.
    resetMesh_ = nullptr;
    resetSegments_.clear();
    render();
}

// Makes the present rotation of every segment its rest shape and sets both kinds of angle to zero.
// The reset baseline is not touched, so a later reset still goes back past this point.
bool FingerRotationHandler::applyRotations()
{
    vtkPolyData* mesh = meshPolyData();
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !selectionHandler_)
        return false;
    bool result = false;
    std::vector<vtkIdType> changed;
    vtkPoints* points = mesh->GetPoints();
    for (const SegmentRegion& region : selectionHandler_->regions()) {
        auto it = segments_.find(region.id);
        if (it == segments_.end())
            continue;
        FingerRotationSegment& segment = it->second;
        splint::applySegmentRotation(segment, points);
        applyRotationToPreview(segment);
        // The order matters: the rest points are read after the rotation has been written and
        // before the angles are cleared, so the next rotation starts from this shape.
        captureRestPoints(segment, mesh, &changed);
        capturePreviewRest(segment);
        segment.angles = {0.0, 0.0, 0.0};
        segment.displayAngles = {0.0, 0.0, 0.0};
        // Finding a segment is enough; its angles may have been zero.
        result = true;
    }
    points->Modified();
    // Done once, after all segments have moved, because a normal depends on neighbours that may
    // belong to another segment.
    recomputeMeshNormals(mesh, changed);
    mesh->Modified();
    render();
    return result;
}
