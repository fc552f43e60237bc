#pragma once

#include "core/CommandManager.h"
#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/HsdJobServices.h"
#include "tools/hsd/geometry/HingePattern.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

/// Services of the hinge tool, filled by the tool container; kept by pointer,
/// not owned, valid for the handler's whole life. Any of them may be null:
/// what needs a missing one reports failure (no mesh, cut failed) or skips
/// drawing.
struct HsdHingeContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commands = nullptr;
    ortivex::ISceneView* view = nullptr; ///< where the line and the preview are shown
    IMainThreadDispatcher* dispatcher = nullptr; ///< where the cut's progress and result return
    MeshOperationGate* gate = nullptr; ///< shared with the crop, hole and lid tools
};

/// The hinge step of the helmet design workspace (tool 45): the hinge line
/// (two picked or automatically placed points), its preview of flexure slots
/// and relief holes, and the cut of that pattern into the scene mesh
/// "default" as one undoable ApplyPatternCommand.
///
/// Every line change is an undoable HsdToolStateCommand (category
/// "hsd_hinge_line", purged on activation, on clear and after a cut) whose
/// write redraws the line and publishes HsdHingePreviewReadyEvent.
///
/// Apply claims the MeshOperationGate as "hsd_op_hinge" (a busy gate queues
/// the Apply and answers HsdHingeApplyBlockedEvent) and a history lease
/// (refused: HistoryMutationRejectedEvent {"hsd_hinge", ""} and a failed
/// finish), then cuts a deep copy of the mesh on one worker (a
/// ToolJobRunner). Back on the main
/// thread the lease is given back, a result is installed only when the mesh
/// is still the one copied (same polydata, unmodified) and the history took
/// the command; otherwise the finish fails with "hsd_hinge_status_cut_failed"
/// and line and preview stay. The gate is released on every path, also when
/// the worker cannot start or throws. Every Apply ends in exactly one
/// HsdHingeApplyFinishedEvent unless the handler is destroyed first.
///
/// Main thread, except the cut. The destructor cancels the cut without
/// waiting for its worker; a result or progress that arrives afterwards is
/// dropped, and a gate this handler still holds is released.
class HsdHingeHandler : public ITool {
public:
    using LinePoints = std::vector<std::array<double, 3>>;
    /// Starts a worker running `job` (the default: a thread of its own).
    using WorkerLauncher = HsdWorkerLauncher;

    explicit HsdHingeHandler(HsdHingeContext* context);
    ~HsdHingeHandler() override;
    HsdHingeHandler(const HsdHingeHandler&) = delete;
    HsdHingeHandler& operator=(const HsdHingeHandler&) = delete;

    /// Clears the line without a command, purges the line history, removes
    /// the drawings and subscribes.
    void activate() override;
    /// Clears the line and drawings; a running cut goes on and finishes.
    void deactivate() override;
    /// Previews the current line with the last parameters.
    void refresh() override { preview(params_); }
    bool isActive() const override { return active_; }

    /// Subscribes the activation, picked point, automatic line, apply and
    /// clear events once (workspace lifetime); later calls do nothing. The
    /// subscriptions end with the handler.
    void subscribeToEvents();

    /// The undoable edit of the line from `before` to `after`.
    std::unique_ptr<ICommand> makeLinePointsCommand(const LinePoints& before, const LinePoints& after);

    void addLinePoint(const std::array<double, 3>& point);
    void autoLine(const HsdHingeAutoLineRequestedEvent& request);
    void preview(const HingeParams& params);
    void clear();
    void applyHinge();

    const LinePoints& linePoints() const { return linePoints_; }
    const HingeParams& params() const { return params_; }
    std::size_t previewActorCount() const { return previewActors_.size(); }
    std::size_t lineActorCount() const { return lineActors_.size(); }

    /// Test seams: how the worker is started, and waiting for it (for every
    /// tool job worker of the process to return).
    void setWorkerLauncherForTesting(WorkerLauncher launcher);
    void waitForCutForTesting();

private:
    void startHingeCut(vtkPolyData* source);
    void finishCut(
        const SurfaceRevision& source, const LinePoints& line, vtkSmartPointer<vtkPolyData> result);
    void refreshLine();
    void removeActors(std::vector<vtkSmartPointer<vtkActor>>& actors);
    void render();
    template <typename E> void publish(E event);

    HsdHingeContext* context_ = nullptr;
    bool subscribed_ = false;
    bool active_ = false;
    HingePatternService patternService_;
    HingeParams params_;
    LinePoints linePoints_;
    bool lastAutoSide_ = false;
    std::vector<vtkSmartPointer<vtkActor>> lineActors_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    /// True while the handler lives; every line command checks it.
    std::shared_ptr<std::atomic<bool>> alive_;
    std::unique_ptr<ToolJobRunner> cuts_; ///< the cut's worker, gate and lease
    std::vector<std::uint64_t> subscriptions_;
};
