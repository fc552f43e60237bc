#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/lowerextremity/geometry/MagneticSnap.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class TranslationDistanceIndicator;
class vtkActor;
class vtkPolyData;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// Services of the limb lengthening tool, filled by the tool container; not
/// owned. Any may be null or empty: what needs a missing one does nothing.
struct LimbLengtheningToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commands = nullptr;
    ortivex::ISceneView* view = nullptr; ///< handed to the apply command
    std::function<vtkRenderer*()> renderer; ///< the scene renderer, for the distance ruler
    /// Gives the interactor style its two drag handles (up, down); nulls empty them.
    std::function<void(vtkActor* up, vtkActor* down)> setArrowHandles;
    /// The point at which the interactor style projects drags onto the z axis.
    std::function<void(const std::array<double, 3>& anchor)> setArrowAnchor;
    /// Brings the lengthened preview back from its worker; null: no preview is built.
    IMainThreadDispatcher* dispatcher = nullptr;
    /// Starts a preview's work on a worker (see ToolJobServices::launch);
    /// empty: a thread of its own per preview. Tests hold the work.
    std::function<void(std::function<void()> work)> launch;
};

/// The two blue arrows above and below the cut plane that drag the cut height.
struct LimbLengtheningArrows {
    vtkSmartPointer<vtkActor> up;
    vtkSmartPointer<vtkActor> down;
    bool shown = false;
    double anchorX = 0.0;
    double anchorY = 0.0;
    double scale = 10.0;
    double offset = 1.5; ///< distance of each arrow from the cut plane, mm

    void ensureCreated();
    /// Sizes the arrows to the mesh `bounds` and puts them beside it at `cutHeight`.
    void place(const double bounds[6], double cutHeight);
    void moveTo(double cutHeight);
};

/// The preview actors: the cut plane and the lengthened limb, whose mesh is
/// the one Apply uses.
struct LimbLengtheningPreview {
    vtkSmartPointer<vtkActor> cutPlaneActor;
    vtkSmartPointer<vtkActor> resultActor;
    /// Kept for Apply; null when nothing is previewed and while the preview
    /// of the current values is still being built.
    vtkSmartPointer<vtkPolyData> result;
    double cutHeight = 0.0; ///< the values `result` was built for, mm
    double gap = 0.0;
};

/// The limb lengthening tool (tool 42, workflow step "limb_lengthening"): the
/// user sets a horizontal cut height (panel or snapping arrow drag) and a gap;
/// the part below the cut moves down by the gap and a smooth bridge closes it
/// (limb::buildLengthenedMesh). While active the real mesh is hidden and the
/// cut plane and the lengthened limb are previewed, rebuilt on every change
/// that moves something. The cut plane follows at once; the lengthened limb
/// is built on a worker (a ToolJobRunner without gate or history lease, on a
/// copy of the surface) under the busy sign ("ll_preview_busy"), and a change
/// while one is built cancels it and starts the build of the new values; a
/// result for older values or an older surface is dropped. Apply hands the
/// previewed mesh of the current values to the undoable
/// ApplyLimbLengtheningCommand; pressed while that preview is still being
/// built, it waits for it (presses while one waits are one Apply).
///
/// Every Apply request ends in exactly one LimbLengtheningApplyFinishedEvent:
/// failure with "ll_status_no_scan", "ll_status_zero_gap",
/// "ll_status_nothing_to_apply" (also when the awaited preview failed or the
/// step was left first) or, when the history refuses the command,
/// "history_locked_hint" (preview and values stay for another try).
/// Actors are added through ActorAddRequestedEvent and removed from the
/// context's scene renderer (through ActorRemoveRequestedEvent without one);
/// redraws go through RenderRequestedEvent, one per change. Main thread only.
class LimbLengtheningHandler : public ITool {
public:
    explicit LimbLengtheningHandler(LimbLengtheningToolContext context = {});
    ~LimbLengtheningHandler() override;
    LimbLengtheningHandler(const LimbLengtheningHandler&) = delete;
    LimbLengtheningHandler& operator=(const LimbLengtheningHandler&) = delete;

    /// Needs the "default" mesh: hides it, sets the cut at mid-height and the
    /// gap to 5 mm and previews.
    void activate() override;
    void deactivate() override;
    /// Apply.
    void refresh() override;
    bool isActive() const override { return active_; }

    void subscribeToEvents();

    void setCutHeightFromBase(double heightFromBaseMm);
    void setGap(double gapMm);
    void reset();
    void setSuspended(bool on);
    void onArrowDragStarted();
    void onArrowDrag(double movementMm);
    void onArrowDragStopped();

    /// Drops the preview, shows the mesh again and reads the new height range
    /// (called by the apply command after execute, undo and redo).
    void refreshAfterMeshChange();

    double cutHeight() const { return cutHeight_; }
    double gap() const { return gap_; }
    double baseHeight() const { return baseHeight_; }
    double topHeight() const { return topHeight_; }
    const LimbLengtheningPreview& preview() const { return preview_; }
    const LimbLengtheningArrows& arrows() const { return arrows_; }
    /// Whether the lengthened preview of the current values is being built.
    bool isBuildingPreview() const { return previewJob_.running(); }

private:
    void updatePreview();
    void startPreviewBuild(vtkPolyData* surface);
    void showLengthened(vtkSmartPointer<vtkPolyData> lengthened, double cutHeight, double gap);
    void previewBuildFailed();
    /// Ends a running build (its result is dropped) and an Apply waiting for it.
    void stopPreviewBuild();
    void setBusySign(bool on);
    void applyPreview();
    void showArrows();
    void hideArrows();
    void setMeshActorVisible(bool visible);
    /// Removes the preview actors; `render`: and redraws when there were any.
    void clearPreview(bool render = true);
    void removeActor(vtkActor* actor);
    void replaceActor(vtkSmartPointer<vtkActor>& slot, vtkSmartPointer<vtkActor> actor);
    void stopRuler(bool detach);
    void publishRange();
    void publishFailure(const std::string& key);
    template <typename E> void publish(E event);

    LimbLengtheningToolContext context_;
    LimbLengtheningPreview preview_;
    LimbLengtheningArrows arrows_;
    std::unique_ptr<TranslationDistanceIndicator> ruler_;
    MagneticSnap snap_;
    double referenceHeight_ = 0.0;
    double startOffset_ = 0.0;
    double accumulated_ = 0.0;
    double shownOffset_ = 0.0;
    bool dragging_ = false;
    bool suspended_ = false;
    bool active_ = false;
    double baseHeight_ = 0.0;
    double topHeight_ = 0.0;
    double cutHeight_ = 0.0;
    double gap_ = 5.0;
    std::uint64_t previewGeneration_ = 0; ///< the newest build asked for; older results are dropped
    bool busySign_ = false;
    bool applyWaiting_ = false; ///< an Apply waits for the build of the current values
    std::vector<std::uint64_t> subscriptions_;
    // Last: the runner goes first, before what its callbacks use.
    ToolJobRunner previewJob_;
};
