/*
 * Runs the limb lengthening step: it hides the limb's own actor and shows a cut plane and a
 * lengthened copy in its place. Changes from the panel or an arrow drag end in updatePreview,
 * which draws the plane at once and has a background job build the copy. Apply commits that
 * finished copy through the command manager, waiting for it when the job is still running. Results
 * are matched to the current values by a generation number and by the cut height and gap stored
 * with the preview. Heights are absolute z values inside and become heights above the limb's base
 * when published.
 */
#include "tools/lowerextremity/LimbLengtheningHandler.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceStepEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/common/BackgroundBusySign.h"
#include "tools/lowerextremity/ApplyLimbLengtheningCommand.h"
#include "tools/lowerextremity/LimbLengtheningEvents.h"
#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"
#include "viewport/TranslationDistanceIndicator.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCellData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace {

// The gap that activate and reset start from.
constexpr double kLimbDefaultGapMm = 5.0;

// The turn is applied to the geometry by a filter and not to the actor, so the actor's scale and
// position stay free for place and moveTo. Pickable, unlike the preview actors, because the arrows
// are dragged.
vtkSmartPointer<vtkActor> makeLimbArrowActor(double angleAboutY)
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipResolution(24);
    source->SetShaftResolution(24);
    source->SetTipLength(0.35);
    source->SetTipRadius(0.11);
    source->SetShaftRadius(0.045);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->RotateY(angleAboutY);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputConnection(source->GetOutputPort());
    filter->SetTransform(turn);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(filter->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.3, 0.5, 0.98);
    actor->GetProperty()->SetOpacity(0.95);
    actor->GetProperty()->SetAmbient(0.18);
    actor->PickableOn();
    actor->VisibilityOff();
    return actor;
}

// The cut plane is translucent and plain. The lengthened limb shows its "Colors" cell array
// directly when it has one, and otherwise the single colour set on the property.
vtkSmartPointer<vtkActor> makeLimbPreviewActor(vtkPolyData* polyData, bool cutPlane)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* p = actor->GetProperty();
    if (cutPlane) {
        mapper->ScalarVisibilityOff();
        p->SetColor(0.62, 0.66, 0.72);
        p->SetOpacity(0.55);
        p->SetSpecular(0.4);
        p->SetSpecularPower(30);
        actor->PickableOff();
        return actor;
    }
    p->SetColor(0.92, 0.87, 0.78);
    p->SetOpacity(1.0);
    if (polyData->GetCellData()->GetArray("Colors")) {
        mapper->SetScalarModeToUseCellFieldData();
        mapper->SelectColorArray("Colors");
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
    } else {
        mapper->ScalarVisibilityOff();
    }
    actor->PickableOff();
    return actor;
}

} // namespace

// ---- arrows ------------------------------------------------------------------------------------

void LimbLengtheningArrows::ensureCreated()
{
    if (!up)
        up = makeLimbArrowActor(-90.0); // the source's +x arrow turned to +z
    if (!down)
        down = makeLimbArrowActor(90.0);
}

// `b` holds VTK bounds: x, y and z as min and max pairs. For x 0..100 and y 0..80 the scale is 50
// and the offset 7.5, so the anchor is at x = 50 + 62.5 + 7.5 = 120 and y = 40, beside the limb.
void LimbLengtheningArrows::place(const double b[6], double cutHeight)
{
    // The minimum spans and the minimum scale of 10 keep the arrows large enough to grab on a tiny
    // or flat mesh.
    const double spanX = std::max(b[1] - b[0], 1.0);
    const double spanY = std::max(b[3] - b[2], 1.0);
    scale = std::max(0.5 * std::max(spanX, spanY), 10.0);
    offset = 0.15 * scale;
    anchorX = (b[0] + b[1]) / 2 + 0.625 * spanX + offset;
    anchorY = (b[2] + b[3]) / 2;
    ensureCreated();
    up->SetScale(scale);
    down->SetScale(scale);
    moveTo(cutHeight);
}

// Each arrow's tail sits `offset` away from the cut, which leaves a gap between them: a cut at 200
// with offset 7.5 puts them at 207.5 and 192.5.
void LimbLengtheningArrows::moveTo(double cutHeight)
{
    if (up)
        up->SetPosition(anchorX, anchorY, cutHeight + offset);
    if (down)
        down->SetPosition(anchorX, anchorY, cutHeight - offset);
}

// ---- handler -----------------------------------------------------------------------------------

LimbLengtheningHandler::LimbLengtheningHandler(LimbLengtheningToolContext context)
    : context_(std::move(context))
    , previewJob_(ToolJobServices {context_.dispatcher, context_.commands, nullptr, context_.launch})
{
}

LimbLengtheningHandler::~LimbLengtheningHandler()
{
    // The job's callbacks and the bus subscriptions capture `this`, so both are ended before the
    // members go.
    previewJob_.cancel();
    setBusySign(false);
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
}

// Without a bus the event is dropped, so callers need no check of their own.
template <typename E> void LimbLengtheningHandler::publish(E event)
{
    if (context_.bus)
        context_.bus->publish(std::move(event));
}

void LimbLengtheningHandler::subscribeToEvents()
{
    // A second call does nothing, since doubled subscriptions would handle each event twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    // Entering the step again while active changes nothing, so the user's cut and gap are kept. If
    // activate found no mesh, active_ is still false and the next entry tries again.
    subscriptions_.push_back(bus.subscribe<WorkflowStepEnteredEvent>([this](auto& e) {
        if (e.stepId == "limb_lengthening" && !active_)
            activate();
        else if (e.stepId != "limb_lengthening" && active_)
            deactivate();
    }));
    // A tool with a nonzero id takes the arrows away; id 0 or ToolsDeactivatedEvent brings them
    // back. The preview itself stays on screen meanwhile.
    subscriptions_.push_back(
        bus.subscribe<ActiveToolChangedEvent>([this](auto& e) { setSuspended(e.toolId != 0); }));
    subscriptions_.push_back(bus.subscribe<ToolsDeactivatedEvent>([this](auto&) { setSuspended(false); }));
    subscriptions_.push_back(bus.subscribe<LimbLengtheningCutHeightChangedEvent>(
        [this](auto& e) { setCutHeightFromBase(e.heightFromBaseMm); }));
    subscriptions_.push_back(
        bus.subscribe<LimbLengtheningAmountChangedEvent>([this](auto& e) { setGap(e.gapMm); }));
    subscriptions_.push_back(
        bus.subscribe<LimbLengtheningArrowDragStartedEvent>([this](auto&) { onArrowDragStarted(); }));
    subscriptions_.push_back(
        bus.subscribe<LimbLengtheningArrowDragEvent>([this](auto& e) { onArrowDrag(e.delta); }));
    subscriptions_.push_back(
        bus.subscribe<LimbLengtheningArrowDragStoppedEvent>([this](auto&) { onArrowDragStopped(); }));
    subscriptions_.push_back(bus.subscribe<ApplyLimbLengtheningRequestedEvent>([this](auto&) { refresh(); }));
    subscriptions_.push_back(bus.subscribe<ResetLimbLengtheningRequestedEvent>([this](auto&) { reset(); }));
}

// Starts from the mesh's z bounds with the cut halfway up: a limb from z 20 to 420 is cut at 220.
// Without a mesh the handler stays inactive.
void LimbLengtheningHandler::activate()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData)
        return;
    double b[6];
    mesh->polyData->GetBounds(b);
    baseHeight_ = b[4];
    topHeight_ = b[5];
    cutHeight_ = (baseHeight_ + topHeight_) / 2;
    gap_ = kLimbDefaultGapMm;
    // Arrow drags and their ruler measure offsets from this height. Moving the cut does not move
    // it; activate, reset and refreshAfterMeshChange do.
    referenceHeight_ = cutHeight_;
    // Must precede updatePreview, which returns at once while inactive.
    active_ = true;
    setMeshActorVisible(false);
    publishRange();
    updatePreview();
}

void LimbLengtheningHandler::deactivate()
{
    // Comes first so that a late result cannot put an actor back after the cleanup, and so that an
    // Apply still waiting gets its answer.
    stopPreviewBuild();
    dragging_ = false;
    stopRuler(true);
    hideArrows();
    clearPreview(false); // one redraw below
    setMeshActorVisible(true);
    active_ = false;
    // Left on a step change: the step's one frame shows the limb again.
    publish(FrameRequestedEvent {});
}

void LimbLengtheningHandler::setCutHeightFromBase(double heightFromBaseMm)
{
    // Kept at zero or above because std::clamp needs its lower limit not to exceed the upper one.
    // With base 20 and top 420, a request of 500 becomes 400 and the cut lies at 420.
    const double range = std::max(topHeight_ - baseHeight_, 0.0);
    cutHeight_ = baseHeight_ + std::clamp(heightFromBaseMm, 0.0, range);
    if (active_)
        updatePreview();
}

void LimbLengtheningHandler::setGap(double gapMm)
{
    // A NaN also fails the comparison and becomes 0.
    gap_ = gapMm > 0.0 ? gapMm : 0.0;
    if (active_)
        updatePreview();
}

void LimbLengtheningHandler::reset()
{
    if (!active_)
        return;
    // Ends a drag in progress, since its offsets refer to the old reference height.
    dragging_ = false;
    stopRuler(false);
    cutHeight_ = (baseHeight_ + topHeight_) / 2;
    gap_ = kLimbDefaultGapMm;
    referenceHeight_ = cutHeight_;
    publishRange();
    updatePreview();
}

void LimbLengtheningHandler::setSuspended(bool on)
{
    if (on == suspended_)
        return;
    // Recorded even while inactive, because showArrows looks at it when the step is entered later.
    suspended_ = on;
    if (!active_)
        return;
    if (on) {
        dragging_ = false;
        stopRuler(true);
        hideArrows();
    } else {
        showArrows();
    }
    publish(RenderRequestedEvent {});
}

void LimbLengtheningHandler::updatePreview()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!active_ || !mesh || !mesh->polyData)
        return;
    // Hidden on each update and not just in activate, because refreshAfterMeshChange shows the
    // limb's own actor again.
    setMeshActorVisible(false);
    // The plane is made right here, so it follows a drag without waiting for the job. A missing or
    // empty plane leaves its slot empty.
    auto plane = limb::makeCutPlane(mesh->polyData, cutHeight_);
    replaceActor(preview_.cutPlaneActor,
        plane && plane->GetNumberOfCells() > 0 ? makeLimbPreviewActor(plane, true) : nullptr);
    // The lengthened limb of the former values stays on screen until the new
    // one arrives, but Apply never takes it.
    preview_.result = nullptr;
    startPreviewBuild(mesh->polyData);
    showArrows();
    publish(RenderRequestedEvent {});
}

void LimbLengtheningHandler::startPreviewBuild(vtkPolyData* surface)
{
    // Raised before the cancel below, so that if the old job reports its stop, onStopped sees a
    // newer generation and ignores it. A waiting Apply is not dropped here: it gets the newer
    // build.
    const std::uint64_t generation = ++previewGeneration_;
    previewJob_.cancel(); // superseded: its worker stops, its result is dropped
    const double cut = cutHeight_;
    const double gap = gap_;
    const SurfaceRevision revision = SurfaceRevision::of(surface);
    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    job.leaseHistory = false; // a preview changes nothing; Apply runs the command at the result
    // The worker gets a deep copy and plain values, so it reads neither the scene's mesh nor
    // members that change on the main side.
    job.work = [snapshot = deepCopyPolyData(surface), cut, gap](const ToolJobControl& control) {
        return limb::buildLengthenedMesh(snapshot, cut, gap, control.cancelFlag());
    };
    // A result counts only while the step is active, no newer build was started and the mesh is
    // still at the revision that was copied.
    job.stillCurrent = [this, generation, revision] {
        Mesh* mesh = scene::defaultMesh(context_.meshModule);
        return active_ && generation == previewGeneration_ && mesh && revision.isCurrent(mesh->polyData);
    };
    job.onResult = [this, cut, gap](vtkSmartPointer<vtkPolyData> lengthened) {
        showLengthened(std::move(lengthened), cut, gap);
    };
    job.onStopped = [this, generation](ToolJobEnd, const std::string&) {
        if (generation == previewGeneration_) // not superseded by a newer build
            previewBuildFailed();
    };
    // Turned on before the start, so that a job ending within start would still leave the sign
    // off.
    setBusySign(true);
    previewJob_.start(std::move(job));
}

void LimbLengtheningHandler::showLengthened(vtkSmartPointer<vtkPolyData> lengthened, double cutHeight, double gap)
{
    setBusySign(false);
    const bool hasResult = lengthened && lengthened->GetNumberOfCells() > 0;
    // An empty result clears the slot, so no outdated limb stays on screen.
    replaceActor(preview_.resultActor, hasResult ? makeLimbPreviewActor(lengthened, false) : nullptr);
    preview_.result = hasResult ? lengthened : nullptr;
    // The values this result was built with, which applyPreview compares with the current ones.
    preview_.cutHeight = cutHeight;
    preview_.gap = gap;
    publish(RenderRequestedEvent {});
    if (applyWaiting_) {
        // Cleared before applying: if the command leads to refreshAfterMeshChange,
        // stopPreviewBuild would otherwise answer the same request with a failure.
        applyWaiting_ = false;
        applyPreview();
    }
}

void LimbLengtheningHandler::previewBuildFailed()
{
    setBusySign(false);
    replaceActor(preview_.resultActor, nullptr); // shows no lengthening that Apply would not make
    preview_.result = nullptr;
    publish(RenderRequestedEvent {});
    // The waiting Apply has nothing left to wait for and is answered here.
    if (applyWaiting_) {
        applyWaiting_ = false;
        publishFailure("ll_status_nothing_to_apply");
    }
}

void LimbLengtheningHandler::stopPreviewBuild()
{
    // Raising the number without starting a build makes a result or stop of the old job count as
    // outdated.
    ++previewGeneration_;
    previewJob_.cancel();
    setBusySign(false);
    if (applyWaiting_) {
        applyWaiting_ = false;
        publishFailure("ll_status_nothing_to_apply");
    }
}

void LimbLengtheningHandler::setBusySign(bool on)
{
    setBackgroundBusySign(context_.bus, busySign_, on, "ll_preview_busy");
}

void LimbLengtheningHandler::removeActor(vtkActor* actor)
{
    // Straight from the scene renderer where there is one: the viewport draws
    // the whole scene after every removal request, and a step change removes
    // four actors before its one redraw (seconds on a fine leg with a
    // software renderer).
    if (vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr)
        renderer->RemoveActor(actor);
    else
        publish(ActorRemoveRequestedEvent {actor});
}

// Puts an actor into a slot, or empties the slot for null. The old actor leaves the scene first,
// because the slot holds the pointer needed to remove it.
void LimbLengtheningHandler::replaceActor(vtkSmartPointer<vtkActor>& slot, vtkSmartPointer<vtkActor> actor)
{
    if (slot)
        removeActor(slot);
    slot = std::move(actor);
    if (slot)
        publish(ActorAddRequestedEvent {slot});
}

void LimbLengtheningHandler::clearPreview(bool render)
{
    // Noted before the slots are emptied, so a redraw is requested only when something was on
    // screen.
    const bool hadActors = preview_.cutPlaneActor || preview_.resultActor;
    replaceActor(preview_.cutPlaneActor, nullptr);
    replaceActor(preview_.resultActor, nullptr);
    preview_.result = nullptr;
    if (hadActors && render)
        publish(RenderRequestedEvent {});
}

void LimbLengtheningHandler::showArrows()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!active_ || suspended_ || !mesh || !mesh->polyData)
        return;
    // Once shown, the arrows just move with the cut. Their size and side are worked out from the
    // bounds again only after hideArrows.
    if (arrows_.shown) {
        arrows_.moveTo(cutHeight_);
    } else {
        double b[6];
        mesh->polyData->GetBounds(b);
        arrows_.place(b, cutHeight_);
        publish(ActorAddRequestedEvent {arrows_.up});
        publish(ActorAddRequestedEvent {arrows_.down});
        arrows_.up->VisibilityOn();
        arrows_.down->VisibilityOn();
        arrows_.shown = true;
        if (context_.setArrowHandles)
            context_.setArrowHandles(arrows_.up, arrows_.down);
    }
    // Passed on every call and not just the first, because the anchor's height follows the cut.
    if (context_.setArrowAnchor)
        context_.setArrowAnchor({arrows_.anchorX, arrows_.anchorY, cutHeight_});
}

// Also works when the arrows were never made or are already hidden. The actors are kept for the
// next showArrows, but the handles are withdrawn so hidden arrows cannot be dragged.
void LimbLengtheningHandler::hideArrows()
{
    for (vtkActor* arrow : {arrows_.up.Get(), arrows_.down.Get()}) {
        if (!arrow)
            continue;
        if (arrows_.shown)
            removeActor(arrow);
        arrow->VisibilityOff();
    }
    arrows_.shown = false;
    if (context_.setArrowHandles)
        context_.setArrowHandles(nullptr, nullptr);
}

void LimbLengtheningHandler::setMeshActorVisible(bool visible)
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (mesh && mesh->actor)
        mesh->actor->SetVisibility(visible);
}

// Ends the ruler's measurement. Without `detach` it stays attached to the renderer, as after a
// finished drag; leaving or suspending the step detaches it.
void LimbLengtheningHandler::stopRuler(bool detach)
{
    if (!ruler_)
        return;
    ruler_->translationStopped();
    if (detach)
        ruler_->detach();
}

void LimbLengtheningHandler::onArrowDragStarted()
{
    if (!active_ || !arrows_.shown)
        return;
    dragging_ = true;
    // A drag continues from the current cut: with reference 220 and cut 250 it starts at 30.
    startOffset_ = cutHeight_ - referenceHeight_;
    accumulated_ = 0.0;
    shownOffset_ = startOffset_;
    snap_.begin(startOffset_);
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    // Without a renderer the drag still moves the cut, just without a newly attached ruler.
    if (!renderer)
        return;
    if (!ruler_)
        ruler_ = std::make_unique<TranslationDistanceIndicator>(
            std::make_unique<TransientTranslationDistanceStrategy>());
    ruler_->attachOverlay(renderer);
    const double origin[3]
        = {arrows_.anchorX + std::max(0.4 * arrows_.scale, 2.0), arrows_.anchorY, referenceHeight_};
    const double axis[3] = {0.0, 0.0, 1.0};
    ruler_->setWorldFrame(origin, axis, std::max(0.3 * arrows_.scale, 4.0));
    ruler_->translationStarted(2);
    // The first delta is the offset already present. Later deltas are differences, so together
    // they add up to shownOffset_.
    ruler_->translationDelta(2, startOffset_);
}

// `movementMm` is the movement since the last event. The unsnapped sum is what accumulates, so
// small moves within one grid step add up instead of getting lost.
void LimbLengtheningHandler::onArrowDrag(double movementMm)
{
    if (!dragging_ || !active_)
        return;
    const double lower = baseHeight_ - referenceHeight_;
    const double upper = topHeight_ - referenceHeight_;
    const double raw = std::clamp(startOffset_ + accumulated_ + movementMm, lower, upper);
    // Movement past a limit is not stored. If the upper limit is 200 and the offset 190, a move of
    // 30 stops at 200, and a following move of -5 gives 195 at once.
    accumulated_ = raw - startOffset_;
    // Clamped again because snapping can carry the offset past a limit.
    const double shown = std::clamp(snap_.filter(raw), lower, upper);
    if (std::abs(shown - shownOffset_) < 1e-9)
        return; // held by the grid or a limit: no rebuild
    if (ruler_)
        ruler_->translationDelta(2, shown - shownOffset_);
    shownOffset_ = shown;
    cutHeight_
        = baseHeight_ + std::clamp(shown + referenceHeight_ - baseHeight_, 0.0, topHeight_ - baseHeight_);
    updatePreview();
    // Tells the panel the new height, which here came from the arrows.
    publishRange();
}

void LimbLengtheningHandler::onArrowDragStopped()
{
    dragging_ = false;
    stopRuler(false);
}

// Handles an Apply request: it answers at once when nothing can be applied, waits while a build
// runs, and otherwise applies the preview.
void LimbLengtheningHandler::refresh()
{
    if (!active_) {
        publishFailure("ll_status_no_scan");
        return;
    }
    if (!(gap_ > 0.0)) {
        publishFailure("ll_status_zero_gap");
        return;
    }
    if (previewJob_.running()) {
        applyWaiting_ = true; // a second press while one waits joins it
        return;
    }
    applyPreview();
}

void LimbLengtheningHandler::applyPreview()
{
    // Exact comparison works here because the stored values are copies of the members and not
    // recalculated. They differ only if a value changed after the build began.
    if (!preview_.result || preview_.result->GetNumberOfCells() == 0 || preview_.cutHeight != cutHeight_
        || preview_.gap != gap_) {
        publishFailure("ll_status_nothing_to_apply");
        return;
    }
    // Copied before the command runs, so the answer reports the gap that was applied even if the
    // command's effects change gap_.
    const double applied = gap_;
    auto command = std::make_unique<ApplyLimbLengtheningCommand>(
        this, context_.meshModule, context_.view, preview_.result);
    if (!context_.commands || !context_.commands->executeCommand(std::move(command))) {
        publishFailure("history_locked_hint"); // the preview stays for another try
        return;
    }
    publish(LimbLengtheningApplyFinishedEvent {true, applied, {}});
}

// Drops the preview, which was built from the former surface, and shows the mesh itself. No new
// preview is started here; the next change of cut or gap does that.
void LimbLengtheningHandler::refreshAfterMeshChange()
{
    stopPreviewBuild();
    clearPreview();
    setMeshActorVisible(true);
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    // A mesh without points has inverted bounds in VTK, with the minimum above the maximum, which
    // std::clamp does not allow.
    if (active_ && mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0) {
        double b[6];
        mesh->polyData->GetBounds(b);
        baseHeight_ = b[4];
        topHeight_ = b[5];
        // Keeps the chosen cut where possible: a cut at 410 stays if the new top is 425 and moves
        // to 380 if the top is 380.
        cutHeight_ = std::clamp(cutHeight_, baseHeight_, topHeight_);
        referenceHeight_ = cutHeight_;
        publishRange();
    }
    publish(RenderRequestedEvent {});
}

void LimbLengtheningHandler::publishRange()
{
    // Converted to heights above the base: base 20, top 420 and cut 220 give a total of 400 and a
    // cut at 200.
    publish(LimbLengtheningRangeEvent {topHeight_ - baseHeight_, cutHeight_ - baseHeight_, gap_});
}

void LimbLengtheningHandler::publishFailure(const std::string& key)
{
    publish(LimbLengtheningApplyFinishedEvent {false, 0.0, key});
}
