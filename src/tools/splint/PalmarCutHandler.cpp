/*
 * Drives the palmar cut from bus events through three kinds of background job. Activation starts
 * the field job, its result places the boundary handles for the current depth, edited handles feed
 * the loop job, and a cut request feeds the cut job, whose shell is held as a preview. Job bodies
 * work on captured copies and touch no member; finishField, finishLoop and finishCut take the
 * results over and write the shared state. A field or loop request that meets a running job sets a
 * pending flag and runs once afterwards, while a cut request in that case is dropped.
 */
#include "tools/splint/PalmarCutHandler.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/splint/PalmarCutEvents.h"
#include "tools/splint/SplintApplyJob.h"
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

#include <optional>
#include <utility>

namespace {

// Above this ratio the axis is still used, but the user is told that it is ambiguous: 0.7 brings
// the notice, exactly 0.6 does not.
constexpr double kPalmarAmbiguousEigenRatio = 0.6;

std::string palmarText(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// The status of a mesh a palmar kernel refused, naming why (a SplintInputChecks key).
std::string palmarRefusal(const std::string& errorKey)
{
    return Lang::tr("palmar_cut_status_refused_fmt").arg(Lang::tr(errorKey.c_str())).toStdString();
}

// The deep copy shares no arrays with the scene mesh, so a worker can read it while the main
// thread recolours or replaces the original.
vtkSmartPointer<vtkPolyData> palmarJobCopy(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    // The colouring of the tool is no part of the geometry the jobs work on,
    // and must not travel into the cut result.
    copy->GetPointData()->RemoveArray("PalmarCutMask");
    return copy;
}

// Without a context the hooks stay empty. The render hook keeps the raw context pointer and asks
// for the view at each call, so it follows a view that comes or goes later, but the context must
// outlive the editor.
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

} // namespace

// Reads the times of the points and cell arrays instead of the polydata's own time, because that
// one also moves when a point array such as the mask is touched. A null mesh gives the default
// stamp, with a null object and zero times.
PalmarMeshStamp palmarMeshStamp(vtkPolyData* mesh)
{
    PalmarMeshStamp stamp;
    if (!mesh)
        return stamp;
    stamp.object = mesh;
    stamp.points = mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
    // The newest array decides: with polys at time 120 and lines at 95, stamp.cells becomes 120.
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()})
        if (cells)
            stamp.cells = std::max(stamp.cells, cells->GetMTime());
    return stamp;
}

// The context is kept as a raw pointer and read again at each use, so it must outlive the handler.
// No event is subscribed here; that takes a separate call of subscribeEvents.
PalmarCutHandler::PalmarCutHandler(const PalmarCutToolContext* context)
    : context_(context)
    , editor_(context ? context->sceneModel : nullptr, palmarEditorView(context))
    , fieldRunner_(splint::splintJobServices(context))
    , loopRunner_(splint::splintJobServices(context))
    , cutRunner_(splint::splintJobServices(context))
{
}

PalmarCutHandler::~PalmarCutHandler()
{
    // The renderer holds its own reference to the actor, so releasing previewActor_ alone would
    // leave the preview in the scene.
    if (previewActor_)
        if (vtkRenderer* r = renderer())
            r->RemoveActor(previewActor_);
    editor_.setMeshAndLocator(nullptr, nullptr);
}

// Null without a context, with an empty hook, or when the hook itself has no renderer; callers
// test the result before using it.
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

// A pending flag counts as busy too, because its re-run starts only when the running job reports
// back.
bool PalmarCutHandler::isBusy() const
{
    return fieldRunner_.running() || fieldPending_ || loopRunner_.running() || loopPending_ || isCutBusy();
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
    // A drag is also ignored while a cut job runs, as that job has already taken its copy of the
    // keep field.
    bus->subscribe<PalmarCutHandleDragEvent>([this](PalmarCutHandleDragEvent& e) {
        if (active_ && fieldReady_ && !previewShown_ && !isCutBusy())
            editor_.onHandleDrag(e.x, e.y);
    });
    // Passed on without a state test, so that a drag begun before a preview or a deactivation can
    // still be ended.
    bus->subscribe<PalmarCutHandleDragEndEvent>(
        [this](PalmarCutHandleDragEndEvent&) { editor_.onHandleDragEnd(); });
    bus->subscribe<PalmarCutHandleInsertEvent>([this](PalmarCutHandleInsertEvent& e) {
        if (active_ && fieldReady_ && !previewShown_)
            editor_.onHandleInsert(e.x, e.y);
    });
    // Rebuilding at the unchanged depth is what discards the user's edits, since it ends by
    // replacing the handles with ones from the level set.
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

// active_ is set before the mesh is checked, so without a usable scan the tool stays open, says
// why and reports itself not ready. The side goes back to unflipped, while depthMm_ keeps its last
// value.
void PalmarCutHandler::activate()
{
    active_ = true;
    editor_.setOnChanged([this]() { onLoopEdited(); });
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    // Three points are the least accepted, as fewer cannot span a surface.
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() <= 2) {
        fieldReady_ = false;
        publishReady(false);
        publishStatus(false, palmarText("palmar_cut_status_no_mesh"));
        return;
    }
    unitFactor_ = splint::unitFactor(mesh->polyData);
    // The axis is estimated by the field job (the better part of a second on
    // a hand scan of half a million points): the step opens at once.
    axis_ = {};
    axisKnown_ = false;
    flip_ = false;
    computeFieldAsync();
}

bool PalmarCutHandler::takeAxisEstimate(const splint::PalmarAxisEstimate& axis)
{
    axis_ = axis;
    axisKnown_ = true;
    if (!axis_.valid) {
        fieldReady_ = false;
        // Closes the started event that computeFieldAsync published; the reason follows separately
        // as a status event.
        publishFinished(false, {});
        publishReady(false);
        // A scan the cut refuses says why; otherwise the axis was not found.
        publishStatus(false,
            axis_.errorKey.empty() ? palmarText("palmar_cut_status_no_axis") : palmarRefusal(axis_.errorKey));
        return false;
    }
    // Sent as a success because the field is still built from this axis; the user may only want to
    // check the side.
    if (axis_.eigenRatio > kPalmarAmbiguousEigenRatio)
        publishStatus(true, palmarText("palmar_cut_status_axis_ambiguous"));
    return true;
}

void PalmarCutHandler::deactivate()
{
    // Cleared first, since the field and loop callbacks test it before they publish a result or
    // start another run.
    active_ = false;
    // Nothing of a running job reaches the closed tool; the cut says it was cancelled.
    fieldPending_ = false;
    loopPending_ = false;
    fieldRunner_.cancel();
    loopRunner_.cancel();
    cutRunner_.cancel();
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    // The scan gets its own colouring back on both paths; after a preview its actor must also be
    // made visible again, which hidePreview does.
    if (previewShown_) {
        hidePreview();
        if (mesh)
            maskOverlay_.restore(*mesh);
        publishPreviewControls(false);
    } else if (mesh) {
        maskOverlay_.restore(*mesh);
    }
    // The distances, the cut field and the depth index describe one mesh and one direction, so
    // they are dropped together.
    fieldReady_ = false;
    dist_.clear();
    cutField_.reset();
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
    // The address alone is not enough, because a new mesh can be allocated where a deleted one
    // was. VTK's modification times only grow, so the time of the points tells the two apart.
    if (!locator_ || locatorMesh_ != mesh || locatorPointsStamp_ != pointsStamp) {
        locator_ = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator_->SetDataSet(mesh);
        locator_->BuildLocator();
        // Point-to-cell links are what neighbour queries on a vtkPolyData need, and they are not
        // made along with the cells, so they are renewed together with the locator.
        mesh->BuildLinks();
        locatorMesh_ = mesh;
        locatorPointsStamp_ = pointsStamp;
    }
    editor_.setMeshAndLocator(mesh, locator_);
}

/// What the field job hands back: the distances with their depth index, or
/// why the kernel refused the mesh.
struct PalmarCutHandler::FieldOutcome {
    std::optional<splint::PalmarAxisEstimate> axis; ///< when the job estimated it
    // finishField accepts these only with exactly one value per mesh point; empty means that the
    // kernel refused or the job ended early.
    std::vector<double> distances;
    vtkSmartPointer<vtkPolyData> patch; ///< the palmar surface the distances are measured to
    // Kept so that applyCut can tell whether the stored field belongs to the side being cut.
    std::array<double, 3> direction {};
    std::shared_ptr<const splint::PalmarDepthIndex> depthIndex;
    std::string errorKey;
};

// The keep values are per point, 1 for kept and 0 for cut. finishLoop takes any size other than
// the mesh's point count as a failed loop.
struct PalmarCutHandler::LoopOutcome {
    std::vector<double> keep;
    std::string errorKey;
};

// A null shell marks the failure. The key may then name the reason; if it is empty, the general
// failure text is shown.
struct PalmarCutHandler::CutOutcome {
    vtkSmartPointer<vtkPolyData> shell;
    std::string errorKey;
};

// Looks the mesh up again instead of keeping a pointer, so a scan that was removed, replaced or
// reshaped while the job ran does not match.
bool PalmarCutHandler::meshMatches(const PalmarMeshStamp& stamp) const
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    return mesh && mesh->polyData && palmarMeshStamp(mesh->polyData) == stamp;
}

// Takes a snapshot of the mesh, the axis and the side and starts the field job on it. While one
// runs, only fieldPending_ is set, and the re-run reads flip_ afresh: switching to the other side
// and back during one run costs a single extra job, for the last side chosen.
void PalmarCutHandler::computeFieldAsync()
{
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData)
        return;
    // The old field is unusable from here on: handle events and depth changes test this flag, so
    // they wait for the new result.
    fieldReady_ = false;
    publishReady(false);
    if (fieldRunner_.running()) {
        fieldPending_ = true;
        if (context_->bus)
            context_->bus->publish(PalmarCutStartedEvent {});
        return;
    }
    fieldPending_ = false;
    auto copy = palmarJobCopy(mesh->polyData);
    // Taken from the scene mesh and not from the copy, because the stamp includes the object's
    // address.
    const PalmarMeshStamp stamp = palmarMeshStamp(mesh->polyData);
    std::optional<splint::PalmarAxisEstimate> known;
    // A change of side on the same mesh comes through here with the axis known, and the job then
    // skips the estimate.
    if (axisKnown_)
        known = axis_;
    const bool flip = flip_;
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});

    ToolJob<FieldOutcome> job;
    job.leaseHistory = false; // the field only colours the scan
    job.work = [copy = std::move(copy), known, flip](const ToolJobControl& control) {
        FieldOutcome outcome;
        // outcome.axis stays empty when the axis was handed in, which tells finishField that there
        // is no new estimate to take over.
        if (!known) {
            outcome.axis = splint::estimatePalmarAxis(copy);
            // Without a valid axis there is no direction to work along, and after a cancel the
            // remaining steps would be wasted; both leave with empty distances.
            if (!outcome.axis->valid || control.cancelled())
                return outcome;
        }
        const auto direction = splint::palmarDirection(known ? *known : *outcome.axis, flip);
        auto patch = splint::extractPalmarSurface(
            copy, direction, splint::kPalmarPatchAngleDegrees, &outcome.errorKey);
        if (patch)
            outcome.distances
                = splint::computePalmarDistances(copy, patch, &outcome.errorKey, control.cancelFlag());
        outcome.patch = patch;
        outcome.direction = direction;
        // Built in the worker from the same copy and distances, so that the main thread does not
        // spend time on it.
        if (!outcome.distances.empty())
            outcome.depthIndex = std::make_shared<const splint::PalmarDepthIndex>(copy, outcome.distances);
        return outcome;
    };
    job.stillCurrent = [this, stamp] { return meshMatches(stamp); };
    job.onResult = [this](FieldOutcome outcome) { finishField(std::move(outcome)); };
    // The queued request is looked at first, however the job ended, because a newer run replaces
    // anything this one could report. Otherwise a stale result only closes the started event, and
    // a real failure also brings a status text.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (rerunPendingField() || end == ToolJobEnd::Cancelled || !active_)
            return;
        if (end == ToolJobEnd::Stale)
            publishFinished(false, {});
        else
            fieldFailed({});
    };
    fieldRunner_.start(std::move(job));
}

// The flag is cleared before the restart, so the new run does not queue itself again. The result
// is true even if the tool has closed and nothing was started, which tells the caller to drop its
// own outcome either way.
bool PalmarCutHandler::rerunPendingField()
{
    if (!fieldPending_)
        return false;
    fieldPending_ = false;
    if (active_)
        computeFieldAsync();
    return true;
}

// Leaves the tool open but not ready. The finished event carries no text; the status event names
// the refusal, or says that no surface was found if the key is empty.
void PalmarCutHandler::fieldFailed(const std::string& errorKey)
{
    fieldReady_ = false;
    publishFinished(false, {});
    publishReady(false);
    publishStatus(
        false, errorKey.empty() ? palmarText("palmar_cut_status_no_surface") : palmarRefusal(errorKey));
}

void PalmarCutHandler::finishField(FieldOutcome outcome)
{
    if (!active_)
        return;
    // The axis holds for the mesh the job read (the result is current), so
    // a queued re-run (the other side) starts from it.
    if (outcome.axis && !takeAxisEstimate(*outcome.axis)) {
        // A re-run for the other side would need the same missing axis, so the queued request is
        // dropped.
        fieldPending_ = false;
        return;
    }
    if (rerunPendingField())
        return;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    // The values are indexed by point id later on, so a field of another length is a failure just
    // as an empty one is.
    if (outcome.distances.empty()
        || static_cast<vtkIdType>(outcome.distances.size()) != mesh->polyData->GetNumberOfPoints()) {
        fieldFailed(outcome.errorKey);
        return;
    }
    // The cut takes the same surface and distances instead of making them again.
    cutField_ = std::make_shared<splint::PalmarCutField>(
        splint::PalmarCutField {std::move(outcome.patch), outcome.distances});
    cutFieldDirection_ = outcome.direction;
    // Moved only now, after the cut field above took its copy; the other way round that copy would
    // be empty.
    dist_ = std::move(outcome.distances);
    depthIndex_ = std::move(outcome.depthIndex);
    // The flag and the locator must both be in place before rebuildLoopForDepth: isDepthFeasible
    // answers false without either, and every depth would then look infeasible.
    fieldReady_ = true;
    ensureLocator(mesh->polyData);
    maskOverlay_.install(*mesh);
    rebuildLoopForDepth(depthMm_);
    publishFinished(true, {});
    publishReady(true);
}

// The depth is stored before the side is compared, so that a field job started here finds the new
// depth when finishField rebuilds the loop.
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
    // Compared in mesh units with the level last relaxed. At a unit factor of 1, asking for 12
    // again only recolours and keeps edited handles, while 13 relaxes anew and replaces them.
    if (lastRelaxedLevel_ != unitFactor_ * depthMm)
        rebuildLoopForDepth(depthMm);
    else
        updateMaskPreview(depthMm);
}

// Samples a curve through the handles, maps the samples to mesh points and gives ids and curve to
// the loop job. With too few handles, samples or distinct points it returns without an event and
// leaves the present keep field as it is.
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
    // Neighbouring samples often share their nearest point. The ids 5, 5, 9, 12, 12, 5 become 5,
    // 9, 12, 5, and the test after the loop removes the last 5, so 5, 9, 12 remains with its
    // closing step implied.
    for (const auto& p : curve) {
        const vtkIdType id = locator_->FindClosestPoint(p.data());
        if (id >= 0 && (ids.empty() || ids.back() != id))
            ids.push_back(id);
    }
    if (ids.size() > 2 && ids.front() == ids.back())
        ids.pop_back();
    if (ids.size() <= 2)
        return;
    // The curve is not stored for later: finishLoop calls this method again, which then samples
    // the handles as they stand at that time.
    if (loopRunner_.running()) {
        loopPending_ = true;
        return;
    }
    loopPending_ = false;
    auto copy = palmarJobCopy(poly);
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});
    ToolJob<LoopOutcome> job;
    job.leaseHistory = false; // the keep field only colours the scan
    // dist_ is captured by copy, as a new field may replace it while the worker still reads.
    job.work = [copy = std::move(copy), distances = dist_, ids = std::move(ids), curve = std::move(curve)](
                   const ToolJobControl&) {
        LoopOutcome outcome;
        outcome.keep = splint::computeLoopKeepField(copy, distances, ids, curve, &outcome.errorKey);
        return outcome;
    };
    job.onResult = [this](LoopOutcome outcome) { finishLoop(std::move(outcome.keep), outcome.errorKey); };
    // A stop other than a cancel is treated like an empty result, so finishLoop either runs the
    // queued edit or goes back to the last good loop.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end == ToolJobEnd::Cancelled)
            loopPending_ = false; // the loop was cleared or the tool closed
        else
            finishLoop({}, {});
    };
    loopRunner_.start(std::move(job));
}

// A queued edit makes this result outdated, so it is discarded and the loop is computed again from
// the present handles.
void PalmarCutHandler::finishLoop(std::vector<double> keep, const std::string& errorKey)
{
    if (loopPending_) {
        loopPending_ = false;
        if (active_)
            updateLoopKeepField();
        return;
    }
    if (!active_)
        return;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (mesh && mesh->polyData
        && static_cast<vtkIdType>(keep.size()) == mesh->polyData->GetNumberOfPoints()) {
        loopKeep_ = std::move(keep);
        // Handles and keep field are saved as a pair, for going back to when a later edit fails to
        // split the mesh.
        lastGoodLoop_ = editor_.snapshot();
        lastGoodKeep_ = loopKeep_;
        updateMaskPreview(depthMm_);
        // Carries the text that rebuildLoopForDepth left, such as a snapped depth; clearing it
        // afterwards keeps it from being repeated after the next edit.
        publishFinished(true, pendingStatus_);
        pendingStatus_.clear();
        render();
        return;
    }
    pendingStatus_.clear();
    // Both halves go back together, otherwise the colouring would not belong to the handles on
    // screen.
    if (lastGoodLoop_.handles.size() > 2 && !lastGoodKeep_.empty()) {
        editor_.restore(lastGoodLoop_);
        loopKeep_ = lastGoodKeep_;
        updateMaskPreview(depthMm_);
    }
    publishFinished(true, {});
    publishStatus(
        false, errorKey.empty() ? palmarText("palmar_cut_status_loop_no_split") : palmarRefusal(errorKey));
    render();
}

// Collects everything the cut depends on and starts the job; the scan's geometry stays as it is
// until confirmCut.
void PalmarCutHandler::applyCut(double depthMm, bool flip)
{
    if (!active_ || previewShown_ || cutRunner_.running())
        return;
    Mesh* mesh = scene::defaultMesh(context_ ? context_->sceneModel : nullptr);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() <= 2 || !axis_.valid) {
        publishFinished(false, palmarText("palmar_cut_status_no_mesh"));
        return;
    }
    flip_ = flip;
    depthMm_ = depthMm;
    if (context_->bus)
        context_->bus->publish(PalmarCutStartedEvent {});
    vtkPolyData* poly = mesh->polyData;
    const auto n = static_cast<size_t>(poly->GetNumberOfPoints());
    // Three or more handles mean that a loop is on screen, so a cut without its keep field would
    // ignore it and is refused. This also covers a first loop job that has not delivered yet. With
    // fewer handles the keep field may be empty and the depth level is used.
    if (loopKeep_.size() != n && editor_.handles().size() >= 3) {
        publishFinished(false, palmarText("palmar_cut_status_loop_unusable"));
        return;
    }
    auto copy = palmarJobCopy(poly);
    const PalmarMeshStamp stamp = palmarMeshStamp(poly);
    const auto direction = splint::palmarDirection(axis_, flip_);
    // Millimetres to mesh units: 12 mm at a factor of 0.1 gives a level of 1.2.
    const double level = depthMm_ * unitFactor_;
    std::vector<double> keep = loopKeep_.size() == n ? loopKeep_ : std::vector<double> {};
    std::vector<double> offset;
    // An offset of nothing but zeros has no effect, so it is left empty; the first other value
    // copies the whole vector.
    for (double v : keepOffset_)
        if (v != 0.0) {
            offset = keepOffset_;
            break;
        }
    ToolJob<CutOutcome> job;
    job.leaseHistory = false; // a preview: confirming it is what enters the history
    // The field of this mesh and direction, when the field step has it: a
    // copy of its surface, as the tool keeps the field and a cancelled cut
    // may still read its own.
    std::shared_ptr<const splint::PalmarCutField> field
        = fieldReady_ && cutField_ && cutFieldDirection_ == direction && cutField_->distances.size() == n
        ? std::make_shared<const splint::PalmarCutField>(splint::PalmarCutField {
            cutField_->patch ? palmarJobCopy(cutField_->patch) : nullptr, cutField_->distances})
        : nullptr;
    // The captures own all inputs for as long as the job lives. The kernel gets a plain pointer to
    // the field, which is null when the stored one belongs to another side or point count.
    job.work = [copy = std::move(copy), direction, level, keep = std::move(keep), offset = std::move(offset),
                   field = std::move(field)](const ToolJobControl&) {
        CutOutcome outcome;
        outcome.shell = splint::computePalmarCut(copy, direction, keep, offset,
            splint::kPalmarPatchAngleDegrees, level, &outcome.errorKey, field.get());
        return outcome;
    };
    job.stillCurrent = [this, stamp] { return meshMatches(stamp); };
    job.onResult = [this](CutOutcome outcome) { finishCut(std::move(outcome.shell), outcome.errorKey); };
    // Unlike the field job, a cancelled cut is reported as well, because the user asked for this
    // result.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        const char* key = end == ToolJobEnd::Cancelled ? "palmar_cut_status_cancelled"
            : end == ToolJobEnd::Stale                 ? "palmar_cut_status_mesh_changed"
                                                       : "palmar_cut_status_failed";
        publishFinished(false, palmarText(key));
    };
    cutRunner_.start(std::move(job));
}

void PalmarCutHandler::finishCut(vtkSmartPointer<vtkPolyData> result, const std::string& errorKey)
{
    if (!result) {
        publishFinished(
            false, errorKey.empty() ? palmarText("palmar_cut_status_failed") : palmarRefusal(errorKey));
        return;
    }
    // Must be set before showPreview, which draws from it.
    previewPolyData_ = result;
    showPreview();
    // Set even if there was no renderer to draw in, so the result can still be confirmed. While it
    // is true, handle edits, depth changes and further cuts are ignored.
    previewShown_ = true;
    publishFinished(true, {});
    publishPreviewControls(true);
    render();
}
