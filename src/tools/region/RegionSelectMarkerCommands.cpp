/*
 * Carries out the undoable marker edits of a loop tool: insert, move and close. Each command
 * changes the shared marker handler or closed flag, then has the spline rebuilt from the marker
 * centres and requests a render, so the curve follows the markers in both directions of the
 * history. Markers are found by id at the time of each run, and because inserting and removing
 * renumber them, commands have to be undone and redone in history order.
 */
#include "tools/region/RegionSelectMarkerCommands.h"

#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/region/RegionLoopSpline.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkPoints.h>

#include <utility>

namespace {

// Returns null for an id that is no longer in the map as well as for a marker without a mesh, so
// callers need just one test.
vtkActor* markerActor(const MarkerHandler* markers, int id)
{
    if (!markers)
        return nullptr;
    auto it = markers->markers.find(id);
    if (it == markers->markers.end() || !it->second || !it->second->mesh)
        return nullptr;
    return it->second->mesh->actor;
}

void render(ortivex::ISceneView* view)
{
    if (view)
        view->requestRender();
}

} // namespace

std::vector<std::array<double, 3>> regionMarkerCentres(const MarkerHandler* markers)
{
    std::vector<std::array<double, 3>> centres;
    if (!markers)
        return centres;
    for (const auto& [id, marker] : markers->markers) {
        if (!marker || !marker->mesh || !marker->mesh->actor)
            continue;
        // The bounds centre is used because the actor's position is only an offset from where its
        // geometry was built. The values are copied since GetCenter returns a pointer into the
        // actor.
        const double* c = marker->mesh->actor->GetCenter();
        centres.push_back({c[0], c[1], c[2]});
    }
    return centres;
}

void rebuildRegionLoop(const MarkerHandler* markers, RegionLoopSpline* loop)
{
    if (!markers || !loop)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& c : regionMarkerCentres(markers))
        points->InsertNextPoint(c.data());
    // With fewer than two markers the spline hides its curve, so an undone
    // marker leaves no stale curve behind.
    loop->setControlPoints(points);
}

// ---- insert ------------------------------------------------------------------------------------

RegionSelectInsertMarkerCommand::RegionSelectInsertMarkerCommand(MarkerHandler* markers,
    ortivex::ISceneView* view, RegionLoopSpline* loop, int insertIndex, const std::array<double, 3>& position,
    double markerSize, std::string category)
    : markers_(markers)
    , view_(view)
    , loop_(loop)
    , insertIndex_(insertIndex)
    , position_(position)
    , markerSize_(markerSize)
    , category_(std::move(category))
{
}

// Also serves as redo, so the id is taken afresh from insertMarker on each run. With markers 1 to
// 4 and insertIndex_ 2, the new marker becomes 3 and the old 3 and 4 become 4 and 5.
bool RegionSelectInsertMarkerCommand::execute()
{
    if (!markers_)
        return false;
    newMarkerId_
        = markers_->insertMarker(insertIndex_, position_[0], position_[1], position_[2], markerSize_);
    if (view_) {
        if (vtkActor* actor = markerActor(markers_, newMarkerId_))
            view_->addActor(actor);
    }
    rebuild();
    render(view_);
    return true;
}

void RegionSelectInsertMarkerCommand::undo()
{
    // Marker ids start at 1, so the initial -1 means there is nothing to remove yet.
    if (!markers_ || newMarkerId_ <= 0)
        return;
    markers_->removeMarkerAt(newMarkerId_);
    rebuild();
    render(view_);
}

void RegionSelectInsertMarkerCommand::rebuild()
{
    rebuildRegionLoop(markers_, loop_);
    // Re-adding the curve keeps it drawn over the marker that was just added.
    if (loop_ && view_ && loop_->curveActor()) {
        view_->removeActor(loop_->curveActor());
        view_->addActor(loop_->curveActor());
    }
}

// ---- move --------------------------------------------------------------------------------------

RegionSelectMoveMarkerCommand::RegionSelectMoveMarkerCommand(MarkerHandler* markers,
    ortivex::ISceneView* view, RegionLoopSpline* loop, int markerId, const std::array<double, 3>& oldPosition,
    const std::array<double, 3>& newPosition, std::string category)
    : markers_(markers)
    , view_(view)
    , loop_(loop)
    , markerId_(markerId)
    , oldPosition_(oldPosition)
    , newPosition_(newPosition)
    , category_(std::move(category))
{
}

bool RegionSelectMoveMarkerCommand::execute()
{
    return moveTo(newPosition_);
}

void RegionSelectMoveMarkerCommand::undo()
{
    moveTo(oldPosition_);
}

// Sets an absolute offset rather than adding a difference, so running it twice gives the same
// result, as happens when a finished drag is executed as a command. The result is false if the
// marker is gone; undo ignores it.
bool RegionSelectMoveMarkerCommand::moveTo(const std::array<double, 3>& position)
{
    vtkActor* actor = markerActor(markers_, markerId_);
    if (actor)
        actor->SetPosition(position[0], position[1], position[2]);
    rebuildRegionLoop(markers_, loop_);
    render(view_);
    return actor != nullptr;
}

// ---- close loop --------------------------------------------------------------------------------

RegionSelectCloseLoopCommand::RegionSelectCloseLoopCommand(bool* loopClosed, MarkerHandler* markers,
    ortivex::ISceneView* view, RegionLoopSpline* loop, std::string category)
    : loopClosed_(loopClosed)
    , markers_(markers)
    , view_(view)
    , loop_(loop)
    , category_(std::move(category))
{
}

bool RegionSelectCloseLoopCommand::execute()
{
    setClosed(true);
    return true;
}

// Shared by execute, undo and redo. Markers are left as they are: a loop of 4 still has 4 after
// closing or reopening.
void RegionSelectCloseLoopCommand::setClosed(bool closed)
{
    // This points at the tool's own flag, so an undo also switches the tool's press and hover
    // handling back to the open loop.
    if (loopClosed_)
        *loopClosed_ = closed;
    // The spline gets its new state before the rebuild, so the control points are set with the
    // right closedness.
    if (loop_)
        loop_->setClosed(closed);
    rebuildRegionLoop(markers_, loop_);
    render(view_);
}
