/*
 * Turns three picks on an open border into two adjoining arcs and builds a strip between them,
 * shown as a preview or merged into the mesh. Events from the bus drive it: startPicking sets
 * pickStep_ to 1, onPicked leads it through 2 and 3 to 4, and from then on the three points can be
 * dragged. The arcs are stored as vertex indices into loops_, so methods refresh that cache before
 * they use a new pick or build a strip. preview and apply share buildBridge; apply goes through an
 * undoable command, whose mesh change calls back into resetAfterMeshChange.
 */
#include "tools/splint/SplintBridgeHandler.h"

#include "core/EventBus.h"
#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/RecordedExecution.h"
#include "tools/geom/Vec3Math.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/splint/BoundaryOverlays.h"
#include "tools/splint/SplintBridgeCommand.h"
#include "tools/splint/SplintBridgeEvents.h"
#include "tools/splint/SplintStepEvents.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/SplintUnits.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <limits>

namespace {

constexpr int kBridgePickingTool = static_cast<int>(ToolType::SplintBridgePicker);

std::string bridgeErrorText(const std::string& key)
{
    return Lang::tr("splint_bridge_status_error_fmt").arg(Lang::tr(key.c_str())).toStdString();
}

} // namespace

SplintBridgeHandler::SplintBridgeHandler(const SplintToolContext* context)
    : context_(context)
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

SplintBridgeHandler::~SplintBridgeHandler()
{
    // Cleared before anything else, because commands left in the history hold this token and test
    // it before they call the handler.
    alive_->store(false, std::memory_order_release);
    removeSegmentOverlays();
    removePreview();
}

void SplintBridgeHandler::deactivate()
{
    // Only the picking stops here; segment1_ and segment2_ keep their vertices.
    active_ = false;
    pickStep_ = 0;
}

void SplintBridgeHandler::subscribeEvents()
{
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (!bus)
        return;
    bus->subscribe<BridgeSegmentPickRequestedEvent>(
        [this](BridgeSegmentPickRequestedEvent& e) { startPicking(e.mode); });
    bus->subscribe<BridgeSegmentPickedEvent>([this](BridgeSegmentPickedEvent& e) { onPicked(e.point); });
    bus->subscribe<BridgePointDragStartedEvent>(
        [this](BridgePointDragStartedEvent& e) { draggedHandle_ = e.index; });
    bus->subscribe<BridgePointDragMoveEvent>([this](BridgePointDragMoveEvent& e) { onDragMove(e.x, e.y); });
    bus->subscribe<BridgePointDragEndEvent>([this](BridgePointDragEndEvent&) { onDragEnd(); });
    bus->subscribe<SplintBridgePreviewRequestedEvent>(
        [this](SplintBridgePreviewRequestedEvent& e) { preview(e.resolutionN, e.leanStrength); });
    bus->subscribe<ApplySplintBridgeRequestedEvent>(
        [this](ApplySplintBridgeRequestedEvent& e) { apply(e.resolutionN, e.leanStrength); });
    bus->subscribe<SplintBridgeClearRequestedEvent>(
        [this](SplintBridgeClearRequestedEvent&) { clear(true); });
    bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { clear(false); });
    // With the step hidden, only the loop cache is invalidated, so the next refreshLoops extracts
    // again; with it shown, the picks and overlays are reset at once.
    bus->subscribe<SculptSetTargetMeshEvent>([this](SculptSetTargetMeshEvent&) {
        if (stepHidden_)
            loopsStamp_ = 0;
        else
            resetAfterMeshChange();
    });
    bus->subscribe<SplintBridgeStepActiveChangedEvent>(
        [this](SplintBridgeStepActiveChangedEvent& e) { onStepActive(e.active); });
}

// ---- loops and vertices ----------------------------------------------------------------------

void SplintBridgeHandler::refreshLoops()
{
    Mesh* mesh = context_ ? scene::defaultMesh(context_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        loops_.clear();
        loopsStamp_ = 0;
        return;
    }
    // The modification time serves as the cache key: an unchanged mesh keeps its loops, and so the
    // vertex indices held in the segments keep their meaning. Setting loopsStamp_ to 0 elsewhere
    // forces a new extraction.
    const std::uint64_t stamp = mesh->polyData->GetMTime();
    // An empty result is not treated as cached, so a mesh without open borders is searched again
    // on each call.
    if (stamp == loopsStamp_ && !loops_.empty())
        return;
    loops_ = splint::extractBoundaryRings(mesh->polyData);
    loopsStamp_ = stamp;
}

// Searches every loop by squared distance, which orders candidates like the true distance without
// a square root. On a tie the first vertex found stays; without any loop vertex the result is
// empty.
std::optional<std::pair<int, vtkIdType>> SplintBridgeHandler::nearestLoopVertex(
    const std::array<double, 3>& point) const
{
    std::optional<std::pair<int, vtkIdType>> best;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t l = 0; l < loops_.size(); ++l) {
        for (std::size_t j = 0; j < loops_[l].points.size(); ++j) {
            const double d = geom::vec3::distance2(loops_[l].points[j], point);
            if (d < bestD) {
                bestD = d;
                best = std::make_pair(static_cast<int>(l), static_cast<vtkIdType>(j));
            }
        }
    }
    return best;
}

// Like nearestLoopVertex but bound to one loop, so that an arc cannot jump to another border.
// Returns -1 for an unknown or empty loop.
vtkIdType SplintBridgeHandler::nearestVertexInLoop(int loop, const std::array<double, 3>& point) const
{
    if (loop < 0 || loop >= static_cast<int>(loops_.size()))
        return -1;
    vtkIdType best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    const auto& points = loops_[static_cast<std::size_t>(loop)].points;
    for (std::size_t j = 0; j < points.size(); ++j) {
        const double d = geom::vec3::distance2(points[j], point);
        if (d < bestD) {
            bestD = d;
            best = static_cast<vtkIdType>(j);
        }
    }
    return best;
}

// Tells whether walking from a to b by rising index, wrapping at the end, is at most half the
// perimeter. On a ring of 10 unit edges, a = 8 and b = 1 go 8, 9, 0, 1: forward is 3 against 7, so
// true. Swapped, forward is 7 against 3, so false. A tie counts as forward.
bool SplintBridgeHandler::shorterDirection(int loop, vtkIdType a, vtkIdType b) const
{
    if (loop < 0 || loop >= static_cast<int>(loops_.size()))
        return true;
    const auto& points = loops_[static_cast<std::size_t>(loop)].points;
    const auto n = static_cast<vtkIdType>(points.size());
    // Besides catching degenerate arcs, the range test guarantees that the forward walk below
    // meets b and ends.
    if (a == b || a < 0 || b < 0 || a >= n || b >= n || n < 3)
        return true;
    double perimeter = 0.0;
    for (vtkIdType j = 0; j < n; ++j)
        perimeter += geom::vec3::distance(
            points[static_cast<std::size_t>(j)], points[static_cast<std::size_t>((j + 1) % n)]);
    double forward = 0.0;
    for (vtkIdType j = a; j != b; j = (j + 1) % n)
        forward += geom::vec3::distance(
            points[static_cast<std::size_t>(j)], points[static_cast<std::size_t>((j + 1) % n)]);
    return forward <= perimeter - forward;
}

bool SplintBridgeHandler::vertexValid(int loop, vtkIdType vertex) const
{
    return loop >= 0 && loop < static_cast<int>(loops_.size()) && vertex >= 0
        && vertex < static_cast<vtkIdType>(loops_[static_cast<std::size_t>(loop)].points.size());
}

// Does no range check; callers test vertexValid first.
std::array<double, 3> SplintBridgeHandler::vertexPosition(int loop, vtkIdType vertex) const
{
    return loops_[static_cast<std::size_t>(loop)].points[static_cast<std::size_t>(vertex)];
}

// ---- picking ---------------------------------------------------------------------------------

void SplintBridgeHandler::startPicking(int mode)
{
    // Set before the calls below because updateStyleHandles and the published tool both depend on
    // it. A mode other than 1 leaves the segments as they are, and 0 ends the picking.
    pickStep_ = mode;
    refreshLoops();
    removePreview();
    if (mode == 1) {
        removeSegmentOverlays();
        segment1_ = {};
        segment2_ = {};
    }
    draggedHandle_ = -1;
    updateStyleHandles();
    render();
    if (context_ && context_->bus)
        context_->bus->publish(SetActiveToolEvent {pickStep_ != 0 ? kBridgePickingTool : 0});
    // Switching the viewport to bridge picking deactivates the active tool,
    // which is this one while its step is shown; that must not end the
    // picking just asked for.
    pickStep_ = mode;
}

void SplintBridgeHandler::onPicked(const std::array<double, 3>& point)
{
    // Step 0 means no picking and step 4 means all three points are set; from there on points
    // change only by dragging.
    if (pickStep_ == 0 || pickStep_ >= 4)
        return;
    refreshLoops();
    if (loops_.empty())
        return;
    const auto nearest = nearestLoopVertex(point);
    if (!nearest)
        return;
    if (pickStep_ == 1) {
        // The first pick alone chooses the loop. An end vertex of -1 marks the arc as unfinished,
        // and the direction is only a placeholder until the second pick.
        segment1_ = {nearest->first, nearest->second, -1, true};
        drawMarker(segment1_.loopIndex, segment1_.startVertex, overlay1_, true);
        render();
        pickStep_ = 2;
        return;
    }
    // The second pick ends arc 1, the third ends arc 2.
    splint::BridgeSegment& segment = pickStep_ == 2 ? segment1_ : segment2_;
    if (segment.loopIndex >= static_cast<int>(loops_.size()))
        return;
    // A click closer to another border is still accepted: it is moved to the nearest vertex of the
    // loop that the arc started on.
    const vtkIdType v = nearest->first == segment.loopIndex ? nearest->second
                                                            : nearestVertexInLoop(segment.loopIndex, point);
    // Start and end on the same vertex would give an arc without length, so the click is ignored
    // and the step keeps waiting for another one.
    if (v == segment.startVertex)
        return;
    segment.endVertex = v;
    segment.forward = shorterDirection(segment.loopIndex, segment.startVertex, v);
    if (pickStep_ == 2) {
        drawMarker(segment1_.loopIndex, v, overlay1_, false);
        drawLine(segment1_, overlay1_);
        // Arc 2 starts where arc 1 ends, which is why three picks are enough. Picks at vertices 4,
        // 10 and 17 give the arcs 4 to 10 and 10 to 17.
        segment2_ = {segment1_.loopIndex, v, -1, true};
        drawMarker(segment2_.loopIndex, v, overlay2_, true);
        render();
        publishSelected(0, false);
        pickStep_ = 3;
        return;
    }
    drawMarker(segment2_.loopIndex, v, overlay2_, false);
    drawLine(segment2_, overlay2_);
    // Must come before updateStyleHandles, which enables the drag handles only at step 4.
    pickStep_ = 4;
    updateStyleHandles();
    render();
    const bool bothReady = segment1_.loopIndex >= 0 && segment1_.startVertex >= 0 && segment1_.endVertex >= 0
        && segment2_.loopIndex >= 0 && segment2_.startVertex >= 0 && segment2_.endVertex >= 0;
    publishSelected(1, bothReady);
}

vtkCellPicker* SplintBridgeHandler::dragPicker()
{
    if (!picker_) {
        picker_ = vtkSmartPointer<vtkCellPicker>::New();
        picker_->SetTolerance(0.005);
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    vtkPolyData* surface = mesh ? mesh->polyData.Get() : nullptr;
    if (!surface)
        return picker_;
    // The locator depends on geometry alone, so it is keyed on the times of the points and the
    // polygons. A change to other mesh data, such as scalars, does not cause a rebuild during a
    // drag.
    const std::uint64_t pointsTime = surface->GetPoints() ? surface->GetPoints()->GetMTime() : 0;
    const std::uint64_t polysTime = surface->GetPolys() ? surface->GetPolys()->GetMTime() : 0;
    if (!locator_ || surface != locatorMesh_ || pointsTime != locatorPointsTime_
        || polysTime != locatorPolysTime_) {
        locator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator_->SetDataSet(surface);
        locator_->BuildLocator();
        // Without this the picker would go on testing the locator of the former surface as well.
        picker_->RemoveAllLocators();
        picker_->AddLocator(locator_);
        locatorMesh_ = surface;
        locatorPointsTime_ = pointsTime;
        locatorPolysTime_ = polysTime;
    }
    return picker_;
}

void SplintBridgeHandler::onDragMove(int x, int y)
{
    // The context test also covers dragPicker, which uses context_ without checking it.
    if (draggedHandle_ < 0 || !context_)
        return;
    refreshLoops();
    if (segment1_.loopIndex < 0 || segment1_.loopIndex >= static_cast<int>(loops_.size()))
        return;
    vtkRenderer* renderer = context_->sceneRenderer();
    if (!renderer)
        return;
    // The pick gives a point anywhere on the surface; it is then moved to the nearest vertex of
    // the arcs' loop, so the handle slides along the border even when the cursor leaves it.
    vtkCellPicker* picker = dragPicker();
    if (!picker->Pick(x, y, 0.0, renderer) || picker->GetCellId() < 0)
        return;
    std::array<double, 3> position;
    picker->GetPickPosition(position.data());
    const vtkIdType v = nearestVertexInLoop(segment1_.loopIndex, position);
    if (v < 0)
        return;
    // Handle 0 is the start of arc 1, 1 the point shared by both arcs, 2 the end of arc 2. A move
    // that would make a dragged arc start and end on one vertex is ignored.
    if (draggedHandle_ == 0) {
        if (v == segment1_.endVertex)
            return;
        segment1_.startVertex = v;
        segment1_.forward = shorterDirection(segment1_.loopIndex, v, segment1_.endVertex);
        drawMarker(segment1_.loopIndex, v, overlay1_, true);
        drawLine(segment1_, overlay1_);
    } else if (draggedHandle_ == 1) {
        if (v == segment1_.startVertex || v == segment2_.endVertex)
            return;
        // Both arcs have to take the new vertex, or they would no longer meet; both directions are
        // worked out again because either arc may now be shorter the other way round.
        segment1_.endVertex = v;
        segment2_.startVertex = v;
        segment1_.forward = shorterDirection(segment1_.loopIndex, segment1_.startVertex, v);
        segment2_.forward = shorterDirection(segment2_.loopIndex, v, segment2_.endVertex);
        drawMarker(segment1_.loopIndex, v, overlay1_, false);
        drawMarker(segment2_.loopIndex, v, overlay2_, true);
        drawLine(segment1_, overlay1_);
        drawLine(segment2_, overlay2_);
    } else if (draggedHandle_ == 2) {
        if (v == segment2_.startVertex)
            return;
        segment2_.endVertex = v;
        segment2_.forward = shorterDirection(segment2_.loopIndex, segment2_.startVertex, v);
        drawMarker(segment2_.loopIndex, v, overlay2_, false);
        drawLine(segment2_, overlay2_);
    }
    updateStyleHandles();
    render();
}

void SplintBridgeHandler::onDragEnd()
{
    draggedHandle_ = -1;
    // A visible preview is rebuilt once, on release, with the parameters of the last preview call,
    // rather than on each move.
    if (preview_)
        preview(resolutionN_, leanStrength_);
}

void SplintBridgeHandler::updateStyleHandles()
{
    CustomInteractorStyle* style = context_ ? context_->interactorStyle() : nullptr;
    if (!style)
        return;
    auto& handles = style->bridgeHandles;
    handles.enabled = pickStep_ == 4;
    // All points start out invalid, so a vertex that fails the check below does not leave an old
    // handle position usable.
    handles.valid = {false, false, false};
    // Leaving step 4 also ends a drag in progress, so the viewport does not keep hold of a handle
    // that is gone.
    if (!handles.enabled) {
        handles.dragging = false;
        handles.dragIndex = -1;
        return;
    }
    // The order has to match the handle indices 0, 1 and 2 in onDragMove. The shared point is
    // listed once, as the end of arc 1.
    const std::array<std::pair<int, vtkIdType>, 3> ends {{{segment1_.loopIndex, segment1_.startVertex},
        {segment1_.loopIndex, segment1_.endVertex}, {segment2_.loopIndex, segment2_.endVertex}}};
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (vertexValid(ends[i].first, ends[i].second)) {
            handles.points[i] = vertexPosition(ends[i].first, ends[i].second);
            handles.valid[i] = true;
        }
    }
}

// ---- preview, apply, clear ---------------------------------------------------------------------

vtkSmartPointer<vtkPolyData> SplintBridgeHandler::buildBridge(
    int resolutionN, double leanStrength, std::string& errorKey)
{
    // Both arcs must be complete; an end vertex still at -1 after the first or second pick is
    // caught here.
    if (segment1_.loopIndex < 0 || segment1_.startVertex < 0 || segment1_.endVertex < 0
        || segment2_.loopIndex < 0 || segment2_.startVertex < 0 || segment2_.endVertex < 0) {
        errorKey = "splint_bridge_err_select_both";
        return nullptr;
    }
    refreshLoops();
    const auto count = static_cast<int>(loops_.size());
    // The refresh may have found fewer loops than there were at picking time, and the indices
    // below would then run past the end.
    if (segment1_.loopIndex >= count || segment2_.loopIndex >= count) {
        errorKey = "splint_bridge_err_topology_changed";
        return nullptr;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData) {
        errorKey = "splint_bridge_err_no_mesh";
        return nullptr;
    }
    splint::BridgeInput input;
    // These point into loops_ itself, so they hold only until the next refreshLoops; nothing
    // between here and the build refreshes it.
    input.loopA = &loops_[static_cast<std::size_t>(segment1_.loopIndex)];
    input.loopB = &loops_[static_cast<std::size_t>(segment2_.loopIndex)];
    input.segment1 = segment1_;
    input.segment2 = segment2_;
    input.mesh = mesh->polyData;
    input.resolutionN = resolutionN;
    input.leanStrength = leanStrength;
    return splint::buildBridgeSurface(input, &errorKey);
}

void SplintBridgeHandler::preview(int resolutionN, double leanStrength)
{
    // Stored even when the build fails, so that onDragEnd rebuilds with the latest values asked
    // for.
    resolutionN_ = resolutionN;
    leanStrength_ = leanStrength;
    std::string errorKey;
    vtkSmartPointer<vtkPolyData> bridge = buildBridge(resolutionN, leanStrength, errorKey);
    if (!bridge) {
        publishError(errorKey);
        return;
    }
    // Done only after a successful build: when the build fails, an earlier preview stays in view
    // beside the error text.
    removePreview();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(bridge);
    preview_ = vtkSmartPointer<vtkActor>::New();
    preview_->SetMapper(mapper);
    preview_->GetProperty()->SetColor(0.2, 0.85, 0.45);
    preview_->GetProperty()->SetOpacity(0.65);
    // Keeps drag picks from hitting the strip, so they reach the mesh behind it.
    preview_->PickableOff();
    if (ortivex::ISceneView* view = context_->view())
        view->addActor(preview_);
    render();
    publishCompleted(true, Lang::tr("splint_bridge_status_preview_ready").toStdString());
}

void SplintBridgeHandler::apply(int resolutionN, double leanStrength)
{
    std::string errorKey;
    vtkSmartPointer<vtkPolyData> bridge = buildBridge(resolutionN, leanStrength, errorKey);
    if (!bridge) {
        publishError(errorKey);
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    if (!mesh || !mesh->polyData) {
        publishError("splint_bridge_err_no_mesh");
        return;
    }
    // Copied before the merge, for two uses: it is the first input of the append and the surface
    // that undo restores.
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(mesh->polyData);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(before);
    append->AddInputData(bridge);
    // The merged points follow the mesh's own type, so a mesh in double precision is not rounded
    // to float by the merge.
    const bool doublePoints = before->GetPoints() && before->GetPoints()->GetDataType() == VTK_DOUBLE;
    append->SetOutputPointsPrecision(
        doublePoints ? vtkAlgorithm::DOUBLE_PRECISION : vtkAlgorithm::SINGLE_PRECISION);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    // With tolerance 0 only points with identical coordinates merge. This joins the strip to the
    // border vertices it shares with the mesh and leaves close but distinct points apart.
    clean->SetTolerance(0.0);
    // Where both arcs share point 2 the strip's column there is that one
    // point, so its triangles collapse when merged: they are dropped rather
    // than left in the splint as loose lines and vertices.
    clean->ConvertPolysToLinesOff();
    clean->ConvertLinesToPointsOff();
    clean->Update();
    // A deep copy separates the result from the filter, which owns its output.
    auto after = vtkSmartPointer<vtkPolyData>::New();
    after->DeepCopy(clean->GetOutput());

    auto command = std::make_unique<SplintBridgeCommand>(
        this, alive_, context_->sceneModel, context_->view(), std::move(before), std::move(after));
    // A history that refuses the command changes nothing: the picks, the
    // overlays and the preview stay for another try.
    if (!executeRecorded(context_->commands, std::move(command))) {
        publishCompleted(
            false, Lang::tr("status_failed_fmt").arg(Lang::tr("tool_splint_bridge")).toStdString());
        return;
    }
    // When the command changed the mesh, it has already called resetAfterMeshChange through
    // alive_. Repeating the cleanup here does no harm, since removeActor skips empty actors.
    removeSegmentOverlays();
    removePreview();
    resetSelection();
    updateStyleHandles();
    publishSelected(-1, false);
    render();
    publishCompleted(true, Lang::tr("splint_bridge_status_applied").toStdString());
}

void SplintBridgeHandler::clear(bool renderAfter)
{
    removeSegmentOverlays();
    removePreview();
    resetSelection();
    updateStyleHandles();
    publishSelected(-1, false);
    // The workspace teardown passes false, so that no render is requested while the scene is being
    // taken down.
    if (renderAfter)
        render();
}

void SplintBridgeHandler::resetAfterMeshChange()
{
    // Dropping the stamp first makes refreshLoops extract anew even if the modification time looks
    // unchanged.
    loopsStamp_ = 0;
    refreshLoops();
    clear(true);
}

void SplintBridgeHandler::onStepActive(bool active)
{
    if (active) {
        activate();
        stepHidden_ = false;
        return;
    }
    deactivate();
    // A repeated inactive event ends here, so the actors are removed and the view rendered just
    // once per hiding.
    if (stepHidden_)
        return;
    stepHidden_ = true;
    // Removes the actors only; the vertices in segment1_ and segment2_ stay.
    removeSegmentOverlays();
    removePreview();
    render();
}

void SplintBridgeHandler::resetSelection()
{
    pickStep_ = 0;
    segment1_ = {};
    segment2_ = {};
    draggedHandle_ = -1;
}

// ---- events and overlays ---------------------------------------------------------------------------

void SplintBridgeHandler::publishCompleted(bool success, const std::string& text)
{
    if (context_ && context_->bus)
        context_->bus->publish(SplintBridgeCompletedEvent {success, text});
}

void SplintBridgeHandler::publishError(const std::string& key)
{
    publishCompleted(false, bridgeErrorText(key));
}

void SplintBridgeHandler::publishSelected(int slot, bool bothReady)
{
    if (context_ && context_->bus)
        context_->bus->publish(BridgeSegmentSelectedEvent {slot, bothReady});
}

void SplintBridgeHandler::render()
{
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->requestRender();
}

void SplintBridgeHandler::removeActor(vtkSmartPointer<vtkActor>& actor)
{
    if (!actor)
        return;
    if (ortivex::ISceneView* view = context_ ? context_->view() : nullptr)
        view->removeActor(actor);
    // Cleared through the reference, so the owning member is empty afterwards; onDragEnd and
    // overlayCount read an empty pointer as not shown.
    actor = nullptr;
}

void SplintBridgeHandler::removeSegmentOverlays()
{
    for (SegmentOverlay* overlay : {&overlay1_, &overlay2_}) {
        removeActor(overlay->line);
        removeActor(overlay->startMarker);
        removeActor(overlay->endMarker);
    }
}

void SplintBridgeHandler::removePreview()
{
    removeActor(preview_);
}

void SplintBridgeHandler::drawLine(const splint::BridgeSegment& segment, SegmentOverlay& overlay)
{
    // The old line goes first, so an arc that fails the check below leaves no outdated line in the
    // scene.
    removeActor(overlay.line);
    if (segment.loopIndex < 0 || segment.loopIndex >= static_cast<int>(loops_.size())
        || segment.startVertex < 0 || segment.endVertex < 0)
        return;
    auto polyline = splint::makeArcPolyline(loops_[static_cast<std::size_t>(segment.loopIndex)],
        segment.startVertex, segment.endVertex, segment.forward);
    overlay.line = splint::makeLineActor(polyline, overlay.colour, 4.5);
    if (ortivex::ISceneView* view = context_->view(); view && overlay.line)
        view->addActor(overlay.line);
}

void SplintBridgeHandler::drawMarker(int loop, vtkIdType vertex, SegmentOverlay& overlay, bool start)
{
    vtkSmartPointer<vtkActor>& marker = start ? overlay.startMarker : overlay.endMarker;
    removeActor(marker);
    if (!vertexValid(loop, vertex))
        return;
    Mesh* mesh = scene::defaultMesh(context_->sceneModel);
    // The marker size follows the mesh's unit factor with a lower bound: a factor of 1 gives 1.5
    // and 0.001 gives 0.0015, while 0.0001 would give 0.00015 and is raised to 0.0005.
    const double factor = mesh && mesh->polyData ? splint::unitFactorForMesh(mesh->polyData) : 1.0;
    marker = splint::makeSphereMarker(
        vertexPosition(loop, vertex), overlay.colour, std::max(1.5 * factor, 0.0005));
    if (ortivex::ISceneView* view = context_->view(); view && marker)
        view->addActor(marker);
}

// Hands out the mapper's input without passing on ownership; null while no preview is shown.
vtkPolyData* SplintBridgeHandler::previewSurface() const
{
    return preview_ && preview_->GetMapper() ? vtkPolyData::SafeDownCast(preview_->GetMapper()->GetInput())
                                             : nullptr;
}

// Counts lines and markers but not the preview: 1 after the first pick, 4 after the second (arc 1
// complete plus the start of arc 2), 6 after the third.
std::size_t SplintBridgeHandler::overlayCount() const
{
    std::size_t count = 0;
    for (const SegmentOverlay* overlay : {&overlay1_, &overlay2_})
        count += (overlay->line ? 1 : 0) + (overlay->startMarker ? 1 : 0) + (overlay->endMarker ? 1 : 0);
    return count;
}
