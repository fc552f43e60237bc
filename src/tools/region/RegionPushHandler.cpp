/*
 * Runs the region push tool from pointer and panel events: markers are set into a loop (group 0,
 * mode 0), the confirmed loop selects cells, then markers form a push line (group 1, mode 1).
 * Applying a depth opens a preview that overwrites the scene mesh while baseMesh_ keeps the
 * unpushed copy, and every later push starts from that copy. Before the preview, marker edits by
 * pointer go through the command manager; during it, markers can only be dragged, and a release
 * recomputes the push. Commit or clear ends in reset, which returns all this state to the start.
 */
#include "tools/region/RegionPushHandler.h"

#include <cmath>
#include <memory>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkCellPicker.h>
#include <vtkGenericCell.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include "core/WorkspaceBootstrapEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/region/ApplyRegionPushCommand.h"
#include "tools/region/LoopMarkerEditing.h"
#include "tools/region/RegionEvents.h"
#include "tools/region/RegionPush.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "tools/region/SelectRegionInsideLoop.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"

namespace {

/// Moves a marker's actor so that the centre of its own geometry lands on `p`.
void placeMarkerAt(const MarkerHandler& markers, int id, const RegionPushHandler::Point& p)
{
    // The iterator is dereferenced only after markerActor has found an actor, which proves that
    // the id exists.
    auto it = markers.markers.find(id);
    vtkActor* actor = loopedit::markerActor(markers, id);
    if (!actor || !it->second->mesh->polyData)
        return;
    // A marker's mesh need not be centred at the origin, so the actor position is only a shift:
    // with the geometry centred at (5,0,0), reaching (12,3,0) takes the position (7,3,0).
    const double* centre = it->second->mesh->polyData->GetCenter();
    actor->SetPosition(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]);
}

} // namespace

RegionPushHandler::RegionPushHandler(const RegionToolContext& context) : context_(context)
{
    regionMarkers_.markerShape = 0;
    lineMarkers_.markerShape = 0;
    regionCurve_.setClosed(false);
    lineCurve_.setClosed(false);
}

RegionPushHandler::~RegionPushHandler()
{
    // The callbacks capture this, so they must be gone from the bus before the object is.
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
}

ortivex::ISceneView* RegionPushHandler::view() const { return context_.activeView(); }

vtkRenderer* RegionPushHandler::renderer() const { return context_.activeRenderer(); }

void RegionPushHandler::render() { context_.requestRender(); }

void RegionPushHandler::attachSurface()
{
    // Without a mesh the curves keep the surface they had.
    Mesh* mesh = scene::defaultMesh(context_.scene);
    if (!mesh || !mesh->polyData)
        return;
    for (RegionLoopSpline* c : {&regionCurve_, &lineCurve_}) {
        c->setSurface(mesh->polyData);
        c->setLineWidth(6);
    }
}

void RegionPushHandler::activate()
{
    active_ = true;
    // The line curve's preview actor is left out because only the loop shows a closing preview.
    // Without a renderer the surface is still attached.
    if (vtkRenderer* r = renderer()) {
        r->AddActor(regionCurve_.curveActor());
        r->AddActor(regionCurve_.previewActor());
        r->AddActor(lineCurve_.curveActor());
    }
    attachSurface();
}

void RegionPushHandler::subscribeToEvents()
{
    // A second call does nothing, so no event is handled twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    EventBus& bus = *context_.bus;
    subscriptions_ = {
        bus.subscribe<RegionPushPressEvent>([this](RegionPushPressEvent& e) { onPress(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionPushDragEvent>([this](RegionPushDragEvent& e) { onDrag(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionPushReleaseEvent>([this](RegionPushReleaseEvent&) { onRelease(); }),
        bus.subscribe<RegionPushHoverEvent>([this](RegionPushHoverEvent& e) { onHover(e.x, e.y, e.renderer); }),
        bus.subscribe<RegionPushSetModeEvent>([this](RegionPushSetModeEvent& e) { onSetMode(e.mode); }),
        bus.subscribe<RegionPushConfirmRegionEvent>([this](RegionPushConfirmRegionEvent&) { onConfirmRegion(); }),
        bus.subscribe<RegionPushConfirmLineEvent>([this](RegionPushConfirmLineEvent&) {
            // Confirming the line changes no state; the mesh moves only when a depth is applied.
            if (regionConfirmed_)
                render();
        }),
        bus.subscribe<RegionPushApplyEvent>([this](RegionPushApplyEvent& e) { onApply(e.depth, e.profile); }),
        bus.subscribe<RegionPushCommitEvent>([this](RegionPushCommitEvent&) { onCommit(); }),
        bus.subscribe<RegionPushClearEvent>([this](RegionPushClearEvent&) { reset(true); }),
        bus.subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { reset(true); }),
    };
}

// Remembers the start position, which onRelease compares with the end position and hands to the
// move command.
void RegionPushHandler::beginMarkerDrag(int id, int groupIndex)
{
    draggedId_ = id;
    draggedGroup_ = groupIndex;
    if (vtkActor* actor = loopedit::markerActor(group(groupIndex), id)) {
        const double* position = actor->GetPosition();
        dragStart_ = {position[0], position[1], position[2]};
    }
}

void RegionPushHandler::onPress(double x, double y, vtkRenderer* r)
{
    // During a preview a press never adds a marker. Both groups can be dragged, and the loop's
    // markers are tried first, so they win where the two overlap.
    if (previewActive_) {
        int id = loopedit::pickMarker(markerPicker_, regionMarkers_, x, y, r);
        if (id >= 1) {
            beginMarkerDrag(id, 0);
            return;
        }
        id = loopedit::pickMarker(markerPicker_, lineMarkers_, x, y, r);
        if (id >= 1)
            beginMarkerDrag(id, 1);
        return;
    }
    // Outside a preview only the group of the current mode reacts; a press on a marker of the
    // other group counts as a press on the surface.
    const int groupIndex = mode_ == 1 ? 1 : 0;
    const int id = loopedit::pickMarker(markerPicker_, group(groupIndex), x, y, r);
    if (id >= 1) {
        beginMarkerDrag(id, groupIndex);
        return;
    }
    Point h{};
    if (!context_.pickSurface(x, y, r, h) || !context_.commands)
        return;
    const std::vector<Point> centres = regionMarkerCentres(&group(groupIndex));
    const int n = static_cast<int>(centres.size());
    // The order of the cases matters: line insertion, insertion into a closed loop, closing,
    // appending. With loop centres (0,0,0), (10,0,0), (10,10,0) the first spacing is 10, so a
    // click at (4,0,0) closes the loop, while one at (7,0,0) lies beyond 6 and appends a marker at
    // index 3.
    if (mode_ == 1) {
        if (!regionConfirmed_)
            return;
        context_.commands->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &lineMarkers_, view(), &lineCurve_, loopedit::openLineInsertIndex(h, centres), h, kMarkerSize,
            kMarkerCategory));
    } else if (loopClosed_) {
        context_.commands->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &regionMarkers_, view(), &regionCurve_, loopedit::closedLoopInsertIndex(h, centres), h, kMarkerSize,
            kMarkerCategory));
    } else if (n >= 3 && loopedit::nearFirstMarker(centres, h, loopedit::kCloseRadiusFactor)) {
        context_.commands->executeCommand(std::make_unique<RegionSelectCloseLoopCommand>(
            &loopClosed_, &regionMarkers_, view(), &regionCurve_, kMarkerCategory));
        regionCurve_.hidePreviewLine();
        render();
        return;
    } else {
        context_.commands->executeCommand(std::make_unique<RegionSelectInsertMarkerCommand>(
            &regionMarkers_, view(), &regionCurve_, n, h, kMarkerSize, kMarkerCategory));
    }
    render();
}

// Taking the actor out and adding it again moves it to the end of the renderer's list, behind the
// mesh actor that showPreviewMesh adds again, and also restores it if it was missing.
void RegionPushHandler::rebuildCurve(int groupIndex)
{
    rebuildRegionLoop(&group(groupIndex), &curve(groupIndex));
    if (vtkRenderer* r = renderer()) {
        r->RemoveActor(curve(groupIndex).curveActor());
        r->AddActor(curve(groupIndex).curveActor());
    }
}

void RegionPushHandler::onDrag(double x, double y, vtkRenderer* r)
{
    if (draggedId_ < 1)
        return;
    Point h{};
    // Off the surface the marker waits at its last place until the pointer is back on it.
    if (!context_.pickSurface(x, y, r, h))
        return;
    if (!loopedit::markerActor(group(draggedGroup_), draggedId_))
        return;
    // Moved directly, without a command; the whole drag becomes at most one history entry, made on
    // release.
    placeMarkerAt(group(draggedGroup_), draggedId_, h);
    rebuildCurve(draggedGroup_);
    render();
}

void RegionPushHandler::onRelease()
{
    // The drag state is copied and cleared first, so that every early return below still ends the
    // drag.
    const int id = draggedId_;
    const int groupIndex = draggedGroup_;
    draggedId_ = -1;
    draggedGroup_ = -1;
    if (id < 1)
        return;
    vtkActor* actor = loopedit::markerActor(group(groupIndex), id);
    if (!actor)
        return;
    const double* position = actor->GetPosition();
    const Point now{position[0], position[1], position[2]};
    // A press and release without movement must neither add a history entry nor trigger a new
    // push.
    const bool moved = std::abs(now[0] - dragStart_[0]) > 1e-9 || std::abs(now[1] - dragStart_[1]) > 1e-9
                       || std::abs(now[2] - dragStart_[2]) > 1e-9;
    if (!moved)
        return;
    // Preview moves are not recorded; they only change the loop or line that the next push from
    // the base uses.
    if (previewActive_) {
        recomputePreview();
        return;
    }
    if (context_.commands)
        context_.commands->executeCommand(std::make_unique<RegionSelectMoveMarkerCommand>(
            &group(groupIndex), view(), &curve(groupIndex), id, dragStart_, now, kMarkerCategory));
}

void RegionPushHandler::onHover(double x, double y, vtkRenderer* r)
{
    if (mode_ == 1 || loopClosed_) {
        regionCurve_.hidePreviewLine();
        return;
    }
    const std::vector<Point> centres = regionMarkerCentres(&regionMarkers_);
    Point h{};
    // The surface is picked only when there are enough markers for a closing preview, and h is
    // read only when that pick hit.
    const bool overMesh = centres.size() > 2 && context_.pickSurface(x, y, r, h);
    regionCurve_.updateClosingPreview(centres, overMesh ? &h : nullptr);
    render();
}

void RegionPushHandler::onSetMode(int mode)
{
    // Line mode needs a confirmed region; going back to the loop is possible at any time.
    if (mode == 1 && !regionConfirmed_)
        return;
    mode_ = mode;
    render();
}

void RegionPushHandler::clearOverlays() { loopedit::removeOverlays(overlays_, renderer()); }

// Leaves regionCells_ as it was when there are fewer than 3 markers or no mesh; otherwise the
// cells and their overlay are replaced, even by an empty selection.
void RegionPushHandler::selectRegion()
{
    if (regionMarkers_.markers.size() < 3)
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round a coordinate near 100 mm to steps of
    // about 0.000008 mm.
    points->SetDataTypeToDouble();
    for (const Point& c : regionMarkerCentres(&regionMarkers_))
        points->InsertNextPoint(c.data());
    Mesh* mesh = scene::defaultMesh(context_.scene);
    if (!mesh || !mesh->polyData)
        return;
    regionCells_ = selectRegionInsideLoop(mesh->polyData, points);
    clearOverlays();
    if (auto overlay = loopedit::makeCellOverlay(mesh->polyData, regionCells_, 0.4)) {
        if (vtkRenderer* r = renderer())
            r->AddActor(overlay);
        overlays_.push_back(overlay);
    }
}

void RegionPushHandler::onConfirmRegion()
{
    if (mode_ != 0 || regionMarkers_.markers.size() < 3)
        return;
    // A loop still open is closed here directly, so this closing adds no history entry, unlike a
    // click near the first marker.
    if (!loopClosed_) {
        loopClosed_ = true;
        regionCurve_.setClosed(true);
        regionCurve_.hidePreviewLine();
        rebuildRegionLoop(&regionMarkers_, &regionCurve_);
    }
    selectRegion();
    // If the loop encloses no cells the tool stays in loop mode, where the markers can be adjusted
    // and confirmed again.
    if (!regionCells_.empty()) {
        regionConfirmed_ = true;
        mode_ = 1;
    }
    render();
}

// Brings the markers back onto the unpushed surface, because the push measures distances from base
// points. A line marker resting in a 2 mm dent would otherwise count as about 2 mm away from the
// very point it marks. Before the first apply there is no locator and the centres are used as they
// are.
std::vector<RegionPushHandler::Point> RegionPushHandler::projectedMarkerPositions(const MarkerHandler& markers) const
{
    std::vector<Point> out = regionMarkerCentres(&markers);
    if (!baseLocator_)
        return out;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    for (Point& p : out) {
        double q[3], d2;
        vtkIdType cellId;
        int subId;
        baseLocator_->FindClosestPoint(p.data(), q, cell, cellId, subId, d2);
        p = {q[0], q[1], q[2]};
    }
    return out;
}

// Each push replaces the one before: applying 1 mm and then 2 mm gives 2 mm, not 3. An empty line
// or a refused push returns false and leaves the shown mesh alone.
bool RegionPushHandler::pushFromBase()
{
    const std::vector<Point> loopPoints = projectedMarkerPositions(regionMarkers_);
    const std::vector<Point> linePoints = projectedMarkerPositions(lineMarkers_);
    if (linePoints.empty())
        return false;
    vtkSmartPointer<vtkPolyData> pushed =
        pushRegionAlongNormals(baseMesh_, regionCells_, loopPoints, linePoints, depth_, profile_);
    if (!pushed)
        return false;
    pushedMesh_ = pushed;
    showPreviewMesh(pushed);
    attachSurface();
    // Runs after the new surface is shown, so that markers and curves follow it instead of
    // floating over the dent.
    snapMarkersToSurface(pushed);
    render();
    return true;
}

void RegionPushHandler::onApply(double depth, double profile)
{
    Mesh* mesh = scene::defaultMesh(context_.scene);
    if (!regionConfirmed_ || regionCells_.empty() || !mesh || !mesh->polyData)
        return;
    if (!regionPushParametersUsable(depth, profile)) {
        // The preview shown stays as it was.
        if (context_.bus)
            context_.bus->publish(
                OverlayHintRequestedEvent {Lang::tr("region_push_invalid_parameters").toStdString(), 0});
        return;
    }
    // Kept because recomputePreview repeats the push after a marker drag, when no panel values are
    // at hand.
    depth_ = depth;
    profile_ = profile;
    // Taken at the first apply only, since afterwards the scene mesh already carries a push. The
    // copy must be deep, as showPreviewMesh overwrites that mesh in place.
    if (!previewActive_) {
        baseMesh_ = deepCopyPolyData(mesh->polyData);
        baseLocator_ = vtkSmartPointer<vtkCellLocator>::New();
        baseLocator_->SetDataSet(baseMesh_);
        baseLocator_->BuildLocator();
        previewActive_ = true;
    }
    pushFromBase();
}

// Also used by reset to put the base back.
void RegionPushHandler::showPreviewMesh(vtkPolyData* polyData)
{
    Mesh* mesh = scene::defaultMesh(context_.scene);
    if (!mesh || !polyData)
        return;
    vtkRenderer* r = renderer();
    if (r && mesh->actor)
        r->RemoveActor(mesh->actor);
    // Copies into the existing object, so pointers to the scene's polyData, such as those the
    // curves hold, stay valid.
    mesh->polyData->DeepCopy(polyData);
    mesh->polyData->Modified();
    if (mesh->mapper) {
        mesh->mapper->SetInputData(mesh->polyData);
        mesh->mapper->Update();
    }
    if (r && mesh->actor)
        r->AddActor(mesh->actor);
    // Sent for every preview and for the restore, so that listeners learn that the surface was
    // replaced.
    if (context_.bus)
        context_.bus->publish(DefaultMeshSurfaceReplacedEvent{});
    render();
}

void RegionPushHandler::snapMarkersToSurface(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfCells() == 0)
        return;
    // A locator of its own is needed because baseLocator_ describes the unpushed surface.
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(polyData);
    locator->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    for (int g = 0; g < 2; ++g) {
        MarkerHandler& markers = group(g);
        for (const auto& [id, marker] : markers.markers) {
            vtkActor* actor = loopedit::markerActor(markers, id);
            if (!actor)
                continue;
            double q[3], d2;
            vtkIdType cellId;
            int subId;
            // GetCenter is the centre of the placed actor in world coordinates, which is what
            // placeMarkerAt takes as its target.
            locator->FindClosestPoint(actor->GetCenter(), q, cell, cellId, subId, d2);
            placeMarkerAt(markers, id, {q[0], q[1], q[2]});
        }
        rebuildCurve(g);
    }
}

void RegionPushHandler::recomputePreview()
{
    if (!previewActive_ || !baseMesh_)
        return;
    // The cells are selected on the scene mesh, which shows the last push. Their ids also fit
    // baseMesh_, because a push moves points and leaves the cells as they are.
    selectRegion();
    // With no cells inside the changed loop, the last preview stays on screen.
    if (regionCells_.empty())
        return;
    pushFromBase();
}

void RegionPushHandler::onCommit()
{
    if (!previewActive_ || !pushedMesh_ || !context_.commands)
        return;
    // Shares ownership of the pushed mesh, which therefore outlives the release of pushedMesh_ in
    // reset.
    auto holder = std::make_shared<vtkSmartPointer<vtkPolyData>>(pushedMesh_);
    const bool recorded = context_.commands->executeCommand(
        std::make_unique<ApplyRegionPushCommand>(context_.scene, view(), baseMesh_, holder));
    if (!recorded)
        return; // history locked: the preview and its base stay, so clear still restores
    // Without restoring, so the pushed surface stays in the scene while markers, overlay and base
    // are dropped.
    reset(false);
}

void RegionPushHandler::reset(bool restore)
{
    // Must come first, because the base and the preview flag it depends on are cleared below.
    if (restore && previewActive_ && baseMesh_)
        showPreviewMesh(baseMesh_);
    // The marker commands were given pointers to these markers and curves, so they leave the
    // history before the markers are removed.
    if (context_.commands)
        context_.commands->removeCommandsByCategory(kMarkerCategory);
    vtkRenderer* r = renderer();
    loopedit::removeAllMarkers(regionMarkers_, r);
    loopedit::removeAllMarkers(lineMarkers_, r);
    if (r) {
        r->RemoveActor(regionCurve_.curveActor());
        r->RemoveActor(regionCurve_.previewActor());
        r->RemoveActor(lineCurve_.curveActor());
    }
    for (RegionLoopSpline* c : {&regionCurve_, &lineCurve_}) {
        c->clear();
        c->setClosed(false);
    }
    clearOverlays();
    mode_ = 0;
    loopClosed_ = false;
    regionConfirmed_ = false;
    regionCells_.clear();
    draggedId_ = -1;
    draggedGroup_ = -1;
    previewActive_ = false;
    baseMesh_ = nullptr;
    baseLocator_ = nullptr;
    pushedMesh_ = nullptr;
    depth_ = 0;
    profile_ = 1;
    // The curves go back in empty and hidden, so a new loop can be started without another
    // activate.
    if (r) {
        r->AddActor(regionCurve_.curveActor());
        r->AddActor(regionCurve_.previewActor());
        r->AddActor(lineCurve_.curveActor());
    }
    render();
}
