#pragma once

#include "core/CommandManager.h"
#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/hsd/HsdJobServices.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/hsd/HsdLidRequests.h"
#include "tools/hsd/LidLockPlacement.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class ICommand;
class IMainThreadDispatcher;
class IMeshModule;
class MeshOperationGate;
class vtkActor;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Services of the lid tool, filled by the tool container; kept by pointer,
/// not owned, valid for the handler's whole life. Any of them may be null:
/// what needs a missing one reports failure (no mesh, cut failed) or skips
/// drawing.
struct HsdLidContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commands = nullptr;
    ortivex::ISceneView* view = nullptr; ///< where the seam tubes and the locks are shown
    IMainThreadDispatcher* dispatcher = nullptr; ///< where plans, cut progress and results return
    MeshOperationGate* gate = nullptr; ///< shared with the crop, hole and hinge tools
};

/// The lid step of the helmet design workspace (tool 48): a narrow seam that
/// splits the cropped helmet shell in two, stopped short of an applied hinge,
/// and two mirrored loop locks (right, left) bridging it.
///
/// Create Locks (HsdLidAutoPreviewRequestedEvent) plans a preview on a worker
/// from a deep copy of the "default" mesh taken when the request is handled;
/// requests arriving meanwhile coalesce into one recomputation for the
/// newest. The result is shown (seam tubes, grey locks) only when the mesh is
/// still the one copied (same polydata, same point and cell counts); else it
/// is planned again. Every preview ends in one HsdLidSeamReadyEvent, failures
/// with the first failing key (automatic line, right lock, left lock, seam
/// band); after an applied cut a failed plan keeps the ghost locks and says
/// "hsd_lid_status_keep_applied".
///
/// Apply Cut (HsdLidAutoApplyRequestedEvent) claims the MeshOperationGate as
/// "hsd_op_lid" (busy: HsdLidSeamCutBlockedEvent, the Apply runs when the
/// gate frees) and a history lease (refused: HistoryMutationRejectedEvent
/// {"hsd_lid", ""}), cuts the seam polylines into a deep copy on one worker
/// (a ToolJobRunner, as the preview) and installs the result as one undoable ApplyPatternCommand. The cut
/// counts only when the history took the command and the result is the
/// mesh's surface afterwards, and only onto the mesh it was cut from;
/// otherwise "hsd_lid_seam_status_failed" with preview and locks kept. A seam
/// the plan found already cut is not cut again. An applied cut turns the
/// locks into a translucent ghost and publishes HsdLidSeatDefinedEvent; every
/// clear of the preview (Clear, deactivation, a new preview shown, the cut
/// undone) publishes an empty seat. Every Apply ends in one
/// HsdLidSeamCutFinishedEvent unless the handler is destroyed first; gate and
/// lease are given back on every path, also when no worker can start.
///
/// Main thread, except computePlan and the cut's body, which read only their
/// own copies. The destructor cancels both jobs without waiting for their
/// workers; what they post afterwards is dropped.
class HsdLidHandler : public ITool {
public:
    using Polylines = std::vector<std::vector<std::array<double, 3>>>;
    /// Starts a worker running `job` (the default: a thread of its own).
    using WorkerLauncher = HsdWorkerLauncher;

    /// Operation name under which a cut holds the mesh operation gate.
    static constexpr const char* kOperationName = "hsd_op_lid";

    /// One preview: filled on the main thread from the request and the
    /// scene, completed by computePlan on the worker. Lengths in mm.
    struct PreviewPlan {
        HsdLidAutoPreviewRequestedEvent request;
        /// The plan's own deep copy of the default mesh, taken on the main
        /// thread; computePlan takes it over and drops it.
        vtkSmartPointer<vtkPolyData> meshCopy;
        const vtkPolyData* meshIdentity = nullptr; ///< the default polydata when the plan was made
        vtkIdType pointCount = 0; ///< of that polydata then
        vtkIdType cellCount = 0;
        double earMarkerY = 0.0; ///< y of the right ear marker, 0 when none
        bool hasEarMarker = false;
        bool hingeApplied = false;
        std::array<double, 3> hingeP0 {0.0, 0.0, 0.0};
        std::array<double, 3> hingeP1 {0.0, 0.0, 0.0};
        double minimumSeamLengthMm = 25.0; ///< replaced by the plan when it traces a seam

        bool ok = false;
        std::string statusKey; ///< key of the failure
        std::array<double, 3> rightAnchor {0.0, 0.0, 0.0};
        std::array<double, 3> leftAnchor {0.0, 0.0, 0.0};
        LidLockFrame rightFrame;
        LidLockFrame leftFrame;
        LidLockPlacement rightPlacement;
        LidLockPlacement leftPlacement;
        std::array<double, 3> seamNormal {0.0, 1.0, 0.0}; ///< (0, cos a, sin a) for the angle a
        bool alreadyCut = false;
        Polylines seamPolylines;
    };
    /// What a preview worker runs on its plan (computePlan by default).
    using PlanComputer = std::function<void(PreviewPlan&)>;
    /// What the cut worker runs per seam polyline (cutSeamPolyline by
    /// default): mesh, polyline, cancel flag, cut width; null when it failed.
    using SeamCutter = std::function<vtkSmartPointer<vtkPolyData>(
        vtkPolyData*, const std::vector<std::array<double, 3>>&, const std::atomic<bool>*, double)>;
    /// Runs a command through the history; answers whether it was taken
    /// (CommandManager::executeCommand by default).
    using CommandRunner = std::function<bool(std::unique_ptr<ICommand>)>;

    explicit HsdLidHandler(HsdLidContext* context);
    ~HsdLidHandler() override;
    HsdLidHandler(const HsdLidHandler&) = delete;
    HsdLidHandler& operator=(const HsdLidHandler&) = delete;

    void activate() override;
    /// Clears the preview; a running cut goes on and finishes.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the clear, hinge applied, preview, apply, volume finished
    /// and surface replaced events once; later calls do nothing. The
    /// subscriptions end with the handler.
    void subscribeToEvents();

    /// Create Locks: starts a preview, or queues the request while one runs.
    void onAutoPreview(const HsdLidAutoPreviewRequestedEvent& request);
    /// Apply Cut, or the gate starting a queued Apply.
    void onAutoApply();
    /// Withdraws a queued Apply, drops running plans and clears the preview.
    void clear();

    /// Completes `plan` (worker thread): the automatic line finds the band,
    /// the right lock is anchored in its middle and mirrored to the left,
    /// both are fitted, an existing cut is detected and otherwise the seam is
    /// traced, stopped short of a hinge cut into the mesh. Reads only the
    /// plan; touches no scene object and publishes nothing. Failures set ok
    /// false and the first failing key.
    static void computePlan(PreviewPlan& plan);

    // ---- state, for the tool system and tests -----------------------------------------------
    bool previewReady() const { return previewReady_; }
    bool previewRunning() const { return previews_->running(); }
    bool isApplied() const { return applied_; }
    bool isCutting() const { return cuts_->running(); }
    bool alreadyCut() const { return alreadyCut_; }
    const Polylines& seamPolylines() const { return seamPolylines_; }
    std::size_t seamActorCount() const { return seamActors_.size(); }
    std::size_t lockCount() const { return locks_.size(); }
    /// The actor of lock `index` (0 right, 1 left), or null.
    vtkActor* lockActor(std::size_t index) const;
    const LidLockSeat* lockSeat(std::size_t index) const;

    /// Test seams: how workers are started, what they run, how the cut is
    /// handed to the history, and waiting for both workers (for every tool
    /// job worker of the process to return).
    void setWorkerLauncherForTesting(WorkerLauncher launcher);
    void setPlanComputerForTesting(PlanComputer computer) { planComputer_ = std::move(computer); }
    void setSeamCutterForTesting(SeamCutter cutter) { seamCutter_ = std::move(cutter); }
    void setCommandRunnerForTesting(CommandRunner runner) { commandRunner_ = std::move(runner); }
    void waitForWorkersForTesting();

private:
    struct LockRecord {
        LidLockSeat seat;
        vtkSmartPointer<vtkPolyData> mesh;
        vtkSmartPointer<vtkActor> actor;
    };

    void startPreview(std::shared_ptr<PreviewPlan> plan);
    void onPreviewResult(const std::shared_ptr<PreviewPlan>& plan);
    void onPreviewStopped(ToolJobEnd end);
    void showPlan(PreviewPlan& plan);
    void seamStatus(const std::string& key);
    void clearPreview();
    void makeLocksGhosts();
    void setLocksVisible(bool visible);
    void publishSeat();
    void onSurfaceReplaced();

    void startCut(vtkPolyData* source);
    void finishCut(const SurfaceRevision& source, vtkSmartPointer<vtkPolyData> result);

    void removeActor(vtkActor* actor);
    void render();
    template <typename E> void publish(E event);

    HsdLidContext* context_ = nullptr;
    bool subscribed_ = false;
    bool active_ = false;
    std::vector<vtkSmartPointer<vtkActor>> seamActors_;
    bool hingeApplied_ = false;
    std::array<double, 3> hingeP0_ {0.0, 0.0, 0.0};
    std::array<double, 3> hingeP1_ {0.0, 0.0, 0.0};
    bool previewReady_ = false;
    Polylines seamPolylines_;
    Polylines appliedSeamPolylines_;
    double cutWidthMm_ = 0.8;
    std::vector<LockRecord> locks_;
    bool applied_ = false;
    bool alreadyCut_ = false;
    double minimumSeamLengthMm_ = 25.0;
    HsdLidAutoPreviewRequestedEvent pendingRequest_;
    bool hasPending_ = false;

    /// The preview plans (no gate, no lease) and the cut (gate and lease).
    std::unique_ptr<ToolJobRunner> previews_;
    std::unique_ptr<ToolJobRunner> cuts_;
    PlanComputer planComputer_;
    SeamCutter seamCutter_; ///< empty: cutSeamPolyline
    CommandRunner commandRunner_;
    std::vector<std::uint64_t> subscriptions_;
};
