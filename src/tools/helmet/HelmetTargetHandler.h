#pragma once

#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/helmet/geometry/HelmetBumpRegions.h"
#include "tools/helmet/geometry/HelmetReliefField.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/region/RegionSelectHandler.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandManager;
class MarkerHandler;
class CropSpline;
class EventBus;
class IMeshModule;
class Mesh;
class VtkWidget;
class vtkPolyData;
class vtkRenderer;

/// The target step of the cranial helmet design in "Head Socket Design".
///
/// From the head (scene mesh "default", or after a commit the head frozen at
/// the last apply) it computes the target head shape on Qt's global thread
/// pool (a ToolJobRunner without gate or history lease) and shows it as
/// "helmetTarget" with its relief colouring; requests
/// that arrive while a job runs wait as one pending request (the newest wins).
/// It answers volume profile requests, lets the clinician draw bump regions
/// (drawing mode 60) that the next target relieves, commits the target as the
/// new "default" head (undoable) and, on request, chains zones and the inner
/// surfaces after a target.
///
/// A target job that throws answers as a failed target. A volume profile
/// counts only when no target job started while it ran. The destructor drops
/// running jobs without waiting for them and nothing of theirs is installed.
/// Handlers run on the main thread; the subscriptions end in the destructor.
/// Any of the four services may be null: what needs it is skipped.
/// Radius around the first marker within which a click closes an open bump
/// loop: max(8 mm, 0.6 x the first marker's nearest spacing); the closing
/// preview shows within 1.5 times that.
double bumpLoopCloseRadius(const std::vector<std::array<double, 3>>& centres);

class HelmetTargetHandler {
public:
    HelmetTargetHandler(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport, CommandManager* commandManager);
    ~HelmetTargetHandler();
    HelmetTargetHandler(const HelmetTargetHandler&) = delete;
    HelmetTargetHandler& operator=(const HelmetTargetHandler&) = delete;

    /// Uses `view` and `renderer` in place of the viewport's (hosts without a
    /// viewport widget). Call before subscribeToEvents.
    void useSceneView(ortivex::ISceneView* view, vtkRenderer* renderer);

    /// Subscribes the 21 events once (a second call does nothing).
    void subscribeToEvents();

    // ---- target -------------------------------------------------------------------------
    void onApply(const HelmetTargetApplyRequestedEvent& event);
    /// What a target job was asked for, answered with its result.
    struct TargetAsk {
        double cvaiPct = -1.0;
        double ciPct = 0.0;
        double growthMm = 0.0;
    };
    void finishTargetJob(const std::string& requestId, const TargetAsk& ask, HelmetTargetResult result,
                         bool autoChain, double linerMm);
    void endTargetJob(bool success);
    void startPendingApply();
    /// Clears the session's target and answers `requestId` with a failure
    /// carrying `errorKey`.
    void reportTargetFailure(const std::string& requestId, const char* errorKey = "hel_err_target_failed");
    void applyTargetColouring();
    void commitTarget();
    void onVolumeProfileRequested(const CranialVolumeProfileRequestedEvent& event);
    void publishVolumeProfileReady(const std::string& requestId, const HelmetTargetResult& result);

    /// The head targets and profiles are computed from, or null.
    vtkPolyData* targetSourceHead() const;
    /// Mean z of the left and right ear markers, one of them, or NaN.
    double earLevelZ() const;
    /// Ear and front landmarks of the calvaria crop from the head markers.
    CalvariaLandmarks calvariaLandmarks() const;
    void showTargetForStep(bool active);

    Mesh* sceneMesh(const std::string& name) const;
    void removeSceneMesh(const std::string& name);
    Mesh* showSceneMesh(const std::string& name, vtkPolyData* polyData);

    // ---- bump regions ---------------------------------------------------------------------
    void enterDrawingMode();
    void leaveDrawingMode();
    void onBumpClick(double x, double y, vtkRenderer* renderer);
    void onBumpGrabProbe(double x, double y, vtkRenderer* renderer);
    void onBumpHover(double x, double y, vtkRenderer* renderer);
    void onBumpMarkerDrag(int markerId, double x, double y);
    void onBumpMarkerDragEnd(int markerId);
    void insertBumpPoint(const std::array<double, 3>& point, double size);
    void selectBumpMarker(int markerId);
    bool closeBumpLoop();
    void finishBumpRegion();
    void cancelBumpLoop();
    void editBumpRegion(int index);
    void deleteBumpRegion(int index);
    void clearBumpRegions();
    void publishBumpLoopState();
    void publishBumpRegionList();
    void setBumpVisualsVisible(bool visible);
    std::vector<RegionLoop> bumpRegionLoops() const;
    std::vector<std::vector<vtkIdType>> collectBumpVertexSets() const;
    bool currentLoopGeometry(vtkSmartPointer<vtkPolyData>& curve, std::array<double, 3>& centroid) const;

    // ---- state, for the panels and tests --------------------------------------------------------
    bool isBusy() const { return busy_.load(); }
    bool isCommitted() const { return committed_; }
    bool isTaskShown() const { return taskShown_; }
    bool hasPendingApply() const { return pendingApply_.has_value(); }
    const std::optional<std::string>& pendingZonesRequestId() const { return pendingZonesRequestId_; }
    bool reliefShown() const { return reliefShown_; }
    bool reliefAvailable() const { return reliefAvailable_; }
    const std::vector<BumpRegion>& bumpRegions() const { return bumpRegions_; }
    int editingRegionIndex() const { return editingRegionIndex_; }
    bool isDrawingMode() const { return drawingMode_; }
    bool isLoopClosed() const { return loopClosed_; }
    int draggedMarkerId() const { return draggedMarkerId_; }
    CropSpline* bumpSpline() const { return bumpSpline_.get(); }

private:
    void startTargetJob(const HelmetTargetApplyRequestedEvent& event, vtkPolyData* head);
    void storeDesignParameters(const HelmetTargetApplyRequestedEvent& event);
    /// Runs the job on the global pool; its result reaches finishTargetJob
    /// while the handler lives.
    void launchTargetJob(std::shared_ptr<HelmetTargetJobInput> input, const std::string& requestId, bool autoChain,
                         double linerMm);
    void onZonesApplied(const HelmetZonesAppliedEvent& event);
    void onDefaultMeshLoaded();
    void onClearanceMapToggled(bool on);
    void onStepActiveChanged(bool active);
    void onActiveToolChanged(int toolId);
    void publishStatus();
    void hint(const char* key, int durationMs);
    void render();
    vtkRenderer* renderer() const;
    ortivex::ISceneView* view() const;
    MarkerHandler* markers() const;
    std::vector<std::array<double, 3>> markerCentres() const;
    void setStyleDraggedMarker(int id);
    /// Leaves the mode, finishing a closed loop or discarding an open one.
    void endDrawing();

    EventBus* bus_ = nullptr;
    IMeshModule* meshModule_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    CommandManager* commandManager_ = nullptr;
    RegionToolContext scene_;
    /// Target jobs started so far; a volume profile started before the newest one is dropped.
    std::uint64_t targetJobsStarted_ = 0;
    bool subscribed_ = false;
    std::atomic<bool> busy_ {false};
    std::atomic<bool> volumeProfileBusy_ {false};
    std::optional<std::string> pendingZonesRequestId_;
    double pendingLinerMm_ = 0.0;
    std::optional<HelmetTargetApplyRequestedEvent> pendingApply_;
    bool previewRunning_ = false;
    /// The running job was asked for before the target was committed: its
    /// result would bring back a target next to the committed one.
    bool jobOutdatedByCommit_ = false;
    bool taskShown_ = false;
    bool taskShownLive_ = false; ///< the card shown is a live preview's
    vtkSmartPointer<vtkPolyData> baselineHead_;
    bool committed_ = false;
    bool reliefShown_ = true;
    bool reliefAvailable_ = false;
    std::array<double, 2> reliefRangeMm_ {0.0, 0.0};
    std::unique_ptr<CropSpline> bumpSpline_;
    std::vector<BumpRegion> bumpRegions_;
    int editingRegionIndex_ = -1;
    bool drawingMode_ = false;
    bool loopClosed_ = false;
    int draggedMarkerId_ = -1;
    std::array<double, 3> savedMarkerColour_ {1.0, 1.0, 1.0};
    double savedMarkerOpacity_ = 1.0;
    std::vector<std::uint64_t> subscriptions_;
    // Last: the runners go first, before what their callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings results and deferred requests back
    ToolJobRunner targetJob_;
    ToolJobRunner volumeProfileJob_;
};
