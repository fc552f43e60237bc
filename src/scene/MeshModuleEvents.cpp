// The mesh module's reactions to workspace and viewport events.

#include <cmath>
#include <map>
#include <memory>

#include <vtkActor.h>
#include <vtkRenderer.h>

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceConnectionEvents.h"
#include "scene/AngleResultVisualizationHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "core/MarkerEvents.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingHandler.h"
#include "scene/SplineMarkerHandler.h"
#include "scene/ToolClickEvents.h"

namespace {

/// Tool id of the splint pattern tool, whose spline markers are grabbed on screen.
constexpr int kSplintPatternToolId = 34;
/// Grab radius around a projected spline marker, display pixels.
constexpr double kSplineGrabRadiusPx = 18.0;
/// Size of the markers requested by clicks, mm.
constexpr double kClickMarkerSize = 4.0;

// Takes the event by value and moves it on, with one instantiation per event type. Without a
// process-wide bus the event is dropped silently, so callers cannot tell whether it was delivered.
void publishOnProcessBus(auto event)
{
    if (auto bus = EventBus::GetInstance())
        bus->publish(std::move(event));
}

} // namespace

// The lambdas capture this without owning it, so the module must stay alive as long as these
// subscriptions do.
void MeshModule::subscribeToEvents(EventBus& bus)
{
    using Lifetime = EventBus::SubscriptionLifetime;
    // The bus is captured by address because the step reaction publishes on the same bus it was
    // called from; the bus must outlive the subscription.
    EventBus* stepBus = &bus;
    bus.subscribe<workspaceStepChangedEvent>(
        [this, stepBus](workspaceStepChangedEvent&) { onWorkspaceStepChanged(*stepBus); },
        Lifetime::Workspace);

    // Without a process-wide bus the clicks, the grab probe and the tool tracking stay
    // unconnected, while the subscriptions below are still made.
    if (auto processBus = EventBus::GetInstance()) {
        // The probe drops the boolean result; whoever sent it learns of a grab only through
        // SelectedMarkerForInteractorEvent.
        processBus->subscribe<MarkerGrabProbeEvent>(
            [this](MarkerGrabProbeEvent& e) { grabMarkerAt(e.x, e.y, e.renderer); },
            Lifetime::Workspace);
        processBus->subscribe<ClickedOnObjectForMarkerEvent>(
            [this](ClickedOnObjectForMarkerEvent& e) { onMarkerClick(e.x, e.y, e.renderer); },
            Lifetime::Workspace);
        // The only place that writes activeToolId_. It starts at 0, so the spline grab stays off
        // until an event reports tool 34.
        processBus->subscribe<ActiveToolChangedEvent>(
            [this](ActiveToolChangedEvent& e) { activeToolId_ = e.toolId; }, Lifetime::Workspace);
        processBus->subscribe<ClickedOnObjectForInsolesRegionSelectionEvent>(
            [this](ClickedOnObjectForInsolesRegionSelectionEvent& e) {
                onInsolesRegionClick(e.x, e.y, e.renderer);
            },
            Lifetime::Workspace);
    }

    identityWatcher_.subscribe(bus);
    if (meshHandler_)
        meshHandler_->subscribeToMeshEvents();
    if (markerHandler_)
        markerHandler_->subscribeToMeshEvents();
    if (secondaryMarkerHandler_)
        secondaryMarkerHandler_->subscribeToMeshEvents();
    if (ringHandler_)
        ringHandler_->subscribeToMeshEvents();
    if (angleResultHandler_)
        angleResultHandler_->registerEvents(bus);
}

void MeshModule::onWorkspaceStepChanged(EventBus& bus)
{
    if (markerHandler_) {
        // Work on a copy: removal publishes events whose handlers may touch the map.
        const std::map<int, std::shared_ptr<Marker>> copy = markerHandler_->markers;
        // Counted before the removal empties the map; null entries count too.
        const int count = static_cast<int>(copy.size());
        // Hides the actors first, going through the copy, which also keeps each marker alive until
        // the removal below is over.
        for (const auto& [id, marker] : copy) {
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetVisibility(0);
        }
        // The highest id is read once, before removal changes the map. Every id up to it is tried,
        // gaps included: markers 2 and 5 give six calls, 0 to 5.
        const int lastId = markerHandler_->markers.empty() ? 0 : markerHandler_->markers.rbegin()->first;
        for (int id = 0; id <= lastId; ++id)
            markerHandler_->removeMarker(id);
        if (count > 0)
            bus.publish(MarkersBeingDeletedEvent{count});
    }
    // Head markers are only made invisible; they stay in their handler.
    if (headMarkerHandler_) {
        for (const auto& marker : headMarkerHandler_->markers) {
            if (marker && marker->mesh && marker->mesh->actor)
                marker->mesh->actor->SetVisibility(0);
        }
    }
    // The empty check must come first, because rbegin() of an empty map cannot be dereferenced.
    // Rings 1 and 4 give four calls, 1 to 4.
    if (ringHandler_ && !ringHandler_->rings.empty()) {
        const int lastId = ringHandler_->rings.rbegin()->first;
        for (int id = 1; id <= lastId; ++id)
            ringHandler_->removeRing(id);
    }
}

// Tries two ways in turn: with the splint pattern tool, the nearest spline marker by screen
// distance, then a real pick on marker and ring actors. The first success publishes the selection
// and ends the search.
bool MeshModule::grabMarkerAt(double x, double y, vtkRenderer* renderer)
{
    if (activeToolId_ == kSplintPatternToolId && splineMarkerHandler_ && renderer
        && !splineMarkerHandler_->markers.empty()) {
        int best = -1;
        // Starting at the radius makes one comparison serve as both limit and minimum. For a click
        // at (100, 100), a marker shown at (112, 109) is 15 px away and is taken; a later one at
        // (105, 112) is 13 px away and replaces it. Exactly 18 px is a miss, and on a tie the
        // earlier entry stays.
        double bestDistance = kSplineGrabRadiusPx;
        for (const auto& entry : splineMarkerHandler_->markers) {
            // Projects the marker's centre to display pixels. Depth is ignored, so a spline marker
            // hidden behind the mesh can be grabbed too.
            renderer->SetWorldPoint(entry.x, entry.y, entry.z, 1.0);
            renderer->WorldToView();
            renderer->ViewToDisplay();
            double display[3];
            renderer->GetDisplayPoint(display);
            const double distance = std::hypot(x - display[0], y - display[1]);
            if (distance < bestDistance) {
                best = entry.id;
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            publishOnProcessBus(SelectedMarkerForInteractorEvent{best});
            return true;
        }
    }
    const MarkerHit hit = getInteractionWithAnyMarker(x, y, renderer);
    if (!hit.found)
        return false;
    publishOnProcessBus(SelectedMarkerForInteractorEvent{hit.id});
    return true;
}

void MeshModule::onMarkerClick(double x, double y, vtkRenderer* renderer)
{
    // Grabbing comes first so that a click on an existing marker selects it instead of placing a
    // new one on top.
    if (grabMarkerAt(x, y, renderer))
        return;
    Mesh* mesh = nullptr;
    if (meshHandler_) {
        // Looked up on every click, since the entry may have been replaced. If it is missing, mesh
        // stays null and the pick below reports a miss.
        auto it = meshHandler_->meshes.find("default");
        if (it != meshHandler_->meshes.end())
            mesh = it->second.get();
    }
    const PickedPoint pt = getInteractionPoint(mesh, x, y, renderer);
    if (!pt)
        return;
    const auto& p = *pt;
    publishOnProcessBus(MeshInteractionEvent{p, "marker", "click"});
    publishOnProcessBus(MarkerInsertOnSplineRequestedEvent{p[0], p[1], p[2], kClickMarkerSize});
}

// Unlike onMarkerClick it never tries to grab a marker: a hit on the default mesh directly
// requests a region marker at that point.
void MeshModule::onInsolesRegionClick(double x, double y, vtkRenderer* renderer)
{
    Mesh* mesh = nullptr;
    if (meshHandler_) {
        auto it = meshHandler_->meshes.find("default");
        if (it != meshHandler_->meshes.end())
            mesh = it->second.get();
    }
    const PickedPoint pt = getInteractionPoint(mesh, x, y, renderer);
    if (!pt)
        return;
    const auto& p = *pt;
    publishOnProcessBus(
        InsolesRegionSelectionMarkerRequestedEvent{p[0], p[1], p[2], kClickMarkerSize});
}
