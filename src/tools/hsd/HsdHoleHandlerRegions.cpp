// The hole tool's region editing: loops drawn with the marker handler's
// markers and the handler's loop spline, finished into the list of regions
// the hole layouts are restricted to.

#include "tools/hsd/HsdHoleHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "core/ToolEvents.h"
#include "scene/IMeshModule.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/LoopMarkerEditing.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace {

// Shared by new points and by the rebuild in editRegion, so a reopened loop gets markers of the
// size it was drawn with.
constexpr double kLoopMarkerSize = 4.0;

/// The outline of a finished hole region: a light-blue line drawn over the shell.
vtkSmartPointer<vtkActor> makeHoleRegionOutline(vtkPolyData* loop)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(loop);
    // The loop runs along the shell, where line and triangles at nearly equal depth would flicker
    // through each other. This switch is static in VTK and so holds for other mappers too; the
    // line offset below belongs to this mapper alone, and its negative values pull the line
    // towards the camera.
    mapper->SetResolveCoincidentTopologyToPolygonOffset();
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(-66000, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetLineWidth(3.0f);
    actor->GetProperty()->SetColor(0.1, 0.7, 1.0);
    // Keeps VTK pickers from hitting the outline instead of the shell beneath it.
    actor->PickableOff();
    return actor;
}

} // namespace

// ---- mode -------------------------------------------------------------------------------------

void HsdHoleHandler::startRegionMode()
{
    // Entering the mode discards the finished regions as well as a half-drawn loop, so a call
    // while the mode is already on starts over from nothing.
    clearRegions();
    regionMode_ = true;
    publish(ActiveToolChangedEvent {kRegionToolId});
    hint("hel_hole_hint_draw", 4000);
    render();
}

void HsdHoleHandler::stopRegionMode()
{
    leaveRegionMode();
}

void HsdHoleHandler::leaveRegionMode()
{
    // Only the mode and the style's grab end here. The finished regions and the current loop stay,
    // so collectRegions still returns them afterwards.
    regionMode_ = false;
    setStyleGrabbedMarker(-1);
    publish(ActiveToolChangedEvent {0});
}

// ---- pointer events ---------------------------------------------------------------------------

void HsdHoleHandler::onRegionClick(double x, double y, vtkRenderer* eventRenderer)
{
    if (!regionMode_ || !context_ || !context_->meshModule)
        return;
    // Markers take precedence over the shell: a click that hits one closes the loop or grabs the
    // marker, and never adds a point.
    const MarkerHit hit = context_->meshModule->getInteractionWithAnyMarker(x, y, eventRenderer);
    if (hit.found) {
        // A click on the first point of an open loop closes it, as the hint says.
        MarkerHandler* handler = markers();
        const bool first = handler && !handler->markers.empty() && handler->markers.begin()->first == hit.id;
        // closeRegionLoop returns false for fewer than three markers or a refused command; the
        // click on the first marker then falls through to an ordinary grab.
        if (!loopClosed_ && first && closeRegionLoop())
            return;
        grabRegionMarker(hit.id);
        return;
    }
    // A click that misses the shell gives no surface point and adds nothing.
    Point p {0.0, 0.0, 0.0};
    if (scene_.pickSurface(x, y, eventRenderer, p))
        addRegionPoint(p);
}

void HsdHoleHandler::onRegionGrabProbe(double x, double y, vtkRenderer* eventRenderer)
{
    if (!regionMode_ || !context_ || !context_->meshModule)
        return;
    const MarkerHit hit = context_->meshModule->getInteractionWithAnyMarker(x, y, eventRenderer);
    if (!hit.found)
        return;
    // The first point of an open loop of three or more is left to the click, which closes the loop.
    MarkerHandler* handler = markers();
    // The size test matches the three-marker minimum of closeRegionLoop. With two markers the
    // first one can still be grabbed, because a click on it could not close the loop anyway.
    const bool closingTarget
        = !loopClosed_ && handler && handler->markers.size() > 2 && handler->markers.begin()->first == hit.id;
    if (!closingTarget)
        grabRegionMarker(hit.id);
}

void HsdHoleHandler::onRegionHover(double x, double y, vtkRenderer* eventRenderer)
{
    if (loopClosed_ || !loopSpline_)
        return;
    // The preview line runs from the last marker to the first, the gap that closing would bridge.
    // It needs three markers and a surface point near the first one; in every other case, a missed
    // pick included, the line is hidden again.
    const std::vector<Point> centres = markerCentres();
    Point p {0.0, 0.0, 0.0};
    if (centres.size() > 2 && scene_.pickSurface(x, y, eventRenderer, p)
        && loopedit::nearFirstMarker(centres, p, loopedit::kPreviewRadiusFactor))
        loopSpline_->showPreviewLine(centres.back(), centres.front());
    else
        loopSpline_->hidePreviewLine();
}

void HsdHoleHandler::onRegionMarkerDrag(int markerId, double x, double y)
{
    MarkerHandler* handler = markers();
    MeshHandler* meshes = context_ && context_->meshModule ? context_->meshModule->getMeshHandler() : nullptr;
    Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr);
    vtkActor* actor = handler ? loopedit::markerActor(*handler, markerId) : nullptr;
    if (!actor || !mesh || !meshes)
        return;
    const PickedPoint p = meshes->pickPointOnMesh(mesh, renderer(), x, y);
    if (!p)
        return;
    // GetCenter is the centre of the actor's bounds in world coordinates, so adding the difference
    // puts that centre on the picked point. With the centre at x = 10 and the pick at x = 12 the
    // actor's position grows by 2, whatever its value was before.
    const double* centre = actor->GetCenter();
    actor->AddPosition((*p)[0] - centre[0], (*p)[1] - centre[1], (*p)[2] - centre[2]);
    // The spline is refitted from the centres after the move, so the curve follows the pointer
    // during the drag. A single marker has no curve to update.
    if (handler->markers.size() > 1) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (const Point& c : markerCentres())
            points->InsertNextPoint(c.data());
        loopSpline_->setControlPoints(points);
    }
    render();
}

void HsdHoleHandler::onRegionMarkerDragEnd(int markerId)
{
    // The saved colour and opacity belong to the one grabbed marker, so an end reported for
    // another id must not apply them.
    if (grabbedMarker_ == -1 || grabbedMarker_ != markerId)
        return;
    if (MarkerHandler* handler = markers())
        if (vtkActor* actor = loopedit::markerActor(*handler, markerId)) {
            actor->GetProperty()->SetColor(grabbedColour_.data());
            actor->GetProperty()->SetOpacity(grabbedOpacity_);
        }
    // Cleared even when the marker's actor is gone by now, so that no later drag end restores a
    // look that was saved for it.
    grabbedMarker_ = -1;
    render();
}

void HsdHoleHandler::grabRegionMarker(int markerId)
{
    MarkerHandler* handler = markers();
    vtkActor* actor = handler ? loopedit::markerActor(*handler, markerId) : nullptr;
    if (!actor || !actor->GetProperty())
        return;
    // The look has to be saved before the highlight overwrites it; onRegionMarkerDragEnd puts it
    // back.
    actor->GetProperty()->GetColor(grabbedColour_.data());
    grabbedOpacity_ = actor->GetProperty()->GetOpacity();
    grabbedMarker_ = markerId;
    actor->GetProperty()->SetColor(1.0, 0.55, 0.15);
    actor->GetProperty()->SetOpacity(1.0);
    setStyleGrabbedMarker(markerId);
    render();
}

// ---- the loop ---------------------------------------------------------------------------------

void HsdHoleHandler::addRegionPoint(const Point& p)
{
    MarkerHandler* handler = markers();
    if (!loopSpline_ || !handler || !context_->commands)
        return;
    const std::vector<Point> centres = markerCentres();
    // An open loop grows at its end: with four markers the new one gets index 4.
    int index = static_cast<int>(centres.size());
    if (loopClosed_) {
        // A closed loop has no end to append to, so the new point goes in between existing
        // markers.
        index = loopedit::closedLoopInsertIndex(p, centres);
    } else {
        loopSpline_->setClosed(false);
        // A click on the shell close to the first marker counts as closing, even though it missed
        // the marker itself. No point is added then, not even when the closing is refused.
        if (centres.size() >= 3 && loopedit::nearFirstMarker(centres, p, loopedit::kCloseRadiusFactor)) {
            closeRegionLoop();
            return;
        }
    }
    context_->commands->executeCommand(
        std::make_unique<InsertMarkerCommand>(handler, view(), loopSpline_.get(), index, p, kLoopMarkerSize));
}

bool HsdHoleHandler::closeRegionLoop()
{
    MarkerHandler* handler = markers();
    if (loopClosed_ || !loopSpline_ || !handler || handler->markers.size() < 3 || !context_->commands)
        return false;
    // The command gets the address of loopClosed_ and sets the flag itself, which is why the flag
    // is read again below to learn whether it ran. This handler must therefore outlive the
    // command.
    context_->commands->executeCommand(
        std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), loopSpline_.get()));
    publishLoopState();
    // A locked history refuses the closing; the loop then stays open.
    if (!loopClosed_)
        return false;
    hint("hel_hole_hint_closed", 3500);
    return true;
}

std::optional<HoleRegionInput> HsdHoleHandler::currentLoopRegion() const
{
    // Does not look at loopClosed_; callers check it first. The test for empty centres also keeps
    // the mean below from dividing by zero.
    vtkPolyData* curve = loopSpline_ ? loopSpline_->curve() : nullptr;
    const std::vector<Point> centres = markerCentres();
    if (!curve || curve->GetNumberOfPoints() <= 2 || centres.empty())
        return std::nullopt;
    HoleRegionInput input;
    // A copy, because the spline goes on to draw other loops and resetRegionLoop clears it, while
    // the region has to keep its shape.
    input.loop = deepCopyPolyData(curve);
    // Sums each centre's share of the mean: x values 0, 3 and 6 give 0 + 1 + 2 = 3.
    for (const Point& c : centres)
        for (std::size_t k = 0; k < 3; ++k)
            input.seed[k] += c[k] / static_cast<double>(centres.size());
    return input;
}

std::vector<HoleRegionInput> HsdHoleHandler::collectRegions() const
{
    std::vector<HoleRegionInput> inputs;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        // The region under edit is represented by the loop on the markers, so its stored version
        // is left out. With regions 0, 1 and 2 and region 1 under edit, the result is 0, 2 and
        // then the edited loop, or just 0 and 2 while that loop is open. An empty result makes the
        // cut job work on the whole surface.
        if (static_cast<int>(i) == editingIndex_ || !regions_[i].loop)
            continue;
        inputs.push_back({deepCopyPolyData(regions_[i].loop), regions_[i].seed});
    }
    if (loopClosed_)
        if (std::optional<HoleRegionInput> loop = currentLoopRegion())
            inputs.push_back(std::move(*loop));
    return inputs;
}

void HsdHoleHandler::resetRegionLoop()
{
    loopClosed_ = false;
    grabbedMarker_ = -1;
    if (loopSpline_) {
        loopSpline_->setClosed(false);
        loopSpline_->hidePreviewLine();
    }
    if (MarkerHandler* handler = markers()) {
        // Counted before the removal, because the event reports how many markers went. With no
        // markers, neither the event nor the purge of the marker commands happens.
        const int count = static_cast<int>(handler->markers.size());
        for (const auto& entry : handler->markers)
            if (vtkActor* actor = loopedit::markerActor(*handler, entry.first))
                actor->SetVisibility(false);
        loopedit::removeAllMarkers(*handler, renderer());
        if (count > 0) {
            publish(MarkersBeingDeletedEvent {count});
            // The workspace's history hears that event on the process-wide
            // bus; drop the stale marker commands here as well.
            if (context_->commands)
                context_->commands->removeCommandsByCategory("marker");
        }
    }
    if (loopSpline_) {
        loopSpline_->clear();
        if (ortivex::ISceneView* v = view())
            v->removeActor(loopSpline_->curveActor);
    }
    setStyleGrabbedMarker(-1);
    publishLoopState();
}

// ---- the region list --------------------------------------------------------------------------

void HsdHoleHandler::finishRegion()
{
    if (!regionMode_)
        return;
    if (!loopClosed_) {
        hint("hel_region_hint_close_first", 3000);
        return;
    }
    // The region is assembled from the live curve and markers, so all of this must come before
    // resetRegionLoop, which wipes both.
    std::optional<HoleRegionInput> input = currentLoopRegion();
    if (!input)
        return;
    HoleRegion region;
    region.loop = input->loop; // already a deep copy
    region.seed = input->seed;
    region.controlPoints = markerCentres();
    region.outline = makeHoleRegionOutline(region.loop);
    if (ortivex::ISceneView* v = view())
        v->addActor(region.outline);
    const char* key = "hel_hole_hint_added";
    // An edited region goes back into its own slot and keeps its index. Its former outline already
    // left the view in editRegion, so overwriting it strands no actor there.
    if (editingIndex_ >= 0 && editingIndex_ < static_cast<int>(regions_.size())) {
        regions_[static_cast<std::size_t>(editingIndex_)] = std::move(region);
        key = "hel_hole_hint_updated";
    } else {
        regions_.push_back(std::move(region));
    }
    // Reset before the list is published and the preview rebuilt, since collectRegions skips the
    // region at this index and the finished one has to count again.
    editingIndex_ = -1;
    resetRegionLoop();
    publishRegionList();
    hint(key, 3000);
    if (!previewActors_.empty())
        generatePreview(params_);
    render();
}

void HsdHoleHandler::editRegion(int index)
{
    if (!regionMode_) {
        hint("hel_hole_hint_enable_mode", 3000);
        return;
    }
    if (index < 0 || index >= static_cast<int>(regions_.size()) || index == editingIndex_)
        return;
    // A closed loop is stored first so that it is not lost; an open one is dropped by the reset
    // below. Storing overwrites a slot or appends, so `index` still names the same region.
    if (loopClosed_)
        finishRegion();
    if (index >= static_cast<int>(regions_.size()))
        return;
    const HoleRegion region = regions_[static_cast<std::size_t>(index)];
    if (region.controlPoints.size() <= 2 || !context_->commands)
        return;
    // While a cut holds the history the loop cannot be rebuilt: refuse the
    // edit before the region's outline and the loop are touched.
    if (context_->commands->rejectIfHistoryLocked("executeCommandSilently", nullptr))
        return;
    if (ortivex::ISceneView* v = view(); v && region.outline)
        v->removeActor(region.outline);
    resetRegionLoop();
    MarkerHandler* handler = markers();
    // The loop is rebuilt from its control points in their stored order, indices 0 to n - 1, and
    // only then closed, because each index is the append position of an open loop.
    for (std::size_t k = 0; k < region.controlPoints.size(); ++k)
        context_->commands->executeCommandSilently(std::make_unique<InsertMarkerCommand>(handler, view(),
            loopSpline_.get(), static_cast<int>(k), region.controlPoints[k], kLoopMarkerSize));
    context_->commands->executeCommandSilently(
        std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), loopSpline_.get()));
    context_->commands->clearRedoHistory();
    // The region stays in regions_ while it is edited; the index marks it as replaced by the live
    // loop until finishRegion overwrites it.
    editingIndex_ = index;
    publishLoopState();
    publishRegionList();
    hint("hel_region_hint_editing", 3500);
    render();
}

void HsdHoleHandler::deleteRegion(int index)
{
    if (index < 0 || index >= static_cast<int>(regions_.size()))
        return;
    // The outline must leave the view before the erase drops the region's reference to it.
    if (ortivex::ISceneView* v = view(); v && regions_[static_cast<std::size_t>(index)].outline)
        v->removeActor(regions_[static_cast<std::size_t>(index)].outline);
    regions_.erase(regions_.begin() + index);
    // Deleting the region under edit also discards its live loop. Deleting an earlier one shifts
    // the list: with region 3 under edit, removing region 1 makes it region 2. An index of -1
    // stays as it is, since no valid index is smaller.
    if (index == editingIndex_) {
        editingIndex_ = -1;
        resetRegionLoop();
    } else if (index < editingIndex_) {
        --editingIndex_;
    }
    publishRegionList();
    if (!previewActors_.empty())
        generatePreview(params_);
    render();
}

void HsdHoleHandler::clearRegions()
{
    // Takes the outlines out of the view while the list still refers to them. Neither the preview
    // nor the picture is refreshed here; that is left to the caller.
    if (ortivex::ISceneView* v = view())
        for (const HoleRegion& region : regions_)
            if (region.outline)
                v->removeActor(region.outline);
    regions_.clear();
    editingIndex_ = -1;
    resetRegionLoop();
    publishRegionList();
}
