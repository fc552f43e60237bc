#pragma once

#include "core/ITool.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/MeshLoadService.h"
#include "tools/common/MeshToolDependencies.h"
#include "tools/common/ToolJob.h"
#include "tools/import/ImportAnalysisStrategy.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportMeshService.h"

#include <QStringList>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileManager;
class Mesh;
class ToolManager;

/// The import handler's services: the whole-mesh tool record (viewport, scene
/// model, command manager, bus, optional scene view) plus the file manager.
/// Nothing is owned; every member may be null.
struct ImportToolDependencies : MeshToolDependencies {
    FileManager* fileManager = nullptr;
};

/// The logic of the import step, the first step of every workspace.
///
/// - OpenFileRequestedEvent: the open-model dialog (through the dialog
///   provider), then FileManager::loadMesh with the kind "head_scan"; when
///   the current scan has undo steps (or a job running on it), only after the
///   user confirmed replacing it ("confirm_replace_scan_message").
/// - DefaultMeshSurfaceReplacedEvent / UndoRedoPerformedEvent: the
///   statistics overlay, density check and scale state follow the surface.
/// - DefaultMeshLoadedEvent / MeshUnitAutoScaledEvent: scale state back to
///   1 (then to the automatic factor), statistics line in the viewport's
///   information overlay ("import" section: objects, holes, open ends, then
///   the load's notes on what it changed in the file, and the note of
///   MeshCacheWriteFailedEvent when the scan's cache copy failed),
///   density check (MeshDensityCheckedEvent), camera framing and a background
///   analysis with the workspace's strategy. Only a mesh that came from the
///   file dialog may open the repair dialog by itself.
/// - ImportUnitScaleRequestedEvent: rescales the scan to a total factor
///   relative to the file (finite and > 0, and not the current one); the
///   cached copy of the loaded file is rewritten. Not recorded in the history.
/// - ShellRepairRequestedEvent: shell repair A/B (0/1), voxel remesh (-3),
///   dialog closed (-10), anything else analyses or reports. Repairs replace
///   the scan outside the history; failures answer with a translated reason.
/// - Fill-holes mode (FillHoles...RequestedEvent): counts the holes on the
///   pool, builds one patch closing all of them (open ends longer than 150 mm
///   kept in the limb workspaces), previews it in green, applies it through
///   the undoable ApplyFillHolesPatchCommand and counts again, until no hole
///   is left, a patch cannot be built or the user skips.
/// - ImportManualCleanupToggledEvent: switches the active tool to the cleanup
///   tool (id 2) and back to the tool active before.
/// - TutorialStepActivatedEvent "rur.import.shell_check": the repair dialog
///   for the stored report, else its demonstration form.
///
/// Events are published on the process-wide bus (EventBus::TryGetInstance);
/// without one nothing is published. Subscriptions are made on the record's
/// bus (workspace lifetime) and released by the destructor.
///
/// Threading: everything runs on the main thread except the analysis, the
/// hole count and the patch build, which run on Qt's global pool on deep
/// copies and come back through queued calls. A newer analysis or a
/// workspace selection cancels a running analysis; a new mesh, a new
/// fill-holes start or the end of the mode cancels a running hole count or
/// patch build; a cancelled job's late result is dropped. The destructor
/// waits for no worker and drops every late result. The dependency record is
/// copied.
class ImportHandler : public ITool {
public:
    /// Shared with every queued continuation.
    struct AliveSentinel {
        std::atomic<bool> alive {true};
        /// Raised by every analysis start and every workspace selection.
        std::atomic<std::uint64_t> analysisGeneration {0};
        /// Raised by every new default mesh and every fill-holes start.
        std::atomic<std::uint64_t> holeGeneration {0};
    };

    explicit ImportHandler(const ImportToolDependencies& dependencies);
    /// Marks the sentinel dead (running and queued work is dropped) and unsubscribes.
    ~ImportHandler() override;
    ImportHandler(const ImportHandler&) = delete;
    ImportHandler& operator=(const ImportHandler&) = delete;

    // The handler works whether or not it is the active tool.
    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return false; }

    /// Subscribes its eleven request and notification events on the record's
    /// bus (workspace lifetime), once; nothing without a bus.
    void registerEvents();
    /// The workspace's analysis strategy and open-end threshold (150 mm in
    /// "Upper Extremity", "Lower Extremity", "AFO" and "Splint", else 0);
    /// drops running analyses and the stored reports.
    void setWorkspace(const std::string& name);
    /// Starts a background analysis of the default mesh (nothing while the
    /// repair dialog is open). `autoOpenDialog` lets a failed shell check open
    /// the repair dialog by itself.
    void runShellAnalysis(bool autoOpenDialog);
    /// Set by the workspace bootstrap once the tool manager exists (not owned).
    void setToolManager(ToolManager* manager) { toolManager_ = manager; }

    // State, for the workspace and tests.
    double currentScale() const { return currentScale_; }
    double autoScale() const { return autoScale_; }
    double openEndThreshold() const { return openEndThreshold_; }
    bool repairDialogOpen() const { return repairDialogOpen_; }
    bool fillHolesActive() const { return fillModeActive_; }
    bool fillHolesPreviewActive() const { return previewActive_; }
    vtkPolyData* currentPatch() const { return currentPatch_; }
    const std::vector<vtkSmartPointer<vtkActor>>& previewActors() const { return previewActors_; }
    const std::vector<vtkSmartPointer<vtkActor>>& highlightActors() const { return highlightActors_; }
    import_analysis::IMeshAnalysisStrategy* strategy() const { return strategy_.get(); }
    int savedToolId() const { return savedToolId_; }

private:
    template <typename T> struct Stored {
        T report;
        std::uint64_t token = 0;
    };

    // Events.
    void openFile();
    /// True when no work on the current scan would be lost, or the user agreed to lose it.
    bool mayReplaceScan() const;
    void onDefaultMeshLoaded(const QStringList& loadNotes);
    void onUnitAutoScaled(double factor);
    void rescale(double factor);
    void onShellRepairRequested(int action);
    void onTutorialStep(const std::string& stepId);
    void onManualCleanupToggled(bool enabled);

    // Scan and view.
    Mesh* defaultMesh() const;
    vtkPolyData* defaultPolyData() const;
    void meshChanged();
    /// After a change of the scan's surface by any command, undo or redo:
    /// once per turn of the event loop, refreshes the statistics overlay, the
    /// density check and the scale state when the surface differs from the
    /// one they describe; a fill-holes preview built for the old surface ends.
    void scheduleSurfaceRefresh();
    void refreshFromSurface();
    void publishUnitScaleState();
    /// Replaces the "default" entry by a new Mesh of `polyData` (shown, clay
    /// style); false, changing nothing, for a polydata without cells.
    bool replaceDefaultMesh(vtkSmartPointer<vtkPolyData> polyData);
    /// Forgets the shell findings and any analysis running: they no longer
    /// describe the surface.
    void dropShellFindings();
    void updateStatisticsOverlay();
    void publishDensityCheck();
    void render();

    // Analysis and repair.
    void completeAnalysis(const import_analysis::AnalysisResult& result, std::uint64_t token);
    void openRepairDialog(const mesh::ShellAnalysis& report, std::uint64_t token);
    void closeRepairDialog();
    void removeHighlightActors();
    void repairShells(int action);
    void remeshVoxels();
    void installRepairResult(vtkSmartPointer<vtkPolyData> repaired);

    // Fill-holes mode (ImportHandlerFillHoles.cpp).
    void startFillHoles(bool smooth);
    void countHoles();
    void onHolesCounted(int holes, int openEnds);
    void previewPatch();
    void onPatchBuilt(vtkSmartPointer<vtkPolyData> patch, const std::string& error);
    void showPatch();
    void applyPatch();
    void skipPatch();
    void acceptAllPatches();
    void postApply();
    void finishFillHoles();
    void removePreviewActors();

    bool isCurrentAnalysis(std::uint64_t token) const;

    ImportToolDependencies deps_;
    std::shared_ptr<AliveSentinel> sentinel_;
    ImportMeshService service_;
    std::shared_ptr<import_analysis::IMeshAnalysisStrategy> strategy_;
    ToolManager* toolManager_ = nullptr;

    std::uint64_t pendingAnalysisToken_ = 0;
    bool autoOpenPending_ = false;
    bool openFilePending_ = false;
    std::optional<Stored<mesh::ShellAnalysis>> shellReport_;
    std::optional<Stored<mesh::SelfIntersectionReport>> selfIntersectionReport_;
    /// The newest completion, published again when a voxel remesh fails.
    std::optional<Stored<ShellAnalysisCompletedEvent>> lastCompletion_;

    bool repairDialogOpen_ = false;
    double savedOpacity_ = 1.0;
    std::vector<vtkSmartPointer<vtkActor>> highlightActors_;

    bool fillModeActive_ = false;
    bool previewActive_ = false;
    bool onImportStep_ = true; ///< the statistics overlay shows only on the import page
    bool acceptAll_ = false;
    double openEndThreshold_ = 0.0;
    QStringList loadNotes_; ///< what the last load changed, shown under the statistics
    /// The surface the statistics overlay was last computed for (object and modification time).
    const void* statsSurface_ = nullptr;
    unsigned long long statsSurfaceTime_ = 0;
    bool surfaceRefreshPosted_ = false;
    int holesInPatch_ = 0; ///< holes counted for the patch being previewed
    int openEndCount_ = 0;
    int patchIndex_ = 0;
    int patchCount_ = 0;
    vtkSmartPointer<vtkPolyData> currentPatch_;
    CleanScanMark currentPatchScan_; ///< the scene's mesh as the current patch's build found it
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;

    double currentScale_ = 1.0;
    double autoScale_ = 1.0;
    int savedToolId_ = 0;

    std::vector<std::uint64_t> subscriptions_;

    // Last: they go first, before what their callbacks use.
    QtMainThreadDispatcher dispatcher_; ///< brings the job results back
    ToolJobRunner analysisRunner_; ///< the shell analysis
    ToolJobRunner holeRunner_; ///< the hole count and the patch build, one at a time
};
