#include "tools/splint/PalmarCutHandler.h"

#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/splint/PalmarCutEvents.h"
#include "tools/splint/SplintWorker.h"
#include "tools/splint/geometry/PalmarBandCut.h"
#include "tools/splint/geometry/PalmarDepthIndex.h"
#include "tools/splint/geometry/PalmarHandleCurve.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "viewport/ISceneView.h"

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <exception>
#include <utility>

namespace {

constexpr double kPalmarAmbiguousEigenRatio = 0.6;

std::string palmarText(const char* key)
{
    return Lang::tr(key).toStdString();
}

vtkSmartPointer<vtkPolyData> palmarJobCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    // The colouring of the tool is no part of the geometry the jobs work on,
    // and must not travel into the cut result.
    copy->GetPointData()->RemoveArray("PalmarCutMask");
    return copy;
}

PalmarLoopEditorView palmarEditorView(const PalmarCutToolContext* context)
{
    PalmarLoopEditorView view;
    if (!context)
        return view;
    view.renderer = context->renderer;
    view.setGrabbedHandle = context->setGrabbedHandle;
    view.render = [context]() {
        if (ortivex::ISceneView* v = context->view())
            v->requestRender();
    };
    return view;
}

/// Runs `work` on a new thread; false when no thread could be started.
bool palmarLaunch(std::future<void>& job, std::function<void()> work)
{
    if (job.valid())
        job.wait();
    try {
        job = std::async(std::launch::async, std::move(work));
        return true;
    } catch (const std::exception&) {
        job = {};
        return false;
    }
}

} // namespace

PalmarMeshStamp palmarMeshStamp(vtkPolyData* mesh)
{
    PalmarMeshStamp stamp;
    if (!mesh)
        return stamp;
    stamp.object = mesh;
    stamp.points = mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()})
        if (cells)
            stamp.cells = std::max(stamp.cells, cells->GetMTime());
    return stamp;
}

PalmarCutHandler::PalmarCutHandler(const PalmarCutToolContext* context)
    : context_(context)
    , editor_(context ? context->sceneModel : nullptr, palmarEditorView(context))
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

PalmarCutHandler::~PalmarCutHandler()
{
    splint::retireSplintWorkers(*alive_, {&cancelRequested_}, {&fieldJob_, &loopJob_, &cutJob_});
    if (previewActor_)
        if (vtkRenderer* r = renderer())
            r->RemoveActor(previewActor_);
    editor_.setMeshAndLocator(nullptr, nullptr);
}

vtkRenderer* PalmarCutHandler::renderer() const
{
    return context_ && context_->renderer ? context_->renderer() : nullptr;
}

void PalmarCutHandler::render()
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->requestRender();
}

void PalmarCutHandler::publishStatus(bool success, const std::string& message)
{
    if (context_ && context_->bus)
        context_->bus->publish(PalmarCutStatusEvent {success, message});
}

void PalmarCutHandler::publishFinished(bool success, const std::string& message)
{
    if (context_ && context_->bus)
        context_->bus->publish(PalmarCutFinishedEvent {success, message});
}

void PalmarCutHandler::publishReady(bool ready)
{
    if (context_ && context_->bus)
        context_->bus->publish(PalmarCutReadyEvent {ready});
}

void PalmarCutHandler::publishPreviewControls(bool visible)
{
    if (context_ && context_->bus)
        context_->bus->publish(PalmarCutPreviewControlsVisibleEvent {visible});
}

bool PalmarCutHandler::isBusy() const
{
    return fieldRunning_ || fieldPending_ || loopRunning_.load(std::memory_order_acquire) || loopPending_
        || isCutBusy();
}

void PalmarCutHandler::subscribeEvents()
{
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (!bus)
        return;
    bus->subscribe<PalmarCutActivateRequestedEvent>([this](PalmarCutActivateRequestedEvent&) { activate(); });
    bus->subscribe<PalmarCutDepthPreviewEvent>(
        [this](PalmarCutDepthPreviewEvent& e) { onDepthPreview(e.depthMm, e.flip); });
    bus->subscribe<ApplyPalmarCutRequestedEvent>(
        [this](ApplyPalmarCutRequestedEvent& e) { applyCut(e.depthMm, e.flip); });
    bus->subscribe<PalmarCutHandleClickEvent>([this](PalmarCutHandleClickEvent& e) {
        if (active_ && fieldReady_ && !previewShown_)
            editor_.onHandleClick(e.x, e.y);
    });
    bus->subscribe<PalmarCutHandleDragEvent>([this](PalmarCutHandleDragEvent& e) {
        if (active_ && fieldReady_ && !previewShown_ && !isCutBusy())
            editor_.onHandleDrag(e.x, e.y);
    });
    bus->subscribe<PalmarCutHandleDragEndEvent>(
        [this](PalmarCutHandleDragEndEvent&) { editor_.onHandleDragEnd(); });
    bus->subscribe<PalmarCutHandleInsertEvent>([this](PalmarCutHandleInsertEvent& e) {
        if (active_ && fieldReady_ && !previewShown_)
            editor_.onHandleInsert(e.x, e.y);
    });
    bus->subscribe<PalmarCutResetSplineEvent>([this](PalmarCutResetSplineEvent&) {
        if (fieldReady_)
            rebuildLoopForDepth(depthMm_);
    });
    bus->subscribe<PalmarCutConfirmRequestedEvent>([this](PalmarCutConfirmRequestedEvent&) { confirmCut(); });
    bus->subscribe<PalmarCutBackToSelectionRequestedEvent>(
        [this](PalmarCutBackToSelectionRequestedEvent&) { backToSelection(); });
    bus->subscribe<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        if (active_ && e.toolId != toolId(ToolType::SplintPalmarCut))
            deactivate();
    });
    bus->subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) {
        if (active_)
            deactivate();
    });
}

void PalmarCutHandler::activate()
{
    active_ = true;
    editor_.setOnChanged([this]() { onLoopEdited(); });
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() <= 2) {
        fieldReady_ = false;
        publishReady(false);
        publishStatus(false, palmarText("palmar_cut_status_no_mesh"));
        return;
    }
    unitFactor_ = splint::unitFactor(mesh->polyData);
    axis_ = splint::estimatePalmarAxis(mesh->polyData);
    flip_ = false;
    if (!axis_.valid) {
        fieldReady_ = false;
        publishReady(false);
        // A scan the cut refuses says why; otherwise the axis was not found.
        publishStatus(false,
            axis_.errorKey.empty() ? palmarText("palmar_cut_status_no_axis")
                                   : Lang::tr("palmar_cut_status_refused_fmt")
                                         .arg(Lang::tr(axis_.errorKey.c_str()))
                                         .toStdString());
        return;
    }
    if (axis_.eigenRatio > kPalmarAmbiguousEigenRatio)
        publishStatus(true, palmarText("palmar_cut_status_axis_ambiguous"));
    computeFieldAsync();
}

void PalmarCutHandler::deactivate()
{
    active_ = false;
    cancelRequested_.store(true, std::memory_order_release);
    ++fieldGeneration_;
    ++loopGeneration_;
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (previewShown_) {
        hidePreview();
        if (mesh)
            maskOverlay_.restore(*mesh);
        publishPreviewControls(false);
    } else if (mesh) {
        maskOverlay_.restore(*mesh);
    }
    fieldReady_ = false;
    dist_.clear();
    depthIndex_.reset();
    keepOffset_.clear();
    dropLocator();
    publishReady(false);
    render();
}

void PalmarCutHandler::dropLocator()
{
    // The editor keeps raw pointers to the mesh and the locator (a drag end
    // snaps through them): they go first.
    editor_.setMeshAndLocator(nullptr, nullptr);
    locator_ = nullptr;
    locatorMesh_ = nullptr;
    locatorPointsStamp_ = 0;
}

void PalmarCutHandler::ensureLocator(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints())
        return;
    const vtkMTimeType pointsStamp = mesh->GetPoints()->GetMTime();
    if (!locator_ || locatorMesh_ != mesh || locatorPointsStamp_ != pointsStamp) {
        locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator_->SetDataSet(mesh);
        locator_->BuildLocator();
        mesh->BuildLinks();
        locatorMesh_ = mesh;
        locatorPointsStamp_ = pointsStamp;
    }
    editor_.setMeshAndLocator(mesh, locator_);
}

void PalmarCutHandler::computeFieldAsync()
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData)
        return;
    fieldReady_ = false;
    publishReady(false);
    const int generation = ++fieldGeneration_;
    if (fieldRunning_) {
        fieldPending_ = true;
        if (context_->bus)
            context_->bus->publish(PalmarCutStartedEvent {});
        return;
    }
    fieldRunning_ = true;
    fieldPending_ = false;
    auto copy = palmarJobCopy(mesh->polyData);
    const PalmarMeshStamp stamp = palmarMeshStamp(mesh->polyData);
    const auto direction = splint::palmarDirection(axis_, flip_);
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});
    IMainThreadDispatcher* dispatcher = context_->dispatcher;
    const bool launched = dispatcher
        && palmarLaunch(fieldJob_, [this, alive = alive_, dispatcher, copy, stamp, generation, direction]() {
               std::vector<double> distances;
               std::shared_ptr<const splint::PalmarDepthIndex> index;
               try {
                   auto patch
                       = splint::extractPalmarSurface(copy, direction, splint::kPalmarPatchAngleDegrees);
                   if (patch)
                       distances = splint::computePalmarDistances(copy, patch);
                   if (!distances.empty())
                       index = std::make_shared<const splint::PalmarDepthIndex>(copy, distances);
               } catch (const std::exception&) {
                   distances.clear();
                   index.reset();
               }
               dispatcher->post(
                   [this, alive, distances = std::move(distances), index, stamp, generation]() mutable {
                       if (alive->load(std::memory_order_acquire))
                           finishField(std::move(distances), std::move(index), stamp, generation);
                   });
           });
    if (!launched)
        finishField({}, nullptr, stamp, generation);
}

void PalmarCutHandler::finishField(std::vector<double> distances,
    std::shared_ptr<const splint::PalmarDepthIndex> depthIndex, PalmarMeshStamp stamp, int generation)
{
    fieldRunning_ = false;
    if (fieldPending_) {
        fieldPending_ = false;
        if (active_)
            computeFieldAsync();
        return;
    }
    if (generation != fieldGeneration_ || !active_)
        return;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || palmarMeshStamp(mesh->polyData) != stamp) {
        publishFinished(false, {});
        return;
    }
    if (distances.empty()
        || static_cast<vtkIdType>(distances.size()) != mesh->polyData->GetNumberOfPoints()) {
        fieldReady_ = false;
        publishFinished(false, {});
        publishReady(false);
        publishStatus(false, palmarText("palmar_cut_status_no_surface"));
        return;
    }
    dist_ = std::move(distances);
    depthIndex_ = std::move(depthIndex);
    fieldReady_ = true;
    ensureLocator(mesh->polyData);
    maskOverlay_.install(*mesh);
    rebuildLoopForDepth(depthMm_);
    publishFinished(true, {});
    publishReady(true);
}

void PalmarCutHandler::onDepthPreview(double depthMm, bool flip)
{
    if (!active_ || isCutBusy() || previewShown_)
        return;
    depthMm_ = depthMm;
    if (flip != flip_) {
        flip_ = flip;
        computeFieldAsync();
        return;
    }
    if (!fieldReady_)
        return;
    if (lastRelaxedLevel_ != unitFactor_ * depthMm)
        rebuildLoopForDepth(depthMm);
    else
        updateMaskPreview(depthMm);
}

void PalmarCutHandler::updateLoopKeepField()
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData)
        return;
    vtkPolyData* poly = mesh->polyData;
    const auto& handles = editor_.handles();
    if (handles.size() < 3 || static_cast<vtkIdType>(dist_.size()) != poly->GetNumberOfPoints())
        return;
    auto curve = splint::sampleHandleCurve(poly, handles);
    if (curve.size() <= 7)
        return;
    editor_.setLoopPolyline(curve);
    ensureLocator(poly);
    std::vector<long long> ids;
    for (const auto& p : curve) {
        const vtkIdType id = locator_->FindClosestPoint(p.data());
        if (id >= 0 && (ids.empty() || ids.back() != id))
            ids.push_back(id);
    }
    if (ids.size() > 2 && ids.front() == ids.back())
        ids.pop_back();
    if (ids.size() <= 2)
        return;
    if (loopRunning_.load(std::memory_order_acquire)) {
        loopPending_ = true;
        return;
    }
    loopRunning_.store(true, std::memory_order_release);
    loopPending_ = false;
    const int generation = ++loopGeneration_;
    auto copy = palmarJobCopy(poly);
    std::vector<double> distances = dist_;
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});
    IMainThreadDispatcher* dispatcher = context_->dispatcher;
    const bool launched = dispatcher
        && palmarLaunch(loopJob_,
            [this, alive = alive_, dispatcher, copy, distances = std::move(distances), ids = std::move(ids),
                curve = std::move(curve), generation]() {
                std::vector<double> keep;
                try {
                    keep = splint::computeLoopKeepField(copy, distances, ids, curve);
                } catch (const std::exception&) {
                    keep.clear();
                }
                dispatcher->post([this, alive, keep = std::move(keep), generation]() mutable {
                    if (alive->load(std::memory_order_acquire))
                        finishLoop(std::move(keep), generation);
                });
            });
    if (!launched)
        finishLoop({}, generation);
}

void PalmarCutHandler::finishLoop(std::vector<double> keep, int generation)
{
    loopRunning_.store(false, std::memory_order_release);
    if (loopPending_) {
        loopPending_ = false;
        if (active_)
            updateLoopKeepField();
        return;
    }
    if (generation != loopGeneration_ || !active_)
        return;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (mesh && mesh->polyData
        && static_cast<vtkIdType>(keep.size()) == mesh->polyData->GetNumberOfPoints()) {
        loopKeep_ = std::move(keep);
        lastGoodLoop_ = editor_.snapshot();
        lastGoodKeep_ = loopKeep_;
        updateMaskPreview(depthMm_);
        publishFinished(true, pendingStatus_);
        pendingStatus_.clear();
        render();
        return;
    }
    pendingStatus_.clear();
    if (lastGoodLoop_.handles.size() > 2 && !lastGoodKeep_.empty()) {
        editor_.restore(lastGoodLoop_);
        loopKeep_ = lastGoodKeep_;
        updateMaskPreview(depthMm_);
    }
    publishFinished(true, {});
    publishStatus(false, palmarText("palmar_cut_status_loop_no_split"));
    render();
}

void PalmarCutHandler::applyCut(double depthMm, bool flip)
{
    if (!active_ || previewShown_)
        return;
    bool idle = false;
    if (!applyBusy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    cancelRequested_.store(false, std::memory_order_release);
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() <= 2 || !axis_.valid) {
        applyBusy_.store(false, std::memory_order_release);
        publishFinished(false, palmarText("palmar_cut_status_no_mesh"));
        return;
    }
    flip_ = flip;
    depthMm_ = depthMm;
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});
    vtkPolyData* poly = mesh->polyData;
    const auto n = static_cast<size_t>(poly->GetNumberOfPoints());
    if (loopKeep_.size() != n && editor_.handles().size() >= 3) {
        applyBusy_.store(false, std::memory_order_release);
        publishFinished(false, palmarText("palmar_cut_status_loop_unusable"));
        return;
    }
    auto copy = palmarJobCopy(poly);
    const PalmarMeshStamp stamp = palmarMeshStamp(poly);
    const auto direction = splint::palmarDirection(axis_, flip_);
    const double level = depthMm_ * unitFactor_;
    std::vector<double> keep = loopKeep_.size() == n ? loopKeep_ : std::vector<double> {};
    std::vector<double> offset;
    for (double v : keepOffset_)
        if (v != 0.0) {
            offset = keepOffset_;
            break;
        }
    IMainThreadDispatcher* dispatcher = context_->dispatcher;
    const bool launched = dispatcher
        && palmarLaunch(cutJob_,
            [this, alive = alive_, dispatcher, copy, stamp, direction, level, keep = std::move(keep),
                offset = std::move(offset)]() {
                vtkSmartPointer<vtkPolyData> result;
                try {
                    result = splint::computePalmarCut(
                        copy, direction, keep, offset, splint::kPalmarPatchAngleDegrees, level);
                } catch (const std::exception&) {
                    result = nullptr;
                }
                dispatcher->post([this, alive, result, stamp]() {
                    if (alive->load(std::memory_order_acquire))
                        finishCut(result, stamp);
                });
            });
    if (!launched)
        finishCut(nullptr, stamp);
}

void PalmarCutHandler::finishCut(vtkSmartPointer<vtkPolyData> result, PalmarMeshStamp stamp)
{
    applyBusy_.store(false, std::memory_order_release);
    if (cancelRequested_.load(std::memory_order_acquire)) {
        publishFinished(false, palmarText("palmar_cut_status_cancelled"));
        return;
    }
    if (!result) {
        publishFinished(false, palmarText("palmar_cut_status_failed"));
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData || palmarMeshStamp(mesh->polyData) != stamp) {
        publishFinished(false, palmarText("palmar_cut_status_mesh_changed"));
        return;
    }
    previewPolyData_ = result;
    showPreview();
    previewShown_ = true;
    publishFinished(true, {});
    publishPreviewControls(true);
    render();
}
