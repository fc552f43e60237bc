/*
 * Takes a closed loop through to an installed mould: applyMold copies the scan and the loop into a
 * worker job, finishJob turns the result into a preview, and confirm or backToSpline ends that
 * preview. previewActive_ gates the stages, since applyMold will not start while it is set and the
 * other two leave the scan alone without it. The work lambda holds its own copies, while the other
 * job callbacks go through this object. After a successful confirm, the next queued trim line is
 * loaded if there is one.
 */
#include "tools/mould/MoldHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "tools/crop/CropSpline.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/insoles/ApplyMoldCommand.h"
#include "tools/mould/MoldDepth.h"
#include "tools/mould/MoldEvents.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

#include <chrono>

namespace {

// Divisor for the sampling stride, not a hard cap: a curve of 299 points gives stride 1 and keeps
// up to 299 samples.
constexpr vtkIdType kMouldLoopSamples = 150;

std::string moldMessage(const char* key)
{
    return Lang::tr(key).toStdString();
}

// Largest value of the depth array on the mesh, or 0 when the mesh or the array is absent, so
// callers can pass a null mesh.
double peakRaise(vtkPolyData* mesh)
{
    vtkDataArray* depth = mesh ? mesh->GetPointData()->GetArray(kMoldDepthArrayName) : nullptr;
    return depth ? depth->GetRange()[1] : 0.0;
}

std::string raiseHint(const char* key, double peak, double requested)
{
    return ortivex::measure::withUnits(Lang::tr(key))
        .arg(ortivex::measure::lengthValue(peak, 1), ortivex::measure::lengthValue(requested, 1))
        .toStdString();
}

} // namespace

// Takes every stride-th curve point, so 1000 points give 1000 / 150 = 6 as stride and at most 167
// samples. Fewer than three usable samples, as with no spline or a very short curve, fall back to
// the marker centres.
std::vector<MoldHandler::Point> MoldHandler::thinnedLoop() const
{
    std::vector<Point> loop;
    vtkPolyData* curve = spline_ ? spline_->curve() : nullptr;
    const vtkIdType n = curve ? curve->GetNumberOfPoints() : 0;
    if (n >= 3) {
        const vtkIdType stride = std::max<vtkIdType>(1, n / kMouldLoopSamples);
        for (vtkIdType i = 0; i < n; i += stride) {
            Point p;
            curve->GetPoint(i, p.data());
            if (!loop.empty()) {
                const double dx = p[0] - loop.back()[0], dy = p[1] - loop.back()[1],
                             dz = p[2] - loop.back()[2];
                // The limit is a squared distance, so points closer than 1e-5 to the last kept one
                // are dropped and the loop has no zero-length segments between neighbours.
                if (dx * dx + dy * dy + dz * dz < 1e-10)
                    continue;
            }
            loop.push_back(p);
        }
    }
    if (loop.size() <= 2)
        loop = markerCentres();
    return loop;
}

void MoldHandler::applyMold()
{
    // A second apply during a run or a preview is ignored, so at most one result is pending or on
    // show.
    if (!loopClosed_ || previewActive_ || runner_.running())
        return;
    Mesh* mesh = scan();
    vtkPolyData* loopLine = loopPolyline();
    Point seed;
    if (!markers() || !mesh || !mesh->polyData || markerCentres().size() < 3 || !loopLine || !seedPoint(seed)
        || !context_.dispatcher)
        return;
    auto meshCopy = vtkSmartPointer<vtkPolyData>::New();
    meshCopy->DeepCopy(mesh->polyData);
    auto loopCopy = vtkSmartPointer<vtkPolyData>::New();
    loopCopy->DeepCopy(loopLine);
    // Taken from the live scan and not from the copy, because stillCurrent later compares it with
    // whatever scan is present then.
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);
    if (context_.bus)
        context_.bus->publish(MoldApplyStartedEvent {});

    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.leaseHistory = false; // the result is only a preview; Confirm records it
    // Loop points, seed, side and parameters are captured by value here, on the main thread.
    // Changing the depth or the side afterwards does not reach a running job, and the worker never
    // reads handler members.
    job.work = [meshCopy = std::move(meshCopy), loopCopy = std::move(loopCopy), loopPoints = thinnedLoop(),
                   seed, sideB = otherSide_, depth = depth_, band = band_,
                   passes = passes_](const ToolJobControl& control) {
        SplineLoopCutService::Partition parts
            = SplineLoopCutService::partitionBySeed(meshCopy, loopCopy, seed.data());
        // Side A raises the cells away from the seed and side B those around it, so the seed marks
        // the kept side only for side A.
        const std::vector<vtkIdType>& cells = sideB ? parts.seedSide : parts.otherSide;
        // An empty pointer stands for "no mould"; finishJob reports it as a failed computation.
        if (cells.empty() || control.cancelled())
            return vtkSmartPointer<vtkPolyData>();
        return computeMoldDepth(meshCopy, cells, loopPoints, passes, depth, band);
    };
    // Looks the scan up again rather than keeping the Mesh pointer from the start, since the scan
    // may have been replaced or removed while the worker ran.
    job.stillCurrent = [this, revision] {
        Mesh* now = scan();
        return revision.isCurrent(now ? now->polyData.Get() : nullptr);
    };
    job.onResult = [this](vtkSmartPointer<vtkPolyData> result) { finishJob(std::move(result)); };
    // Cancelled and stale runs get their own messages; any other end is shown as a failure, and
    // the runner's own text is not passed on.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        const char* key = end == ToolJobEnd::Cancelled ? "ort_mold_compute_cancelled"
            : end == ToolJobEnd::Stale                 ? "ort_mold_mesh_changed_reapply"
                                                       : "ort_mold_compute_failed";
        if (context_.bus)
            context_.bus->publish(MoldApplyFinishedEvent {false, moldMessage(key)});
    };
    runner_.start(std::move(job));
}

void MoldHandler::waitForJob()
{
    ToolJobRunner::waitForWorkers(std::chrono::hours(1));
}

// Receives the worker's mesh and makes it the preview. A result of three points or fewer counts as
// failed and leaves the loop as it was, so the user can apply again.
void MoldHandler::finishJob(vtkSmartPointer<vtkPolyData> result)
{
    if (!result || result->GetNumberOfPoints() <= 3) {
        if (context_.bus)
            context_.bus->publish(MoldApplyFinishedEvent {false, moldMessage("ort_mold_compute_failed")});
        return;
    }
    // Must be stored before showPreview, which builds its mapper from this member.
    previewPolyData_ = result;
    showPreview();
    previewActive_ = true;
    if (context_.bus) {
        context_.bus->publish(MoldApplyFinishedEvent {true, {}});
        context_.bus->publish(MoldPreviewControlsVisibleEvent {true});
    }
    hint(raiseHint("ort_mold_preview_hint", peakRaise(result), depth_), 4000);
    render();
}

void MoldHandler::setLoopActorsVisible(bool visible)
{
    if (spline_ && spline_->curveActor)
        spline_->curveActor->SetVisibility(visible);
    if (MarkerHandler* handler = markers())
        for (auto& [id, marker] : handler->markers)
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetVisibility(visible);
}

// Swaps the scan, curve and markers for the preview actor. The scan is only hidden and its data is
// untouched, which is what lets backToSpline return without any undo step.
void MoldHandler::showPreview()
{
    Mesh* mesh = scan();
    ortivex::ISceneView* v = view();
    if (!mesh || !previewPolyData_ || !v)
        return;
    if (mesh->actor)
        mesh->actor->VisibilityOff();
    setLoopActorsVisible(false);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(previewPolyData_);
    if (lookupTable_)
        colourByDepth(mapper);
    previewActor_ = vtkSmartPointer<vtkActor>::New();
    previewActor_->SetMapper(mapper);
    v->addActor(previewActor_);
}

// Reverses showPreview and also clears the preview state. The actor is taken out of the view
// before the pointer is dropped, because the pointer is what identifies it there.
void MoldHandler::removePreview()
{
    if (previewActor_)
        if (ortivex::ISceneView* v = view())
            v->removeActor(previewActor_);
    previewActor_ = nullptr;
    previewPolyData_ = nullptr;
    previewActive_ = false;
    if (Mesh* mesh = scan(); mesh && mesh->actor)
        mesh->actor->VisibilityOn();
    setLoopActorsVisible(true);
}

void MoldHandler::backToSpline()
{
    if (!previewActive_)
        return;
    removePreview();
    // Painted again from the regions already held, as the loop itself did not change during the
    // preview.
    paintRegions();
    if (context_.bus)
        context_.bus->publish(MoldPreviewControlsVisibleEvent {false});
    hint(moldMessage("ort_mold_back_to_spline_hint"), 3000);
    render();
}

void MoldHandler::confirm()
{
    if (!previewActive_ || !previewPolyData_ || !context_.commands) {
        if (context_.bus)
            context_.bus->publish(MoldConfirmFinishedEvent {false});
        return;
    }
    // Keeps the mesh alive past removePreview, which drops previewPolyData_; the command and the
    // closing hint both use it.
    vtkSmartPointer<vtkPolyData> mould = previewPolyData_;
    // The scan keeps no painted sides in its undo snapshot.
    prepareColouring(true);
    // Only a surface that was really installed ends the preview: a refused
    // command (locked history, scan gone) leaves the preview for another try.
    if (!context_.commands->executeCommand(
            std::make_unique<ApplyMoldCommand>(context_.scene, view(), mould))) {
        if (context_.bus)
            context_.bus->publish(MoldConfirmFinishedEvent {false});
        return;
    }
    removePreview();
    resetLoop();
    if (context_.bus) {
        context_.bus->publish(MoldPreviewControlsVisibleEvent {false});
        context_.bus->publish(MoldConfirmFinishedEvent {true});
    }
    hint(raiseHint("ort_mold_applied_hint", peakRaise(mould), depth_), 3500);
    render();
    if (queue_.empty())
        return;
    // With three queued lines, confirming index 0 loads 1, confirming 1 loads 2, and confirming 2
    // gives next = 3, which empties the queue and reports completion.
    const std::size_t next = queueIndex_ + 1;
    if (next < queue_.size()) {
        queueIndex_ = next;
        loadTrimLine(next);
    } else {
        queue_.clear();
        queueIndex_ = 0;
        publishTrimLineStatus(true, moldMessage("ort_mold_all_trimlines_applied"));
    }
}

void MoldHandler::clear()
{
    resetLoop();
    resetLandmarks();
    if (active_)
        prepareColouring(true);
    // Published after the landmarks are gone, so the status carries a picked count of 0.
    publishTrimLineStatus(true, moldMessage("ort_mold_cleared"));
    render();
}
