/*
 * Turns the drawn line into a cut mesh in two steps, with the scene data untouched until the
 * second. handleApply copies the target mesh and loop, checks the loop and starts a job that cuts
 * the copy and splits it into connected pieces; onApplyFinished then hides the target and shows
 * one actor per piece. toggleRegionSelection moves the highlight, and handleConfirm replaces the
 * mesh with the selected piece through a command, while backToSpline discards the pieces.
 * targetLayer_ ties the steps to one layer, and a signature of mesh and line taken after a confirm
 * stops the same line from being applied twice.
 */
#include "tools/crop/CropHandler.h"

#include <algorithm>
#include <utility>

#include <vtkActor.h>
#include <vtkCleanPolyData.h>
#include <vtkConnectivityFilter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/cut/CropLoopUtilities.h"
#include "tools/cut/SplineLoopCutService.h"
#include "viewport/ISceneView.h"

#include "core/AppSessionEvents.h"

namespace {

using Pieces = std::vector<vtkSmartPointer<vtkPolyData>>;

/// The crop tool's name inserted into a "%1" status text.
std::string toolText(const char* key)
{
    return Lang::tr(key).arg(Lang::tr("tool_crop")).toStdString();
}

std::string text(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// Cuts `mesh` along the closed `loop` and splits the result into its
/// connected pieces (each holding only its own points). Progress 0..98.
Pieces cutAndSplit(vtkPolyData* mesh, vtkPolyData* loop, const SplineLoopCutService::Progress& progress)
{
    Pieces pieces;
    if (!mesh || !loop)
        return pieces;
    vtkSmartPointer<vtkPolyData> cut = SplineLoopCutService::cut(mesh, loop, progress, 0.0);
    // An empty cut gives no pieces, which onApplyFinished reports as crop_status_no_regions.
    if (!cut || cut->GetNumberOfPoints() == 0)
        return pieces;
    auto count = vtkSmartPointer<vtkConnectivityFilter>::New();
    count->SetInputData(cut);
    count->SetExtractionModeToAllRegions();
    count->Update();
    if (progress)
        progress(94);
    // The first filter supplies only the number of regions; the loop below runs a second filter
    // once per region to extract it. With n = 0 the loop is skipped, so the division by n in the
    // progress step is never reached.
    const int n = count->GetNumberOfExtractedRegions();
    for (int i = 0; i < n; ++i) {
        auto region = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        region->SetInputData(cut);
        region->SetExtractionModeToSpecifiedRegions();
        region->InitializeSpecifiedRegionList();
        region->AddSpecifiedRegion(i);
        // The filter passes every point through; each piece keeps its own only,
        // so that piece centroids and sizes mean that piece.
        auto compact = vtkSmartPointer<vtkCleanPolyData>::New();
        compact->SetInputConnection(region->GetOutputPort());
        // Without merging, the filter drops unused points but does not weld coincident ones, so
        // the piece keeps its connectivity.
        compact->PointMergingOff();
        compact->Update();
        auto piece = vtkSmartPointer<vtkPolyData>::New();
        piece->DeepCopy(compact->GetOutput());
        pieces.push_back(piece);
        // The split takes the last four percent: with two pieces it reports 96 and 98, with eight
        // it climbs from 94 to 98 in integer steps.
        if (progress)
            progress(94 + std::min(4, 4 * (i + 1) / n));
    }
    return pieces;
}

/// The translation key of what makes `loop` unusable for a cut, or null. No
/// loop at all is left to the cut, which reports it its own way.
const char* loopFaultKey(vtkPolyData* loop, const std::vector<geom::Point3>& corners)
{
    if (!loop)
        return nullptr;
    // The corners are the user's anchor points for a spline and empty for a circle. Non-finite
    // coordinates share the message for too few points.
    switch (geom::checkCutLoop(geom::pointsOf(loop), corners)) {
    case geom::CutLoopFault::None:
        return nullptr;
    case geom::CutLoopFault::TooFewPoints:
    case geom::CutLoopFault::NonFinite:
        return "sys_crop_loop_too_few_points";
    case geom::CutLoopFault::CrossesItself:
        return "sys_crop_loop_crosses_itself";
    }
    return nullptr;
}

// Selected pieces are opaque light grey, the others translucent red. The look is set when an actor
// is created and again when the selection moves; a null actor is ignored.
void setRegionLook(vtkActor* actor, bool selected)
{
    if (!actor)
        return;
    if (selected) {
        actor->GetProperty()->SetColor(0.85, 0.85, 0.85);
        actor->GetProperty()->SetOpacity(1.0);
    } else {
        actor->GetProperty()->SetColor(0.9, 0.3, 0.28);
        actor->GetProperty()->SetOpacity(0.35);
    }
}

} // namespace

std::vector<geom::Point3> CropHandler::anchorPoints(vtkPolyData* curve) const
{
    std::vector<geom::Point3> corners;
    if (!spline_ || !curve)
        return corners;
    for (vtkIdType id : spline_->anchorSamples()) {
        // Anchor ids index the sampled curve, so an id outside this curve is skipped rather than
        // read out of range.
        if (id < 0 || id >= curve->GetNumberOfPoints())
            continue;
        geom::Point3 p;
        curve->GetPoint(id, p.data());
        corners.push_back(p);
    }
    return corners;
}

void CropHandler::publishProgress(int percent)
{
    publish(CropApplyProgressEvent{percent, {}});
}

// Only publishes; it changes no state of the handler, so a caller has nothing to undo and just
// returns.
void CropHandler::failApply(const std::string& message)
{
    publish(CropApplyFinishedEvent{false, 0, message});
}

CropLineSignature CropHandler::signatureOf(const std::string& layerName) const
{
    Mesh* mesh = layer(layerName);
    // Outside circle mode the count is 0, so points still held in circleLoop_ do not make the
    // signature differ.
    const std::int64_t circlePoints = circleMode_ ? static_cast<std::int64_t>(circleLoop_.size()) : 0;
    return makeCropLineSignature(mesh ? mesh->polyData.Get() : nullptr, splineCurve(), circlePoints);
}

bool CropHandler::lineConsumed() const
{
    // Compares against the layer the line was applied to, not the current target. The signature is
    // rebuilt on each call, so an edit that alters it makes the line usable again without any
    // reset.
    return consumedRecorded_ && sameCropLineSignature(signatureOf(consumedLayer_), appliedSignature_);
}

void CropHandler::rememberAppliedLine()
{
    consumedLayer_ = targetLayer_;
    appliedSignature_ = signatureOf(targetLayer_);
    // With no mesh, or an empty one, nothing counts as applied and a later Apply is not refused.
    consumedRecorded_ = appliedSignature_.meshPointCount > 0;
}

bool CropHandler::lineDrawn() const
{
    // Circle mode counts as drawn even before the loop has points; otherwise a single marker is
    // enough.
    return circleMode_ || !markerCentres().empty();
}

void CropHandler::refreshLineDrawn()
{
    const bool drawn = lineDrawn();
    // Publishes on a change only, so callers may call this after any edit without flooding the
    // bus.
    if (drawn == lastDrawnPublished_)
        return;
    lastDrawnPublished_ = drawn;
    publish(CropLineDrawnEvent{drawn});
}

// Every edit of the line ends here, so the drawn state follows it too.
void CropHandler::refreshLineConsumed()
{
    refreshLineDrawn();
    const bool consumed = lineConsumed();
    if (consumed == lastConsumedPublished_)
        return;
    lastConsumedPublished_ = consumed;
    publish(CropLineConsumedEvent{consumed});
}

void CropHandler::handleApply()
{
    // This check and the running check come before the started event, so a refused Apply announces
    // no start.
    if (lineConsumed()) {
        hint("sys_crop_line_already_applied", 3000);
        refreshLineConsumed();
        return;
    }
    if (applyRunner_.running())
        return;
    resetSegmentDrag();
    publish(SetActiveToolEvent{0});
    // From here each early return goes through failApply, and the job's result and stop callbacks
    // also publish a finished event, so the panel gets an end for this start.
    publish(CropApplyStartedEvent{});

    if (!spline_) {
        failApply(text("crop_status_no_spline"));
        return;
    }
    const char* targetName = cropTargetLayerName();
    targetLayer_ = targetName ? targetName : "default";
    Mesh* target = targetName ? layer(targetLayer_) : nullptr;
    if (!target || !target->polyData || !context_.dispatcher) {
        failApply(toolText("status_failed_no_mesh_fmt"));
        return;
    }

    // The worker gets its own copy, since the scene mesh may be changed or drawn on the main
    // thread while the cut runs.
    vtkSmartPointer<vtkPolyData> mesh = deepCopyPolyData(target->polyData);
    const bool circleUsable = circleMode_ && circleLoop_.size() >= 3;
    vtkPolyData* curve = splineCurve();
    // A cleared spline still samples 401 points, all at the origin: that is no line.
    const bool splineUsable = curve && curve->GetNumberOfPoints() >= 3 && curve->GetLength() > 0.0;
    vtkSmartPointer<vtkPolyData> circleLoop;
    // With both lines usable the worker makes two passes, circle first and then spline. With only
    // a circle, its points move into loop and circleLoop becomes null, which leaves one pass.
    if (circleUsable) {
        circleLoop = vtkSmartPointer<vtkPolyData>::New();
        circleLoop->DeepCopy(geom::polylineFromPoints(circleLoop_));
    }
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    if (splineUsable) {
        loop->DeepCopy(curve);
    } else if (circleUsable) {
        loop = circleLoop;
        circleLoop = nullptr;
    }
    if (const char* fault = loopFaultKey(splineUsable ? curve : circleUsable ? loop.Get() : nullptr,
                                         splineUsable ? anchorPoints(curve) : std::vector<geom::Point3> {})) {
        failApply(text(fault));
        return;
    }
    // Read in the same call as the copy, so onApplyFinished can tell whether the scene mesh has
    // changed since.
    const std::uint64_t meshMTime = target->polyData->GetMTime();
    const CropCutKind kind = strategy_ ? strategy_->kind() : CropCutKind::Standard;
    // Centre and normal are copied for the worker because the members may be edited while it runs.
    const Point centre = circleCentre_;
    const Point normal = circleUnitNormal_;

    ToolJob<Pieces> job;
    job.leaseHistory = false; // nothing is recorded until Confirm
    job.work = [mesh = std::move(mesh), loop = std::move(loop), circleLoop = std::move(circleLoop), centre,
                   normal, kind](const ToolJobControl& control) {
        // Progress of one pass: the circle pass and the loop pass share 0..100 when both run.
        auto reporter = [&control](int base, bool halve) {
            // With two passes, the circle's 0..98 becomes 0..49 and the loop's becomes 50..99; a
            // single pass reports its values unscaled.
            return [&control, base, halve](int p) { control.progress(halve ? p / 2 + base : p + base); };
        };
        vtkSmartPointer<vtkPolyData> work = mesh;
        if (circleLoop) {
            Pieces circlePieces = cutAndSplit(work, circleLoop, reporter(0, true));
            std::vector<vtkPolyData*> raw;
            for (auto& piece : circlePieces)
                raw.push_back(piece);
            vtkSmartPointer<vtkPolyData> kept = geom::keepPiecesBelowPlane(raw, centre, normal);
            // If nothing is left below the circle plane, the loop pass cuts the whole mesh instead
            // of an empty one.
            if (kept && kept->GetNumberOfPoints() > 0)
                work = kept;
            // Checked between the passes so that a cancelled job does not start the second cut.
            if (control.cancelled())
                return Pieces {};
        }
        Pieces pieces = cutAndSplit(work, loop, reporter(circleLoop ? 50 : 0, static_cast<bool>(circleLoop)));
        if (pieces.size() >= 2) {
            std::vector<vtkPolyData*> raw;
            for (auto& piece : pieces)
                raw.push_back(piece);
            // The order holds indices into pieces. The piece placed first matters, because
            // onApplyFinished preselects index 0. The raw pointers stay valid since pieces still
            // owns the data during the call.
            const std::vector<int> order = orderCropPieces(raw, kind, geom::pointCentroid(loop));
            Pieces ordered;
            for (int index : order)
                ordered.push_back(pieces[static_cast<std::size_t>(index)]);
            pieces = std::move(ordered);
        }
        return pieces;
    };
    job.onProgress = [this](int percent) { publishProgress(percent); };
    job.onResult = [this, meshMTime](Pieces pieces) { onApplyFinished(std::move(pieces), meshMTime); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        failApply(toolText(end == ToolJobEnd::Cancelled ? "status_cancelled_fmt" : "status_failed_fmt"));
    };
    applyRunner_.start(std::move(job));
}

void CropHandler::onApplyFinished(std::vector<vtkSmartPointer<vtkPolyData>> pieces, std::uint64_t meshMTime)
{
    Mesh* target = layer(targetLayer_);
    // VTK modification times come from one increasing counter, so an edit in place and a swapped
    // data set both give a different value. The pieces would then belong to an outdated mesh and
    // are dropped.
    if (!target || !target->polyData || target->polyData->GetMTime() != meshMTime) {
        publish(CropApplyFinishedEvent{false, 0, toolText("status_stale_fmt")});
        return;
    }
    if (pieces.empty()) {
        publish(CropApplyFinishedEvent{false, 0, text("crop_status_no_regions")});
        return;
    }
    setTargetVisible(false);
    clearRegionActors();
    vtkRenderer* r = renderer();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i] || pieces[i]->GetNumberOfPoints() == 0)
            continue;
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(pieces[i]);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        setRegionLook(actor, i == 0);
        // Actors are kept even without a renderer, so selecting and confirming do not depend on
        // one.
        if (r)
            r->AddActor(actor);
        regionActors_.push_back(actor);
    }
    render();
    selectionMode_ = true;
    selectedRegion_ = 0;
    // Counts the actors rather than the pieces, since empty pieces were skipped; the selection
    // index refers to this list.
    const int count = static_cast<int>(regionActors_.size());
    publish(CropApplyFinishedEvent{true, count, text("crop_status_done")});
    publish(CropSelectionControlsVisibleEvent{true});
    publish(CropSelectionStatusEvent{0, count});
}

void CropHandler::setTargetVisible(bool visible)
{
    Mesh* target = layer(targetLayer_);
    if (target && target->actor)
        target->actor->SetVisibility(visible);
}

void CropHandler::clearRegionActors()
{
    vtkRenderer* r = renderer();
    for (auto& actor : regionActors_) {
        if (r && actor)
            r->RemoveActor(actor);
    }
    regionActors_.clear();
}

void CropHandler::toggleRegionSelection()
{
    if (!selectionMode_ || regionActors_.empty())
        return;
    const int count = static_cast<int>(regionActors_.size());
    const int old = selectedRegion_;
    selectedRegion_ = (old + 1) % count;
    // The old region is dimmed before the new one is lit. With a single region both are the same,
    // (0 + 1) % 1 = 0, and this order leaves it highlighted.
    if (old >= 0 && old < count)
        setRegionLook(regionActors_[static_cast<std::size_t>(old)], false);
    setRegionLook(regionActors_[static_cast<std::size_t>(selectedRegion_)], true);
    publish(CropSelectionStatusEvent{selectedRegion_, count});
    render();
}

void CropHandler::handleConfirm()
{
    // Checked on every entry, as the gate may call this again later; if the user has gone back to
    // the line by then, nothing is replaced.
    if (!selectionMode_ || selectedRegion_ < 0 || selectedRegion_ >= static_cast<int>(regionActors_.size()))
        return;
    vtkActor* chosen = regionActors_[static_cast<std::size_t>(selectedRegion_)];
    auto* mapper = chosen ? vtkPolyDataMapper::SafeDownCast(chosen->GetMapper()) : nullptr;
    if (!mapper || !mapper->GetInput() || !context_.commands)
        return;
    if (context_.gate) {
        // The destructor drops this waiting start (cancelPending).
        const bool acquired = context_.gate->tryAcquire(
            this, "crop_op", [this] { handleConfirm(); },
            [this](const std::string& holder) { publish(CropApplyBlockedEvent {holder}); });
        if (!acquired)
            return;
    }
    // The scene gets its own copy, independent of the piece held by the preview actor.
    auto cropped = vtkSmartPointer<vtkPolyData>::New();
    cropped->DeepCopy(mapper->GetInput());
    const bool applied = context_.commands->executeCommand(
        std::make_unique<ApplyCroppedPolyDataCommand>(context_.scene, view(), cropped, targetLayer_));
    if (!applied) {
        // The history is locked: nothing was replaced. The pieces stay for
        // another confirm and the line is not recorded as applied.
        if (context_.gate)
            context_.gate->release(this);
        return;
    }
    clearRegionActors();
    selectionMode_ = false;
    selectedRegion_ = 0;
    // Leaving the circle can bring a closed spline loop back into use, so its closed state is
    // announced again.
    if (circleMode_) {
        clearCircle();
        if (loopClosed_)
            publish(CropLoopClosedEvent{true});
    }
    setTargetVisible(true);
    // Must follow the command and clearCircle: the signature has to describe the mesh and line as
    // they stand now, or the next comparison in lineConsumed would not match.
    rememberAppliedLine();
    publish(CropSelectionControlsVisibleEvent{false});
    publish(SetActiveToolEvent{0});
    refreshLineConsumed();
    render();
    // The gate is held until the scene and the panel are up to date; the failed command above
    // releases it on its own path.
    if (context_.gate)
        context_.gate->release(this);
}

// Drops the pieces without touching the mesh data: the target is shown again and the crop
// interaction is reselected, so the line can be edited and applied anew.
void CropHandler::backToSpline()
{
    if (!selectionMode_)
        return;
    clearRegionActors();
    selectionMode_ = false;
    selectedRegion_ = 0;
    setTargetVisible(true);
    publish(CropSelectionControlsVisibleEvent{false});
    publish(SetActiveToolEvent{kCropToolId});
    render();
}

void CropHandler::cancelApply()
{
    if (!isBusy())
        return;
    // Sent before the cancel, because cancelling ends the job at once and its finished event
    // should come last. The runner is shared with the band cut, so this stops either one.
    publish(CropApplyProgressEvent{0, toolText("status_cancelling_fmt")});
    applyRunner_.cancel();
}
