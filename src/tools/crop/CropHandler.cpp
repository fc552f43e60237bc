/*
 * Translates bus events into changes of the crop line and reports the outcome as status events. An
 * insert request appends a marker, closes the loop near its first marker or, once the loop is
 * closed, inserts into it; these edits run through the command manager so that they can be undone.
 * A segment drag is a small state machine: a press arms it, movement past a threshold starts it,
 * and the release records a curve adjustment or, without movement, asks for a marker. loopClosed_
 * and bandMode_ decide which path an edit takes. subscribeToEvents has to run before the handler
 * reacts to events.
 */
#include "tools/crop/CropHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "core/ToolEvents.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/MeshOperationGate.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "viewport/ISceneView.h"
#include "viewport/InteractorStyleEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

CropHandler::CropHandler(const CropToolContext& context)
    : context_(context)
    , applyRunner_(ToolJobServices {context.dispatcher, context.commands, nullptr, {}})
    , previewRunner_(ToolJobServices {context.dispatcher, context.commands, nullptr, {}})
{
    // No mesh or line has a count of -1, so this signature matches nothing real until one is
    // stored.
    appliedSignature_.meshPointCount = -1;
    appliedSignature_.meshCellCount = -1;
    appliedSignature_.linePointCount = -1;
}

CropHandler::~CropHandler()
{
    // The subscribed lambdas capture this, so they must be off the bus before the object goes
    // away.
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
    // A confirm waiting at the gate must not run on a handler that is gone.
    if (context_.gate)
        context_.gate->cancelPending(this);
    // The viewport may already be gone at shutdown: its props are left to it
    // (workspace teardown has removed the region and band actors).
}

void CropHandler::waitForJobs()
{
    ToolJobRunner::waitForWorkers(std::chrono::hours(1));
}

// ---- services ---------------------------------------------------------------------------

ortivex::ISceneView* CropHandler::view() const
{
    // A view supplied in the context wins over the viewport's own; renderer() follows the same
    // order. Both can return null, so the result needs a check.
    if (context_.sceneView)
        return context_.sceneView;
    return context_.viewport ? context_.viewport->sceneView() : nullptr;
}

vtkRenderer* CropHandler::renderer() const
{
    if (context_.renderer)
        return context_.renderer;
    if (context_.viewport && context_.viewport->sceneLayer())
        return context_.viewport->sceneLayer()->renderer();
    return nullptr;
}

MarkerHandler* CropHandler::markers() const
{
    return context_.scene ? context_.scene->getMarkerHandler() : nullptr;
}

void CropHandler::render()
{
    if (auto* v = view())
        v->requestRender();
}

// E is named by the caller and F is deduced. The bus is not checked here, as subscribeToEvents
// does that first; the stored id lets the destructor unsubscribe.
template <typename E, typename F>
void CropHandler::on(F handler)
{
    subscriptions_.push_back(context_.bus->subscribe<E>(std::function<void(E&)>(std::move(handler))));
}

void CropHandler::hint(const char* key, int durationMs)
{
    publish(OverlayHintRequestedEvent{Lang::tr(key).toStdString(), durationMs});
}

std::vector<CropHandler::Point> CropHandler::markerCentres() const
{
    return regionMarkerCentres(markers());
}

Mesh* CropHandler::layer(const std::string& name) const
{
    MeshHandler* handler = context_.scene ? context_.scene->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    auto it = handler->meshes.find(name);
    return it == handler->meshes.end() ? nullptr : it->second.get();
}

const char* CropHandler::cropTargetLayerName() const
{
    // The order is the priority: the first layer with at least one point wins. If helmetShellInner
    // is empty while helmetTarget and default hold points, helmetTarget is chosen. The names are
    // literals, so the returned pointer stays valid.
    for (const char* name : {"helmetShellInner", "helmetTarget", "default"}) {
        Mesh* mesh = layer(name);
        if (mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0)
            return name;
    }
    return nullptr;
}

Mesh* CropHandler::findCropTargetMesh() const
{
    const char* name = cropTargetLayerName();
    return name ? layer(name) : nullptr;
}

vtkPolyData* CropHandler::splineCurve() const
{
    return spline_ ? spline_->curve() : nullptr;
}

// ---- subscriptions ----------------------------------------------------------------------

void CropHandler::subscribeToEvents()
{
    // Set before the bus check, so that strategy_ is not null even without a bus.
    strategy_ = createCropCutStrategy("");
    // A second call would register the handlers twice, so existing subscriptions end it here.
    if (!context_.bus || !subscriptions_.empty())
        return;
    on<WorkspaceSelectedEvent>([this](WorkspaceSelectedEvent& e) {
        strategy_ = createCropCutStrategy(e.workspaceName);
        publish(CropCircleCutSupportedEvent{strategy_->supportsCircleCut()});
    });
    on<CropNewRequestedEvent>([this](CropNewRequestedEvent&) { startNewCrop(); });
    on<CropToolActivateRequestedEvent>([this](CropToolActivateRequestedEvent&) { activateTool(); });
    on<CropApplyRequestedEvent>([this](CropApplyRequestedEvent&) { handleApply(); });
    on<CropCircleActivateRequestedEvent>([this](CropCircleActivateRequestedEvent&) {
        if (strategy_ && strategy_->supportsCircleCut()) {
            endBandCut();
            clearCircle();
        }
    });
    on<CropCirclePointPickedEvent>([this](CropCirclePointPickedEvent& e) { pickCirclePlane(e.normal); });
    on<CropCircleSlideEvent>([this](CropCircleSlideEvent& e) { slideCircle(e.direction); });
    on<CropCircleDragBeginEvent>([this](CropCircleDragBeginEvent& e) { beginCircleDrag(e.x, e.y); });
    on<CropCircleDragMoveEvent>([this](CropCircleDragMoveEvent& e) { dragCircle(e.x, e.y); });
    on<CropCircleDragEndEvent>([this](CropCircleDragEndEvent&) { endCircleDrag(); });
    on<CropCircleClearRequestedEvent>([this](CropCircleClearRequestedEvent&) { clearCircle(); });
    on<CropCirclePlaceRequestedEvent>([this](CropCirclePlaceRequestedEvent& e) { placeCircle(e.point, e.normal); });
    on<CropCircleHeightOffsetEvent>([this](CropCircleHeightOffsetEvent& e) { setCircleHeightOffset(e.offset); });
    on<CropCircleAutoEnabledEvent>([this](CropCircleAutoEnabledEvent& e) { setCircleAutoPlace(e.enabled); });
    on<CropBandCutActivateRequestedEvent>([this](CropBandCutActivateRequestedEvent&) { activateBandCut(); });
    on<CropBandCutWidthChangedEvent>([this](CropBandCutWidthChangedEvent& e) { setBandWidth(e.width); });
    on<CropBandCutConfirmRequestedEvent>([this](CropBandCutConfirmRequestedEvent&) { handleBandCutConfirm(); });
    on<CropBandCutCancelRequestedEvent>([this](CropBandCutCancelRequestedEvent&) {
        // Read before endBandCut runs, so that a cancel outside band mode does not go on to clear
        // the crop.
        const bool wasOn = bandMode_;
        endBandCut();
        if (wasOn)
            publish(CropNewRequestedEvent{});
    });
    // Undo and redo change markers and curve without passing through the editing methods below, so
    // the state derived from them is refreshed here.
    on<UndoRedoPerformedEvent>([this](UndoRedoPerformedEvent&) {
        if (bandMode_)
            refreshBandPreview();
        refreshLineConsumed();
    });
    on<CropCancelRequestedEvent>([this](CropCancelRequestedEvent&) { cancelApply(); });
    on<CropToggleSelectionRequestedEvent>([this](CropToggleSelectionRequestedEvent&) { toggleRegionSelection(); });
    on<CropConfirmRequestedEvent>([this](CropConfirmRequestedEvent&) { handleConfirm(); });
    on<CropBackToSplineRequestedEvent>([this](CropBackToSplineRequestedEvent&) { backToSpline(); });
    on<MarkerInsertOnSplineRequestedEvent>([this](MarkerInsertOnSplineRequestedEvent& e) {
        insertMarkerOnSpline(e.x, e.y, e.z, e.markerSize);
    });
    on<CropInjectLoopRequestedEvent>([this](CropInjectLoopRequestedEvent& e) { injectLoop(e.points); });
    on<CropMarkerHoverEvent>([this](CropMarkerHoverEvent& e) { updateClosingPreview(e.x, e.y, e.renderer); });
    on<CropSegmentPressEvent>([this](CropSegmentPressEvent& e) { beginSegmentDrag(e.x, e.y, e.renderer); });
    on<CropSegmentDragMoveEvent>([this](CropSegmentDragMoveEvent& e) { dragSegment(e.x, e.y); });
    on<CropSegmentDragEndEvent>([this](CropSegmentDragEndEvent& e) { endSegmentDrag(e.cancelled); });
    on<ActiveToolChangedEvent>([this](ActiveToolChangedEvent& e) {
        if (e.toolId != kCropToolId)
            resetSegmentDrag();
    });
    on<SelectedMarkerForInteractorEvent>([this](SelectedMarkerForInteractorEvent& e) { highlightMarker(e.markerId); });
    on<MarkerDragEndedEvent>([this](MarkerDragEndedEvent& e) {
        if (bandMode_)
            refreshBandPreview();
        refreshLineConsumed();
        unhighlightMarker(e.index);
    });
    on<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { teardown(); });
}

// ---- loop editing -----------------------------------------------------------------------

void CropHandler::insertMarkerOnSpline(double x, double y, double z, double markerSize)
{
    MarkerHandler* handler = markers();
    if (!spline_ || !handler || !context_.commands)
        return;
    const Point p{x, y, z};
    const std::vector<Point> centres = markerCentres();
    const int n = static_cast<int>(centres.size());

    // Band mode works with two markers: a third is refused with a hint, and the preview is
    // refreshed once the second exists.
    if (bandMode_) {
        if (n >= 2) {
            hint("sys_crop_band_two_points_only", 2500);
            return;
        }
        spline_->setClosed(false);
        context_.commands->executeCommand(
            std::make_unique<InsertMarkerCommand>(handler, view(), spline_, n, p, markerSize));
        if (handler->markers.size() > 1)
            refreshBandPreview();
        return;
    }

    // On a closed loop the index comes from where the point lies, not from the marker count, so
    // the new marker joins the loop at that place and not at its end.
    if (loopClosed_) {
        context_.commands->executeCommand(std::make_unique<InsertMarkerCommand>(
            handler, view(), spline_, loopedit::closedLoopInsertIndex(p, centres), p, markerSize));
    } else {
        spline_->setClosed(false);
        // Closing needs three markers. With three placed, a click near the first closes the loop
        // and adds no fourth marker; a click elsewhere appends with index 3 and becomes id 4.
        if (n >= 3 && loopedit::nearFirstMarker(centres, p, loopedit::kCloseRadiusFactor)) {
            context_.commands->executeCommand(
                std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), spline_));
            publish(CropLoopClosedEvent{true});
            hint("sys_crop_loop_closed_edit_mode", 3000);
            refreshLineConsumed();
            return;
        }
        context_.commands->executeCommand(
            std::make_unique<InsertMarkerCommand>(handler, view(), spline_, n, p, markerSize));
    }
    if (!loopClosed_)
        publish(CropOpenLineReadyEvent{handler->markers.size() > 1});
    refreshLineConsumed();
}

void CropHandler::updateClosingPreview(double x, double y, vtkRenderer* rendererIn)
{
    if (loopClosed_ || !spline_)
        return;
    const std::vector<Point> centres = markerCentres();
    // Same minimum as for closing: with two markers or fewer a click could not close the loop, so
    // no closing line is shown.
    if (centres.size() <= 2) {
        spline_->hidePreviewLine();
        return;
    }
    Mesh* target = findCropTargetMesh();
    PickedPoint hit;
    if (target && context_.scene && rendererIn)
        hit = context_.scene->getInteractionPoint(target, x, y, rendererIn);
    if (hit && loopedit::nearFirstMarker(centres, *hit, loopedit::kPreviewRadiusFactor))
        spline_->showPreviewLine(centres.back(), centres.front());
    else
        spline_->hidePreviewLine();
}

void CropHandler::injectLoop(const std::vector<Point>& points)
{
    MarkerHandler* handler = markers();
    // The size limit repeats the command's own, because the clearing below must not happen for a
    // loop that would then be refused.
    if (!spline_ || !handler || points.size() <= 2 || !context_.commands)
        return;
    // The command appends after the markers present, so the request to clear them has to go out
    // first.
    publish(CropNewRequestedEvent{});
    publish(SetActiveToolEvent{kCropToolId});
    spline_->setClosed(false);
    // The command keeps a pointer to loopClosed_, so this handler must outlive the command's place
    // in the history.
    context_.commands->executeCommand(
        std::make_unique<InjectCropLoopCommand>(handler, view(), spline_, &loopClosed_, points, kMarkerSize));
    publish(CropLoopClosedEvent{true});
    refreshLineConsumed();
    render();
}

void CropHandler::beginSegmentDrag(double x, double y, vtkRenderer* rendererIn)
{
    if (!rendererIn || !spline_ || bandMode_ || isBusy())
        return;
    if (markerCentres().size() < 2)
        return;
    if (context_.scene && context_.scene->getInteractionWithAnyMarker(x, y, rendererIn).found)
        return; // a marker drag, handled by the scene
    Point grabbed{0, 0, 0};
    if (!spline_->beginSegmentDrag(rendererIn, x, y, kSegmentPickRadius, grabbed))
        return;
    // The display depth of the grabbed point is kept so that later mouse positions, which have
    // only x and y, can be turned back into world points at that depth.
    rendererIn->SetWorldPoint(grabbed[0], grabbed[1], grabbed[2], 1.0);
    rendererIn->WorldToDisplay();
    pressDepth_ = rendererIn->GetDisplayPoint()[2];
    pressX_ = x;
    pressY_ = y;
    pressPoint_ = grabbed;
    dragRenderer_ = rendererIn;
    armed_ = true;
    moved_ = false;
    publish(CropSegmentDragStateChangedEvent{true});
}

void CropHandler::dragSegment(double x, double y)
{
    if (!armed_ || !spline_ || !dragRenderer_)
        return;
    if (!moved_) {
        const double dx = x - pressX_, dy = y - pressY_;
        // 25 is the square of 5 pixels. An offset of (3, 3) gives 18 and is ignored; (3, 4) gives
        // 25 and starts the drag. moved_ then stays set, so coming back near the press point still
        // moves the curve.
        if (dx * dx + dy * dy < 25.0)
            return;
        moved_ = true;
    }
    dragRenderer_->SetDisplayPoint(x, y, pressDepth_);
    dragRenderer_->DisplayToWorld();
    double w[4];
    dragRenderer_->GetWorldPoint(w);
    if (w[3] != 0.0) {
        w[0] /= w[3];
        w[1] /= w[3];
        w[2] /= w[3];
    }
    // The offset is the total from the grabbed point, not the step since the last move, so a
    // skipped mouse move leaves no error behind.
    spline_->updateSegmentDrag({w[0] - pressPoint_[0], w[1] - pressPoint_[1], w[2] - pressPoint_[2]});
}

void CropHandler::endSegmentDrag(bool cancelled)
{
    if (!armed_)
        return;
    // Copied because the drag state is cleared before the event goes out; a subscriber that calls
    // back in finds no drag running.
    const bool moved = moved_;
    armed_ = false;
    moved_ = false;
    dragRenderer_ = nullptr;
    publish(CropSegmentDragStateChangedEvent{false});
    if (!spline_)
        return;
    if (moved && !cancelled) {
        CropSpline::SegmentAdjustment edit = spline_->finishSegmentDrag();
        // The whole drag becomes one undo step, however many moves it had; an invalid edit is not
        // recorded.
        if (edit.valid && context_.commands)
            context_.commands->executeCommand(std::make_unique<AdjustCropSegmentCommand>(spline_, std::move(edit)));
        refreshLineConsumed();
        return;
    }
    // Reached by cancelled drags and by plain clicks. A release that never passed the 5 pixel
    // threshold asks for a marker at the grabbed curve point; a cancelled one asks for nothing.
    spline_->cancelSegmentDrag();
    if (!moved && !cancelled)
        publish(MarkerInsertOnSplineRequestedEvent{pressPoint_[0], pressPoint_[1], pressPoint_[2], kMarkerSize});
}

void CropHandler::resetSegmentDrag()
{
    // Unlike endSegmentDrag, this neither records an edit nor asks for a marker. Either the spline
    // or armed_ may hold a drag, so both are checked, and the event goes out only if one did, as
    // this also runs on tool changes and new crops.
    const bool pending = spline_ && spline_->dragActive();
    if (!pending && !armed_)
        return;
    if (pending)
        spline_->cancelSegmentDrag();
    armed_ = false;
    moved_ = false;
    dragRenderer_ = nullptr;
    publish(CropSegmentDragStateChangedEvent{false});
}

void CropHandler::startNewCrop()
{
    resetSegmentDrag();
    clearCircle();
    placementRecorded_ = false;
    endBandCut();
    loopClosed_ = false;
    publish(CropLoopClosedEvent{false});
    publish(CropOpenLineReadyEvent{false});
    if (spline_) {
        spline_->setClosed(false);
        spline_->hidePreviewLine();
    }
    if (MarkerHandler* handler = markers()) {
        const int count = static_cast<int>(handler->markers.size());
        for (auto& [id, marker] : handler->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetVisibility(false);
        }
        // Read before the loop because removal changes the map. The loop runs over id numbers and
        // not over the map, whose iterators a removal could invalidate. With no markers it makes a
        // single call, for id 0.
        const int highest = handler->markers.empty() ? 0 : handler->markers.rbegin()->first;
        for (int id = 0; id <= highest; ++id)
            handler->removeMarker(id);
        highlightedMarker_ = -1;
        if (count > 0)
            publish(MarkersBeingDeletedEvent{count});
    }
    refreshLineConsumed();
}

void CropHandler::activateTool()
{
    loopClosed_ = false;
    endBandCut();
    publish(CropLoopClosedEvent{false});
    publish(CropOpenLineReadyEvent{false});
    // Both flags are stored and published without comparing them with the last values, so
    // listeners get the current state on activation even if nothing changed.
    lastConsumedPublished_ = lineConsumed();
    publish(CropLineConsumedEvent{lastConsumedPublished_});
    lastDrawnPublished_ = lineDrawn();
    publish(CropLineDrawnEvent{lastDrawnPublished_});
    publish(SetActiveToolEvent{kCropToolId});
}

// ---- marker highlight and teardown ------------------------------------------------------

void CropHandler::highlightMarker(int markerId)
{
    MarkerHandler* handler = markers();
    if (!handler)
        return;
    auto it = handler->markers.find(markerId);
    if (it == handler->markers.end() || !it->second || !it->second->mesh || !it->second->mesh->actor)
        return;
    vtkProperty* property = it->second->mesh->actor->GetProperty();
    // Colour and opacity are kept for unhighlightMarker. There is one saved set, and
    // highlightedMarker_ tells which marker it belongs to.
    property->GetColor(savedColour_.data());
    savedOpacity_ = property->GetOpacity();
    highlightedMarker_ = markerId;
    property->SetColor(1.0, 0.55, 0.15);
    property->SetOpacity(1.0);
    render();
}

void CropHandler::unhighlightMarker(int markerId)
{
    // The second test matters for an id of -1, which would equal the empty value of
    // highlightedMarker_.
    if (markerId != highlightedMarker_ || highlightedMarker_ < 0)
        return;
    // The marker may have been removed in the meantime; the highlight state is reset below either
    // way.
    if (MarkerHandler* handler = markers()) {
        auto it = handler->markers.find(markerId);
        if (it != handler->markers.end() && it->second && it->second->mesh && it->second->mesh->actor) {
            vtkProperty* property = it->second->mesh->actor->GetProperty();
            property->SetColor(savedColour_.data());
            property->SetOpacity(savedOpacity_);
        }
    }
    highlightedMarker_ = -1;
    render();
}

void CropHandler::teardown()
{
    // The apply job is cancelled before the region actors and the selection are cleared, so that
    // the cleanup does not run ahead of a job still meant to deliver its result.
    applyRunner_.cancel();
    resetSegmentDrag();
    clearRegionActors();
    selectionMode_ = false;
    selectedRegion_ = 0;
    endBandCut();
    if (spline_)
        spline_->hidePreviewLine();
}
