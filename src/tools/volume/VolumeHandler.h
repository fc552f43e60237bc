#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/volume/VolumeShell.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class IVolumeCompositionStrategy;
class VtkWidget;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Services of the volume tool, in the order the tool container hands them
/// over. Not owned; they outlive the tool.
struct VolumeToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr; ///< only its scene view is used
    CommandManager* commandManager = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings the worker's result back
    /// Used in place of the viewport's scene view when set (hosts without a
    /// viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
};

/// The volume tool: gives the "default" mesh a wall and replaces its surface
/// by the closed shell in one undoable step (ApplyVolumePolyDataCommand).
///
/// The panel's requests set the wall, gradient, rim and finish-chain values
/// (stored as they come). VolumeApplyRequestedEvent starts an apply unless one
/// runs (then nothing at all is published): VolumeApplyStartedEvent, the
/// workspace strategy's split of a deep copy of the surface,
/// VolumeApplyProgressEvent 5, then densification to 0.6 mm edges and
/// buildVolumeShell on a thread of its own (with the strategy's worker
/// composition when it has one), and back on the main thread the strategy's
/// composition and the command. Every accepted apply ends with one
/// VolumeApplyFinishedEvent: success with "Volume: 100%", or a failure (no
/// mesh, empty surface, failed build or composition, a job that threw, a
/// refused history entry, a mesh changed meanwhile, a workspace teardown).
/// A success carries a notice when the shell was built without far scan
/// points or repeated faces, or when the rim closing left faults and the
/// shell, judged as a product, still has them (the export would refuse it).
/// A teardown or VolumeCancelRequestedEvent ends the running apply as
/// cancelled at once; the worker stops at its next cancel check and its late
/// result is dropped.
///
/// A surface that already has the tool's wall is never walled again: an apply
/// on a shell this tool built (told by its content, so also after undo and
/// redo) builds the new wall from the surface that shell was built from; on
/// any other walled surface the apply is refused and says why. A failed build
/// says the job's reason.
/// The finish chain never runs when the strategy set a part aside. A failed
/// composition says the strategy's reason when it has one.
///
/// Threading: main thread, except the job, which reads only its copies and
/// its cancel flag. Destruction cancels a running job without waiting for it
/// and publishes nothing.
class VolumeHandler : public ITool {
public:
    explicit VolumeHandler(const VolumeToolContext& context);
    ~VolumeHandler() override;
    VolumeHandler(const VolumeHandler&) = delete;
    VolumeHandler& operator=(const VolumeHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the panel's requests and WorkspaceTeardownEvent (workspace
    /// lifetime); later calls do nothing.
    void subscribeToEvents();
    /// Picks the composition strategy of the workspace (display name) and the
    /// rim's taper mode ("Head Socket Design", in any letter case).
    void setWorkspace(const std::string& workspaceName);
    /// Replaces the composition strategy (null keeps the current one); the
    /// rim tapers with the helmet design strategy.
    void setStrategy(std::unique_ptr<IVolumeCompositionStrategy> strategy);
    void handleApply();

    const IVolumeCompositionStrategy& strategy() const { return *strategy_; }
    const VolumeShellSettings& settings() const { return settings_; }
    bool isBusy() const { return runner_.running(); }
    /// Waits until no job worker of the process runs, a cancelled one
    /// included (tests; a result is still only posted).
    void waitForJob();

    /// The finest densification before thickening (mm); a coarser scan is
    /// densified to its own detail (wallDetailEdgeLengthMm).
    static constexpr double kMaxEdgeLengthMm = 0.6;
    /// The helmet's tapered rims keep at least this wall (mm): the helmet export gate's minimum.
    static constexpr double kHelmetRimMinWallMm = 3.0;

private:
    struct JobResult;
    ortivex::ISceneView* view() const;
    /// `builtFrom`: the surface the wall was built on, kept for a later thickness.
    void finishApply(JobResult result, vtkSmartPointer<vtkPolyData> builtFrom);
    void publishFinished(bool success, const std::string& message);
    void publishCompositionFailure();
    /// What the user is told beside the shell `result` holds (far points and
    /// repeated faces left out, a shell that is not yet a printable solid),
    /// in the user's language; empty when nothing.
    static std::string noticeText(const JobResult& result);
    void onTeardown();
    void cancelApply();
    /// The surface the shell `mesh` was built from by an earlier apply; null
    /// when this tool did not build it.
    vtkSmartPointer<vtkPolyData> surfaceBeforeWall(vtkPolyData* mesh) const;

    /// A shell this tool installed (its content key) and the surface it was
    /// built from; the most recent few.
    struct BuiltWall {
        std::uint64_t shellKey = 0;
        vtkSmartPointer<vtkPolyData> surface;
    };
    std::deque<BuiltWall> builtWalls_;

    VolumeToolContext context_;
    std::unique_ptr<IVolumeCompositionStrategy> strategy_;
    VolumeShellSettings settings_;
    bool active_ = false;
    bool subscribed_ = false;
    ToolJobRunner runner_; ///< last: it goes first, before what its callbacks use
};
