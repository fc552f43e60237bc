/*
 * Builds a translucent preview of a band along an open spline and, on confirm, cuts that band out
 * of the mesh. A spline change goes through refreshBandPreview to scheduleBandPreviewBuild, whose
 * job ends in showBandPreview; success there sets previewShown_, which handleBandCutConfirm
 * requires. generation_ marks which build is still wanted, while rebuildPending_ folds requests
 * made during a running build into one later build. Both jobs work on deep copies, so the scene
 * can change meanwhile, and onBandCutCompleted compares time stamps before it replaces the mesh.
 */
#include "tools/crop/CropHandler.h"

#include <algorithm>
#include <utility>

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include "core/CommandManager.h"
#include "core/ViewportEvents.h"
#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/cut/SplineLoopCutService.h"

void CropHandler::activateBandCut()
{
    resetSegmentDrag();
    // CropSpline answers this event by dropping its control points and anchors, so the band starts
    // without an earlier curve.
    publish(CropNewRequestedEvent{});
    bandMode_ = true;
    if (spline_)
        spline_->setClosed(false);
    publish(CropBandCutActiveEvent{true});
    publish(CropBandCutReadyEvent{false});
    hint("sys_crop_band_click_two_points", 3000);
}

void CropHandler::refreshBandPreview()
{
    if (!bandMode_)
        return;
    MarkerHandler* handler = markers();
    if (handler && handler->markers.size() > 1) {
        scheduleBandPreviewBuild();
        return;
    }
    // With fewer than two markers no band exists. Raising the number makes a running build fail
    // its stillCurrent test, so its result cannot bring the preview back.
    ++generation_;
    bandPreview_.reset();
    dropBandPreviewActor();
    publish(CropBandCutReadyEvent{false});
    render();
}

void CropHandler::scheduleBandPreviewBuild()
{
    if (!bandMode_ || !spline_)
        return;
    Mesh* mesh = layer("default");
    vtkPolyData* curve = splineCurve();
    if (!mesh || !mesh->polyData || !curve || curve->GetNumberOfPoints() <= 2 || !context_.dispatcher) {
        dropBandPreviewActor();
        publish(CropBandCutReadyEvent{false});
        return;
    }
    // Requests are numbered even when no job starts. Three requests during a running build raise
    // generation_ three times, yet lead to one further build.
    const std::uint64_t generation = ++generation_;
    if (previewRunner_.running()) {
        rebuildPending_ = true; // the running build's result is outdated; one more build follows it
        return;
    }
    struct Built {
        std::shared_ptr<OpenBandPreviewSession> session;
        OpenBandPreviewSession::Band band;
    };
    ++previewBuilds_;
    ToolJob<Built> job;
    job.leaseHistory = false;
    // The copies and the width are taken here, when the lambda is created, so later edits of the
    // mesh, the curve or bandWidth_ do not reach the running job.
    job.work = [meshCopy = deepCopyPolyData(mesh->polyData), curveCopy = deepCopyPolyData(curve),
                   width = bandWidth_](const ToolJobControl&) {
        auto session = std::make_shared<OpenBandPreviewSession>();
        OpenBandPreviewSession::Band band = session->build(meshCopy, curveCopy, width);
        return Built {session, band};
    };
    job.stillCurrent = [this, generation] { return generation == generation_ && bandMode_; };
    // The session is kept along with the band it built, because setBandWidth asks it for other
    // widths without starting a new job.
    job.onResult = [this](Built built) {
        bandPreview_ = built.session;
        showBandPreview(built.band);
        bandPreviewBuildEnded();
    };
    // A cancelled or outdated build shows nothing but must still reach bandPreviewBuildEnded, or a
    // waiting rebuild would not be started.
    job.onStopped = [this, generation](ToolJobEnd end, const std::string&) {
        const bool failed = end == ToolJobEnd::Failed || end == ToolJobEnd::LaunchFailed;
        if (failed && generation == generation_ && bandMode_)
            showBandPreview(OpenBandPreviewSession::Band {}); // says the preview failed
        bandPreviewBuildEnded();
    };
    previewRunner_.start(std::move(job));
}

void CropHandler::bandPreviewBuildEnded()
{
    if (!rebuildPending_)
        return;
    // Cleared before scheduling, since scheduleBandPreviewBuild sets it again if it finds the
    // runner busy.
    rebuildPending_ = false;
    if (bandMode_)
        scheduleBandPreviewBuild();
}

void CropHandler::showBandPreview(const OpenBandPreviewSession::Band& result)
{
    if (!result.valid || !result.polyData) {
        dropBandPreviewActor();
        publish(CropBandCutReadyEvent{false});
        hint("sys_crop_band_preview_failed", 3000);
        render();
        return;
    }
    vtkRenderer* r = renderer();
    if (!r)
        return;
    // Table, mapper and actor are created together and reused for later bands until
    // dropBandPreviewActor releases all three.
    if (!bandActor_) {
        bandLookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        // Both entries hold the same half-transparent red, so kerf values on either side of zero
        // draw alike.
        bandLookupTable_->SetNumberOfTableValues(2);
        bandLookupTable_->SetTableValue(0, 0.94, 0.26, 0.21, 0.55);
        bandLookupTable_->SetTableValue(1, 0.94, 0.26, 0.21, 0.55);
        bandMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
        bandMapper_->SetLookupTable(bandLookupTable_);
        bandMapper_->SetScalarModeToUsePointFieldData();
        bandMapper_->SelectColorArray("kerf");
        bandMapper_->ScalarVisibilityOn();
        bandMapper_->UseLookupTableScalarRangeOn();
        // This mode is a static setting of vtkMapper and affects other mappers too; the offset on
        // the next line belongs to this mapper alone. The negative values pull the band towards
        // the camera, so the surface it lies on does not hide it.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        bandMapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
        bandActor_ = vtkSmartPointer<vtkActor>::New();
        bandActor_->SetMapper(bandMapper_);
        r->AddActor(bandActor_);
    }
    // Set again for each band shown, because the range follows the width: a half width of 1.5
    // gives -1.5 to 1.5.
    bandLookupTable_->SetTableRange(-result.halfWidth, result.halfWidth);
    bandMapper_->SetInputData(result.polyData);
    // The band was computed from the mesh's untransformed points, so it needs the mesh actor's
    // matrix to appear in the same place.
    if (Mesh* mesh = layer("default"); mesh && mesh->actor)
        bandActor_->SetUserMatrix(mesh->actor->GetUserMatrix());
    previewShown_ = true;
    publish(CropBandCutReadyEvent{true});
    render();
}

// Stores the width in any mode, then picks the cheapest way to refresh. A running build gets a
// follow-up, a shown preview is recomputed from its session, and a full build starts if that gives
// no valid band.
void CropHandler::setBandWidth(double width)
{
    bandWidth_ = geom::clampFinite(width, 0.1, 100.0, bandWidth_); // a width that is not a number is ignored
    if (!bandMode_)
        return;
    if (previewRunner_.running()) {
        rebuildPending_ = true;
        return;
    }
    if (!previewShown_)
        return;
    if (bandPreview_) {
        OpenBandPreviewSession::Band quick = bandPreview_->previewAtWidth(bandWidth_);
        if (quick.valid) {
            showBandPreview(quick);
            return;
        }
    }
    scheduleBandPreviewBuild();
}

// The actor must leave the renderer before the pointer is dropped, since the renderer holds its
// own reference and would go on drawing it. The session in bandPreview_ is left alone.
void CropHandler::dropBandPreviewActor()
{
    if (bandActor_ && renderer())
        renderer()->RemoveActor(bandActor_);
    bandActor_ = nullptr;
    bandMapper_ = nullptr;
    bandLookupTable_ = nullptr;
    previewShown_ = false;
}

void CropHandler::endBandCut()
{
    // Lets callers such as placeCircle call this at any time without sending events when there is
    // nothing to end.
    if (!bandMode_ && !bandActor_ && !bandPreview_)
        return;
    const bool wasOn = bandMode_;
    bandMode_ = false;
    // Cleared before the cancel, so the end of the stopped job finds no rebuild to start.
    rebuildPending_ = false;
    ++generation_;
    previewRunner_.cancel();
    bandPreview_.reset();
    dropBandPreviewActor();
    if (wasOn)
        publish(CropBandCutActiveEvent{false});
    publish(CropBandCutReadyEvent{false});
}

void CropHandler::handleBandCutConfirm()
{
    if (!bandMode_ || !previewShown_)
        return;
    if (applyRunner_.running())
        return;
    publish(SetActiveToolEvent{0});
    publish(CropApplyStartedEvent{});
    Mesh* mesh = layer("default");
    vtkPolyData* curve = splineCurve();
    if (!mesh || !mesh->polyData || !curve || curve->GetNumberOfPoints() <= 2 || !context_.dispatcher) {
        failApply(Lang::tr("sys_crop_band_no_input").toStdString());
        return;
    }
    // Noted before the job starts. A mesh edit during the cut raises this time, and
    // onBandCutCompleted then reports the result as stale.
    const std::uint64_t meshMTime = mesh->polyData->GetMTime();
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.leaseHistory = false; // the command is executed at the result, under the gate
    job.work = [meshCopy = deepCopyPolyData(mesh->polyData), curveCopy = deepCopyPolyData(curve),
                   width = bandWidth_](const ToolJobControl& control) {
        return SplineLoopCutService::cut(
            meshCopy, curveCopy, [&control](int p) { control.progress(p); }, width);
    };
    job.onProgress = [this](int percent) { publishProgress(percent); };
    job.onResult
        = [this, meshMTime](vtkSmartPointer<vtkPolyData> result) { onBandCutCompleted(result, meshMTime); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        failApply(end == ToolJobEnd::Cancelled
                ? Lang::tr("status_cancelled_fmt").arg(Lang::tr("tool_crop")).toStdString()
                : Lang::tr("sys_crop_band_cut_failed").toStdString());
    };
    applyRunner_.start(std::move(job));
}

// Runs once when the job ends and again if the gate had to make it wait. The checks at the top are
// therefore repeated, as the mesh may have changed during the wait.
void CropHandler::onBandCutCompleted(vtkSmartPointer<vtkPolyData> result, std::uint64_t meshMTime)
{
    auto toolText = [](const char* key) { return Lang::tr(key).arg(Lang::tr("tool_crop")).toStdString(); };
    Mesh* mesh = layer("default");
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != meshMTime) {
        publish(CropApplyFinishedEvent{false, 0, toolText("status_stale_fmt")});
        return;
    }
    if (!result || result->GetNumberOfCells() == 0 || !context_.commands) {
        publish(CropApplyFinishedEvent{false, 0, Lang::tr("sys_crop_band_cut_failed").toStdString()});
        return;
    }
    if (context_.gate) {
        // The destructor drops this waiting start (cancelPending).
        const bool acquired = context_.gate->tryAcquire(
            this, "crop_op", [this, result, meshMTime] { onBandCutCompleted(result, meshMTime); },
            [this](const std::string& holder) { publish(CropApplyBlockedEvent {holder}); });
        if (!acquired)
            return;
    }
    const bool applied = context_.commands->executeCommand(
        std::make_unique<ApplyCroppedPolyDataCommand>(context_.scene, view(), result, "default"));
    // Released before the outcome is examined, so a refused command does not leave the gate held.
    if (context_.gate)
        context_.gate->release(this);
    if (!applied) {
        // The history is locked: the mesh is unchanged; band mode, its two
        // markers and the preview stay for another confirm.
        publish(CropApplyFinishedEvent{false, 0, Lang::tr("sys_crop_band_cut_failed").toStdString()});
        return;
    }
    publish(CropApplyFinishedEvent{true, 1, Lang::tr("sys_crop_band_cut_done").toStdString()});
    endBandCut();
    publish(CropNewRequestedEvent{});
    publish(SetActiveToolEvent{kCropToolId});
    render();
}
