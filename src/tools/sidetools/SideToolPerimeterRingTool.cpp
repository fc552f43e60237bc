/*
 * Measures the perimeter of the scene mesh along tilted planes, each shown as a ring with two tilt
 * handles. Picks, drags, card edits and deletions arrive as bus events; lasting changes run as
 * undo commands that call back into addRing, removeRing and setRingPlane. A moved plane queues a
 * cut request, cuts run one at a time on copies of a mesh snapshot, and applyCutResult accepts
 * their figures by generation number. The pick targets in the interactor style and the published
 * ring list mirror the rings vector and must be refreshed after it changes.
 */
#include "tools/sidetools/SideToolPerimeterRingTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ICommand.h"
#include "core/IMainThreadDispatcher.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/MeasureToolEvents.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/sidetools/MeasureKernels.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/InteractionPresent.h"
#include "viewport/InteractorStyleEvents.h"

#include <QtGlobal>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRingPi = 3.14159265358979323846;
// Tolerance for card edits. Drags are compared exactly, through samePlane.
constexpr double kEditEpsilon = 1e-6;

using RingPoint = SideToolPerimeterRingTool::Point;

// Stored tilts pass through here whether they come from a command, a drag or a card edit, and
// planeNormal clamps once more before it takes the tangent.
double clampTilt(double tilt)
{
    return std::clamp(tilt, -SideToolPerimeterRingTool::kMaxTilt, SideToolPerimeterRingTool::kMaxTilt);
}

// Keeps the picked data with its id, not the measured figures. Redo brings the ring back under the
// same id, so later commands in the history that name this id still find it, and the cut is made
// afresh.
class AddPerimeterRingCommand : public ICommand {
public:
    AddPerimeterRingCommand(SideToolPerimeterRingTool* tool, const SideToolPerimeterRingTool::RingData& data)
        : tool_(tool)
        , data_(data)
    {
    }
    bool execute() override
    {
        redo();
        return true;
    }
    void undo() override
    {
        if (tool_)
            tool_->removeRing(data_.id);
    }
    void redo() override
    {
        if (tool_)
            tool_->addRing(data_);
    }
    std::string typeId() const override { return "SIDE_TOOL_PERIMETER_RING_ADD"; }

private:
    SideToolPerimeterRingTool* tool_;
    SideToolPerimeterRingTool::RingData data_;
};

struct RingPlane {
    RingPoint centre {0, 0, 0};
    double sagittalTilt = 0;
    double coronalTilt = 0;
};

// Stores both planes as absolute values, so repeated undo and redo does not drift. After a drag
// the ring already stands at the new plane; executing the command then sets it again and requests
// a fresh cut.
class SetPerimeterRingPlaneCommand : public ICommand {
public:
    SetPerimeterRingPlaneCommand(
        SideToolPerimeterRingTool* tool, int ringId, const RingPlane& before, const RingPlane& after)
        : tool_(tool)
        , ringId_(ringId)
        , before_(before)
        , after_(after)
    {
    }
    bool execute() override
    {
        redo();
        return true;
    }
    void undo() override
    {
        if (tool_)
            tool_->setRingPlane(ringId_, before_.centre, before_.sagittalTilt, before_.coronalTilt);
    }
    void redo() override
    {
        if (tool_)
            tool_->setRingPlane(ringId_, after_.centre, after_.sagittalTilt, after_.coronalTilt);
    }
    std::string typeId() const override { return "SIDE_TOOL_PERIMETER_RING_PLANE"; }

private:
    SideToolPerimeterRingTool* tool_;
    int ringId_;
    RingPlane before_;
    RingPlane after_;
};

// The mirror image of the add command: undo restores the ring with its id, its plane at the time
// of deletion and its centred flag, so a ring that was already centred is not shifted again.
class RemovePerimeterRingCommand : public ICommand {
public:
    RemovePerimeterRingCommand(
        SideToolPerimeterRingTool* tool, const SideToolPerimeterRingTool::RingData& data)
        : tool_(tool)
        , data_(data)
    {
    }
    bool execute() override
    {
        redo();
        return true;
    }
    void undo() override
    {
        if (tool_)
            tool_->addRing(data_);
    }
    void redo() override
    {
        if (tool_)
            tool_->removeRing(data_.id);
    }
    std::string typeId() const override { return "SIDE_TOOL_PERIMETER_RING_REMOVE"; }

private:
    SideToolPerimeterRingTool* tool_;
    SideToolPerimeterRingTool::RingData data_;
};

RingPlane planeOf(const SideToolPerimeterRingTool::Ring& ring)
{
    return {ring.centre, ring.sagittalTilt, ring.coronalTilt};
}

// Exact on purpose of its one use: after a drag, any change of centre or tilt is worth an undo
// step.
bool samePlane(const RingPlane& a, const RingPlane& b)
{
    return a.centre == b.centre && a.sagittalTilt == b.sagittalTilt && a.coronalTilt == b.coronalTilt;
}

/// Differs by more than the edit tolerance in height or either tilt.
bool planeDiffers(const RingPlane& a, const RingPlane& b)
{
    // Of the centre only z is compared, because a card edit changes the height and carries x and y
    // over. A height that differs by 0.0000005 counts as unchanged.
    return std::abs(a.centre[2] - b.centre[2]) > kEditEpsilon
        || std::abs(a.sagittalTilt - b.sagittalTilt) > kEditEpsilon
        || std::abs(a.coronalTilt - b.coronalTilt) > kEditEpsilon;
}

vtkSmartPointer<vtkActor> makeHandleActor(double r, double g, double b)
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(3.0);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    sphere->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    // The copy cuts the link to the sphere source, so the mapper gets plain data. The sphere lies
    // around the origin and is moved later by SetPosition.
    polyData->DeepCopy(sphere->GetOutput());
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    // Hidden until refreshColours finds the ring selected and with a contour; before that the
    // handle has no position.
    actor->VisibilityOff();
    return actor;
}

void showPolyData(vtkActor* actor, vtkPolyData* polyData)
{
    if (!actor)
        return;
    // For null an empty polydata is set, which makes the old tube vanish while the mapper keeps a
    // valid input.
    if (auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper()))
        mapper->SetInputData(polyData ? polyData : vtkSmartPointer<vtkPolyData>::New().Get());
}

/// Display position of a world point through the renderer.
std::array<double, 2> toDisplay(vtkRenderer* renderer, const RingPoint& p)
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    double display[3];
    renderer->GetDisplayPoint(display);
    return {display[0], display[1]};
}

} // namespace

SideToolPerimeterRingTool::SideToolPerimeterRingTool(const MeasureToolContext& contextIn)
    : context(contextIn)
{
    IMainThreadDispatcher* dispatcher = context.dispatcher;
    if (!dispatcher) {
        // The fallback is owned by the tool, since the runner is handed just a raw pointer.
        ownDispatcher = std::make_unique<QtMainThreadDispatcher>();
        dispatcher = ownDispatcher.get();
    }
    cutRunner = std::make_unique<ToolJobRunner>(ToolJobServices {dispatcher, nullptr, nullptr, qtPoolLaunch()});
}

SideToolPerimeterRingTool::~SideToolPerimeterRingTool()
{
    if (context.eventBus) {
        // The handlers capture this tool, so none may stay subscribed after it is gone.
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
    if (dragging || cardEditActive)
        ortivex::InteractionPresent::instance().endFast(context.sceneRenderer(), nullptr);
    for (Ring& ring : rings)
        removeActors(ring);
    // The style holds a pick list of its own; emptying it keeps it from offering rings whose
    // actors have just left the renderer.
    if (CustomInteractorStyle* style = context.style(); style && !rings.empty()) {
        style->perimeterRings.clear();
        style->perimeterRingsDirty = true;
    }
}

void SideToolPerimeterRingTool::activate()
{
    // Set first, so that the event published by clearRings already reports the tool as active.
    active = true;
    clearRings();
}

void SideToolPerimeterRingTool::deactivate()
{
    clearRings();
    active = false;
    // clearRings published while the tool still counted as active; this second event reports it as
    // off.
    publishRings();
    snapshotSource = nullptr;
    snapshotMTime = 0;
    pendingCuts.clear();
    snapshot = nullptr;
    cutRunner->cancel(); // its late result is dropped
}

void SideToolPerimeterRingTool::registerEvents()
{
    if (eventsRegistered || !context.eventBus)
        return;
    eventsRegistered = true;
    EventBus& bus = *context.eventBus;
    subscriptionIds.push_back(
        bus.subscribe<DistanceMeasurePointPickedEvent>([this](DistanceMeasurePointPickedEvent& e) {
            // A pick is ignored during a drag, at the ring limit, and when there is no command
            // manager to record it.
            if (!active || !e.perimeter || dragging || static_cast<int>(rings.size()) >= kMaxRings
                || !context.commandManager)
                return;
            RingData data;
            // The id is drawn here and stored in the command, not drawn in addRing, so that a redo
            // uses the same one.
            data.id = nextRingId++;
            data.centre = e.point;
            // The centre starts at the picked point and moves to the section's centroid with the
            // first valid cut; pickPoint keeps the original place as the seed for that cut.
            data.pickPoint = e.point;
            context.commandManager->executeCommand(std::make_unique<AddPerimeterRingCommand>(this, data));
        }));
    // A tool that changed the surface (a grow, a smoothing, an undo of one) leaves every
    // figure of the old surface behind: each ring is cut again on the new one.
    subscriptionIds.push_back(bus.subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { remeasureAllRings(); }));
    subscriptionIds.push_back(bus.subscribe<PerimeterRingPointerEvent>([this](PerimeterRingPointerEvent& e) {
        if (!active)
            return;
        switch (e.phase) {
        case 0:
            onHover(e.ringId, e.partId);
            break;
        case 1:
            onHover(-1, 0);
            break;
        case 2:
            onPress(e.ringId, e.partId, e.x, e.y);
            break;
        case 3:
            onMove(e.x, e.y);
            break;
        case 4:
            onRelease();
            break;
        default:
            break;
        }
    }));
    subscriptionIds.push_back(
        bus.subscribe<PerimeterRingEditRequestedEvent>([this](PerimeterRingEditRequestedEvent& e) {
            if (active)
                onCardEdit(e);
        }));
    subscriptionIds.push_back(
        bus.subscribe<PerimeterRingSelectRequestedEvent>([this](PerimeterRingSelectRequestedEvent& e) {
            if (active)
                selectRing(e.ringId);
        }));
    subscriptionIds.push_back(
        bus.subscribe<PerimeterRingDeleteRequestedEvent>([this](PerimeterRingDeleteRequestedEvent& e) {
            if (!active || dragging || !context.commandManager)
                return;
            // Ring -1 stands for the selected ring. If no ring matches, nothing is recorded.
            Ring* ring = findRing(e.ring == -1 ? selectedRingId : e.ring);
            if (!ring)
                return;
            // Taken from the ring as it stands now, so undo restores the moved plane and not the
            // one first picked.
            const RingData data {ring->id, ring->centre, ring->sagittalTilt, ring->coronalTilt,
                ring->pickPoint, ring->centred};
            context.commandManager->executeCommand(std::make_unique<RemovePerimeterRingCommand>(this, data));
        }));
}

SideToolPerimeterRingTool::Point SideToolPerimeterRingTool::planeNormal(
    double sagittalTilt, double coronalTilt)
{
    // The tangents are the slopes of the plane: z rises by s per unit of y and by c per unit of x.
    // The normal is (-c, -s, 1) scaled to length 1; g is at least 1, so the division holds. Two
    // zero tilts give (0, 0, 1), and a sagittal tilt of 10 degrees, if within the limit, gives
    // about (0, -0.174, 0.985).
    const double s = std::tan(clampTilt(sagittalTilt) * kRingPi / 180.0);
    const double c = std::tan(clampTilt(coronalTilt) * kRingPi / 180.0);
    const double g = std::sqrt(s * s + c * c + 1.0);
    return {-c / g, -s / g, 1.0 / g};
}

// Works on its arguments alone, so it can run in a job. A plane that yields no section returns an
// output not marked valid instead of null: applyCutResult clears the old contour for the former
// and ignores the latter.
std::shared_ptr<SideToolPerimeterRingTool::CutOutput> SideToolPerimeterRingTool::computeCut(
    vtkPolyData* mesh, const CutRequest& request)
{
    auto output = std::make_shared<CutOutput>();
    const measuretool::SectionCut cut
        = measuretool::cutNearestSection(mesh, request.centre, request.normal, request.seedPoint);
    if (!cut.valid)
        return output;
    output->valid = true;
    output->perimeter = cut.perimeter;
    output->tube = cut.tube;
    output->centroid = cut.centroid;
    output->maxYPoint = cut.maxYPoint;
    output->maxXPoint = cut.maxXPoint;
    return output;
}

// The pointer leads into the rings vector and holds until a ring is added or removed.
SideToolPerimeterRingTool::Ring* SideToolPerimeterRingTool::findRing(int ringId)
{
    auto it = std::find_if(rings.begin(), rings.end(), [ringId](const Ring& r) { return r.id == ringId; });
    return it != rings.end() ? &*it : nullptr;
}

// ---- rings ---------------------------------------------------------------------------

void SideToolPerimeterRingTool::addRing(const RingData& data)
{
    // An id already present is left untouched, so the same ring cannot be listed twice.
    if (!active || findRing(data.id))
        return;
    Ring ring;
    ring.id = data.id;
    ring.centre = data.centre;
    ring.sagittalTilt = clampTilt(data.sagittalTilt);
    ring.coronalTilt = clampTilt(data.coronalTilt);
    ring.pickPoint = data.pickPoint;
    ring.centred = data.centred;
    // This is the number that requestCut below will give the ring's first cut. If a ring is
    // removed and restored by undo, a late cut of its former self has a smaller number and is
    // dropped: with generation at 7 the restored ring accepts results from 8 on.
    ring.createdGeneration = generation + 1;
    ring.appliedGeneration = 0;
    createActors(ring);
    rings.push_back(ring);
    // Keeps new ids above a restored one: after id 5 comes back, the next pick gets at least 6.
    nextRingId = std::max(nextRingId, data.id + 1);
    selectedRingId = data.id;
    refreshAllColours();
    syncPickTargets();
    // Uses the element in the vector; the local ring is a separate copy by now.
    requestCut(rings.back());
    publishRings();
    render();
}

void SideToolPerimeterRingTool::removeRing(int ringId)
{
    if (!active)
        return;
    auto it = std::find_if(rings.begin(), rings.end(), [ringId](const Ring& r) { return r.id == ringId; });
    if (it == rings.end())
        return;
    removeActors(*it);
    rings.erase(it);
    // Drops a cut still waiting. One already running finishes, but applyCutResult no longer finds
    // its ring.
    pendingCuts.erase(ringId);
    if (dragging && drag.ringId == ringId) {
        dragging = false;
        ortivex::InteractionPresent::instance().endFast(context.sceneRenderer(), nullptr);
    }
    if (hoveredRingId == ringId)
        hoveredRingId = -1;
    if (selectedRingId == ringId) {
        // The selection passes to the last ring of the list, or to -1 when none is left.
        selectedRingId = rings.empty() ? -1 : rings.back().id;
        refreshAllColours();
    }
    syncPickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::setRingPlane(
    int ringId, const Point& centre, double sagittalTilt, double coronalTilt)
{
    // An inactive tool ignores the call, as addRing and removeRing do, so ring commands undone or
    // redone after deactivation have no effect.
    Ring* ring = active ? findRing(ringId) : nullptr;
    if (!ring)
        return;
    ring->centre = centre;
    ring->sagittalTilt = clampTilt(sagittalTilt);
    ring->coronalTilt = clampTilt(coronalTilt);
    requestCut(*ring);
    publishRings();
    render();
}

void SideToolPerimeterRingTool::selectRing(int ringId)
{
    if (!findRing(ringId))
        return;
    selectedRingId = ringId;
    refreshAllColours();
    // The handles can be picked for the selected ring alone, so a new selection changes the
    // targets.
    syncPickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::clearRings()
{
    auto& present = ortivex::InteractionPresent::instance();
    if (dragging) {
        dragging = false;
        present.endFast(context.sceneRenderer(), nullptr);
    }
    for (Ring& ring : rings)
        removeActors(ring);
    // Both edit flags must be down before render() at the end, which chooses the fast path by
    // them.
    if (cardEditActive) {
        cardEditActive = false;
        present.endFast(context.sceneRenderer(), nullptr);
    }
    rings.clear();
    selectedRingId = -1;
    hoveredRingId = -1;
    pendingCuts.clear();
    syncPickTargets();
    publishRings();
    render();
}

void SideToolPerimeterRingTool::createActors(Ring& ring)
{
    // A static setting of VTK that applies to every mapper, not just the rings.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    auto ringMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    ringMapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    // Negative offsets pull the tube towards the camera, so that the surface it lies on does not
    // flicker through it.
    ringMapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-2, -2);
    ring.ringActor = vtkSmartPointer<vtkActor>::New();
    ring.ringActor->SetMapper(ringMapper);
    ring.sagittalHandleActor = makeHandleActor(0.95, 0.28, 0.28);
    ring.coronalHandleActor = makeHandleActor(0.3, 0.85, 0.35);
    if (vtkRenderer* renderer = context.sceneRenderer()) {
        renderer->AddActor(ring.ringActor);
        renderer->AddActor(ring.sagittalHandleActor);
        renderer->AddActor(ring.coronalHandleActor);
    }
}

void SideToolPerimeterRingTool::removeActors(Ring& ring)
{
    if (vtkRenderer* renderer = context.sceneRenderer()) {
        for (vtkActor* actor :
            {ring.ringActor.Get(), ring.sagittalHandleActor.Get(), ring.coronalHandleActor.Get()}) {
            if (actor)
                renderer->RemoveActor(actor);
        }
    }
}

void SideToolPerimeterRingTool::refreshColours(Ring& ring)
{
    const bool selected = ring.id == selectedRingId;
    const bool moving = dragging && drag.ringId == ring.id && drag.mode == 0;
    const bool bodyHovered = hoveredRingId == ring.id && hoveredPart == 0;
    if (ring.ringActor) {
        vtkProperty* property = ring.ringActor->GetProperty();
        // Hovering or dragging the body wins over the selection colour, and that wins over the
        // idle one.
        if (bodyHovered || moving)
            property->SetColor(1.0, 0.8, 0.25);
        else if (selected)
            property->SetColor(0.12, 0.85, 0.45);
        else
            property->SetColor(0.22, 0.74, 1.0);
    }
    const auto handleOpacity = [&](int part) {
        const bool hovered = hoveredRingId == ring.id && hoveredPart == part;
        const bool dragged = dragging && drag.ringId == ring.id && drag.mode == part;
        return hovered || dragged ? 0.48 : 0.18;
    };
    // The handle positions come from a valid cut, so without a contour there is nowhere to show
    // them.
    const bool showHandles = selected && ring.hasContour;
    if (ring.sagittalHandleActor) {
        ring.sagittalHandleActor->GetProperty()->SetOpacity(handleOpacity(1));
        ring.sagittalHandleActor->SetVisibility(showHandles);
    }
    if (ring.coronalHandleActor) {
        ring.coronalHandleActor->GetProperty()->SetOpacity(handleOpacity(2));
        ring.coronalHandleActor->SetVisibility(showHandles);
    }
}

void SideToolPerimeterRingTool::refreshAllColours()
{
    for (Ring& ring : rings)
        refreshColours(ring);
}

void SideToolPerimeterRingTool::syncPickTargets()
{
    CustomInteractorStyle* style = context.style();
    if (!style)
        return;
    std::vector<CustomInteractorStyle::PerimeterRingEntry> targets;
    if (active) {
        for (const Ring& ring : rings) {
            // A ring without a contour shows an empty polydata and has nothing to pick.
            if (!ring.hasContour)
                continue;
            if (ring.id == selectedRingId) {
                // The last number is the part that pointer events report back: 0 for the ring
                // itself, 1 for the sagittal handle, 2 for the coronal one. onPress uses it as the
                // drag mode.
                targets.push_back({ring.sagittalHandleActor, ring.id, 1});
                targets.push_back({ring.coronalHandleActor, ring.id, 2});
            }
            targets.push_back({ring.ringActor, ring.id, 0});
        }
    }
    style->perimeterRings = std::move(targets);
    style->perimeterRingsDirty = true;
    // With no targets left, the style's own drag and hover state would refer to a ring that no
    // longer exists.
    if (style->perimeterRings.empty()) {
        style->perimeterRingDrag.dragging = false;
        style->perimeterRingDrag.hoveredRing = -1;
    }
}

// ---- cuts ------------------------------------------------------------------------------

bool SideToolPerimeterRingTool::ensureSnapshot()
{
    vtkPolyData* source = context.defaultPolyData();
    if (!source || source->GetNumberOfPoints() < 3)
        return false;
    // During a drag or a live card edit a changed modification time is overlooked, so the mesh is
    // not copied again for every pointer move. The first request after the edit compares the times
    // again. A different polydata object forces a copy even in mid-drag.
    if (source == snapshotSource.Get() && (dragging || cardEditActive || source->GetMTime() == snapshotMTime))
        return true;
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    snapshotSource = source;
    snapshotMTime = source->GetMTime();
    snapshot = copy;
    return true;
}

void SideToolPerimeterRingTool::requestCut(const Ring& ring)
{
    if (!ensureSnapshot())
        return;
    // One counter serves all rings and rises with each request, so a larger number means a newer
    // plane.
    ++generation;
    CutRequest request;
    request.ringId = ring.id;
    request.generation = generation;
    request.centre = ring.centre;
    request.normal = planeNormal(ring.sagittalTilt, ring.coronalTilt);
    // The seed tells the cut which section is meant where the plane crosses the mesh in several
    // places: the picked point at first, the ring's centre once it has been centred.
    request.seedPoint = ring.centred ? ring.centre : ring.pickPoint;
    // Keyed by ring, so a newer request overwrites the one still waiting. If moves queue
    // generations 11, 12 and 13 while 10 is being cut, 13 is the next to run and 11 and 12 are
    // skipped.
    pendingCuts[ring.id] = request;
    startNextCut();
}

// The planes stay where they are; just the figures are taken again, and rings without a waiting
// request gain one.
void SideToolPerimeterRingTool::remeasureAllRings()
{
    if (!active)
        return;
    for (const Ring& ring : rings)
        requestCut(ring);
}

void SideToolPerimeterRingTool::startNextCut()
{
    if (cutRunner->running() || pendingCuts.empty() || !snapshot)
        return;
    auto first = pendingCuts.begin(); // smallest ring id
    const CutRequest request = first->second;
    // Removed before the job starts, so a move made while it runs can queue the same ring again.
    pendingCuts.erase(first);
    ToolJob<std::shared_ptr<CutOutput>> job;
    job.leaseHistory = false; // ring commands go on while a cut runs
    // Each cut reads a copy of its own: the snapshot stays with this tool, which
    // replaces or drops it at will, and a cancelled cut may still be reading
    // while the next one runs.
    job.work = [mesh = deepCopyPolyData(snapshot), request](
                   const ToolJobControl&) { return computeCut(mesh, request); };
    job.onResult = [this, request](std::shared_ptr<CutOutput> output) {
        applyCutResult(request.ringId, request.generation, output);
        startNextCut();
    };
    // After a failure the ring keeps its previous figures and the queue goes on. A cancelled cut
    // starts nothing, because deactivate has emptied the queue.
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::Failed || end == ToolJobEnd::LaunchFailed)
            qWarning("perimeter ring cut failed: %s", detail.c_str());
        if (end != ToolJobEnd::Cancelled)
            startNextCut();
    };
    (void)cutRunner->start(std::move(job));
}

void SideToolPerimeterRingTool::applyCutResult(
    int ringId, std::int64_t resultGeneration, const std::shared_ptr<CutOutput>& output)
{
    // Results for a removed ring, for an earlier life of the same id, or no newer than the one
    // applied are dropped. A result that is merely behind the newest request is still shown, which
    // lets the ring follow a drag: with 5 applied, 6 is accepted even if 7 is waiting.
    Ring* ring = findRing(ringId);
    if (!active || !ring || !output || resultGeneration < ring->createdGeneration
        || resultGeneration <= ring->appliedGeneration)
        return;
    ring->appliedGeneration = resultGeneration;
    if (output->valid) {
        ring->perimeter = output->perimeter;
        ring->hasPerimeter = true;
        ring->sagittalHandlePoint = output->maxYPoint;
        ring->coronalHandlePoint = output->maxXPoint;
        ring->hasContour = true;
        showPolyData(ring->ringActor, output->tube);
        if (ring->sagittalHandleActor)
            ring->sagittalHandleActor->SetPosition(output->maxYPoint.data());
        if (ring->coronalHandleActor)
            ring->coronalHandleActor->SetPosition(output->maxXPoint.data());
        // Done once, at the first valid cut; later cuts leave the centre where the user put it.
        if (!ring->centred) {
            ring->centre = output->centroid;
            ring->centred = true;
        }
    } else {
        // The old perimeter value stays in the ring, so the flag must be checked before it is
        // used. The centre and the tilts are kept, and a later cut can bring the contour back.
        ring->hasPerimeter = false;
        ring->hasContour = false;
        showPolyData(ring->ringActor, nullptr);
    }
    refreshColours(*ring);
    syncPickTargets();
    publishRings();
    render();
}

// ---- pointer -------------------------------------------------------------------------------

void SideToolPerimeterRingTool::onHover(int ringId, int part)
{
    if (ringId == hoveredRingId && part == hoveredPart)
        return;
    const int previous = hoveredRingId;
    hoveredRingId = ringId;
    hoveredPart = part;
    // Recolours just the ring left and the ring entered. When the pointer moves between parts of
    // one ring, both are the same.
    if (Ring* old = findRing(previous))
        refreshColours(*old);
    if (Ring* now = findRing(ringId))
        refreshColours(*now);
    ortivex::InteractionPresent::instance().presentThrottled(context.window());
}

void SideToolPerimeterRingTool::onPress(int ringId, int part, int x, int y)
{
    Ring* ring = findRing(ringId);
    if (!ring)
        return;
    selectedRingId = ringId;
    refreshAllColours();
    syncPickTargets();
    // A part outside 0 to 2 selects the ring but starts no drag.
    if (part < 0 || part > 2)
        return;
    // Built aside and copied to drag after the last check, so a press that fails a check leaves
    // the drag state as it was.
    DragState next;
    next.ringId = ringId;
    next.mode = part;
    next.startCentre = ring->centre;
    next.startSagittalTilt = ring->sagittalTilt;
    next.startCoronalTilt = ring->coronalTilt;
    next.startX = x;
    next.startY = y;
    Point origin = ring->centre;
    // Handles are dragged along the z axis; the ring body travels along its own plane normal.
    Point direction {0, 0, 1};
    if (part == 0) {
        direction = planeNormal(ring->sagittalTilt, ring->coronalTilt);
    } else if (part == 1) {
        origin = ring->sagittalHandlePoint;
        // Signed distance in y from the centre to the handle. onMove divides the handle's rise by
        // it to get a slope; the coronal handle does the same in x.
        next.lever = ring->sagittalHandlePoint[1] - ring->centre[1];
        next.snap.start(ring->sagittalTilt);
    } else {
        origin = ring->coronalHandlePoint;
        next.lever = ring->coronalHandlePoint[0] - ring->centre[0];
        next.snap.start(ring->coronalTilt);
    }
    vtkRenderer* renderer = context.sceneRenderer();
    if (!renderer)
        return;
    const auto start = toDisplay(renderer, origin);
    // Projects a step of one scene unit, so screenDir holds the display pixels that one unit
    // covers along the drag direction.
    const auto end
        = toDisplay(renderer, {origin[0] + direction[0], origin[1] + direction[1], origin[2] + direction[2]});
    next.screenDirX = end[0] - start[0];
    next.screenDirY = end[1] - start[1];
    // When the direction points almost straight at the viewer, its projection shrinks to nothing
    // and onMove would divide by about zero.
    if (next.screenDirX * next.screenDirX + next.screenDirY * next.screenDirY <= 1e-6)
        return;
    drag = next;
    dragging = true;
    ortivex::InteractionPresent::instance().beginFast(renderer);
    refreshAllColours();
    publishRings();
}

void SideToolPerimeterRingTool::onMove(int x, int y)
{
    if (!dragging)
        return;
    Ring* ring = findRing(drag.ringId);
    if (!ring) {
        dragging = false;
        ortivex::InteractionPresent::instance().endFast(context.sceneRenderer(), nullptr);
        return;
    }
    // Projects the pointer's travel on the screen direction and converts it to scene units. With
    // screenDir (0, 4) and a move of (3, 20) this is 80 / 16 = 5 units.
    const double d = ((x - drag.startX) * drag.screenDirX + (y - drag.startY) * drag.screenDirY)
        / (drag.screenDirX * drag.screenDirX + drag.screenDirY * drag.screenDirY);
    Point centre = ring->centre;
    double sagittal = ring->sagittalTilt;
    double coronal = ring->coronalTilt;
    if (drag.mode == 0) {
        // Measured from the plane at the press, not from the last move, so rounding does not add
        // up and moving the pointer back returns the ring to its start.
        const Point n = planeNormal(drag.startSagittalTilt, drag.startCoronalTilt);
        for (int k = 0; k < 3; ++k)
            centre[k] = drag.startCentre[k] + d * n[k];
        double zMin = 0, zMax = 0;
        // Limits z alone; x and y keep the values along the normal.
        if (meshZRange(zMin, zMax))
            centre[2] = std::clamp(centre[2], zMin, zMax);
    } else {
        const double startTilt = drag.mode == 1 ? drag.startSagittalTilt : drag.startCoronalTilt;
        double raw = startTilt;
        // With a lever under one unit a tiny movement would swing the plane wildly, so the tilt
        // stays at its start. Otherwise the rise over the lever is added to the starting slope:
        // from 0 degrees, 2 units on a lever of 20 give atan(0.1), about 5.7 degrees.
        if (std::abs(drag.lever) >= 1.0)
            raw = clampTilt(
                std::atan(std::tan(startTilt * kRingPi / 180.0) + d / drag.lever) * 180.0 / kRingPi);
        const double tilt = drag.snap.apply(raw);
        (drag.mode == 1 ? sagittal : coronal) = tilt;
    }
    // A move that clamping or snapping turns into no change costs no cut and no render.
    if (centre == ring->centre && sagittal == ring->sagittalTilt && coronal == ring->coronalTilt)
        return;
    ring->centre = centre;
    ring->sagittalTilt = clampTilt(sagittal);
    ring->coronalTilt = clampTilt(coronal);
    requestCut(*ring);
    publishRings();
    render();
}

void SideToolPerimeterRingTool::onRelease()
{
    if (!dragging)
        return;
    // Cleared before the command runs, so that its cut checks the mesh for changes again and its
    // render takes the normal path.
    dragging = false;
    ortivex::InteractionPresent::instance().endFast(context.sceneRenderer(), context.window());
    Ring* ring = findRing(drag.ringId);
    if (ring && context.commandManager) {
        const RingPlane start {drag.startCentre, drag.startSagittalTilt, drag.startCoronalTilt};
        const RingPlane now = planeOf(*ring);
        // A click without movement leaves no undo step.
        if (!samePlane(start, now))
            context.commandManager->executeCommand(
                std::make_unique<SetPerimeterRingPlaneCommand>(this, ring->id, start, now));
    }
    if (ring)
        refreshColours(*ring);
    publishRings();
}

// ---- card edits ---------------------------------------------------------------------------------

void SideToolPerimeterRingTool::onCardEdit(const PerimeterRingEditRequestedEvent& e)
{
    Ring* ring = findRing(e.ringId);
    if (!ring || dragging)
        return;
    RingPlane target = planeOf(*ring);
    double zMin = 0, zMax = 0;
    // The card counts height from the lowest point of the mesh: with zMin at 12, a height of 5
    // puts the centre at z = 17. Without a mesh the height is ignored, while tilts still apply.
    if (e.hasHeight && meshZRange(zMin, zMax))
        target.centre[2] = std::clamp(e.height + zMin, zMin, zMax);
    if (e.hasSagittalTilt)
        target.sagittalTilt = clampTilt(e.sagittalTilt);
    if (e.hasCoronalTilt)
        target.coronalTilt = clampTilt(e.coronalTilt);
    auto& present = ortivex::InteractionPresent::instance();
    if (e.live) {
        // The plane is saved at the first live event for a ring and kept through the following
        // ones, as the starting point for undo.
        if (!cardEditActive || cardEditRingId != ring->id) {
            cardEditSaved = {ring->centre, ring->sagittalTilt, ring->coronalTilt};
            cardEditRingId = ring->id;
            cardEditActive = true;
            present.beginFast(context.sceneRenderer());
        }
        // Live changes go straight into the ring without a command; the closing event records the
        // whole edit.
        if (planeDiffers(target, planeOf(*ring))) {
            ring->centre = target.centre;
            ring->sagittalTilt = target.sagittalTilt;
            ring->coronalTilt = target.coronalTilt;
            requestCut(*ring);
            publishRings();
            render();
        }
        return;
    }
    RingPlane before = planeOf(*ring);
    // Undo must return to the plane before the live changes, not to the last preview. Height 10
    // dragged live over 11 to 12 and confirmed at 12 becomes one step from 10 to 12.
    if (cardEditActive && cardEditRingId == ring->id)
        before = {cardEditSaved.centre, cardEditSaved.sagittalTilt, cardEditSaved.coronalTilt};
    if (cardEditActive) {
        cardEditActive = false;
        present.endFast(context.sceneRenderer(), context.window());
    }
    if (planeDiffers(target, before)) {
        if (context.commandManager)
            context.commandManager->executeCommand(
                std::make_unique<SetPerimeterRingPlaneCommand>(this, ring->id, before, target));
    } else if (planeDiffers(target, planeOf(*ring))) {
        // The edit ended where it began, but a live preview had moved the ring: it is put back
        // without an undo step, as after 10, 12 and again 10.
        setRingPlane(ring->id, target.centre, target.sagittalTilt, target.coronalTilt);
    }
}

// ---- output ----------------------------------------------------------------------------------------

bool SideToolPerimeterRingTool::meshZRange(double& zMin, double& zMax) const
{
    vtkPolyData* mesh = context.defaultPolyData();
    // On false both outputs are left as they were, so callers must test the result before using
    // them.
    if (!mesh || mesh->GetNumberOfPoints() < 1)
        return false;
    double bounds[6];
    mesh->GetBounds(bounds);
    zMin = bounds[4];
    zMax = bounds[5];
    return true;
}

void SideToolPerimeterRingTool::publishRings()
{
    if (!context.eventBus)
        return;
    PerimeterRingsUpdatedEvent event;
    double zMin = 0, zMax = 0;
    const bool bounds = meshZRange(zMin, zMax);
    int number = 1;
    for (const Ring& ring : rings) {
        PerimeterRingInfo info;
        info.id = ring.id;
        // The number is the place in the list and closes up after a removal, while the id stays:
        // with ids 1, 2, 3 and 2 removed, ring 3 is shown as number 2.
        info.number = number++;
        info.perimeter = ring.perimeter;
        info.hasPerimeter = ring.hasPerimeter;
        // The reverse of the conversion in onCardEdit, so a published height can be sent back
        // unchanged. Without mesh bounds the plain z is sent.
        info.height = bounds ? ring.centre[2] - zMin : ring.centre[2];
        info.sagittalTilt = ring.sagittalTilt;
        info.coronalTilt = ring.coronalTilt;
        event.rings.push_back(info);
    }
    event.selectedRingId = selectedRingId;
    event.toolActive = active;
    context.eventBus->publish(event);
}

void SideToolPerimeterRingTool::render()
{
    vtkRenderWindow* window = context.window();
    if (!window)
        return;
    // beginFast has been called for these two states, so frames go through the fast path until
    // endFast.
    if (dragging || cardEditActive)
        ortivex::InteractionPresent::instance().presentFast(window, context.sceneRenderer());
    else
        window->Render();
}
