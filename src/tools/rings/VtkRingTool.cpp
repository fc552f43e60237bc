/*
 * Turns panel and viewport events into ring placement, selection, dragging and deletion, and
 * deforms the scan from the resulting profile. Handlers registered on the event bus call the
 * methods here, which change the ring handler's table and then refresh labels, publish the ring
 * list and request a render. Applying runs a command through the history, while `refresh` computes
 * the surface from the untouched reference copy and writes it into the scene's polydata. The text
 * in `lastAppliedState` suppresses a repeated apply, so each change that the text cannot show has
 * to clear it.
 */
#include "tools/rings/VtkRingTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/RingEvents.h"
#include "scene/RingHandler.h"
#include "scene/RingLabelText.h"
#include "scene/ToolClickEvents.h"
#include "tools/rings/ConstrictionGeometry.h"
#include "tools/rings/RingCommand.h"
#include "tools/rings/RingRequestEvents.h"
#include "tools/rings/RingToolEvents.h"
#include "viewport/ISceneView.h"

#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkSmoothPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

constexpr double kRingTubeRadiusMm = 2.0;
// Measured against the ring's present centre height, so small pointer jitter does not rebuild the
// ring.
constexpr double kDragDeadBandMm = 0.3;
// Works together with the time limit below: a drag step is dropped only when it is under both
// limits.
constexpr double kDragThrottleMm = 0.4;
constexpr auto kDragThrottleTime = std::chrono::milliseconds(35);
constexpr int kRingHintMs = 4500;

/// Restores the ring state before or after a drag of a ring.
class RingMoveCommand : public ICommand {
public:
    // The tool is held as a plain pointer and not owned, so it must still exist when undo or redo
    // runs.
    RingMoveCommand(VtkRingTool* tool, ConstrictionCommand::RingStateSnapshot before,
                    ConstrictionCommand::RingStateSnapshot after)
        : tool_(tool), before_(std::move(before)), after_(std::move(after))
    {
    }
    ~RingMoveCommand() override = default;
    bool execute() override { return true; } // the drag already moved the ring
    void undo() override { restore(before_); }
    void redo() override { restore(after_); }

private:
    // Hands the tool a separate snapshot, which it may consume, while the stored one stays
    // available for further undo and redo rounds.
    void restore(const ConstrictionCommand::RingStateSnapshot& snapshot)
    {
        if (!tool_)
            return;
        ConstrictionCommand::RingStateSnapshot copy;
        copy.selectedRingId = snapshot.selectedRingId;
        for (const auto& [id, ring] : snapshot.rings)
            copy.rings.emplace_back(id, ring);
        tool_->restoreRingSnapshot(std::move(copy));
    }

    VtkRingTool* tool_;
    ConstrictionCommand::RingStateSnapshot before_;
    ConstrictionCommand::RingStateSnapshot after_;
};

// Gives settings a fixed text form, 20 becoming "20.0000", so equal values compare equal as
// strings. Differences that vanish in rounding to four decimals count as no change.
std::string fixed4(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

} // namespace

VtkRingTool::VtkRingTool(CommandManager* commandManager, IMeshModule* meshModule, ortivex::ISceneView* view)
    : commandManager_(commandManager), meshModule_(meshModule), view_(view)
{
}

// The handlers capture `this`, so they must leave the bus before the tool is gone.
VtkRingTool::~VtkRingTool()
{
    if (auto bus = EventBus::GetInstance())
        for (std::uint64_t id : subscriptions_)
            bus->unsubscribe(id);
}

void VtkRingTool::activate() { active = true; }
void VtkRingTool::deactivate() { active = false; }
bool VtkRingTool::isActive() const { return active; }

void VtkRingTool::subscribeToEvents()
{
    auto bus = EventBus::GetInstance();
    // A filled subscription list marks an earlier call; subscribing again would run each handler
    // twice per event.
    if (!bus || !subscriptions_.empty())
        return;
    auto on = [&]<typename E>(std::function<void(E&)> handler) {
        subscriptions_.push_back(bus->subscribe<E>(std::move(handler)));
    };
    on.operator()<RingEntryTransitionDistanceChangedEvent>([this](auto& e) { entry = e.value; });
    on.operator()<RingSmoothingIterationsChangedEvent>([this](auto& e) { smooth = e.value; });
    on.operator()<RingFalloffTypeChangedEvent>([this](auto& e) { falloff = e.index; });
    // The panel sends whole percent: 50 is stored as 0.5.
    on.operator()<RingFalloffSoftnessChangedEvent>([this](auto& e) { soft = e.value / 100.0; });
    on.operator()<ApplyConstrictionRequestedEvent>([this](auto&) { applyConstriction(); });
    // Only the interaction mode changes here. The active flag that `refresh` needs is set once
    // rings have been placed.
    on.operator()<RingToolActivateRequestedEvent>([this](auto&) { setInteractionMode(kPlacementMode); });
    on.operator()<RingSingleAddRequestedEvent>([this](auto&) {
        singleAddPending = true;
        setInteractionMode(kPlacementMode);
    });
    on.operator()<RingDeleteRequestedEvent>([this](auto& e) {
        int number = e.ring;
        // A negative number asks for the selected ring; with no selection either, nothing is
        // deleted.
        if (number < 0) {
            RingHandler* handler = ringHandler();
            number = handler ? handler->selectedRingId : -1;
            if (number < 0)
                return;
        }
        deleteRing(number);
    });
    on.operator()<RingSelectRequestedEvent>([this](auto& e) {
        if (e.ringId >= 0)
            selectRing(e.ringId);
    });
    // The flag is only ever raised here, so one successful step marks the whole drag as a move
    // even if later steps are dropped.
    on.operator()<RingConstrainedMoveEvent>([this](auto& e) {
        if (moveSelectedRing(e.x, e.y))
            moved = true;
    });
    // The snapshot has to be taken before the first step, because each step replaces the dragged
    // ring and may renumber the table.
    on.operator()<RingConstrainedMoveBeginEvent>([this](auto&) {
        moving = true;
        moved = false;
        moveStartSnapshot = captureRingSnapshot();
    });
    on.operator()<RingConstrainedMoveEndEvent>([this](auto&) { endMove(); });
    on.operator()<RingUiStateRequestedEvent>([this](auto&) { publishRingUiState(); });
    on.operator()<RingConstrictionValueChangedEvent>([this](auto&) { publishRingUiState(); });
    on.operator()<ClickedOnObjectForRingEvent>([this](auto& e) { placeRingsAt(e.x, e.y); });
    on.operator()<ClickedOnObjectForConstrictionEvent>([this](auto& e) { selectRingAt(e.x, e.y); });
}

RingHandler* VtkRingTool::ringHandler() const
{
    return meshModule_ ? meshModule_->getRingHandler() : nullptr;
}

std::optional<std::array<double, 3>> VtkRingTool::pickDefaultMesh(double x, double y) const
{
    // A picker that has been set takes over completely; its empty result is not followed by a
    // renderer pick.
    if (surfacePicker)
        return surfacePicker(x, y);
    Mesh* mesh = scene::defaultMesh(meshModule_);
    vtkRenderer* renderer = rendererSource ? rendererSource() : nullptr;
    if (!mesh || !renderer)
        return std::nullopt;
    return meshModule_->getInteractionPoint(mesh, x, y, renderer);
}

void VtkRingTool::setInteractionMode(int mode)
{
    if (interactionModeSetter)
        interactionModeSetter(mode);
}

void VtkRingTool::render()
{
    if (view_)
        view_->requestRender();
}

// Sends 0 when there is no handler or the selected number has no ring, so the panel is updated in
// those cases too.
void VtkRingTool::publishSelectedPercent()
{
    RingHandler* handler = ringHandler();
    double percent = 0.0;
    if (handler)
        if (auto it = handler->rings.find(handler->selectedRingId); it != handler->rings.end() && it->second)
            percent = it->second->constrictionPercent;
    if (auto bus = EventBus::GetInstance())
        bus->publish(LoadRingConstrictionPercentageEvent{percent});
}

ConstrictionCommand::RingStateSnapshot VtkRingTool::captureRingSnapshot() const
{
    return ConstrictionCommand::snapshotOf(ringHandler());
}

void VtkRingTool::refreshRingLabels()
{
    RingHandler* handler = ringHandler();
    if (!handler)
        return;
    for (const auto& [id, ring] : handler->rings) {
        if (!ring || !ring->visual)
            continue;
        // Drops the previous labels before the new one is announced; otherwise old and new
        // captions would stay on the tube together.
        ring->visual->attachments.clear();
        // A percentage that is set but not yet applied counts as 0 here, so the label does not
        // show a constriction the surface lacks.
        const double percent = ring->constrictionApplied ? ring->constrictionPercent : 0.0;
        rings::announceRingLabel(id, scene::ringLabelText(id, scene::closedLoopPerimeter(ring->points), percent),
                                 rings::ringCentre(*ring));
        Ring::applySelectionColour(*ring, id == handler->selectedRingId);
    }
}

void VtkRingTool::publishRingUiState()
{
    RingHandler* handler = ringHandler();
    auto bus = EventBus::GetInstance();
    if (!handler || !bus)
        return;
    RingUiStateChangedEvent event;
    for (const auto& [id, ring] : handler->rings) {
        if (!ring)
            continue;
        const double current = scene::closedLoopPerimeter(ring->points);
        // A ring without a positive initial perimeter reports its current one in that column, so
        // the row shows no change instead of a zero reference.
        event.rings.push_back({id, ring->initialPerimeter > 0.0 ? ring->initialPerimeter : current,
                               ring->constrictionPercent, current, id == handler->selectedRingId});
    }
    bus->publish(std::move(event));
}

// Serves as a fingerprint for `applyConstriction`. Ring heights and the selection are left out:
// selecting another ring does not make a new apply possible, while code that moves, adds or
// removes rings must clear `lastAppliedState` itself.
std::string VtkRingTool::describeSettings() const
{
    std::string text = "entry=" + fixed4(entry) + "|smooth=" + std::to_string(smooth)
                       + "|falloff=" + std::to_string(falloff) + "|soft=" + fixed4(soft);
    if (RingHandler* handler = ringHandler())
        for (const auto& [id, ring] : handler->rings)
            if (ring && ring->visual && ring->visual->actor)
                text += "|r" + std::to_string(id) + ":c=" + fixed4(ring->constrictionPercent);
    return text;
}

void VtkRingTool::selectRing(int number)
{
    RingHandler* handler = ringHandler();
    if (!handler)
        return;
    // The number is not checked against the table. An unknown one leaves all rings in the
    // unselected colour and sends 0 percent.
    handler->selectedRingId = number;
    for (const auto& [id, ring] : handler->rings)
        if (ring)
            Ring::applySelectionColour(*ring, id == number);
    publishSelectedPercent();
    publishRingUiState();
    render();
}

void VtkRingTool::selectRingAt(double x, double y)
{
    RingHandler* handler = ringHandler();
    if (!handler || handler->rings.empty())
        return;
    try {
        vtkRenderer* renderer = rendererSource ? rendererSource() : nullptr;
        const MarkerHit hit = meshModule_->getInteractionWithAnyMarker(x, y, renderer);
        if (hit.found) {
            selectRing(hit.id);
            return;
        }
        // A click that hits no marker clears the selection; -1 is the number for none.
        handler->selectedRingId = -1;
        for (const auto& [id, ring] : handler->rings)
            if (ring)
                Ring::applySelectionColour(*ring, false);
        publishSelectedPercent();
        publishRingUiState();
        render();
    } catch (const std::exception&) {
        // A failed pick leaves the selection as it was.
    }
}

void VtkRingTool::deleteRing(int number)
{
    RingHandler* handler = ringHandler();
    if (!handler)
        return;
    // Read before the removal and renumbering, after which the same number may stand for another
    // ring.
    const int selected = handler->selectedRingId;
    handler->removeRing(number);
    handler->renumberRings();
    // With the last ring gone the reference copy is dropped, so the next constriction takes a new
    // one from the mesh as it then is.
    if (handler->rings.empty())
        undeformed = nullptr;
    if (number == selected)
        if (auto bus = EventBus::GetInstance())
            bus->publish(LoadRingConstrictionPercentageEvent{0.0});
    refreshRingLabels();
    // Needed because the remaining rings could otherwise match the last applied text and the next
    // apply would be turned down as unchanged.
    lastAppliedState.clear();
    publishRingUiState();
    render();
}

void VtkRingTool::placeRingsAt(double x, double y)
{
    RingHandler* handler = ringHandler();
    if (!handler || !scene::defaultMesh(meshModule_))
        return;
    // A plain click places a group only into an empty table. Once rings exist, a pending
    // single-add request is required.
    if (!singleAddPending && !handler->rings.empty())
        return;
    const auto picked = pickDefaultMesh(x, y);
    if (!picked)
        return;
    auto bus = EventBus::GetInstance();
    if (bus)
        bus->publish(MeshInteractionEvent{*picked, "ring_tool", "placment_click"});
    // Must be read before the command runs, since the command fills the table.
    const bool wasEmpty = handler->rings.empty();
    // The last argument asks for a group unless a single ring was requested, so the pending flag
    // may be cleared only after this call.
    if (commandManager_)
        commandManager_->executeCommand(
            std::make_unique<RingCommand>(view_, meshModule_, *picked, kRingTubeRadiusMm, !singleAddPending));
    if (wasEmpty)
        undeformed = nullptr; // the next constriction starts from the mesh as it is now
    singleAddPending = false;
    // The command hands out the next free number regardless of height. Renumbering restores the
    // order along the limb, so a ring added above 1 to 5 starts as 6 and ends as 1.
    handler->renumberRings();
    refreshRingLabels();
    lastAppliedState.clear();
    publishRingUiState();
    // Without the active flag `refresh` would return early and a later apply would deform nothing.
    activate();
    setInteractionMode(kConstrictionMode);
}

bool VtkRingTool::moveSelectedRing(double x, double y)
{
    RingHandler* handler = ringHandler();
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!handler || !mesh || !view_)
        return false;
    auto it = handler->rings.find(handler->selectedRingId);
    if (it == handler->rings.end() || !it->second)
        return false;
    const auto picked = pickDefaultMesh(x, y);
    if (!picked)
        return false;
    // Only the height of the pick is used; x and y stay at the ring's centre, which keeps the drag
    // vertical.
    const double z = (*picked)[2];
    const std::array<double, 3> centre = rings::ringCentre(*it->second);
    if (std::abs(z - centre[2]) < kDragDeadBandMm)
        return false;
    const auto now = std::chrono::steady_clock::now();
    // With the last step at z 250.0, a pick at 250.35 after 20 ms is dropped, but after 40 ms it
    // is taken, and so is 250.5 at any time. The initial NaN lets the very first step through.
    if (!std::isnan(lastMoveZ) && std::abs(z - lastMoveZ) < kDragThrottleMm && now - lastMoveTime < kDragThrottleTime)
        return false;
    lastMoveZ = z;
    lastMoveTime = now;

    // All values are copied out now, because removing the ring invalidates the iterator.
    const int number = it->first;
    const double percent = it->second->constrictionPercent;
    const bool applied = it->second->constrictionApplied;
    const double radius = it->second->tubeRadius;
    handler->removeRing(number);
    // The ring is built anew at the target height instead of being shifted, so its percentage,
    // applied flag and actor have to be put back below.
    handler->createRing(number, {centre[0], centre[1], z}, mesh, radius);
    // Keeps the new ring by pointer, because its number may change in the next call. This local is
    // not the member flag of the same name, which the event handler sets from the return value.
    std::shared_ptr<Ring> moved = handler->rings.count(number) ? handler->rings[number] : nullptr;
    handler->renumberRings();
    int newNumber = -1;
    // Finds the ring again by identity: ring 2 dragged below ring 3 comes back as 3, and the
    // selection follows it. The number stays -1 if no ring was created.
    for (const auto& [id, ring] : handler->rings)
        if (ring && ring == moved)
            newNumber = id;
    if (moved) {
        moved->constrictionPercent = percent;
        moved->constrictionApplied = applied;
        if (moved->visual && moved->visual->actor)
            view_->addActor(moved->visual->actor);
    }
    handler->selectedRingId = newNumber;
    refreshRingLabels();
    // The settings text holds no heights, so a moved ring would otherwise look already applied.
    lastAppliedState.clear();
    publishRingUiState();
    render();
    return true;
}

void VtkRingTool::endMove()
{
    // An end without a matching begin is ignored, so no move is recorded twice.
    if (!moving)
        return;
    moving = false;
    // A drag whose steps were all dropped leaves no history entry. The command's own execution
    // does nothing, since the table already shows the final state captured here.
    if (moved && !moveStartSnapshot.rings.empty() && commandManager_)
        commandManager_->executeCommand(
            std::make_unique<RingMoveCommand>(this, std::move(moveStartSnapshot), captureRingSnapshot()));
    moveStartSnapshot = {};
}

void VtkRingTool::applyConstriction()
{
    RingHandler* handler = ringHandler();
    auto bus = EventBus::GetInstance();
    if (!handler || !bus)
        return;
    const int count = static_cast<int>(handler->rings.size());
    if (count == 0) {
        bus->publish(ConstrictionCompletedEvent{false, 0, "ring_status_no_rings"});
        bus->publish(OverlayHintRequestedEvent{Lang::tr("tut_ue_msg_ring_none").toStdString(), kRingHintMs});
        return;
    }
    // Taken before the command runs, so what is stored later describes the settings this apply
    // started from.
    const std::string description = describeSettings();
    if (description == lastAppliedState) {
        bus->publish(ConstrictionCompletedEvent{false, count, "ring_status_unchanged"});
        bus->publish(OverlayHintRequestedEvent{Lang::tr("tut_ue_msg_ring_unchanged").toStdString(), kRingHintMs});
        return;
    }
    if (!commandManager_
        || !commandManager_->executeCommand(std::make_unique<ConstrictionCommand>(handler, meshModule_, view_, this)))
        return; // a locked history reports the refusal itself
    // Filled by `refresh` when the geometry kernel turned the input down. Returning here keeps
    // `lastAppliedState` as it was, so the same settings can be tried again.
    if (!lastRefusal.empty()) {
        bus->publish(ConstrictionCompletedEvent {false, count, "ring_status_refused"});
        bus->publish(OverlayHintRequestedEvent {Lang::tr("ring_status_refused").toStdString(), kRingHintMs});
        return;
    }
    lastAppliedState = description;
    refreshRingLabels();
    publishRingUiState();
    bus->publish(ConstrictionCompletedEvent{true, count, ""});
}

bool VtkRingTool::ensureOriginalSnapshot()
{
    if (!target)
        return false;
    // An existing reference is kept, because by then the target may already be deformed and
    // copying it would build the deformation into the reference.
    if (!undeformed) {
        undeformed = vtkSmartPointer<vtkPolyData>::New();
        undeformed->DeepCopy(target);
    }
    return true;
}

void VtkRingTool::refresh()
{
    // Cleared before the early return below, so a skipped refresh does not show the refusal of an
    // earlier one.
    lastRefusal.clear();
    if (!active || !target || profile.empty() || !ensureOriginalSnapshot())
        return;
    // Starting from the reference keeps repeated refreshes from adding up: a point 100 mm from the
    // axis at 10 percent lands at 90 mm each time, before smoothing, not at 81 mm on the second
    // run.
    const rings::ConstrictSurfaceResult result
        = rings::constrictSurface(undeformed, {.profile = constrictionProfile(), .smoothIterations = smooth});
    if (!result.ok) {
        lastRefusal = result.message;
        return;
    }
    axisCentre = result.axisCentre;
    // Copies into the existing object instead of replacing it, so whatever already refers to this
    // polydata sees the new surface.
    target->DeepCopy(result.mesh);
    target->Modified();
}

// The stations are copied, so the result does not change when the tool's settings do.
rings::ConstrictionProfile VtkRingTool::constrictionProfile() const
{
    return {.stations = profile, .entryMm = entry, .falloff = falloff, .soft = soft};
}

// Builds a fresh copy of the profile on every call, which matters when sampling many heights.
double VtkRingTool::profileValue(double z) const
{
    return rings::constrictionAt(constrictionProfile(), z);
}

double VtkRingTool::ease(double t) const
{
    // For curve 3 a softness of 0.5 gives the exponent (1 - 0.5) * 4 + 2 = 4.
    return rings::constrictionEase(falloff, soft, t);
}

// Replaces rings only; the target mesh and the reference copy stay as they are.
void VtkRingTool::restoreRingSnapshot(ConstrictionCommand::RingStateSnapshot snapshot)
{
    RingHandler* handler = meshModule_ ? meshModule_->getRingHandler() : nullptr;
    if (!handler || !view_)
        return;
    // Numbers are gathered first, since removal changes the table being walked.
    std::vector<int> present;
    for (const auto& entry : handler->rings)
        present.push_back(entry.first);
    for (int id : present)
        handler->removeRing(id);
    for (const auto& [id, ring] : snapshot.rings) {
        handler->insertRing(id, ring);
        const auto& stored = handler->rings[id];
        if (stored && stored->visual && stored->visual->actor)
            view_->addActor(stored->visual->actor);
    }
    // Set before the calls below, which read it to colour the rings, mark the selected row and
    // look up the percentage.
    handler->selectedRingId = snapshot.selectedRingId;
    // The restored rings may sit at other heights than at the last apply, which the settings text
    // would not reveal.
    lastAppliedState.clear();
    refreshRingLabels();
    publishRingUiState();
    publishSelectedPercent();
    render();
}
