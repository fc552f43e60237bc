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
#include "core/IMainThreadDispatcher.h"
#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/cut/SplineLoopCutService.h"
#include "core/ViewportEvents.h"

void CropHandler::activateBandCut()
{
    resetSegmentDrag();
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
    const std::uint64_t generation = ++generation_;
    unsigned char expected = 0;
    if (!previewBuilding_.compare_exchange_strong(expected, 1)) {
        rebuildPending_ = true; // the running build's result is outdated; one more build follows it
        return;
    }
    vtkSmartPointer<vtkPolyData> meshCopy = deepCopyPolyData(mesh->polyData);
    vtkSmartPointer<vtkPolyData> curveCopy = deepCopyPolyData(curve);
    const double width = bandWidth_;
    if (previewFuture_.valid())
        previewFuture_.wait();
    ++previewBuilds_;
    IMainThreadDispatcher* dispatcher = context_.dispatcher;
    auto alive = alive_;
    previewFuture_ = std::async(std::launch::async, [this, dispatcher, alive, meshCopy, curveCopy, width, generation] {
        auto session = std::make_shared<OpenBandPreviewSession>();
        OpenBandPreviewSession::Band result = session->build(meshCopy, curveCopy, width);
        dispatcher->post([this, alive, session, result, generation] {
            if (!alive->load())
                return;
            previewBuilding_.store(0);
            if (generation == generation_ && bandMode_) {
                bandPreview_ = session;
                showBandPreview(result);
            }
            if (rebuildPending_) {
                rebuildPending_ = false;
                if (bandMode_)
                    scheduleBandPreviewBuild();
            }
        });
    });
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
    if (!bandActor_) {
        bandLookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        bandLookupTable_->SetNumberOfTableValues(2);
        bandLookupTable_->SetTableValue(0, 0.94, 0.26, 0.21, 0.55);
        bandLookupTable_->SetTableValue(1, 0.94, 0.26, 0.21, 0.55);
        bandMapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
        bandMapper_->SetLookupTable(bandLookupTable_);
        bandMapper_->SetScalarModeToUsePointFieldData();
        bandMapper_->SelectColorArray("kerf");
        bandMapper_->ScalarVisibilityOn();
        bandMapper_->UseLookupTableScalarRangeOn();
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        bandMapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);
        bandActor_ = vtkSmartPointer<vtkActor>::New();
        bandActor_->SetMapper(bandMapper_);
        r->AddActor(bandActor_);
    }
    bandLookupTable_->SetTableRange(-result.halfWidth, result.halfWidth);
    bandMapper_->SetInputData(result.polyData);
    if (Mesh* mesh = layer("default"); mesh && mesh->actor)
        bandActor_->SetUserMatrix(mesh->actor->GetUserMatrix());
    previewShown_ = true;
    publish(CropBandCutReadyEvent{true});
    render();
}

void CropHandler::setBandWidth(double width)
{
    bandWidth_ = geom::clampFinite(width, 0.1, 100.0, bandWidth_); // a width that is not a number is ignored
    if (!bandMode_)
        return;
    if (previewBuilding_.load()) {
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
    if (!bandMode_ && !bandActor_ && !bandPreview_)
        return;
    const bool wasOn = bandMode_;
    bandMode_ = false;
    rebuildPending_ = false;
    ++generation_;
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
    unsigned char expected = 0;
    if (!busy_.compare_exchange_strong(expected, 1))
        return;
    cancel_.store(0);
    publish(SetActiveToolEvent{0});
    publish(CropApplyStartedEvent{});
    Mesh* mesh = layer("default");
    vtkPolyData* curve = splineCurve();
    if (!mesh || !mesh->polyData || !curve || curve->GetNumberOfPoints() <= 2 || !context_.dispatcher) {
        failApply(Lang::tr("sys_crop_band_no_input").toStdString());
        return;
    }
    vtkSmartPointer<vtkPolyData> meshCopy = deepCopyPolyData(mesh->polyData);
    vtkSmartPointer<vtkPolyData> curveCopy = deepCopyPolyData(curve);
    const double width = bandWidth_;
    const std::uint64_t meshMTime = mesh->polyData->GetMTime();
    if (applyFuture_.valid())
        applyFuture_.wait();
    IMainThreadDispatcher* dispatcher = context_.dispatcher;
    auto alive = alive_;
    auto* cancel = &cancel_;
    applyFuture_ = std::async(std::launch::async, [this, dispatcher, alive, cancel, meshCopy, curveCopy, width,
                                                   meshMTime] {
        auto progress = [this, dispatcher, alive, cancel](int p) {
            if (cancel->load())
                return;
            dispatcher->post([this, alive, cancel, p] {
                if (alive->load() && !cancel->load())
                    publishProgress(p);
            });
        };
        vtkSmartPointer<vtkPolyData> result = SplineLoopCutService::cut(meshCopy, curveCopy, progress, width);
        dispatcher->post([this, alive, result, meshMTime] {
            if (alive->load())
                onBandCutCompleted(result, meshMTime);
        });
    });
}

void CropHandler::onBandCutCompleted(vtkSmartPointer<vtkPolyData> result, std::uint64_t meshMTime)
{
    busy_.store(0);
    auto toolText = [](const char* key) { return Lang::tr(key).arg(Lang::tr("tool_crop")).toStdString(); };
    if (cancel_.load()) {
        publish(CropApplyFinishedEvent{false, 0, toolText("status_cancelled_fmt")});
        return;
    }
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
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        const bool acquired = context_.gate->tryAcquire(
            this, "crop_op",
            [this, alive, result, meshMTime] {
                if (auto flag = alive.lock(); flag && flag->load())
                    onBandCutCompleted(result, meshMTime);
            },
            [this](const std::string& holder) { publish(CropApplyBlockedEvent{holder}); });
        if (!acquired)
            return;
    }
    const bool applied = context_.commands->executeCommand(
        std::make_unique<ApplyCroppedPolyDataCommand>(context_.scene, view(), result, "default"));
    if (context_.gate)
        context_.gate->release();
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
