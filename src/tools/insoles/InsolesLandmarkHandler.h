#pragma once

#include "core/ITool.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EventBus;
class IMeshModule;
class vtkActor;
class vtkPolyData;
class vtkRenderer;
struct AfoAlignPointPickedEvent;
namespace insoles {
class FootLandmarkStore;
}

/// What the insole landmark handler works with; pointers not owned, any may
/// be null (no renderer: no visuals).
struct InsolesLandmarkContext {
    IMeshModule* meshModule = nullptr;
    EventBus* bus = nullptr;
    insoles::FootLandmarkStore* store = nullptr;
    std::function<vtkRenderer*()> renderer; ///< the viewport's main (scene) renderer
};

/// The landmark and measurement logic of the insole alignment and
/// measurement steps: places the foot landmarks one click at a time (after a
/// chip selection, then on its own through heel, first and fifth metatarsal
/// head and, with the optional landmarks shown, the two malleoli), shows them
/// as coloured spheres, answers with InsolesAlignStateChangedEvent, publishes
/// the foot measurements and, in the measurement step with the overlay on,
/// draws the measurement lines and girth loops over the scan (a second
/// renderer on layer 1 of the window).
///
/// Subscriptions (subscribeEvents) and visuals end with the handler. Main
/// thread only; every reaction runs inside event delivery.
class InsolesLandmarkHandler : public ITool {
public:
    explicit InsolesLandmarkHandler(InsolesLandmarkContext context);
    ~InsolesLandmarkHandler() override;

    InsolesLandmarkHandler(const InsolesLandmarkHandler&) = delete;
    InsolesLandmarkHandler& operator=(const InsolesLandmarkHandler&) = delete;

    void subscribeEvents();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    int activeLandmark() const { return activeLandmark_; }
    std::size_t sphereCount() const { return landmarkActors_.size(); }
    std::size_t overlayActorCount() const { return overlayActors_.size(); }

private:
    void startPicking(int index, bool byUser);
    void onPointPicked(const AfoAlignPointPickedEvent& event);
    void onClearRequested();
    void onLandmarksChanged();
    void onStepActive(bool landmarkStep, bool measureStep);
    int nextLandmark() const;
    void publishAlignState(const std::string& status);
    void publishMeasurements();
    vtkPolyData* defaultPolyData() const;
    void refreshVisuals();
    void addSpheres(vtkRenderer* renderer);
    void addMeasurementLines(vtkRenderer* overlay);
    void addOverlayActor(vtkRenderer* overlay, vtkPolyData* geometry);
    vtkRenderer* overlayRenderer(vtkRenderer* mainRenderer);
    void removeVisuals();

    InsolesLandmarkContext context_;
    std::vector<std::uint64_t> subscriptions_;
    bool active_ = false;
    int activeLandmark_ = -1;
    bool landmarkStepActive_ = false;
    bool measureStepActive_ = false;
    bool overlayShown_ = false;
    bool optionalShown_ = false;
    std::string pendingStatus_;
    std::vector<vtkSmartPointer<vtkActor>> landmarkActors_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    vtkRenderer* sphereRenderer_ = nullptr; ///< where the spheres were added
    vtkRenderer* overlayTarget_ = nullptr; ///< where the overlay actors were added
};
