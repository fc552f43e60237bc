#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/splint/PalmarCutMaskOverlay.h"
#include "tools/splint/PalmarLoopEditor.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/PalmarField.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;
class vtkStaticPointLocator;

namespace splint {
class PalmarDepthIndex;
struct PalmarCutField;
} // namespace splint

/// Services of the palmar cut tool: the splint worker record plus the
/// viewport hooks of its loop editor, filled by the tool container from the
/// viewport (both may be empty without one).
struct PalmarCutToolContext : SplintToolContext {
    std::function<vtkRenderer*()> renderer; ///< the viewport's scene renderer
    /// Writes the interactor style's grabbed palmar handle (mode 36).
    std::function<void(int)> setGrabbedHandle;
};

/// Identity and geometry times of a polydata: what a job's result depends
/// on. The palmar cut's own colouring (point arrays) does not change it.
struct PalmarMeshStamp {
    const vtkPolyData* object = nullptr;
    vtkMTimeType points = 0;
    vtkMTimeType cells = 0;
    bool operator==(const PalmarMeshStamp&) const = default;
};
PalmarMeshStamp palmarMeshStamp(vtkPolyData* mesh);

/// The palmar cut of the splint workspace (tool 36): finds the palm side of
/// the "default" hand or forearm scan, colours the band kept at the chosen
/// depth (blue kept, red cut) with an editable boundary loop, shows the cut
/// shell as a preview and applies it on confirm as one undoable
/// ApplyCroppedPolyDataCommand.
///
/// The distance field, the loop's keep field and the cut run as tool jobs
/// (one runner each) on deep copies of the mesh and come back through the
/// context's dispatcher; at most one job of each kind runs, requests
/// meanwhile are coalesced into one re-run. Results of a mesh whose geometry
/// changed are dropped (the cut reports the mesh changed); deactivation
/// cancels every job (the cut reports cancelled) and new handles cancel the
/// keep field of the old ones. A mesh a kernel refuses is named in the
/// failure's text. Axis, depth snapping, relaxation, handles and colouring
/// run on the main thread. Every failure is a PalmarCutStatusEvent or
/// PalmarCutFinishedEvent with a translated text and leaves the tool usable;
/// requests while busy, inactive or previewing are dropped without an event.
///
/// Threading: main thread, except the job bodies. The destructor does not
/// wait for running jobs; their late results are dropped.
class PalmarCutHandler : public ITool {
public:
    explicit PalmarCutHandler(const PalmarCutToolContext* context);
    ~PalmarCutHandler() override;
    PalmarCutHandler(const PalmarCutHandler&) = delete;
    PalmarCutHandler& operator=(const PalmarCutHandler&) = delete;

    /// The twelve request, probe and tool-change subscriptions (workspace lifetime).
    void subscribeEvents();

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    void computeFieldAsync();
    /// Snaps an infeasible depth (mm), relaxes the level set, colours and
    /// rebuilds the handles.
    void rebuildLoopForDepth(double depthMm);
    void rebuildHandlesFromLevelSet();
    void clearLoop();
    /// The point locator of `mesh`, rebuilt only when the mesh object or its
    /// points changed; handed to the loop editor.
    void ensureLocator(vtkPolyData* mesh);
    void onLoopEdited();
    void updateLoopKeepField();
    void applyCut(double depthMm, bool flip);
    void confirmCut();
    void backToSelection();

    /// Whether the depth (mm) has a usable boundary on the current field.
    bool isDepthFeasible(double depthMm) const;
    /// The nearest feasible whole millimetre 1 … 40 (the larger at a tie), 0 for none.
    double snapToFeasibleDepth(double depthMm) const;

    void updateMaskPreview(double depthMm);
    void showPreview();
    void hidePreview();

    // ---- state, for the panel binder's tests and the handler's own ----------
    bool fieldReady() const { return fieldReady_; }
    bool previewShown() const { return previewShown_; }
    bool isCutBusy() const { return cutRunner_.running(); }
    /// True while any job of the handler runs or is queued.
    bool isBusy() const;
    double depthMm() const { return depthMm_; }
    bool flip() const { return flip_; }
    double unitFactor() const { return unitFactor_; }
    const splint::PalmarAxisEstimate& axisEstimate() const { return axis_; }
    const std::vector<double>& distances() const { return dist_; }
    const std::vector<double>& keepOffset() const { return keepOffset_; }
    const std::vector<double>& loopKeep() const { return loopKeep_; }
    double lastRelaxedLevel() const { return lastRelaxedLevel_; }
    vtkStaticPointLocator* locator() const { return locator_; }
    vtkPolyData* previewPolyData() const { return previewPolyData_; }
    vtkActor* previewActor() const { return previewActor_; }
    PalmarLoopEditor& editor() { return editor_; }

private:
    struct FieldOutcome;
    struct LoopOutcome;
    struct CutOutcome;

    void onDepthPreview(double depthMm, bool flip);
    /// Whether the "default" mesh still has the geometry of `stamp`.
    bool meshMatches(const PalmarMeshStamp& stamp) const;
    /// Starts the field again when a request came while it ran; true when one did.
    bool rerunPendingField();
    void finishField(FieldOutcome outcome);
    /// Keeps the axis the field job estimated and says when it is missing
    /// (the tool then waits for another scan) or ambiguous; false when missing.
    bool takeAxisEstimate(const splint::PalmarAxisEstimate& axis);
    void fieldFailed(const std::string& errorKey);
    void finishLoop(std::vector<double> keep, const std::string& errorKey);
    void finishCut(vtkSmartPointer<vtkPolyData> result, const std::string& errorKey);
    void dropLocator();
    void render();
    void publishStatus(bool success, const std::string& message);
    void publishFinished(bool success, const std::string& message);
    void publishReady(bool ready);
    void publishPreviewControls(bool visible);
    vtkRenderer* renderer() const;

    const PalmarCutToolContext* context_ = nullptr;
    bool active_ = false;
    splint::PalmarAxisEstimate axis_;
    bool axisKnown_ = false; ///< axis_ holds the estimate for the active mesh
    bool flip_ = false;
    double depthMm_ = 12.0;
    double unitFactor_ = 1.0;
    std::vector<double> dist_;
    /// The field job's palmar surface with dist_, and the direction of both,
    /// for the cut (read by one cut job at a time, never changed).
    std::shared_ptr<const splint::PalmarCutField> cutField_;
    std::array<double, 3> cutFieldDirection_ {};
    /// Built with dist_ by the field job, for testing depths quickly.
    std::shared_ptr<const splint::PalmarDepthIndex> depthIndex_;
    bool fieldReady_ = false;
    std::vector<double> keepOffset_;
    double lastRelaxedLevel_ = -1.0;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkPolyData* locatorMesh_ = nullptr; ///< identity only
    vtkMTimeType locatorPointsStamp_ = 0;
    PalmarLoopEditor editor_;
    std::vector<double> loopKeep_;
    PalmarLoopSnapshot lastGoodLoop_;
    std::vector<double> lastGoodKeep_;
    bool loopPending_ = false;
    bool previewShown_ = false;
    vtkSmartPointer<vtkPolyData> previewPolyData_;
    vtkSmartPointer<vtkActor> previewActor_;
    PalmarCutMaskOverlay maskOverlay_;
    bool fieldPending_ = false;
    std::string pendingStatus_;
    ToolJobRunner fieldRunner_;
    ToolJobRunner loopRunner_;
    ToolJobRunner cutRunner_;
};
