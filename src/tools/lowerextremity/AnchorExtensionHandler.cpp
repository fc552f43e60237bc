/*
 * Drives the fixation block from panel and arrow events to its preview and into the undo history.
 * Size, offset, centre and height live in the handler's fields, and rebuildAnchor derives the
 * block, shell and arrows from them, so a change is stored first and rebuilt after. A drag runs
 * through beginArrowDrag, dragArrow and endArrowDrag: the moves between redraw the preview without
 * touching the history, and the end records one command for the whole slide. Apply hands
 * world-space copies of the block to a command together with the shell.
 */
#include "tools/lowerextremity/AnchorExtensionHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/Anchor.h"
#include "scene/GizmoDragEvents.h"
#include "scene/MeshLookup.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"
#include "tools/lowerextremity/ApplyAnchorExtensionCommand.h"
#include "tools/lowerextremity/PlaceAnchorExtensionCommand.h"
#include "tools/lowerextremity/TranslateAnchorExtensionCommand.h"
#include "viewport/TranslationDistanceIndicator.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace {

/// Half a block size for the loft and the arrows: at least 0.5 mm, also for NaN.
double anchorHalf(double size)
{
    const double half = size / 2.0;
    // A comparison with NaN is false, so NaN falls through to 0.5. A size of 30 gives 15; the
    // unset size -1 gives 0.5.
    return half >= 0.5 ? half : 0.5;
}

} // namespace

AnchorExtensionHandler::AnchorExtensionHandler(AnchorExtensionToolContext context)
    : context_(std::move(context))
{
    preview_.bus = context_.bus;
    preview_.adapterDirectory = context_.adapterDirectory;
    arrowGizmo_.bus = context_.bus;
}

AnchorExtensionHandler::~AnchorExtensionHandler()
{
    // The subscribed lambdas capture this, so they must leave the bus before the handler is gone;
    // the bus has to outlive the handler.
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
}

template <typename E> void AnchorExtensionHandler::publish(E event)
{
    if (context_.bus)
        context_.bus->publish(std::move(event));
}

void AnchorExtensionHandler::subscribeToEvents()
{
    // A filled id list means the events are already subscribed; a second round would run each
    // request twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionActivateRequestedEvent>([this](auto&) { activate(); }));
    subscriptions_.push_back(bus.subscribe<TranslateAnchorExtensionRequestedEvent>(
        [this](auto& e) { setTranslateMode(e.enabled); }));
    subscriptions_.push_back(bus.subscribe<ApplyAnchorExtensionRequestedEvent>([this](auto&) { refresh(); }));
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionXSizeChangedEvent>([this](auto& e) { setSizeX(e.value); }));
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionYSizeChangedEvent>([this](auto& e) { setSizeY(e.value); }));
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionOffsetZChangedEvent>([this](auto& e) { setOffsetZ(e.value); }));
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionArrowDragStartedEvent>([this](auto& e) { beginArrowDrag(e.arrow); }));
    subscriptions_.push_back(
        bus.subscribe<AnchorExtensionArrowDragEvent>([this](auto& e) { dragArrow(e.dx, e.dy); }));
    subscriptions_.push_back(bus.subscribe<AnchorExtensionArrowDragStoppedEvent>(
        [this](auto& e) { endArrowDrag(e.startX, e.startY, e.originX, e.originY); }));
}

void AnchorExtensionHandler::publishStatus(const std::string& state, const std::string& key)
{
    publish(AnchorExtensionStatusEvent {state, key});
}

// Derives the placement from the scan's bounds before the command runs, because its execution
// calls back into rebuildAnchor, which reads these fields.
void AnchorExtensionHandler::activate()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData) {
        publishStatus("blocked", "anchor_status_no_scan");
        return;
    }
    double b[6];
    mesh->polyData->GetBounds(b);
    centreX = (b[0] + b[1]) / 2;
    centreY = (b[2] + b[3]) / 2;
    meshBottom = b[4];
    // The model is cut a fifth of its height above the bottom, but at least 1 mm above it: bounds
    // z 10 to 310 give 70, while a 2 mm high model from z 10 gives 11.
    cutHeight = b[4] + std::max(0.2 * (b[5] - b[4]), 1.0);
    blockBase = b[4] + zOffset;
    blockTop = blockBase + blockHeight;
    if (!context_.commands
        || !context_.commands->executeCommand(std::make_unique<PlaceAnchorExtensionCommand>(this)))
        publishStatus("blocked", "history_locked_hint");
}

// Redraws everything from the stored fields and then writes the measured size and height back into
// them, so a size asked for as <= 0 holds the real size afterwards. Without a mesh it returns
// before touching the existing preview.
void AnchorExtensionHandler::rebuildAnchor()
{
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData)
        return;
    // createBlock replaces the anchor without taking its actor out of the scene, so the old
    // preview has to be removed first.
    preview_.clear();
    blockBase = meshBottom + zOffset;
    blockTop = blockBase + blockHeight;
    const double askedX = sizeX, askedY = sizeY;
    const auto b = preview_.createBlock(centreX, centreY, blockTop, blockHeight, sizeX, sizeY);
    sizeX = b[1] - b[0];
    sizeY = b[3] - b[2];
    const double height = b[5] - b[4];
    // createBlock centres the block by the height it was given. With blockBase 0, blockHeight 3
    // and an adapter 12 high, the block spans -4.5 to 7.5; the shift of 4.5 brings it to 0 to 12,
    // and blockTop then becomes 12.
    if ((askedX <= 0.0 || askedY <= 0.0) && std::abs(height - blockHeight) > 1e-4) {
        // The adapter came at its own height: put its base on blockBase.
        if (vtkActor* actor = preview_.blockActor()) {
            const double* p = actor->GetPosition();
            actor->SetPosition(p[0] + centreX - (b[0] + b[1]) / 2, p[1] + centreY - (b[2] + b[3]) / 2,
                p[2] + blockBase + height / 2 - (b[4] + b[5]) / 2);
        }
    }
    blockHeight = height;
    blockTop = blockBase + blockHeight;
    const double halfX = anchorHalf(sizeX), halfY = anchorHalf(sizeY);
    buildShell(mesh->polyData, halfX, halfY);
    // The first build after a clear fixes the point from which the ruler measures slides; later
    // rebuilds keep it, so the distance stays relative to the first position.
    if (!originSaved_) {
        origin_ = {centreX, centreY};
        originSaved_ = true;
    }
    if (translateMode) {
        arrowGizmo_.show(centreX, centreY, blockTop, halfX, halfY);
        handArrowsToInteractor();
    } else {
        arrowGizmo_.hide();
    }
    publish(RenderRequestedEvent {});
    placed = true;
    const bool hasShell = preview_.shell && preview_.shell->GetNumberOfCells() > 0;
    publishStatus("placed", hasShell ? "" : "anchor_status_no_shell");
}

// Needs the final blockTop and a cleared preview. If the contour has fewer than three points or no
// limb ring results, it returns without setting a shell, which rebuildAnchor then reports as
// "anchor_status_no_shell" while the block stays placed.
void AnchorExtensionHandler::buildShell(vtkPolyData* model, double halfX, double halfY)
{
    auto contour = contourFinder_.findCutContour(model, cutHeight, blockTop);
    if (contour.size() < 3)
        return;
    const AnchorLoftRings rings
        = ringBuilder_.buildLoftRings(std::move(contour), centreX, centreY, halfX, halfY, blockTop);
    if (rings.limbRing.empty())
        return;
    preview_.setShell(shellBuilder_.buildConnectionShell(model, rings, centreX, centreY, halfX, halfY));
}

// Also forgets the slide origin, so the next build measures from its own centre. Sizes, offset and
// height are kept for that build.
void AnchorExtensionHandler::clearAnchor()
{
    translateMode = false;
    dragAxis_ = -1;
    stopRuler(true);
    originSaved_ = false;
    arrowGizmo_.hide();
    preview_.clear();
    placed = false;
}

void AnchorExtensionHandler::moveAnchorTo(double x, double y)
{
    centreX = x;
    centreY = y;
    rebuildAnchor();
}

void AnchorExtensionHandler::refresh()
{
    vtkActor* actor = preview_.blockActor();
    // A non-null actor implies that anchor and mesh exist, so this order makes the polyData access
    // valid.
    if (!actor || !preview_.anchor->mesh->polyData) {
        publishStatus("blocked", "anchor_status_not_placed");
        return;
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // The block's position is held by its actor and not by its vertices, so the actor matrix is
    // baked into a copy. The shell's actor has no transform of its own, and its polydata goes to
    // the command as it is.
    transform->SetMatrix(actor->GetMatrix());
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(preview_.anchor->mesh->polyData);
    filter->SetTransform(transform);
    filter->Update();
    auto block = vtkSmartPointer<vtkPolyData>::New();
    block->DeepCopy(filter->GetOutput());
    auto shell = preview_.shell ? preview_.shell : vtkSmartPointer<vtkPolyData>::New();
    auto command = std::make_unique<ApplyAnchorExtensionCommand>(
        this, context_.meshModule, context_.view, block, shell);
    if (!context_.commands || !context_.commands->executeCommand(std::move(command))) {
        publishStatus("blocked", "history_locked_hint"); // nothing merged: the block stays
        return;
    }
    publishStatus("applied", "");
}

void AnchorExtensionHandler::setTranslateMode(bool enabled)
{
    translateMode = enabled;
    // Without a block just the flag is stored; the next rebuildAnchor reads it and shows the
    // arrows.
    if (!placed)
        return;
    if (enabled) {
        arrowGizmo_.show(centreX, centreY, blockTop, anchorHalf(sizeX), anchorHalf(sizeY));
        handArrowsToInteractor();
    } else {
        arrowGizmo_.hide();
        dragAxis_ = -1;
        stopRuler(true);
    }
    publish(RenderRequestedEvent {});
}

void AnchorExtensionHandler::setSizeX(double value)
{
    sizeX = value;
    if (placed)
        rebuildAnchor();
}

void AnchorExtensionHandler::setSizeY(double value)
{
    sizeY = value;
    if (placed)
        rebuildAnchor();
}

void AnchorExtensionHandler::setOffsetZ(double value)
{
    // A panel value of 5 stores -5, so a model bottom at z 10 puts blockBase at 5.
    zOffset = -value;
    if (placed)
        rebuildAnchor();
}

void AnchorExtensionHandler::handArrowsToInteractor()
{
    if (context_.setArrowHandles)
        context_.setArrowHandles(
            {arrowGizmo_.arrows[0], arrowGizmo_.arrows[1], arrowGizmo_.arrows[2], arrowGizmo_.arrows[3]});
    if (context_.setArrowOrigin)
        context_.setArrowOrigin({centreX, centreY, blockTop});
}

// Ends the measurement; detach also takes the ruler off its overlay. A finished drag keeps it
// attached, while leaving translate mode or clearing the block detaches it.
void AnchorExtensionHandler::stopRuler(bool detach)
{
    if (!ruler_)
        return;
    ruler_->translationStopped();
    if (detach)
        ruler_->detach();
}

void AnchorExtensionHandler::beginArrowDrag(int axis)
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if ((axis != 0 && axis != 1) || !translateMode || !renderer)
        return;
    if (!ruler_)
        ruler_ = std::make_unique<TranslationDistanceIndicator>(
            std::make_unique<TransientTranslationDistanceStrategy>());
    ruler_->attachOverlay(renderer);
    dragAxis_ = axis;
    double point[3] = {centreX, centreY, blockTop};
    // The ruler's line starts at the saved origin on the dragged axis and at the current centre on
    // the other one. With origin x 20 and centre x 27, it starts at 20 and gets 7 as its first
    // delta.
    point[axis] = origin_[axis];
    const double direction[3] = {axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, 0.0};
    ruler_->setWorldFrame(point, direction, std::max(std::min(anchorHalf(sizeX), anchorHalf(sizeY)), 4.0));
    const double offset = (axis == 0 ? centreX : centreY) - origin_[axis];
    startOffset_ = offset;
    accumulated_ = 0.0;
    lastEmitted_ = offset;
    snap_.begin(offset);
    ruler_->translationStarted(axis);
    ruler_->translationDelta(axis, offset);
}

void AnchorExtensionHandler::dragArrow(double dx, double dy)
{
    // With no axis drag under way, the movement is applied to both axes directly, without snapping
    // or ruler.
    if (dragAxis_ < 0) {
        moveBy(dx, dy);
        return;
    }
    // The raw movement is summed apart from the snapped value, so small moves still count while
    // the snap holds the block. From a start offset of 7, raw moves totalling 2.8 give 9.8; if the
    // filter returns 10, the block moves by 3, and the next step is measured from 10.
    accumulated_ += dragAxis_ == 0 ? dx : dy;
    const double value = snap_.filter(accumulated_ + startOffset_);
    const double step = value - lastEmitted_;
    if (std::abs(step) < 1e-9)
        return;
    lastEmitted_ = value;
    if (ruler_)
        ruler_->translationDelta(dragAxis_, step);
    moveBy(dragAxis_ == 0 ? step : 0.0, dragAxis_ == 1 ? step : 0.0);
}

// The light redraw during a drag: it keeps blockTop and the measured height and size, sends no
// status and records nothing. The arrow actors stay the same, so the interactor needs just the new
// origin.
void AnchorExtensionHandler::moveBy(double dx, double dy)
{
    if (!translateMode)
        return;
    centreX += dx;
    centreY += dy;
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData)
        return;
    const double halfX = anchorHalf(sizeX), halfY = anchorHalf(sizeY);
    preview_.clear();
    preview_.createBlock(centreX, centreY, blockTop, blockHeight, sizeX, sizeY);
    buildShell(mesh->polyData, halfX, halfY);
    arrowGizmo_.update(centreX, centreY, blockTop, halfX, halfY);
    if (context_.setArrowOrigin)
        context_.setArrowOrigin({centreX, centreY, blockTop});
    publish(RenderRequestedEvent {});
}

void AnchorExtensionHandler::endArrowDrag(double startX, double startY, double endX, double endY)
{
    dragAxis_ = -1;
    stopRuler(false);
    // Less than 0.001 mm on both axes counts as a click and leaves no undo step.
    if (!translateMode || (std::abs(endX - startX) < 0.001 && std::abs(endY - startY) < 0.001))
        return;
    auto command = std::make_unique<TranslateAnchorExtensionCommand>(this, startX, startY, endX, endY);
    if (!context_.commands || !context_.commands->executeCommand(std::move(command))) {
        // Not recorded: the block goes back to where the history has it.
        moveAnchorTo(startX, startY);
        // Sent after the move back, because a completed rebuild publishes "placed" and would
        // otherwise replace this message in the panel.
        publishStatus("blocked", "history_locked_hint");
    }
}
