#pragma once

#include "core/CommandManager.h"
#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/hsd/HsdJobServices.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/geometry/PatternPlacementService.h"
#include "tools/region/RegionSelectHandler.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CropSpline;
class CustomInteractorStyle;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class MarkerHandler;
class MeshOperationGate;
class VtkWidget;
class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace ortivex {
class ISceneView;
}

/// Services of the hole tool, filled by the tool container; kept by pointer,
/// not owned, valid for the handler's whole life. Any of them may be null:
/// what needs it is skipped (a cut needs the command manager and the
/// dispatcher).
struct HsdHoleContext {
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    VtkWidget* viewport = nullptr; ///< renderer, scene view and interactor style
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings the cut's progress and result back
    MeshOperationGate* gate = nullptr; ///< serialises the cut with the other long mesh operations
    /// Used in place of the viewport's when set (hosts without a viewport
    /// widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
    vtkRenderer* renderer = nullptr;
    CustomInteractorStyle* style = nullptr;
};

/// A finished hole region: a closed loop drawn on the shell.
struct HoleRegion {
    vtkSmartPointer<vtkPolyData> loop; ///< deep copy of the loop spline's sampled curve
    std::array<double, 3> seed {0.0, 0.0, 0.0}; ///< mean of the loop's marker centres
    std::vector<std::array<double, 3>> controlPoints; ///< the marker centres in loop order
    vtkSmartPointer<vtkActor> outline; ///< the region's line in the viewport
};

/// The logic of the ventilation-hole step ("hsd_hole", tool 46) of the helmet
/// design, AFO and splint workspaces.
///
/// Generate (HsdHoleGenerateRequestedEvent) lays the holes out on a prepared
/// copy of the "default" mesh (computeHoleLayout), over the whole shell or
/// only inside the drawn regions, keeping clear of the lid's lock seats, on a
/// worker under the busy sign, and shows one outline actor per hole;
/// HsdHolePreviewReadyEvent reports the outcome. A newer Generate supersedes
/// a running layout, a layout of a surface changed meanwhile is made again,
/// and an Apply pressed while the layout runs waits for it (the cut keeps
/// clear of the lock seats the layout found). With lock seats, an Apply on a
/// surface no layout has seen (no Generate, or the shell changed since) lays
/// it out first the same way and then cuts; a layout that fails ends the
/// Apply with the layout's word and cuts nothing. Apply (HsdHoleApplyRequestedEvent) takes the mesh operation gate
/// ("hsd_op_hole"; busy: HsdHoleApplyBlockedEvent and the Apply runs when the
/// gate frees) and a history lease, then lays out and cuts a deep copy on a
/// worker thread (a ToolJobRunner); the result replaces the surface as one
/// ApplyPatternCommand. Every Apply ends in one HsdHoleApplyFinishedEvent:
/// refused inputs, a refused lease, a worker that cannot start or throws, an
/// empty layout, a mesh replaced or edited while the worker ran and a refused
/// command all end with ok false and leave mesh, regions, preview and history
/// as they were.
///
/// Region mode (tool id 47 on the interactor style): clicks on the shell add
/// loop points (undoable marker commands of category "marker"), a click near
/// or on the first point of an open loop of three or more closes it, markers
/// can be dragged, and the closed loop is finished into the region list,
/// reloaded for editing and deleted. Hints go out as OverlayHintRequestedEvent.
///
/// Main thread, except the layout's and the cut's workers, which only read their own copies.
/// The destructor cancels the cut without waiting for its worker (nothing it
/// posts runs afterwards), gives back lease and gate, and drops the marker
/// commands that point at its loop spline from the history.
class HsdHoleHandler : public ITool {
public:
    using Point = std::array<double, 3>;
    /// Starts a worker running `job` (the default: a thread of its own).
    using WorkerLauncher = HsdWorkerLauncher;
    /// The worker's body (runHoleCut by default): the cut shell, or why there is none.
    using CutJob = std::function<HoleCutJobResult(vtkPolyData*, const HoleParams&,
        const std::vector<HoleRegionInput>&, const std::function<void(int)>&, const std::atomic<bool>*)>;

    /// Operation name under which a cut holds the mesh operation gate.
    static constexpr const char* kOperationName = "hsd_op_hole";
    /// Interaction mode of the region drawing.
    static constexpr int kRegionToolId = 47;

    explicit HsdHoleHandler(HsdHoleContext* context);
    ~HsdHoleHandler() override;
    HsdHoleHandler(const HsdHoleHandler&) = delete;
    HsdHoleHandler& operator=(const HsdHoleHandler&) = delete;

    /// Forgets the shown preview and subscribes.
    void activate() override;
    /// Ends the region mode, clears regions and preview.
    void deactivate() override;
    /// Previews again with the last parameters.
    void refresh() override;
    bool isActive() const override { return active_; }

    /// Subscribes the tool's requests, the region pointer events, the lid
    /// seats, step and tool changes once (workspace lifetime); later calls do
    /// nothing. The subscriptions end with the handler.
    void subscribeToEvents();

    // ---- preview and cut ----------------------------------------------------------------------
    void generatePreview(const HoleParams& params);
    void applyHoles();
    void clearPreview();
    void clearRegions();

    // ---- region editing -----------------------------------------------------------------------
    void startRegionMode();
    void stopRegionMode();
    void onRegionClick(double x, double y, vtkRenderer* renderer);
    void onRegionGrabProbe(double x, double y, vtkRenderer* renderer);
    void onRegionHover(double x, double y, vtkRenderer* renderer);
    void onRegionMarkerDrag(int markerId, double x, double y);
    void onRegionMarkerDragEnd(int markerId);
    /// Adds surface point `p` to the loop: into the nearest side of a closed
    /// loop, else appended; near the first point of an open loop of three or
    /// more markers it closes the loop instead.
    void addRegionPoint(const Point& p);
    void grabRegionMarker(int markerId);
    void resetRegionLoop();
    void finishRegion();
    void editRegion(int index);
    void deleteRegion(int index);

    /// The layout's regions: every stored region except the edited one, then
    /// the current loop when it is closed.
    std::vector<HoleRegionInput> collectRegions() const;
    std::optional<HoleRegionInput> currentLoopRegion() const;

    // ---- state, for the tool system and tests --------------------------------------------------
    bool isCutting() const { return cuts_->running(); }
    /// Whether a preview's layout is still being made.
    bool isLayingOut() const { return previews_->running(); }
    const HoleParams& params() const { return params_; }
    const std::vector<HoleRegion>& regions() const { return regions_; }
    int editingIndex() const { return editingIndex_; }
    bool regionMode() const { return regionMode_; }
    bool isLoopClosed() const { return loopClosed_; }
    int grabbedMarker() const { return grabbedMarker_; }
    const std::vector<vtkSmartPointer<vtkActor>>& previewActors() const { return previewActors_; }
    CropSpline* loopSpline() const { return loopSpline_.get(); }

    /// Test seams: how the workers (the layout's and the cut's) are started and what the cut runs.
    void setWorkerLauncherForTesting(WorkerLauncher launcher);
    void setCutJobForTesting(CutJob job) { cutJob_ = std::move(job); }

    /// What a preview's layout hands back.
    struct PreviewLayout {
        std::vector<Point> keepOut; ///< the lock seats' footprint on the surface
        std::vector<PatternPoint> points;
        bool regionEmpty = false; ///< regions were drawn but none resolved to cells
    };

private:
    /// Lays the preview out on `mesh` (read only; any thread).
    static PreviewLayout layOutPreview(vtkPolyData* mesh, HoleParams params,
        const std::vector<HoleRegionInput>& regions, const HsdLidSeatDefinedEvent& seats,
        const std::atomic<bool>* cancel);
    void showPreview(PreviewLayout layout, const char* statusKey);
    void setBusySign(bool on);
    void startHoleCut(vtkPolyData* source);
    /// Installs the cut of `source` as it was when copied, or reports why not.
    void finishHoleCut(const SurfaceRevision& source, HoleCutJobResult result);
    void removePreviewActors();
    bool closeRegionLoop();
    void leaveRegionMode();

    void publishPreview(bool ok, int holeCount, const char* statusKey);
    void publishFinished(bool ok, const char* statusKey, std::string reason = {});
    void publishLoopState();
    void publishRegionList();
    void hint(const char* key, int durationMs);
    template <typename E> void publish(E event);
    void render();
    void setStyleGrabbedMarker(int id);
    vtkRenderer* renderer() const;
    ortivex::ISceneView* view() const;
    MarkerHandler* markers() const;
    std::vector<Point> markerCentres() const;
    /// The "default" mesh's polydata when it has points, else null (no mesh).
    vtkPolyData* defaultPolyData() const;
    template <typename E, typename F> void listen(F handler);

    HsdHoleContext* context_ = nullptr;
    RegionToolContext scene_; ///< view, renderer and surface picking
    bool subscribed_ = false;
    bool active_ = false;
    PatternPlacementService placement_;
    HoleParams params_;
    HsdLidSeatDefinedEvent lockSeats_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    std::unique_ptr<ToolJobRunner> cuts_; ///< the cut's worker, gate and lease
    std::unique_ptr<ToolJobRunner> previews_; ///< the preview layout's worker (no gate, no lease)
    std::uint64_t previewGeneration_ = 0; ///< moves on with every layout started and every clear
    bool applyWaiting_ = false; ///< an Apply waits for the running layout
    /// The surface the lock seats' footprint (params_.keepOutPoints) was laid
    /// out on; unset until a layout was shown for the current seats.
    std::optional<SurfaceRevision> keepOutFor_;
    bool busySign_ = false;
    std::unique_ptr<CropSpline> loopSpline_;
    bool regionMode_ = false;
    bool loopClosed_ = false;
    int grabbedMarker_ = -1;
    std::array<double, 3> grabbedColour_ {1.0, 1.0, 1.0};
    double grabbedOpacity_ = 1.0;
    std::vector<HoleRegion> regions_;
    int editingIndex_ = -1;
    CutJob cutJob_;
    std::vector<std::uint64_t> subscriptions_;
};
