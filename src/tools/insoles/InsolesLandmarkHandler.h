#pragma once

#include "core/ITool.h"
#include "tools/insoles/FootLandmarks.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class IMeshModule;
class vtkTransform;
class vtkActor;
class vtkPolyData;
class vtkRenderer;
struct AfoAlignPointPickedEvent;
struct InsolesFootPose;
namespace ortivex {
class ISceneView;
}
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
    CommandManager* commands = nullptr; ///< where the foot pose steps go
    ortivex::ISceneView* sceneView = nullptr;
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
/// The foot pose: "Align" puts the plantar plane through the three required
/// landmarks on z = 0 (landmark centroid at the origin, forefoot along +y,
/// the bulk of the scan above); the rearfoot angle turns the aligned foot
/// about the heel axis (positive varus, mirrored for a left foot) by the
/// difference to the applied angle, with a live preview that only sets a user
/// transform on the actors; "Flip" turns it half a turn about the heel axis.
/// Each is one undo step (InsolesFootPoseCommand); each refusal publishes one
/// state event with its reason and changes nothing.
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
    vtkTransform* previewTransform() const; ///< the rearfoot preview shown, or null
    std::size_t sphereCount() const { return landmarkActors_.size(); }
    std::size_t overlayActorCount() const { return overlayActors_.size(); }

private:
    void startPicking(int index, bool byUser);
    void align();
    void applyRearfootAngle(double angleDeg);
    void previewRearfootAngle(double angleDeg);
    void flip();
    bool runPoseCommand(
        vtkTransform* transform, const InsolesFootPose& after, const char* typeId, const std::string& status);
    void applyPreviewTransform(vtkTransform* transform);
    void dropPreview();
    void resetCameraAndRender();
    void renderWindow();
    /// The frame of an aligned foot, or none after publishing why not.
    std::optional<insoles::FootFrame> alignedFrameOrRefuse();
    void onPointPicked(const AfoAlignPointPickedEvent& event);
    void onClearRequested();
    void onLandmarksChanged();
    void publishSharedLandmarks();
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
    bool poseStepRunning_ = false; ///< a pose command is executing
    vtkSmartPointer<vtkTransform> previewTransform_;
    std::vector<vtkSmartPointer<vtkActor>> landmarkActors_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    vtkRenderer* sphereRenderer_ = nullptr; ///< where the spheres were added
    vtkRenderer* overlayTarget_ = nullptr; ///< where the overlay actors were added
};
