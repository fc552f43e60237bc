#pragma once

#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetPipelineMeshes.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/geometry/HelmetZoneArrays.h"
#include "tools/helmet/geometry/HelmetZoneMap.h"
#include "tools/helmet/geometry/RailShellMeasurement.h"
#include "tools/helmet/ShellBuild.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandManager;
class CranialSnapshotService;
class IMeshModule;
class Mesh;
class VtkWidget;
class vtkActor;
class vtkPolyData;
struct HsdLidSeatDefinedEvent;

namespace ortivex {
class ISceneView;
}

/// One lid lock seat as the rail measurement tests it (its box test is
/// helmet::LidSeatBox::contains).
using LidSeat = helmet::LidSeatBox;

/// The helmet shell pipeline of the "Head Socket Design" workspace: zones and
/// clearance, inner surfaces, shell, fit, rail measurement and report views,
/// one job at a time.
///
/// Requests arrive as bus events on the main thread. A step checks its
/// preconditions there, takes deep copies and runs one job on Qt's global
/// thread pool (one ToolJobRunner per step); while it runs the handler holds
/// one external busy of the command manager (the undo history counts as
/// locked). Results come back on the main thread through the handler's own
/// dispatcher; a session reset cancels the running job and the destructor
/// drops it without waiting, so neither installs its result. Results are recorded in the process-wide
/// HelmetSession; changes elsewhere to a mesh a finished step depends on clear
/// the affected steps.
///
/// The tool container creates it with the workspace and calls
/// subscribeToEvents once; the destructor unsubscribes, drops pending results
/// and gives back a held external busy, so it must run before the command
/// manager's. Main thread only, except where noted.
class HelmetShellPipelineHandler {
public:
    using ZoneArrayCache = HelmetZoneArrayCache;

    /// Last zone / clearance parameters (mm); the inner surface job uses them.
    struct ZoneParamValues {
        double activeMinMm = 1.5;
        double activeMaxMm = 2.5;
        double passiveMinMm = 6.0;
        double passiveMaxMm = 8.0;
        double smoothSigmaMm = 8.0;
    };

    /// Stores the services (none owned; any may be null, the concerned helper
    /// then does nothing). Subscribes nothing.
    HelmetShellPipelineHandler(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport,
        CommandManager* commandManager);
    ~HelmetShellPipelineHandler();
    HelmetShellPipelineHandler(const HelmetShellPipelineHandler&) = delete;
    HelmetShellPipelineHandler& operator=(const HelmetShellPipelineHandler&) = delete;

    /// Makes the 22 subscriptions once (workspace lifetime); later calls do nothing.
    void subscribeToEvents();

    // Steps.
    void requestZones(const HelmetZonesApplyRequestedEvent& request);
    void requestInnerSurface(const InnerSurfaceApplyRequestedEvent& request);
    /// Fit of the foam contact surface against the scan (HelmetFitRail.cpp).
    void requestFitValidation(const FitValidationRequestedEvent& request);
    void skipFitValidation(const std::string& requestId, const std::string& errorKey);
    /// The finished product against the baseline head (HelmetFitRail.cpp).
    void requestRailMeasurement(const RailShellMeasureRequestedEvent& request);
    void skipRailMeasurement(const std::string& errorKey);
    /// Builds the solid shell from the inner surfaces (HelmetShellBuildJob.cpp).
    void requestShellBuild(const ShellBuildRequestedEvent& request);
    /// Logs and answers a refused shell build; leaves the busy state alone.
    void rejectShellBuild(const std::string& errorKey);
    /// Fills `views` with the helmet pictures and, while the rail measurement
    /// of the shown product holds, the clearance-map pictures; the camera, the
    /// product's visibility and the renderer's actors are put back.
    void renderReportViews(const HelmetReportViewsRequestedEvent& request);
    /// One picture of `actor` (made visible) from `viewName`, framed on
    /// `framing`, appended to `target` unless null.
    void captureReportView(const CranialSnapshotService& snapshots, VtkWidget* viewport, vtkActor* actor,
        vtkPolyData* framing, const std::string& viewName, std::vector<helmet::report::HelmetReportImage>& target);
    /// The export audit line; a successful export marks the session exported.
    void recordExport(const HelmetExportFinishedEvent& event);

    /// Head frame from the scan ("default") and its ear and nasion markers.
    /// False with "hel_err_no_scan_zones", "hel_err_markers_missing" or
    /// "hel_err_ears_swapped" in `errorKey`.
    bool buildHeadFrame(HelmetHeadFrame& frame, std::string& errorKey) const;

    // Scene helpers.
    Mesh* meshByName(const std::string& name) const;
    void removeSceneMesh(const std::string& name);
    /// Takes the measured shell copy and the thin-wall marker out of the scene.
    void removeMeasuredShell();
    /// A red ball where the measured wall is thinnest, while the wall fails
    /// the gate; none otherwise.
    void showThinWallMarker(const HelmetShellCheck& shell);
    static constexpr const char* kThinWallMarker = "helmetThinWallMarker";
    /// Stores a copy of `polyData` under `name` (replacing the old mesh) and
    /// shows its actor; the stored Mesh, or null.
    Mesh* addSceneMesh(const std::string& name, vtkPolyData* polyData);
    void rememberTargetFingerprint();
    /// Clears zones and later steps when the target changed since zones were
    /// applied; true when it did.
    bool invalidateTargetIfChanged(const std::string& reason);
    /// Clears a rail measurement whose scan changed since; true when it did.
    bool invalidateRailIfChanged(const std::string& reason);
    /// Drops a running job, resets the session and logs `reason`.
    void resetSession(const std::string& reason);
    /// Shows the built shell until a rail measurement succeeds.
    void updateShellVisibility();
    void renderViewport();

    // Busy and jobs.
    /// Takes the busy state and one external busy; false (nothing taken) when
    /// busy or the history is locked.
    bool tryBeginBusy(const std::string& busyKey);
    void endBusy(bool success);
    /// The Turkish text of a translation key (the session log is Turkish).
    static std::string trTurkish(const std::string& key);

    // State, read by later steps and tests.
    bool isBusy() const { return busy_.load(); }
    bool holdsExternalBusy() const { return holdsExternalBusy_; }
    const ZoneParamValues& zoneParams() const { return zoneParams_; }
    const std::vector<LidSeat>& lidSeats() const { return lidSeats_; }
    const MeshFingerprint& zonesTargetFingerprint() const { return zonesTargetFingerprint_; }
    /// Written by the rail measurement when it succeeds.
    MeshFingerprint& railHeadFingerprint() { return railHeadFingerprint_; }
    vtkSmartPointer<vtkPolyData>& railClearanceMesh() { return railClearanceMesh_; }
    const std::shared_ptr<ZoneArrayCache>& zoneArrayCache() const { return zoneArrayCache_; }

private:
    struct ZonesOutcome;
    struct InnerSurfaceOutcome;
    struct FitJob;
    struct FitOutcome;
    struct RailJob;
    struct RailOutcome;
    struct ShellBuildJob;

    template <typename E>
    void subscribe(std::function<void(E&)> handler);
    template <typename E>
    void publish(E event) const
    {
        if (bus_)
            bus_->publish(std::move(event));
    }
    void publishStatus() const;

    /// The five values with growth bands 1.0 and 4.0 mm.
    static HelmetZoneParams zoneParamsFrom(const ZoneParamValues& values);
    ortivex::ISceneView* sceneView() const;
    Mesh* targetMesh() const;
    void releaseExternalBusy();
    /// A job for the step that holds the busy state: not leased (the busy
    /// state holds the history's mark), its progress published on the bus,
    /// and a job that threw or could not start ends the busy state in failure.
    template <class Result> ToolJob<Result> stepJob(const char* step);
    void stopStep(const char* step, ToolJobEnd end, const std::string& detail);
    /// Cancels whichever step runs; its result is dropped.
    void cancelSteps();

    void rejectZones(const std::string& requestId, const std::string& errorKey);
    void finishZones(ZonesOutcome outcome);
    void rejectInnerSurface(const std::string& errorKey);
    void failInnerSurface(const std::string& errorKey, const std::string& logLine);
    void finishInnerSurface(InnerSurfaceOutcome outcome);
    static FitOutcome runFitValidationJob(const FitJob& job, const ToolJobControl& control);
    void finishFitValidation(FitOutcome outcome);
    static RailOutcome runRailMeasurementJob(const RailJob& job, const ToolJobControl& control);
    void finishRailMeasurement(RailOutcome outcome);
    static ShellBuildOutcome runShellBuildJob(const ShellBuildJob& job, const ToolJobControl& control,
        HelmetShellCheck& check);
    void finishShellBuild(ShellBuildOutcome outcome, const HelmetShellCheck& check);

    void onLidSeatsDefined(const HsdLidSeatDefinedEvent& event);
    /// Keeps the five values and stores them in the session's design parameters.
    void storeZoneParams(const ZoneParamValues& values);
    void onZoneColorsToggled(bool on);
    void onVolumeApplied(bool success, double wallMm);
    void onOrthotistApproval(const HelmetOrthotistApprovalEvent& event);
    void checkBothSteps(const std::string& reason);

    EventBus* bus_ = nullptr;
    IMeshModule* meshModule_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    CommandManager* commandManager_ = nullptr;
    bool subscribed_ = false;
    std::atomic<bool> busy_ {false};
    bool holdsExternalBusy_ = false;
    ZoneParamValues zoneParams_;
    std::shared_ptr<ZoneArrayCache> zoneArrayCache_;
    MeshFingerprint zonesTargetFingerprint_;
    MeshFingerprint railHeadFingerprint_;
    vtkSmartPointer<vtkPolyData> railClearanceMesh_;
    std::vector<LidSeat> lidSeats_;
    std::vector<std::uint64_t> subscriptionIds_;
    // Last: the runners go first, before what their callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the steps' results back
    ToolJobRunner zonesJob_;
    ToolJobRunner innerSurfaceJob_;
    ToolJobRunner shellBuildJob_;
    ToolJobRunner fitJob_;
    ToolJobRunner railJob_;
};

template <class Result> ToolJob<Result> HelmetShellPipelineHandler::stepJob(const char* step)
{
    ToolJob<Result> job;
    job.leaseHistory = false;
    job.onProgress = [this](int percent) { publish(BackgroundTaskProgressEvent {percent}); };
    job.onStopped = [this, step](ToolJobEnd end, const std::string& detail) { stopStep(step, end, detail); };
    return job;
}
