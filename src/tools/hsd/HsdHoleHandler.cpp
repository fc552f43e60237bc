// The hole tool: preview, the cut on its worker, and the tool's life cycle.
// The region editing is in HsdHoleHandlerRegions.cpp.

#include "tools/hsd/HsdHoleHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/BackgroundBusySign.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/common/UserReason.h"
#include "tools/crop/CropSpline.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <QtGlobal>

#include <utility>

namespace {

// Bus events drive the code here. A Generate request has a hole layout computed, on a worker when
// a dispatcher exists and inline otherwise, and showPreview puts the outcome in the scene. An
// Apply passes the checks in applyHoles, which orders a layout first when the lock seats need one;
// startHoleCut then hands a deep copy to the cut's worker and finishHoleCut installs the result.
// The two paths share params_, whose keep-out points the layout supplies and the cut reads. They
// are coordinated by previewGeneration_, keepOutFor_ and applyWaiting_.
constexpr const char* kHistorySource = "hsd_hole";

// Copies the context's pointers once, for the constructor. A context field changed later reaches
// the code that reads context_, but not what goes through scene_. A null context gives a default
// RegionToolContext.
RegionToolContext holeSceneContext(const HsdHoleContext* c)
{
    RegionToolContext scene;
    if (!c)
        return scene;
    scene.scene = c->meshModule;
    scene.bus = c->bus;
    scene.viewport = c->viewport;
    scene.commands = c->commands;
    scene.sceneView = c->sceneView;
    scene.renderer = c->renderer;
    return scene;
}

/// The layout's worker services: those of the cut without the gate (a
/// preview changes nothing, so other tools may run beside it).
ToolJobServices holePreviewServices(const HsdHoleContext* context, HsdWorkerLauncher launcher)
{
    ToolJobServices services = hsdJobServices(context, std::move(launcher));
    services.gate = nullptr;
    return services;
}

/// Points of `mesh` over each lock seat's footprint, which the holes keep clear of.
std::vector<std::array<double, 3>> holeKeepOutPoints(vtkPolyData* mesh, const HsdLidSeatDefinedEvent& seats)
{
    std::vector<std::array<double, 3>> points;
    // An empty result is valid here and means that no point has to be kept clear.
    if (!seats.defined || !mesh || mesh->GetNumberOfCells() == 0)
        return points;
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    // A grid over the lock's footprint: 19 mm along the seam, 51 mm across it.
    for (const LidSeatEntry& entry : seats.seats) {
        const LidLockFrame& f = entry.seat.frame;
        // u takes the 7 values -9, -6 to 9 and s the 18 values -26, -23 to 25, so each seat adds
        // 126 points.
        for (int u = -9; u <= 9; u += 3)
            for (int s = -26; s <= 25; s += 3) {
                double q[3];
                for (int k = 0; k < 3; ++k)
                    q[k] = f.origin[static_cast<std::size_t>(k)] + u * f.along[static_cast<std::size_t>(k)]
                        + s * f.across[static_cast<std::size_t>(k)];
                std::array<double, 3> closest {0.0, 0.0, 0.0};
                vtkIdType cell = -1;
                int subId = 0;
                double d2 = 0.0;
                // The grid lies in the plane of the seat's frame, so each grid point is moved to
                // the nearest point of the mesh. Two of them may land on the same spot; duplicates
                // are kept.
                locator->FindClosestPoint(q, closest.data(), cell, subId, d2);
                points.push_back(closest);
            }
    }
    return points;
}

} // namespace

// Nothing is subscribed here: the handler answers bus requests only after activate or
// subscribeToEvents. Both runners start with an empty launcher, which setWorkerLauncherForTesting
// can replace.
HsdHoleHandler::HsdHoleHandler(HsdHoleContext* context)
    : context_(context)
    , scene_(holeSceneContext(context))
    , cuts_(std::make_unique<ToolJobRunner>(hsdJobServices(context, {})))
    , previews_(std::make_unique<ToolJobRunner>(holePreviewServices(context, {})))
    , loopSpline_(std::make_unique<CropSpline>(context ? context->bus : nullptr,
          context ? context->viewport : nullptr, context ? context->meshModule : nullptr))
    , cutJob_(&runHoleCut)
{
    if (context && context->renderer)
        loopSpline_->setRenderer(context->renderer);
}

HsdHoleHandler::~HsdHoleHandler()
{
    // Unsubscribing comes first because the subscribed lambdas capture this, and some of them use
    // the runners that are reset next.
    if (context_ && context_->bus)
        for (std::uint64_t id : subscriptions_)
            context_->bus->unsubscribe(id);
    // Cancels a running cut and gives back its lease before the history is
    // edited below; the gate is freed for the other tools.
    cuts_.reset();
    previews_.reset();
    setBusySign(false);
    // The marker commands in the history point at this handler's loop spline
    // and closed flag; the history outlives the tools of a workspace.
    if (context_ && context_->commands)
        context_->commands->removeCommandsByCategory("marker");
}

// ---- ITool ------------------------------------------------------------------------------------

void HsdHoleHandler::activate()
{
    // Regions and the last parameters survive an activation. Resetting keepOutFor_ means that,
    // with lock seats defined, the next Apply has the surface laid out again before it cuts.
    active_ = true;
    removePreviewActors();
    keepOutFor_.reset();
    subscribeToEvents();
}

// The bus subscriptions stay in place, so an inactive tool still records new lock seats.
void HsdHoleHandler::deactivate()
{
    active_ = false;
    if (regionMode_)
        leaveRegionMode();
    clearRegions();
    clearPreview();
}

void HsdHoleHandler::refresh()
{
    generatePreview(params_);
}

// Wraps the handler as a std::function and keeps the id for the destructor. It uses context_->bus
// unchecked, so it may be called only after the null test in subscribeToEvents.
template <typename E, typename F> void HsdHoleHandler::listen(F handler)
{
    subscriptions_.push_back(context_->bus->subscribe<E>(std::function<void(E&)>(std::move(handler))));
}

void HsdHoleHandler::subscribeToEvents()
{
    // The flag keeps a second activation from registering every handler twice, which would run
    // each request twice. Without a bus it stays false, so a later call can still subscribe.
    if (subscribed_ || !context_ || !context_->bus)
        return;
    subscribed_ = true;
    listen<HsdLidSeatDefinedEvent>([this](HsdLidSeatDefinedEvent& e) {
        lockSeats_ = e;
        keepOutFor_.reset(); // the footprint is laid out again for the new seats
    });
    listen<HsdHoleGenerateRequestedEvent>([this](HsdHoleGenerateRequestedEvent& e) {
        // Starts from fresh parameters, so no keep-out point of an earlier layout is carried
        // along; showPreview fills them in from the new one.
        HoleParams p;
        p.minRadiusMm = e.minRadiusMm;
        p.maxRadiusMm = e.maxRadiusMm;
        p.falloffMm = e.falloffMm;
        p.bridgeGapMm = e.bridgeGapMm;
        p.borderOffsetMm = e.borderOffsetMm;
        p.shapeSides = e.shapeSides;
        p.spiral = e.patternMode == 1;
        generatePreview(p);
    });
    listen<HsdHoleApplyRequestedEvent>([this](HsdHoleApplyRequestedEvent&) { applyHoles(); });
    listen<HsdHoleClearRequestedEvent>([this](HsdHoleClearRequestedEvent&) {
        clearRegions();
        clearPreview();
    });
    listen<HsdHoleRegionActivateRequestedEvent>(
        [this](HsdHoleRegionActivateRequestedEvent&) { startRegionMode(); });
    listen<HsdHoleRegionDeactivateRequestedEvent>(
        [this](HsdHoleRegionDeactivateRequestedEvent&) { stopRegionMode(); });
    listen<HsdHoleRegionClickedEvent>(
        [this](HsdHoleRegionClickedEvent& e) { onRegionClick(e.x, e.y, e.renderer); });
    listen<HsdHoleRegionGrabProbeEvent>(
        [this](HsdHoleRegionGrabProbeEvent& e) { onRegionGrabProbe(e.x, e.y, e.renderer); });
    listen<HsdHoleRegionHoverEvent>(
        [this](HsdHoleRegionHoverEvent& e) { onRegionHover(e.x, e.y, e.renderer); });
    listen<HsdHoleRegionMarkerDragEvent>(
        [this](HsdHoleRegionMarkerDragEvent& e) { onRegionMarkerDrag(e.index, e.x, e.y); });
    listen<HsdHoleRegionMarkerDragEndEvent>(
        [this](HsdHoleRegionMarkerDragEndEvent& e) { onRegionMarkerDragEnd(e.index); });
    listen<HsdHoleRegionFinishRequestedEvent>([this](HsdHoleRegionFinishRequestedEvent&) { finishRegion(); });
    listen<HsdHoleRegionEditRequestedEvent>(
        [this](HsdHoleRegionEditRequestedEvent& e) { editRegion(e.index); });
    listen<HsdHoleRegionDeleteRequestedEvent>(
        [this](HsdHoleRegionDeleteRequestedEvent& e) { deleteRegion(e.index); });
    listen<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) {
        // With nothing drawn there is nothing to discard, and a step change then passes without
        // touching the region state.
        if (!regionMode_ && regions_.empty() && !loopClosed_)
            return;
        leaveRegionMode();
        clearRegions();
    });
    listen<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        // Ids 0 and 47 leave the region mode alone. Another id, say 12, ends it and drops the
        // regions.
        if (!regionMode_ || e.toolId == 0 || e.toolId == kRegionToolId)
            return;
        regionMode_ = false;
        clearRegions();
    });
}

// ---- preview ----------------------------------------------------------------------------------

HsdHoleHandler::PreviewLayout HsdHoleHandler::layOutPreview(vtkPolyData* mesh, HoleParams params,
    const std::vector<HoleRegionInput>& regions, const HsdLidSeatDefinedEvent& seats, const std::atomic<bool>* cancel)
{
    // Works from its arguments alone, so the same code serves the worker and the inline calls on
    // the main thread. params is a copy because the keep-out points are added to it.
    PreviewLayout layout;
    layout.keepOut = holeKeepOutPoints(mesh, seats);
    params.keepOutPoints = layout.keepOut;
    const vtkSmartPointer<vtkPolyData> surface = prepareHoleMesh(mesh, cancel);
    if (!surface)
        return layout; // cancelled
    const HoleRegionCells cells = holeRegionCells(surface, regions, cancel);
    // Regions that resolve to no cell are reported separately, so the viewer can be told about the
    // region rather than about a layout without holes.
    if (!regions.empty() && cells.unionSet.empty()) {
        layout.regionEmpty = true;
        return layout;
    }
    // A null cell set stands for the whole shell, and is passed only when no region was given.
    layout.points = computeHoleLayout(surface, params, regions.empty() ? nullptr : &cells.unionSet, cells.perRegion);
    return layout;
}

void HsdHoleHandler::generatePreview(const HoleParams& params)
{
    // Several callers pass params_ itself, so this can be a self-assignment. The values are stored
    // even when the request is refused below, and a later refresh uses them.
    params_ = params;
    const std::vector<HoleRegionInput> inputs = collectRegions();
    const bool wholeInRegionMode = regionMode_ && inputs.empty();
    if (wholeInRegionMode) {
        MarkerHandler* handler = markers();
        // Something is drawn but no closed region comes of it, so a layout of the whole shell
        // would not match the drawing. One case is a single stored region being edited while its
        // loop is open: collectRegions leaves it out although regions_ holds it. With nothing
        // drawn at all, the whole shell is previewed under its own status.
        if (!regions_.empty() || loopClosed_ || (handler && !handler->markers.empty())) {
            publishPreview(false, 0, "hsd_hole_status_close_region");
            return;
        }
    }
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh) {
        publishPreview(false, 0, "hsd_hole_status_no_mesh");
        return;
    }
    const char* statusKey
        = wholeInRegionMode ? "hsd_hole_status_preview_whole" : "hsd_hole_status_preview_ready";
    // Moved on before the cancel, so a stop reported for the old layout finds a foreign generation
    // and leaves the busy sign and a waiting Apply alone.
    const std::uint64_t generation = ++previewGeneration_;
    previews_->cancel(); // a layout of earlier values: its result is dropped
    // Without a dispatcher a worker could not hand its result back, so the layout runs here and
    // blocks until it is done.
    if (!context_ || !context_->dispatcher) {
        showPreview(layOutPreview(mesh, params_, inputs, lockSeats_, nullptr), statusKey);
        return;
    }
    // The worker reads this copy, since the main thread may edit or replace the live mesh while
    // the layout runs.
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh);
    HsdLidSeatDefinedEvent seats = lockSeats_; // the layout needs the seats' frames only
    seats.seats = seatsWithoutLockMeshes(std::move(seats.seats));
    ToolJob<PreviewLayout> job;
    job.leaseHistory = false; // a preview changes nothing
    job.work = [snapshot = std::move(snapshot), params = params_, inputs, seats = std::move(seats)](
                   const ToolJobControl& control) {
        return layOutPreview(snapshot, params, inputs, seats, control.cancelFlag());
    };
    // The revision is taken from the live mesh, not from the snapshot, because it is compared with
    // the live mesh later. A result counts only if no newer layout or clear came and the surface
    // is unchanged.
    job.stillCurrent = [this, generation, revision = SurfaceRevision::of(mesh)] {
        return generation == previewGeneration_ && revision.isCurrent(defaultPolyData());
    };
    job.onResult = [this, statusKey](PreviewLayout layout) { showPreview(std::move(layout), statusKey); };
    job.onStopped = [this, generation](ToolJobEnd end, const std::string&) {
        if (generation != previewGeneration_)
            return; // superseded or cleared
        setBusySign(false);
        // The generation still matches here, so it was the surface that changed. applyWaiting_
        // stays set across the restart, and a waiting Apply is taken up when the new layout is
        // shown.
        if (end == ToolJobEnd::Stale) {
            generatePreview(params_); // the surface changed meanwhile: lay it out as it is now
            return;
        }
        vtkPolyData* now = defaultPolyData();
        if (end == ToolJobEnd::LaunchFailed && now) { // no worker: lay it out here
            showPreview(layOutPreview(now, params_, collectRegions(), lockSeats_, nullptr),
                "hsd_hole_status_preview_ready");
            return;
        }
        const char* why = now ? "hsd_hole_status_preview_failed" : "hsd_hole_status_no_mesh";
        publishPreview(false, 0, why);
        // Without the lock seats' footprint the cut could open a vent over a lock.
        if (std::exchange(applyWaiting_, false))
            publishFinished(false, why);
    };
    // Raised before the start: if start reports a stop at once, onStopped lowers the sign, and
    // raising it afterwards would leave it up.
    setBusySign(true);
    previews_->start(std::move(job));
}

void HsdHoleHandler::showPreview(PreviewLayout layout, const char* statusKey)
{
    setBusySign(false);
    // The keep-out points and keepOutFor_ have to be stored before the waiting Apply runs at the
    // end. applyHoles tests keepOutFor_ and would otherwise order one layout after another.
    params_.keepOutPoints = std::move(layout.keepOut);
    keepOutFor_ = SurfaceRevision::of(defaultPolyData()); // laid out on the surface as it is now
    removePreviewActors();
    if (layout.regionEmpty) {
        render();
        publishPreview(false, 0, "hsd_hole_status_region_empty");
    } else {
        previewActors_ = placement_.buildPreviewActors(
            layout.points, params_.shapeSides, params_.maxRadiusMm, params_.maxRadiusMm);
        if (ortivex::ISceneView* v = view())
            for (const auto& actor : previewActors_)
                v->addActor(actor);
        render();
        publishPreview(true, static_cast<int>(layout.points.size()), statusKey);
    }
    // The flag is cleared before the call because applyHoles may set it again for a further
    // layout.
    if (std::exchange(applyWaiting_, false))
        applyHoles();
}

void HsdHoleHandler::setBusySign(bool on)
{
    setBackgroundBusySign(context_ ? context_->bus : nullptr, busySign_, on, "hsd_hole_preview_busy");
}

void HsdHoleHandler::removePreviewActors()
{
    // The actors leave the view before the list is cleared, as the list is what identifies them
    // for removal.
    if (ortivex::ISceneView* v = view())
        for (const auto& actor : previewActors_)
            v->removeActor(actor);
    previewActors_.clear();
}

void HsdHoleHandler::clearPreview()
{
    // An Apply waiting at the gate or for the layout is withdrawn, with the
    // layout; a running cut goes on.
    if (context_ && context_->gate)
        context_->gate->cancelPending(cuts_.get());
    // A running layout now belongs to an older generation, so its result is dropped and its
    // onStopped returns early. That is why the waiting Apply and the busy sign are reset by hand
    // below.
    ++previewGeneration_;
    previews_->cancel();
    applyWaiting_ = false;
    // The points stay in params_ but no longer count as laid out, so with lock seats the next
    // Apply makes a new layout.
    keepOutFor_.reset();
    setBusySign(false);
    removePreviewActors();
    render();
}

// ---- cut --------------------------------------------------------------------------------------

void HsdHoleHandler::applyHoles()
{
    if (cuts_->running())
        return; // this handler's cut runs; a second Apply does nothing
    if (previews_->running()) {
        applyWaiting_ = true; // the cut keeps clear of the lock seats the layout finds
        return;
    }
    MarkerHandler* handler = markers();
    // Only an open loop exists, so a cut now would cover the whole shell in the middle of drawing
    // a region. With stored regions the Apply is not stopped here.
    if (regionMode_ && regions_.empty() && !loopClosed_ && handler && !handler->markers.empty()) {
        publishFinished(false, "hsd_hole_status_close_region");
        return;
    }
    vtkPolyData* mesh = defaultPolyData();
    if (!mesh) {
        publishFinished(false, "hsd_hole_status_no_mesh");
        return;
    }
    // Without lock seats there is no keep-out to find and the cut starts at once. With them, the
    // last shown layout must have been made on this very surface.
    if (lockSeats_.defined && !(keepOutFor_ && keepOutFor_->isCurrent(mesh))) {
        // No layout of this surface yet (Apply without Generate, or the shell
        // changed since): the cut takes its keep-out from one, so lay it out
        // first, on its worker under the busy sign; the Apply goes on from there.
        applyWaiting_ = true;
        generatePreview(params_);
        // Three outcomes are possible. A running worker finishes the Apply later; an inline layout
        // has already cleared the flag and gone through showPreview. A flag still set with no
        // layout running means generatePreview returned early, and the Apply has to be ended here.
        if (applyWaiting_ && !previews_->running()) { // the layout was refused
            applyWaiting_ = false;
            publishFinished(false, "hsd_hole_status_close_region");
        }
        return;
    }
    startHoleCut(mesh);
}

void HsdHoleHandler::startHoleCut(vtkPolyData* source)
{
    auto work = vtkSmartPointer<vtkPolyData>::New();
    // The cut works on its own copy, so the surface on screen stays as it is until finishHoleCut
    // installs the result.
    work->DeepCopy(source);
    ToolJob<HoleCutJobResult> job;
    job.gateOperation = kOperationName;
    // The retry enters through applyHoles rather than here, so every check is made again and the
    // cut copies the mesh, regions and parameters of that later moment.
    job.retryWhenFree = [this] { applyHoles(); };
    job.onGateBusy = [this](const std::string& running) { publish(HsdHoleApplyBlockedEvent {running}); };
    // Parameters and regions are captured by value: edits made during the cut do not reach it. The
    // holes are laid out anew by the job instead of being taken from the preview.
    job.work
        = [cut = cutJob_, work = std::move(work), params = params_, inputs = collectRegions()](
              const ToolJobControl& control) {
              return cut(
                  work, params, inputs, [&control](int percent) { control.progress(percent); },
                  control.cancelFlag());
          };
    job.onProgress = [this](int percent) { publish(HsdHoleApplyProgressEvent {percent}); };
    job.onResult = [this, revision = SurfaceRevision::of(source)](
                       HoleCutJobResult result) { finishHoleCut(revision, std::move(result)); };
    // A refused history lease is announced with an event of its own, and the Apply still ends with
    // the usual finished event.
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        if (end == ToolJobEnd::HistoryLocked)
            publish(HistoryMutationRejectedEvent {kHistorySource, std::string()});
        publishFinished(false, "hsd_hole_status_cut_failed");
    };
    // Published only for a cut that really started; one held up at the gate is reported by
    // onGateBusy instead.
    if (cuts_->start(std::move(job)) == ToolJobRunner::Start::Started)
        publish(HsdHoleApplyStartedEvent {});
}

void HsdHoleHandler::finishHoleCut(const SurfaceRevision& source, HoleCutJobResult cut)
{
    // The result belongs to the surface the cut copied; a surface replaced or
    // edited in the meantime would be overwritten with a cut of an older shape.
    CommandManager* commands = context_->commands;
    const vtkSmartPointer<vtkPolyData>& result = cut.mesh;
    // The tests run in order: a missing or empty mesh never reaches installPatternCut. The surface
    // and stamp noted at the start let it recognise a changed mesh, and without a command manager
    // the callback returns false, which counts as not installed.
    const bool installed = result && result->GetNumberOfCells() > 0
        && installPatternCut(context_->meshModule, view(), source.surface, source.stamp, result,
            [commands](std::unique_ptr<ICommand> command) {
                return commands && commands->executeCommand(std::move(command));
            });
    if (!installed) { // regions and preview stay for another Apply
        // The failure is empty when the worker did deliver a mesh but it could not be installed;
        // nothing is logged then.
        if (!cut.failure.empty())
            qWarning("Hole cut: %s", cut.failure.detail.c_str());
        publishFinished(false, "hsd_hole_status_cut_failed", userReasonText(cut.failure).toStdString());
        return;
    }
    // Reached only after the install. clearPreview also resets keepOutFor_, so with lock seats a
    // further Apply lays out the perforated surface first.
    clearRegions();
    clearPreview();
    publishFinished(true, "hsd_hole_status_applied");
}

void HsdHoleHandler::setWorkerLauncherForTesting(WorkerLauncher launcher)
{
    // The launcher is copied into the first runner and moved into the second, so the two lines
    // must keep this order.
    previews_ = std::make_unique<ToolJobRunner>(holePreviewServices(context_, launcher));
    cuts_ = std::make_unique<ToolJobRunner>(hsdJobServices(context_, std::move(launcher)));
}

// ---- helpers ----------------------------------------------------------------------------------

template <typename E> void HsdHoleHandler::publish(E event)
{
    // Without a bus the event is dropped silently. It is taken by value because subscribers
    // receive it as a non-const reference.
    if (context_ && context_->bus)
        context_->bus->publish(event);
}

void HsdHoleHandler::publishPreview(bool ok, int holeCount, const char* statusKey)
{
    publish(HsdHolePreviewReadyEvent {ok, holeCount, statusKey});
}

void HsdHoleHandler::publishFinished(bool ok, const char* statusKey, std::string reason)
{
    publish(HsdHoleApplyFinishedEvent {ok, statusKey, std::move(reason)});
}

void HsdHoleHandler::publishLoopState()
{
    publish(HsdHoleRegionLoopStateChangedEvent {loopClosed_});
}

void HsdHoleHandler::publishRegionList()
{
    publish(HsdHoleRegionListChangedEvent {static_cast<int>(regions_.size()), editingIndex_});
}

void HsdHoleHandler::hint(const char* key, int durationMs)
{
    // The hint carries translated text, while the status events carry the key.
    publish(OverlayHintRequestedEvent {Lang::tr(key).toStdString(), durationMs});
}

void HsdHoleHandler::render()
{
    scene_.requestRender();
}

void HsdHoleHandler::setStyleGrabbedMarker(int id)
{
    CustomInteractorStyle* style = context_ ? context_->style : nullptr;
    if (!style && context_ && context_->viewport)
        style = context_->viewport->interactorStyle();
    if (style)
        style->grabbedHoleRegionMarker = id;
}

vtkRenderer* HsdHoleHandler::renderer() const
{
    return scene_.activeRenderer();
}

ortivex::ISceneView* HsdHoleHandler::view() const
{
    return scene_.activeView();
}

MarkerHandler* HsdHoleHandler::markers() const
{
    return context_ && context_->meshModule ? context_->meshModule->getMarkerHandler() : nullptr;
}

std::vector<HsdHoleHandler::Point> HsdHoleHandler::markerCentres() const
{
    return regionMarkerCentres(markers());
}

vtkPolyData* HsdHoleHandler::defaultPolyData() const
{
    // A mesh without points counts as no mesh. The pointer is borrowed and may go out of date when
    // the surface is replaced, so callbacks that run later ask for it again.
    Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr);
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() == 0)
        return nullptr;
    return mesh->polyData;
}
