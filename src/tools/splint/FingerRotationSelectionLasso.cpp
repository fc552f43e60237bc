// The lasso and joint flows of the segment selection.

#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationSelectionPublish.h"

#include "scene/Mesh.h"
#include "tools/splint/FingerRotationEvents.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"
#include "tools/splint/geometry/JointMarkers.h"
#include "viewport/FingerRotationEvents.h"
#include "viewport/InteractionPresent.h"

#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <string>
#include <unordered_set>

namespace {

// Upper bound on the handles of an edited lasso; a stroke of 24 points or fewer keeps its own
// points.
constexpr int kLassoPolygonVertices = 24;
// Twice the 6-pixel radius the handles are drawn with, so a press just outside a disc still grabs
// it.
constexpr double kLassoGrabRadiusPx = 12.0;

void presentLassoFrame(vtkRenderer* renderer)
{
    if (renderer && renderer->GetRenderWindow())
        ortivex::InteractionPresent::instance().presentFast(renderer->GetRenderWindow(), renderer);
}

// Closes a run of presentFast frames when a stroke or handle drag ends. The window lookup is
// guarded because releaseLassoHandle passes its renderer unchecked.
void endLassoFrames(vtkRenderer* renderer)
{
    ortivex::InteractionPresent::instance().endFast(
        renderer, renderer ? renderer->GetRenderWindow() : nullptr);
}

} // namespace

void FingerRotationSelectionHandler::beginLasso(double x, double y)
{
    lassoDrawing_ = true;
    if (vtkRenderer* r = renderer()) {
        lassoOverlay_.start(r, x, y);
        render();
    }
}

void FingerRotationSelectionHandler::extendLasso(double x, double y)
{
    if (!lassoDrawing_)
        return;
    lassoOverlay_.addPoint(x, y);
    presentLassoFrame(renderer());
}

void FingerRotationSelectionHandler::finishLasso()
{
    if (!lassoDrawing_)
        return;
    // Reset ahead of the renderer check, so the stroke ends even without a viewport.
    lassoDrawing_ = false;
    vtkRenderer* r = renderer();
    if (!r)
        return;
    // A copy, because points() refers to the overlay's own list, which clear() empties next.
    const std::vector<splint::DisplayPoint> stroke = lassoOverlay_.points();
    lassoOverlay_.clear(r);
    if (stroke.size() >= 3) {
        const auto polygon = splint::resampleClosedPolyline(stroke, kLassoPolygonVertices);
        // Checked again because a long stroke whose points all coincide is resampled to a single
        // point.
        if (polygon.size() >= 3) {
            endLassoFrames(r);
            enterLassoEdit(polygon);
            return;
        }
    }
    endLassoFrames(r);
}

void FingerRotationSelectionHandler::enterLassoEdit(const std::vector<splint::DisplayPoint>& polygon)
{
    vtkRenderer* r = renderer();
    if (!r)
        return;
    lassoEditOverlay_.show(r, polygon);
    lassoEditMode_ = true;
    grabbedHandle_ = -1;
    publish(FingerRotationLassoEditModeChangedEvent {true});
    render();
}

void FingerRotationSelectionHandler::grabLassoHandle(double x, double y)
{
    // A miss stores -1, which makes the following move and release calls return at once.
    grabbedHandle_ = lassoEditOverlay_.handleAt(x, y, kLassoGrabRadiusPx);
    if (grabbedHandle_ >= 0) {
        lassoEditOverlay_.setHighlighted(grabbedHandle_);
        render();
    }
}

void FingerRotationSelectionHandler::moveLassoHandle(double x, double y)
{
    if (grabbedHandle_ < 0)
        return;
    lassoEditOverlay_.moveHandle(grabbedHandle_, x, y);
    presentLassoFrame(renderer());
}

void FingerRotationSelectionHandler::releaseLassoHandle()
{
    if (grabbedHandle_ < 0)
        return;
    grabbedHandle_ = -1;
    lassoEditOverlay_.setHighlighted(-1);
    endLassoFrames(renderer());
}

void FingerRotationSelectionHandler::confirmLassoEdit()
{
    // Copied before leaveLassoEdit, since hiding the overlay empties its polygon. With fewer than
    // three vertices the mode still ends, but no region changes.
    const std::vector<splint::DisplayPoint> polygon = lassoEditOverlay_.polygon();
    leaveLassoEdit();
    if (polygon.size() >= 3)
        applyLassoToSelectedRegion(polygon);
}

void FingerRotationSelectionHandler::leaveLassoEdit()
{
    lassoEditOverlay_.hide(renderer());
    lassoEditMode_ = false;
    grabbedHandle_ = -1;
    publish(FingerRotationLassoEditModeChangedEvent {false});
    render();
}

// Replaces the selected region's vertices with those inside the lasso instead of adding to them. A
// missing or locked region or an empty selection changes nothing.
void FingerRotationSelectionHandler::applyLassoToSelectedRegion(
    const std::vector<splint::DisplayPoint>& polygon)
{
    vtkRenderer* r = renderer();
    Mesh* m = mesh();
    if (!r || !m || !m->polyData)
        return;
    SegmentRegion* target = findRegion(selectedRegionId_);
    if (!target || target->locked)
        return;
    std::vector<vtkIdType> ids = splint::selectPointsInLasso(m->polyData, r, polygon);
    if (ids.empty())
        return;
    ensurePointColours();
    saveScanColours();
    // A target outside baseRegionIds_ takes its vertices away from the other regions outside that
    // set. If the target has {1, 2}, another has {3, 4} and the lasso picks {2, 3}, the other
    // keeps {4}.
    if (!baseRegionIds_.count(target->id)) {
        const std::unordered_set<vtkIdType> taken(ids.begin(), ids.end());
        for (SegmentRegion& other : regions_) {
            if (other.id == target->id || baseRegionIds_.count(other.id))
                continue;
            auto& v = other.vertexIds;
            v.erase(std::remove_if(v.begin(), v.end(), [&](vtkIdType id) { return taken.count(id) > 0; }),
                v.end());
        }
    }
    const std::vector<vtkIdType> previous = std::move(target->vertexIds);
    target->vertexIds = std::move(ids);
    // Restoring comes before painting, so vertices in both the old and the new set end up painted:
    // above, 1 is restored and 2 is painted again.
    restoreVertexColours(previous);
    paintAllRegions();
    publishContentChanged();
}

// ---- joints ----------------------------------------------------------------------------------------

double FingerRotationSelectionHandler::jointMarkerRadius(const SegmentRegion& region) const
{
    Mesh* m = mesh();
    if (!m || !m->polyData || m->polyData->GetNumberOfPoints() == 0 || region.vertexIds.empty())
        return 1.0;
    // A region diagonal of 40 gives 0.6; one of 20 would give 0.3 and is raised to 0.4.
    return std::max(0.4, 0.015 * splint::regionBoundsDiagonal(m->polyData, region.vertexIds));
}

// Turning the mode on collects joints for one region; turning it off splits the region at them.
// Enabling during lasso editing is dropped without an event.
void FingerRotationSelectionHandler::setAddJointMode(bool enabled, int targetId)
{
    if (enabled) {
        if (lassoEditMode_)
            return;
        // A change of target discards the points picked for the former region; enabling the same
        // region again keeps them.
        if (jointRegionId_ != -1 && jointRegionId_ != targetId) {
            clearJointMarkers();
            jointPoints_.clear();
        }
        jointRegionId_ = targetId;
        publish(FingerRotationAddJointModeChangedEvent {true, targetId});
        return;
    }
    if (jointRegionId_ == -1)
        return;
    const int regionId = jointRegionId_;
    // Must precede the clearing below, because it reads jointPoints_ and jointRegionId_.
    applyJoints();
    clearJointMarkers();
    jointPoints_.clear();
    publish(FingerRotationAddJointModeChangedEvent {false, regionId});
    jointRegionId_ = -1;
}

void FingerRotationSelectionHandler::addJointPoint(double x, double y)
{
    vtkRenderer* r = renderer();
    Mesh* m = mesh();
    if (!r || !m || !m->polyData)
        return;
    const SegmentRegion* region = findRegion(jointRegionId_);
    if (!region || region->locked || region->vertexIds.empty())
        return;
    const auto picked = splint::pickSurfacePoint(r, x, y);
    if (!picked)
        return;
    // The nearest vertex just tests that the click fell on the region; the stored joint is the
    // picked surface point.
    const vtkIdType v = splint::nearestRegionVertex(m->polyData, *picked, region->vertexIds);
    if (v < 0)
        return;
    double bounds[6];
    m->polyData->GetBounds(bounds);
    const double dx = bounds[1] - bounds[0], dy = bounds[3] - bounds[2], dz = bounds[5] - bounds[4];
    // A mesh diagonal of 200 allows a distance of 8; one of 20 would allow 0.8 and is raised to
    // 1.0.
    const double limit = std::max(1.0, 0.04 * std::sqrt(dx * dx + dy * dy + dz * dz));
    double p[3];
    m->polyData->GetPoint(v, p);
    const double d2 = (p[0] - (*picked)[0]) * (p[0] - (*picked)[0])
        + (p[1] - (*picked)[1]) * (p[1] - (*picked)[1]) + (p[2] - (*picked)[2]) * (p[2] - (*picked)[2]);
    if (d2 > limit * limit)
        return;
    jointPoints_.push_back(*picked);
    splint::addJointMarker(jointMarkers_, r, *picked, jointMarkerRadius(*region));
    render();
}

void FingerRotationSelectionHandler::clearJointMarkers()
{
    splint::removeJointMarkers(jointMarkers_, renderer());
    render();
}

void FingerRotationSelectionHandler::applyJoints()
{
    if (jointRegionId_ == -1 || jointPoints_.empty())
        return;
    const SegmentRegion* region = findRegion(jointRegionId_);
    if (!region || region->locked || region->vertexIds.empty())
        return;
    splitRegionAtJoints(*region);
    render();
}

void FingerRotationSelectionHandler::splitRegionAtJoints(const SegmentRegion& source)
{
    Mesh* m = mesh();
    if (!m || !m->polyData || m->polyData->GetNumberOfPoints() == 0 || jointPoints_.empty())
        return;
    const SegmentRegion region = source; // the list grows below
    std::vector<std::vector<vtkIdType>> kept;
    // A piece as large as the region means it was not divided. Of 100 vertices, pieces of 60 and
    // 40 are kept, one of 100 is dropped.
    for (auto& piece : splint::splitAtJoints(m->polyData, region.vertexIds, jointPoints_))
        if (!piece.empty() && piece.size() < region.vertexIds.size())
            kept.push_back(std::move(piece));
    if (kept.empty())
        return;
    // Locked once there are pieces to keep, so a split without result leaves the region editable.
    // The lasso and addJointPoint refuse locked regions.
    findRegion(region.id)->locked = true;
    std::vector<SegmentRegion> children;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        SegmentRegion child;
        child.id = nextRegionId_++;
        child.parentId = region.id;
        child.name = region.name + "." + std::to_string(nextChildNumber_++);
        // Siblings alternate between lighter and darker than the parent. The sum is an int and is
        // clamped before narrowing, so a channel of 240 gives 255 and 205.
        const int shift = k % 2 == 0 ? 35 : -35;
        for (std::size_t c = 0; c < 3; ++c)
            child.colour[c] = static_cast<unsigned char>(std::clamp(region.colour[c] + shift, 0, 255));
        child.vertexIds = std::move(kept[k]);
        children.push_back(std::move(child));
    }
    // Painted before the next loop, which moves the children and their vertex lists away.
    for (const SegmentRegion& child : children)
        paintVertices(child.vertexIds, child.colour);
    for (SegmentRegion& child : children)
        appendRegion(std::move(child));
    publishContentChanged();
}
