/*
 * Builds a marker loop on the scan from pointer events and, on confirm, turns it into a list of
 * cells for the deformation strategy. A press grabs a marker, inserts one or closes the loop;
 * inserting and closing go through commands that write back into markers_, loop_ and loopClosed_
 * by pointer, so those commands must not run once the handler is gone. A drag moves the actor
 * directly and becomes a single command at release. The RegionToolContext functions resolve the
 * view, renderer and surface point that the handler works with.
 */
#include "tools/region/RegionSelectHandler.h"

#include <cmath>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "core/WorkspaceBootstrapEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionEvents.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "tools/region/SelectRegionInsideLoop.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"

RegionSelectHandler::RegionSelectHandler(const RegionToolContext& context)
    : context_(context), strategy_(createRegionDeformationStrategy())
{
    markers_.markerShape = 1;
    loop_.setClosed(false);
}

RegionSelectHandler::~RegionSelectHandler()
{
    // The subscribed lambdas capture this, so an event delivered after destruction would reach a
    // dead object.
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
}

ortivex::ISceneView* RegionToolContext::activeView() const
{
    if (sceneView)
        return sceneView;
    return viewport ? viewport->sceneView() : nullptr;
}

vtkRenderer* RegionToolContext::activeRenderer() const
{
    if (renderer)
        return renderer;
    if (viewport && viewport->sceneLayer())
        return viewport->sceneLayer()->renderer();
    return nullptr;
}

void RegionToolContext::requestRender() const
{
    if (auto* v = activeView())
        v->requestRender();
}

// Looks the mesh up on every call instead of caching it, and writes hit only on success, so the
// caller's point keeps its value after a miss.
bool RegionToolContext::pickSurface(double x, double y, vtkRenderer* r, std::array<double, 3>& hit) const
{
    Mesh* mesh = scene::defaultMesh(scene);
    if (!mesh || !r)
        return false;
    const PickedPoint picked = scene->getInteractionPoint(mesh, x, y, r);
    if (!picked)
        return false;
    hit = *picked;
    return true;
}

ortivex::ISceneView* RegionSelectHandler::view() const { return context_.activeView(); }

vtkRenderer* RegionSelectHandler::renderer() const { return context_.activeRenderer(); }

void RegionSelectHandler::render() { context_.requestRender(); }

void RegionSelectHandler::activate()
{
    active_ = true;
    if (Mesh* mesh = scene::defaultMesh(context_.scene))
        loop_.setSurface(mesh->polyData);
    // vtkRenderer ignores an actor it already holds, so activating twice does not add the curves
    // twice.
    if (vtkRenderer* r = renderer()) {
        r->AddActor(loop_.curveActor());
        r->AddActor(loop_.previewActor());
    }
}

void RegionSelectHandler::subscribeToEvents()
{
    // A non-empty list means an earlier call already subscribed; going on would run every handler
    // twice per event and lose the first ids.
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    subscriptions_ = {
        bus.subscribe<RegionSelectPressEvent>([this](RegionSelectPressEvent& e) { onPress(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionSelectDragEvent>([this](RegionSelectDragEvent& e) { onDrag(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionSelectReleaseEvent>([this](RegionSelectReleaseEvent&) { onRelease(); }),
        bus.subscribe<RegionSelectHoverEvent>([this](RegionSelectHoverEvent& e) { onHover(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionSelectConfirmRequestedEvent>([this](RegionSelectConfirmRequestedEvent&) { onConfirm(); }),
        bus.subscribe<RegionSelectClearRequestedEvent>([this](RegionSelectClearRequestedEvent&) { clear(); }),
        bus.subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { clear(); }),
    };
}

// Tests in a fixed order: a picked marker starts a drag, a closed loop gets a marker inserted, and
// an open loop is closed or extended. Since the marker pick comes first, a press that picks the
// first marker drags it; closing takes a press that misses it but still counts as near.
void RegionSelectHandler::onPress(double x, double y, vtkRenderer* r)
{
    const int id = loopedit::pickMarker(markerPicker_, markers_, x, y, r);
    if (id >= 1) {
        draggedId_ = id;
        if (vtkActor* actor = loopedit::markerActor(markers_, id)) {
            // GetPosition points into the actor, so the values are copied; the later move command
            // needs the offset from before the drag for its undo.
            const double* position = actor->GetPosition();
            dragStart_ = {position[0], position[1], position[2]};
            // The look is saved before the highlight overwrites it, because onRelease restores
            // from these two members.
            actor->GetProperty()->GetColor(savedColour_.data());
            savedOpacity_ = actor->GetProperty()->GetOpacity();
            actor->GetProperty()->SetColor(1.0, 0.55, 0.15);
            actor->GetProperty()->SetOpacity(1.0);
        }
        render();
        return;
    }
    Point h{};
    if (!context_.pickSurface(x, y, r, h) || !context_.commands)
        return;
    const std::vector<Point> centres = regionMarkerCentres(&markers_);
    const int n = static_cast<int>(centres.size());
    if (loopClosed_) {
        context_.commands->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &markers_, view(), &loop_, loopedit::closedLoopInsertIndex(h, centres), h, kMarkerSize, kMarkerCategory));
        return;
    }
    loop_.setClosed(false);
    // Closing needs three markers; with two, a press near the first one adds a third instead. The
    // closing press itself adds no marker.
    if (n >= 3 && loopedit::nearFirstMarker(centres, h, loopedit::kCloseRadiusFactor)) {
        context_.commands->executeCommand(
            std::make_unique<RegionSelectCloseLoopCommand>(&loopClosed_, &markers_, view(), &loop_, kMarkerCategory));
        loop_.hidePreviewLine();
        return;
    }
    // Ids run from 1 to n, so index n appends: with 4 markers the new one gets id 5.
    context_.commands->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
        &markers_, view(), &loop_, n, h, kMarkerSize, kMarkerCategory));
}

void RegionSelectHandler::onDrag(double x, double y, vtkRenderer* r)
{
    if (draggedId_ < 1)
        return;
    Point h{};
    if (!context_.pickSurface(x, y, r, h))
        return;
    auto it = markers_.markers.find(draggedId_);
    vtkActor* actor = loopedit::markerActor(markers_, draggedId_);
    if (!actor || it->second->mesh->polyData == nullptr)
        return;
    // An actor's position is an offset added to its geometry, not the place where it appears. For
    // geometry centred at x = 10 and a hit at x = 12 the offset is 2, which draws the marker
    // centred on the hit.
    const double* centre = it->second->mesh->polyData->GetCenter();
    actor->SetPosition(h[0] - centre[0], h[1] - centre[1], h[2] - centre[2]);
    // The mesh may hold other polydata than at activation, so the loop gets the current surface
    // before it is rebuilt.
    if (Mesh* mesh = scene::defaultMesh(context_.scene))
        loop_.setSurface(mesh->polyData);
    rebuildRegionLoop(&markers_, &loop_);
    render();
}

// Ends the drag and records it as one undoable move, however many drag events came before. The
// actor is already in place, so executing the command sets the same offset again; its undo goes
// back to dragStart_.
void RegionSelectHandler::onRelease()
{
    if (draggedId_ < 1)
        return;
    if (vtkActor* actor = loopedit::markerActor(markers_, draggedId_)) {
        actor->GetProperty()->SetColor(savedColour_.data());
        actor->GetProperty()->SetOpacity(savedOpacity_);
        const double* position = actor->GetPosition();
        const Point now{position[0], position[1], position[2]};
        // A press and release without movement stays out of the history.
        const bool moved = std::abs(now[0] - dragStart_[0]) > 1e-9 || std::abs(now[1] - dragStart_[1]) > 1e-9
                           || std::abs(now[2] - dragStart_[2]) > 1e-9;
        if (moved && context_.commands)
            context_.commands->executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
                &markers_, view(), &loop_, draggedId_, dragStart_, now, kMarkerCategory));
    }
    draggedId_ = -1;
    render();
}

void RegionSelectHandler::onHover(double x, double y, vtkRenderer* r)
{
    if (loopClosed_) {
        loop_.hidePreviewLine();
        return;
    }
    const std::vector<Point> centres = regionMarkerCentres(&markers_);
    Point h{};
    // The size test matches the three markers onPress needs for closing, and it comes first so
    // that no surface pick is spent on a shorter loop.
    const bool overMesh = centres.size() > 2 && context_.pickSurface(x, y, r, h);
    loop_.updateClosingPreview(centres, overMesh ? &h : nullptr);
    render();
}

void RegionSelectHandler::clearOverlays() { loopedit::removeOverlays(overlays_, renderer()); }

void RegionSelectHandler::onConfirm()
{
    if (!loopClosed_ || markers_.markers.size() < 3)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores single precision by default, which would round the centres.
    points->SetDataTypeToDouble();
    for (const Point& c : regionMarkerCentres(&markers_))
        points->InsertNextPoint(c.data());
    Mesh* mesh = scene::defaultMesh(context_.scene);
    if (!mesh || !mesh->polyData)
        return;
    const std::vector<vtkIdType> cells = selectRegionInsideLoop(mesh->polyData, points);
    // The previous overlay goes first, so confirming again replaces the highlight instead of
    // stacking a second one.
    clearOverlays();
    if (auto overlay = loopedit::makeCellOverlay(mesh->polyData, cells, 0.55)) {
        if (vtkRenderer* r = renderer())
            r->AddActor(overlay);
        overlays_.push_back(overlay);
    }
    // setStrategy accepts null, in which case confirm only shows the overlay. The strategy is
    // called even when no cells were selected.
    if (strategy_)
        strategy_->apply(mesh->polyData, cells);
    render();
}

// Drops the markers, the curve and the overlay, but leaves active_, the strategy and the
// subscriptions alone. Without a renderer the loop state is still reset.
void RegionSelectHandler::clear()
{
    vtkRenderer* r = renderer();
    loopedit::removeAllMarkers(markers_, r);
    if (r) {
        r->RemoveActor(loop_.curveActor());
        r->RemoveActor(loop_.previewActor());
    }
    loop_.clear();
    loop_.setClosed(false);
    clearOverlays();
    loopClosed_ = false;
    // Forgetting the dragged id makes a drag or release that arrives after the clear return at
    // once.
    draggedId_ = -1;
    render();
}
