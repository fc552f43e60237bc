/*
 * Turns edits of a crop loop into steps that can be undone and redone. Marker insertion and loop
 * closing change their own state first and then go through syncCropSplineToMarkers, so the curve
 * is derived from the marker centres. Injecting a loop is a composite of these two commands,
 * replayed forward and unwound backward. A segment adjustment edits curve samples directly
 * instead, tied to the curve revision it was recorded on. Applying a cut reduces the result to one
 * connected region and leaves snapshot, swap, undo and redo to the surface history.
 */
#include "tools/crop/CropCommands.h"

#include <utility>

#include <vtkActor.h>
#include <vtkCleanPolyData.h>
#include <vtkConnectivityFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataMapper.h>

#include "scene/IMeshModule.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/ISceneView.h"

void syncCropSplineToMarkers(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline)
{
    if (!spline || !markers)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& c : regionMarkerCentres(markers))
        points->InsertNextPoint(c.data());
    if (points->GetNumberOfPoints() >= 2) {
        spline->setControlPoints(points);
        if (view) {
            view->removeActor(spline->curveActor);
            view->addActor(spline->curveActor);
        }
    }
    if (view)
        view->requestRender();
}

// ---- InsertMarkerCommand --------------------------------------------------------------

InsertMarkerCommand::InsertMarkerCommand(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline,
                                         int index, const std::array<double, 3>& point, double size)
    : markers_(markers), view_(view), spline_(spline), index_(index), point_(point), size_(size)
{
}

// Also serves as redo, so insertedId_ is refreshed for the next undo. Example: index 2 among ids 1
// to 4 gives id 3, and the old 3 and 4 become 4 and 5.
bool InsertMarkerCommand::execute()
{
    if (!markers_)
        return false;
    insertedId_ = markers_->insertMarker(index_, point_[0], point_[1], point_[2], size_);
    if (!view_)
        return true;
    // The marker's actor has to be in the view before the sync, which re-adds the curve so that it
    // is drawn on top.
    auto it = markers_->markers.find(insertedId_);
    if (it != markers_->markers.end() && it->second && it->second->mesh && it->second->mesh->actor)
        view_->addActor(it->second->mesh->actor);
    syncCropSplineToMarkers(markers_, view_, spline_);
    return true;
}

void InsertMarkerCommand::undo()
{
    // insertedId_ is -1 until execute has run, so an undo without an insertion removes nothing.
    if (!markers_ || insertedId_ <= 0)
        return;
    markers_->removeMarkerAt(insertedId_);
    syncCropSplineToMarkers(markers_, view_, spline_);
}

// ---- CloseCropLoopCommand -------------------------------------------------------------

CloseCropLoopCommand::CloseCropLoopCommand(bool* loopClosed, MarkerHandler* markers, ortivex::ISceneView* view,
                                           CropSpline* spline)
    : loopClosed_(loopClosed), markers_(markers), view_(view), spline_(spline)
{
}

// Shared by execute, undo and redo. The owner's flag is written even without a spline, so it still
// follows the command when there is no curve to close.
void CloseCropLoopCommand::setClosed(bool closed)
{
    if (loopClosed_)
        *loopClosed_ = closed;
    if (!spline_)
        return;
    spline_->setClosed(closed);
    spline_->hidePreviewLine();
    syncCropSplineToMarkers(markers_, view_, spline_);
}

bool CloseCropLoopCommand::execute()
{
    setClosed(true);
    return true;
}

void CloseCropLoopCommand::undo()
{
    setClosed(false);
}

// ---- InjectCropLoopCommand ------------------------------------------------------------

InjectCropLoopCommand::InjectCropLoopCommand(MarkerHandler* markers, ortivex::ISceneView* view, CropSpline* spline,
                                             bool* loopClosed, std::vector<std::array<double, 3>> points,
                                             double markerSize)
    : markers_(markers), view_(view), spline_(spline), loopClosed_(loopClosed), points_(std::move(points)),
      markerSize_(markerSize)
{
}

// Each insertion runs before the next is built, because the marker count read for its index must
// include the markers already added. On an empty handler three points get indices 0, 1 and 2, thus
// ids 1, 2 and 3, and children_ ends with four commands.
bool InjectCropLoopCommand::execute()
{
    children_.clear();
    applied_ = false;
    if (!markers_ || points_.size() <= 2)
        return false;
    for (const auto& p : points_) {
        auto insert = std::make_unique<InsertMarkerCommand>(markers_, view_, spline_,
                                                            static_cast<int>(markers_->markers.size()), p, markerSize_);
        insert->execute();
        children_.push_back(std::move(insert));
    }
    auto close = std::make_unique<CloseCropLoopCommand>(loopClosed_, markers_, view_, spline_);
    close->execute();
    children_.push_back(std::move(close));
    applied_ = true;
    return true;
}

// Backward order reopens the loop and then removes the last marker first, so the ids stored in the
// earlier children still name their markers.
void InjectCropLoopCommand::undo()
{
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        (*it)->undo();
}

// Replays the stored children with their original indices; calling execute would build new ones
// from the current marker count.
void InjectCropLoopCommand::redo()
{
    for (auto& child : children_)
        child->redo();
}

// ---- AdjustCropSegmentCommand ---------------------------------------------------------

AdjustCropSegmentCommand::AdjustCropSegmentCommand(CropSpline* spline, CropSpline::SegmentAdjustment adjustment)
    : spline_(spline), adjustment_(std::move(adjustment))
{
}

bool AdjustCropSegmentCommand::execute()
{
    if (!spline_ || !adjustment_.valid)
        return false;
    return spline_->applySegmentAdjustment(adjustment_.revision, adjustment_.sampleIndices, adjustment_.after);
}

// Uses the same revision and sample indices as execute; only the positions differ, before instead
// of after.
void AdjustCropSegmentCommand::undo()
{
    if (spline_ && adjustment_.valid)
        spline_->applySegmentAdjustment(adjustment_.revision, adjustment_.sampleIndices, adjustment_.before);
}

// ---- ApplyCroppedPolyDataCommand ------------------------------------------------------

namespace {

/// One connected region of `cropped`: the only one, or else the one that does
/// not hold cell 0 (a band cut keeps the side away from cell 0), without the
/// points of the other regions.
vtkSmartPointer<vtkPolyData> keepOneRegion(vtkPolyData* cropped)
{
    auto count = vtkSmartPointer<vtkConnectivityFilter>::New();
    count->SetInputData(cropped);
    count->SetExtractionModeToAllRegions();
    count->Update();
    const int regions = count->GetNumberOfExtractedRegions();

    auto extract = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    extract->SetInputData(cropped);
    extract->SetExtractionModeToSpecifiedRegions();
    extract->InitializeSpecifiedRegionList();
    // Region ids start at 0. A single region selects id 0; two or more select id 1, so with three
    // regions both 0 and 2 are dropped.
    extract->AddSpecifiedRegion(regions >= 2 ? 1 : 0);
    // The filter passes every input point through; the points of the regions
    // left out would stay in the scan (bounds, exports), so they are dropped.
    auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
    compact->SetInputConnection(extract->GetOutputPort());
    compact->PointMergingOff();
    compact->Update();
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the result from the filter, which is released on return.
    kept->DeepCopy(compact->GetOutput());
    return kept;
}

SurfaceSwapStyle cropSwapStyle(const std::string& layerName, ortivex::ISceneView* view)
{
    SurfaceSwapStyle style;
    style.meshName = layerName;
    style.intoSameObject = true;
    style.restoreWholeMesh = true;
    style.reshow = SurfaceSwapStyle::Reshow::Always;
    // Only the scan itself frames the camera and tells its listeners.
    style.announce = layerName == "default";
    if (style.announce) {
        style.afterChange = [view](Mesh& mesh) {
            if (mesh.actor && view)
                view->focusCameraOnBounds(mesh.actor->GetBounds());
        };
    }
    return style;
}

} // namespace

// history_ is built from the member layerName_, because the parameter has been moved from by then.
// This relies on layerName_ being declared before history_ in the class.
ApplyCroppedPolyDataCommand::ApplyCroppedPolyDataCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
                                                         vtkSmartPointer<vtkPolyData> cropped, std::string layerName)
    : meshModule_(meshModule), view_(view), cropped_(std::move(cropped)), layerName_(std::move(layerName)),
      history_(cropSwapStyle(layerName_, view_))
{
}

bool ApplyCroppedPolyDataCommand::execute()
{
    if (!meshModule_ || !view_ || !cropped_)
        return false;
    Mesh* mesh = scene::findMesh(meshModule_, layerName_);
    if (!mesh || !mesh->polyData)
        return false;
    // The snapshot must be taken before install changes the mesh, or undo would have no old
    // surface to restore.
    history_.captureBefore(*mesh);
    history_.install(*mesh, keepOneRegion(cropped_), view_);
    return true;
}

// The layer is looked up by name each time and not kept as a pointer, since undo puts a new mesh
// object in place.
void ApplyCroppedPolyDataCommand::undo()
{
    if (view_ && scene::findMesh(meshModule_, layerName_))
        history_.undo(meshModule_, view_);
}

void ApplyCroppedPolyDataCommand::redo()
{
    if (view_ && scene::findMesh(meshModule_, layerName_))
        history_.redo(meshModule_, view_);
}
