// The bump-region editor of the helmet target handler: loops drawn with the
// marker handler's markers and the handler's loop spline, finished into a list
// of regions that the next target relieves.

#include "tools/helmet/HelmetTargetHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <algorithm>

namespace {

// Published when drawing starts. onActiveToolChanged treats this id as its own, so the
// announcement doesn't end the drawing that caused it.
constexpr int kBumpRegionTool = 60;
constexpr int kCranialSliceTool = 49;
constexpr double kBumpMarkerSize = 4.0;

} // namespace

// The radius grows with the spacing of the first markers but never falls below 8.0. A scaled
// spacing of 5 still gives 8, one of 12 gives 12.
double bumpLoopCloseRadius(const std::vector<std::array<double, 3>>& centres)
{
    return std::max(8.0, loopedit::kCloseRadiusFactor * loopedit::firstMarkerSpacing(centres));
}

MarkerHandler* HelmetTargetHandler::markers() const
{
    return meshModule_ ? meshModule_->getMarkerHandler() : nullptr;
}

std::vector<std::array<double, 3>> HelmetTargetHandler::markerCentres() const
{
    return regionMarkerCentres(markers());
}

// Tells the interactor style which marker is held. The id -1 means none and is passed when the
// loop is emptied or drawing mode is left.
void HelmetTargetHandler::setStyleDraggedMarker(int id)
{
    if (viewport_)
        if (CustomInteractorStyle* style = viewport_->interactorStyle())
            style->grabbedBumpRegionMarker = id;
}

// ---- mode ------------------------------------------------------------------------------------

void HelmetTargetHandler::enterDrawingMode()
{
    // Set before the event goes out, so that a subscriber reacting to the tool change already
    // finds the mode on.
    drawingMode_ = true;
    if (bus_)
        bus_->publish(ActiveToolChangedEvent {kBumpRegionTool});
    hint("hel_bump_hint_draw", 4000);
    render();
}

// A closed loop becomes a region, an open one is discarded. The flag drops first, so a tool change
// published afterwards finds the mode off and doesn't end the drawing a second time.
void HelmetTargetHandler::endDrawing()
{
    drawingMode_ = false;
    if (loopClosed_)
        finishBumpRegion();
    else
        cancelBumpLoop();
}

void HelmetTargetHandler::leaveDrawingMode()
{
    setStyleDraggedMarker(-1);
    endDrawing();
    if (bus_)
        bus_->publish(ActiveToolChangedEvent {kCranialSliceTool});
}

void HelmetTargetHandler::onActiveToolChanged(int toolId)
{
    // Id 0 and the editor's own id leave the loop as it is; a change to another tool ends the
    // drawing.
    if (drawingMode_ && toolId != 0 && toolId != kBumpRegionTool)
        endDrawing();
}

// ---- pointer events ------------------------------------------------------------------------------

void HelmetTargetHandler::onBumpClick(double x, double y, vtkRenderer* renderer)
{
    if (!drawingMode_ || !meshModule_)
        return;
    // Markers are tested before the head surface, so a click on an existing marker closes the loop
    // or selects that marker and doesn't put a new point on top of it.
    const MarkerHit hit = meshModule_->getInteractionWithAnyMarker(x, y, renderer);
    if (hit.found) {
        MarkerHandler* handler = markers();
        const bool first = handler && !handler->markers.empty() && handler->markers.begin()->first == hit.id;
        // When closing is refused, for example with only two markers placed, the click falls
        // through and selects the first marker like the others.
        if (!loopClosed_ && first && closeBumpLoop())
            return;
        selectBumpMarker(hit.id);
        return;
    }
    std::array<double, 3> point {0.0, 0.0, 0.0};
    if (scene_.pickSurface(x, y, renderer, point))
        insertBumpPoint(point, kBumpMarkerSize);
}

void HelmetTargetHandler::onBumpGrabProbe(double x, double y, vtkRenderer* renderer)
{
    if (!drawingMode_ || !meshModule_)
        return;
    const MarkerHit hit = meshModule_->getInteractionWithAnyMarker(x, y, renderer);
    if (!hit.found)
        return;
    MarkerHandler* handler = markers();
    // The first marker of an open loop with three or more markers is left unselected here, because
    // a click on it is meant to close the loop. With fewer markers it can be grabbed like the
    // rest.
    const bool closingTarget = !loopClosed_ && bumpSpline_ && handler && handler->markers.size() > 2
                               && handler->markers.begin()->first == hit.id;
    if (!closingTarget)
        selectBumpMarker(hit.id);
}

void HelmetTargetHandler::onBumpHover(double x, double y, vtkRenderer* renderer)
{
    if (loopClosed_ || !bumpSpline_)
        return;
    const std::vector<std::array<double, 3>> centres = markerCentres();
    std::array<double, 3> q {0.0, 0.0, 0.0};
    // The preview reaches 1.5 times as far as the closing itself. With a close radius of 8 the
    // line shows from 12 away, yet a surface click at 10 still adds a point and only one within 8
    // closes. The marker count is tested first, which spares the surface pick while the loop is
    // too short to close.
    if (centres.size() > 2 && scene_.pickSurface(x, y, renderer, q)
        && loopedit::distance(q, centres.front()) <= 1.5 * bumpLoopCloseRadius(centres))
        bumpSpline_->showPreviewLine(centres.back(), centres.front());
    else
        bumpSpline_->hidePreviewLine();
}

void HelmetTargetHandler::onBumpMarkerDrag(int markerId, double x, double y)
{
    MarkerHandler* handler = markers();
    MeshHandler* meshes = meshModule_ ? meshModule_->getMeshHandler() : nullptr;
    Mesh* head = scene::defaultMesh(meshModule_);
    vtkActor* actor = handler ? loopedit::markerActor(*handler, markerId) : nullptr;
    if (!actor || !head || !meshes)
        return;
    // The pick is limited to the head mesh, so the marker stays where it is while the cursor is
    // off the head.
    const PickedPoint q = meshes->pickPointOnMesh(head, renderer(), x, y);
    if (!q)
        return;
    const double* centre = actor->GetCenter();
    // AddPosition is relative, hence the difference to the present centre: from (10, 0, 0) to a
    // picked (12, 1, 0) the actor is shifted by (2, 1, 0).
    actor->AddPosition((*q)[0] - centre[0], (*q)[1] - centre[1], (*q)[2] - centre[2]);
    // The curve is rebuilt from the centres read after the move, so it follows the marker during
    // the drag. A single marker has no curve to update.
    if (handler->markers.size() > 1) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const auto& c : markerCentres())
            points->InsertNextPoint(c.data());
        bumpSpline_->setControlPoints(points);
    }
    render();
}

void HelmetTargetHandler::onBumpMarkerDragEnd(int markerId)
{
    // Ends only the drag that selectBumpMarker began. Another id, or a loop emptied in the
    // meantime (which resets the id to -1), leaves colours untouched.
    if (draggedMarkerId_ == -1 || draggedMarkerId_ != markerId)
        return;
    if (MarkerHandler* handler = markers())
        if (vtkActor* actor = loopedit::markerActor(*handler, markerId)) {
            actor->GetProperty()->SetColor(savedMarkerColour_.data());
            actor->GetProperty()->SetOpacity(savedMarkerOpacity_);
        }
    draggedMarkerId_ = -1;
    render();
}

void HelmetTargetHandler::selectBumpMarker(int markerId)
{
    MarkerHandler* handler = markers();
    vtkActor* actor = handler ? loopedit::markerActor(*handler, markerId) : nullptr;
    if (!actor || !actor->GetProperty())
        return;
    // Colour and opacity are read before the highlight below overwrites them; onBumpMarkerDragEnd
    // puts them back. There is one saved pair, for one held marker at a time.
    actor->GetProperty()->GetColor(savedMarkerColour_.data());
    savedMarkerOpacity_ = actor->GetProperty()->GetOpacity();
    draggedMarkerId_ = markerId;
    actor->GetProperty()->SetColor(1.0, 0.55, 0.15);
    actor->GetProperty()->SetOpacity(1.0);
    setStyleDraggedMarker(markerId);
    render();
}

// ---- loop editing ---------------------------------------------------------------------------------

void HelmetTargetHandler::insertBumpPoint(const std::array<double, 3>& point, double size)
{
    MarkerHandler* handler = markers();
    if (!bumpSpline_ || !handler || !commandManager_)
        return;
    const std::vector<std::array<double, 3>> centres = markerCentres();
    const int n = static_cast<int>(centres.size());
    // An open loop grows at its end. In a closed loop the point has to go between two neighbours,
    // so the index is worked out from its position.
    int index = n;
    if (loopClosed_) {
        index = loopedit::closedLoopInsertIndex(point, centres);
    } else {
        bumpSpline_->setClosed(false);
        // A point near the first marker closes the loop instead of being added. At a radius of 8,
        // a point 6 away closes a loop of three markers but becomes the third marker of a loop of
        // two.
        if (n > 2 && loopedit::distance(point, centres.front()) <= bumpLoopCloseRadius(centres) && closeBumpLoop())
            return;
    }
    commandManager_->executeCommand(
        std::make_unique<InsertMarkerCommand>(handler, view(), bumpSpline_.get(), index, point, size));
    // A closed loop already has at least three markers, so one more changes neither value of the
    // event.
    if (!loopClosed_)
        publishBumpLoopState();
}

// Returns true only if this call closed the loop; an already closed loop gives false. Three
// markers are the minimum, the same limit publishBumpLoopState reports.
bool HelmetTargetHandler::closeBumpLoop()
{
    MarkerHandler* handler = markers();
    if (loopClosed_ || !bumpSpline_ || !handler || handler->markers.size() < 3 || !commandManager_)
        return false;
    bumpSpline_->hidePreviewLine();
    // The command gets the address of loopClosed_, and that flag is what shows below whether the
    // closing took place.
    commandManager_->executeCommand(
        std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), bumpSpline_.get()));
    publishBumpLoopState();
    // A locked history refuses the closing; the loop then stays open.
    if (!loopClosed_)
        return false;
    hint("hel_bump_hint_closed", 3500);
    return true;
}

// On success `curve` is the spline's own live data, not a copy, so callers that keep it must copy
// it. On failure both outputs stay untouched.
bool HelmetTargetHandler::currentLoopGeometry(vtkSmartPointer<vtkPolyData>& curve,
                                              std::array<double, 3>& centroid) const
{
    vtkPolyData* drawn = bumpSpline_ ? bumpSpline_->curve() : nullptr;
    const std::vector<std::array<double, 3>> centres = markerCentres();
    if (!drawn || drawn->GetNumberOfPoints() <= 2 || centres.empty())
        return false;
    curve = drawn;
    centroid = {0.0, 0.0, 0.0};
    // The centroid is the mean of the marker centres, not of the curve points: (0, 0, 0), (3, 0,
    // 0) and (0, 3, 0) give (1, 1, 0).
    for (const auto& c : centres)
        for (int k = 0; k < 3; ++k)
            centroid[k] += c[k] / static_cast<double>(centres.size());
    return true;
}

void HelmetTargetHandler::finishBumpRegion()
{
    // An open loop is closed first if it can be; with too few markers, or a refused closing, only
    // the hint appears and the loop stays for further editing.
    if (!loopClosed_ && !closeBumpLoop()) {
        hint("hel_bump_hint_need_points", 3000);
        return;
    }
    vtkSmartPointer<vtkPolyData> curve;
    std::array<double, 3> centroid {0.0, 0.0, 0.0};
    if (!currentLoopGeometry(curve, centroid))
        return;
    BumpRegion region;
    // The region needs its own curve and control points, because cancelBumpLoop below clears the
    // spline and removes the markers they come from.
    region.curve = deepCopyPolyData(curve);
    region.centroid = centroid;
    region.controlPoints = markerCentres();
    region.actor = makeBumpRegionActor(region.curve);
    if (ortivex::ISceneView* v = view())
        v->addActor(region.actor);
    const char* key = "hel_bump_hint_added";
    // An edited region is replaced at its old index, so the list order holds. Its former actor
    // already left the scene in editBumpRegion.
    if (editingRegionIndex_ >= 0 && editingRegionIndex_ < static_cast<int>(bumpRegions_.size())) {
        bumpRegions_[static_cast<std::size_t>(editingRegionIndex_)] = std::move(region);
        key = "hel_bump_hint_updated";
    } else {
        bumpRegions_.push_back(std::move(region));
    }
    editingRegionIndex_ = -1;
    cancelBumpLoop();
    publishBumpRegionList();
    hint(key, 3000);
    render();
}

// Empties the loop without storing it; finishing, editing, deleting and clearing regions use it as
// their reset too. It leaves editingRegionIndex_ alone, so finishBumpRegion, deleteBumpRegion and
// clearBumpRegions set that to -1 before calling it.
void HelmetTargetHandler::cancelBumpLoop()
{
    loopClosed_ = false;
    draggedMarkerId_ = -1;
    if (bumpSpline_) {
        bumpSpline_->setClosed(false);
        bumpSpline_->hidePreviewLine();
    }
    if (MarkerHandler* handler = markers()) {
        // Counted before the removal, since the event reports how many markers went. An empty loop
        // publishes no deletion.
        const int count = static_cast<int>(handler->markers.size());
        for (const auto& [id, marker] : handler->markers)
            if (vtkActor* actor = loopedit::markerActor(*handler, id))
                actor->SetVisibility(false);
        loopedit::removeAllMarkers(*handler, renderer());
        if (count > 0 && bus_)
            bus_->publish(MarkersBeingDeletedEvent {count});
    }
    if (bumpSpline_) {
        bumpSpline_->clear();
        if (ortivex::ISceneView* v = view())
            v->removeActor(bumpSpline_->curveActor);
    }
    setStyleDraggedMarker(-1);
    publishBumpLoopState();
}

void HelmetTargetHandler::editBumpRegion(int index)
{
    if (!drawingMode_) {
        hint("hel_bump_hint_enable_mode", 3000);
        return;
    }
    if (index < 0 || index >= static_cast<int>(bumpRegions_.size()) || index == editingRegionIndex_)
        return;
    // A closed loop in progress is kept as a region before the other one is opened; an open loop
    // is dropped by cancelBumpLoop below. Storing replaces in place or appends, so `index` still
    // means the same region.
    if (loopClosed_)
        finishBumpRegion();
    if (index >= static_cast<int>(bumpRegions_.size()))
        return;
    // Taken only after finishBumpRegion, whose push_back may move the vector's elements and would
    // leave an earlier reference dangling.
    BumpRegion& region = bumpRegions_[static_cast<std::size_t>(index)];
    if (region.controlPoints.size() <= 2)
        return;
    // Only the picture is removed. The region stays in the list with its curve while the live loop
    // stands in for it.
    if (ortivex::ISceneView* v = view(); v && region.actor)
        v->removeActor(region.actor);
    cancelBumpLoop();
    // The loop is rebuilt outside the history; a locked history skips each step.
    MarkerHandler* handler = markers();
    const std::vector<std::array<double, 3>> points = region.controlPoints;
    if (commandManager_) {
        // The points go in by their stored order, which sets the course of the curve, and the
        // closing follows once they are all there.
        for (std::size_t k = 0; k < points.size(); ++k)
            commandManager_->executeCommandSilently(std::make_unique<InsertMarkerCommand>(
                handler, view(), bumpSpline_.get(), static_cast<int>(k), points[k], kBumpMarkerSize));
        commandManager_->executeCommandSilently(
            std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), bumpSpline_.get()));
        commandManager_->clearRedoHistory();
    }
    editingRegionIndex_ = index;
    publishBumpLoopState();
    publishBumpRegionList();
    hint("hel_region_hint_editing", 3500);
    render();
}

void HelmetTargetHandler::deleteBumpRegion(int index)
{
    if (index < 0 || index >= static_cast<int>(bumpRegions_.size()))
        return;
    if (ortivex::ISceneView* v = view(); v && bumpRegions_[static_cast<std::size_t>(index)].actor)
        v->removeActor(bumpRegions_[static_cast<std::size_t>(index)].actor);
    bumpRegions_.erase(bumpRegions_.begin() + index);
    // Erasing shifts later regions down by one. With region 2 being edited, deleting 0 makes it
    // region 1, and deleting 2 itself also discards the live loop. Without an edit the index stays
    // -1.
    if (index == editingRegionIndex_) {
        editingRegionIndex_ = -1;
        cancelBumpLoop();
    } else if (index < editingRegionIndex_) {
        --editingRegionIndex_;
    }
    publishBumpRegionList();
    render();
}

void HelmetTargetHandler::clearBumpRegions()
{
    // The actors leave the scene before the list is cleared, because the regions are where this
    // handler keeps track of them.
    if (ortivex::ISceneView* v = view())
        for (const BumpRegion& region : bumpRegions_)
            if (region.actor)
                v->removeActor(region.actor);
    bumpRegions_.clear();
    editingRegionIndex_ = -1;
    cancelBumpLoop();
    publishBumpRegionList();
    render();
}

void HelmetTargetHandler::publishBumpLoopState()
{
    MarkerHandler* handler = markers();
    if (bus_)
        bus_->publish(HsdBumpRegionLoopStateChangedEvent {loopClosed_, handler && handler->markers.size() >= 3});
}

void HelmetTargetHandler::publishBumpRegionList()
{
    if (bus_)
        bus_->publish(HsdBumpRegionListChangedEvent {static_cast<int>(bumpRegions_.size()), editingRegionIndex_});
}

void HelmetTargetHandler::setBumpVisualsVisible(bool visible)
{
    for (const BumpRegion& region : bumpRegions_)
        if (region.actor)
            region.actor->SetVisibility(visible);
    if (bumpSpline_ && bumpSpline_->curveActor)
        bumpSpline_->curveActor->SetVisibility(visible);
    render();
}

// ---- vertex sets for the target job ------------------------------------------------------------------

std::vector<RegionLoop> HelmetTargetHandler::bumpRegionLoops() const
{
    std::vector<RegionLoop> loops;
    for (std::size_t i = 0; i < bumpRegions_.size(); ++i) {
        // The stored shape of the region being edited is out of date, so it is skipped and the
        // live loop is added below if closed. With three regions and the second open for editing,
        // the result is the first, the third and the live loop.
        if (static_cast<int>(i) == editingRegionIndex_ || !bumpRegions_[i].curve)
            continue;
        // Deep copies keep the result independent of later edits to the regions or the spline.
        loops.push_back({deepCopyPolyData(bumpRegions_[i].curve), bumpRegions_[i].centroid});
    }
    vtkSmartPointer<vtkPolyData> curve;
    std::array<double, 3> centroid {0.0, 0.0, 0.0};
    if (loopClosed_ && currentLoopGeometry(curve, centroid))
        loops.push_back({deepCopyPolyData(curve), centroid});
    return loops;
}

std::vector<std::vector<vtkIdType>> HelmetTargetHandler::collectBumpVertexSets() const
{
    // Without a source head there is nothing to select vertices from, and the result is empty.
    vtkPolyData* head = targetSourceHead();
    if (!head)
        return {};
    return collectRegionVertexSets(head, bumpRegionLoops());
}
