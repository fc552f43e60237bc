#pragma once

#include "core/ITool.h"
#include "tools/lowerextremity/AfoAlignmentStrategy.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BodyPreviewLayer;
class CommandManager;
class EventBus;
class IMeshModule;
class vtkActor;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// Services of the foot-plane alignment tool, filled by the tool container;
/// not owned, valid for the handler's life. Any may be null: what needs a
/// missing one reports failure or skips drawing.
struct AfoAlignToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commands = nullptr;
    ortivex::ISceneView* view = nullptr; ///< markers are shown and renders requested here
    BodyPreviewLayer* bodyPreview = nullptr; ///< turned with the scan while it holds a preview
    std::function<vtkRenderer*()> renderer; ///< the scene renderer, for the camera; may be empty
};

/// The landmark step of the AFO and insole workspaces (tool 59): the user
/// picks the first and fifth metatarsal heads and the heel on the sole (one
/// sphere marker per slot, picks in a row), and Apply turns the scan rigidly
/// into the plantar frame of the workspace's strategy through one undoable
/// AfoAlignCommand, frames the camera from the toes and shares the landmarks
/// in the new frame (FootLandmarksSharedEvent).
///
/// State goes to the panel as AfoAlignPendingEvent, AfoAlignMarkerPlacedEvent
/// and AfoAlignStateChangedEvent (translated "ort_afo_align_*" texts). Every
/// failure, including a history that refuses the command ("history_locked_hint"),
/// leaves the scan, the picks and the markers as they were and publishes
/// neither AfoAlignAppliedEvent nor landmarks. Main thread only.
class AfoAlignmentHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit AfoAlignmentHandler(AfoAlignToolContext context);
    ~AfoAlignmentHandler() override;
    AfoAlignmentHandler(const AfoAlignmentHandler&) = delete;
    AfoAlignmentHandler& operator=(const AfoAlignmentHandler&) = delete;

    void activate() override { active_ = true; }
    /// Stops waiting for a pick and removes the markers.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the pick request, picked point, apply and clear events
    /// (workspace lifetime); once, later calls do nothing.
    void subscribeEvents();
    /// The strategy of the selected workspace (none for most workspaces).
    void setWorkspace(const std::string& workspaceName);

    void requestPick(std::int32_t index);
    void pointPicked(const Point& point);
    void placePoint(int slot, const Point& point);
    void clear();
    void applyAlignment();

    /// Mean of the default mesh's vertices; empty when there is no mesh or no vertex.
    std::optional<Point> computeMeshCentroid() const;

    std::int32_t pendingIndex() const { return pendingIndex_; }
    bool placed(int slot) const { return placed_.at(slot); }
    const Point& point(int slot) const { return points_.at(slot); }
    vtkActor* marker(int slot) const;
    const IAfoAlignmentStrategy* strategy() const { return strategy_.get(); }

private:
    void clearMarkers();
    void publishState(const std::string& message);
    void frameCamera(const double bounds[6]);
    void render();
    template <typename E> void publish(E event);

    AfoAlignToolContext context_;
    std::unique_ptr<IAfoAlignmentStrategy> strategy_;
    bool active_ = false;
    std::int32_t pendingIndex_ = -1;
    std::array<bool, 3> placed_ {false, false, false};
    std::array<Point, 3> points_ {};
    std::array<vtkSmartPointer<vtkActor>, 3> markerActors_;
    std::vector<std::uint64_t> subscriptions_;
};
