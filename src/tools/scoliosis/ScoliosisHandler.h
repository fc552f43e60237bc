#pragma once

#include "core/CommandManager.h"
#include "core/ITool.h"
#include "tools/common/ProductExportJob.h"
#include "tools/common/ToolJob.h"
#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/DesignValidation.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoFrame.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"
#include "tools/scoliosis/geometry/TrunkCrop.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include <QMetaObject>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class FileManager;
class ICommand;
class IMainThreadDispatcher;
class IMeshModule;
class VtkWidget;
class vtkActor;
class vtkPolyData;
class vtkRenderer;
class vtkTransform;
struct BodyPreviewLayer;
namespace ortivex {
class ISceneView;
}

namespace scoliosis {

struct BraceMapData;
struct MouldExportPaths;
struct MouldFilesWritten;
struct MouldJobResult;
struct ReportView;
struct ScoliosisHandlerTestAccess;

/// Services of the scoliosis handler, filled by the tool container from the
/// workspace's GlobalContext and kept alive for the workspace's lifetime.
/// Nothing is owned; any member may be null (what needs it then does nothing
/// or reports that the scan is missing).
struct ScoliosisToolContext {
    CommandManager* commands = nullptr; ///< executes the undoable commands, lends the shell's lease
    EventBus* bus = nullptr; ///< the handler subscribes and publishes here
    IMeshModule* meshModule = nullptr; ///< holds the working mesh as "default"
    VtkWidget* viewport = nullptr; ///< renderer, scene view and body preview layer
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings job results back to the main thread
    /// Used in place of the viewport's scene view when there is no viewport
    /// (hosts and tests without a render window); normally null.
    ortivex::ISceneView* sceneView = nullptr;
    /// Starts a job's work on a worker (see ToolJobServices::launch); empty:
    /// a thread of its own per job. Tests hold the work to stage completions.
    std::function<void(std::function<void()> work)> launchJob;
    FileManager* fileManager = nullptr; ///< writes the brace STL; null: the export reports a failed write
};

/// The logic object of the scoliosis workspace (tool 62): one brace case from
/// the loaded torso scan through landmarks, alignment, curve analysis and the
/// brace design to the shell, the exports, the visits and the report data.
///
/// It reacts to the request events of the panel's binder and to the
/// viewport's ScoliosisPointPickedEvent on its context's bus and answers with
/// ScoliosisStepStatusEvent and the result events of ScoliosisEvents.h; it
/// never calls the panel. Surface changes and committed design edits go into
/// the undo history as ScoliosisMeshCommand and ScoliosisDesignCommand.
///
/// Threading: everything runs on the main thread. The mould job, the shell
/// build, the visit save or comparison, the mould export and the brace STL
/// (a ProductExporter) each run on a ToolJobRunner of their own that works
/// on copies and posts its result back through the context's dispatcher; the
/// runners drop late and stale results, cancel at once and never block
/// destruction. The shell build holds the history lease through its runner.
/// Only `shellRunning_`, `shellCancel_` and the value behind `alive_` are
/// shared with workers.
///
/// The operations are defined in the files named above each group.
class ScoliosisHandler : public ITool {
public:
    explicit ScoliosisHandler(const ScoliosisToolContext* context);
    ~ScoliosisHandler() override;
    ScoliosisHandler(const ScoliosisHandler&) = delete;
    ScoliosisHandler& operator=(const ScoliosisHandler&) = delete;

    // ---- ScoliosisHandler.cpp: state, activation, wiring -----------------------

    void activate() override;
    /// Also drops a pending landmark or pad pick.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Connects to the unit notifier and makes the 30 subscriptions of the
    /// workspace lifetime (removed at workspace teardown). A second call does
    /// nothing.
    void subscribeEvents();

    /// Step ids of the design steps ("scoliosis_design", "scoliosis_pads",
    /// "scoliosis_trimline", "scoliosis_custom").
    static bool isDesignStep(const std::string& step);
    /// Fixed notation, one decimal, "." as separator whatever the language.
    static std::string formatFixed1(double value);
    /// The text of a translation key without placeholders, as UTF-8.
    static std::string trStd(const char* key);

private:
    friend struct ScoliosisHandlerTestAccess;

    // ---- ScoliosisHandler.cpp ----------------------------------------------------

    void onStepEntered(const std::string& step);
    void onSurfaceReplaced();
    /// A new scan became the working mesh: every landmark, alignment,
    /// analysis, design, shell and overlay of the previous one is cleared.
    void onScanLoaded();
    /// Keeps the largest connected body of the working mesh as the torso
    /// (an undoable mesh command) and says on page 0 what was left out.
    void keepLargestBody();
    void onWorkspaceTeardown();
    /// The polydata of the "default" mesh; null without one.
    vtkPolyData* currentMesh() const;
    void publishMeshInfo();
    void publishTemplateList();
    void publishValidation();
    /// The design check of the current state (analysis, rectified torso,
    /// feature layout and shell).
    std::vector<ValidationItem> validateCurrentDesign() const;
    /// Executes a ScoliosisMeshCommand installing `surface` as the working
    /// mesh; `transform` (may be null) also moves the body preview layer.
    /// False when the command manager refused it (history locked, no manager).
    bool executeMeshCommand(vtkSmartPointer<vtkPolyData> surface, const std::string& typeId,
        vtkSmartPointer<vtkTransform> transform);
    /// `shellMesh_` is the working mesh and was built from `design_`.
    bool shellCurrent() const;
    /// The last mould job left a rectified torso without an error key.
    bool rectifiedReady() const;
    /// Open area of the planned features over the rectified torso's area; 0 when unknown.
    double openAreaRatio() const;
    void publishStatus(int page, bool ok, const std::string& message);
    ortivex::ISceneView* sceneView() const;
    vtkRenderer* renderer() const;
    BodyPreviewLayer* bodyPreview() const;
    void requestRender();

    // ---- ScoliosisHandlerLandmarks.cpp -------------------------------------------

    void requestLandmark(int index, const std::string& prefix);
    void placeLandmark(double x, double y, double z);
    void publishLandmarkState(const std::string& message);
    void refreshPrincipalCache();
    void pointCameraAtLandmark(int index);
    void updateLandmarkActors();
    void showLandmarkMarker(int index, const Vec3& point);
    void clearLandmarks();

    // ---- ScoliosisHandlerOverlays.cpp --------------------------------------------

    void updateSpineOverlay();
    void updateBracePreview();
    void applyPreviewColouring();
    void updateOverlayVisibility();
    void clearOverlays();
    void setPreviewOptions(int colourMode, bool showScan, bool showFeatures);

    // ---- ScoliosisHandlerAnalysis.cpp --------------------------------------------

    void alignToLandmarks();
    /// Publishes the default trunk crop of the aligned, estimated scan.
    void publishCropSuggestion();
    /// Cuts the aligned scan to the trunk (undoable) and estimates again on it.
    void cropToTrunk(const TrunkCropParams& params);
    void estimateLandmarkSet();
    void onLandmarkEdited(int index);
    void resetDerivedState();
    void prepareTorso();
    void runAnalysis();
    void publishAnalysis();
    void onClinicalDataChanged(const ClinicalData& clinical);

    // ---- ScoliosisHandlerDesign.cpp ----------------------------------------------

    /// True when the edit was applied (false: refused with a status).
    bool editDesign(const BraceDesign& edited, bool commit);
    void applyDesign(const BraceDesign& applied);
    void autoDesign(const std::string& templateId);
    void requestMouldJob();
    void publishDesignChanged();
    std::unique_ptr<ICommand> makeDesignCommand(const BraceDesign& before, const BraceDesign& after) const;

    // ---- ScoliosisHandlerJobs.cpp ------------------------------------------------

    void startMouldJob();
    void finishMouldJob(MouldJobResult result);
    void buildShell();
    void finishShellJob(ShellResult result, const BraceDesign& builtDesign, bool embossFailed);
    /// Main thread: the shell worker's report as the runner carries it back.
    void postShellProgress(int percent, const std::string& stageKey);
    void clearMouldResults();
    /// Preview, design, map, section and check after the mould results changed.
    void refreshMouldViews();
    /// The last run of a chain ended: busy false, the design announcement, a queued shell.
    void endMouldChain();
    void mouldJobStopped(ToolJobEnd end, const std::string& detail);
    void shellJobStopped(ToolJobEnd end, const std::string& detail);

    // ---- ScoliosisHandlerExport.cpp ----------------------------------------------

    void exportBraceStl(const std::string& path);
    /// The brace export's answer on the main thread: the page's status and
    /// ScoliosisExportedEvent (nothing for a cancelled export).
    void finishBraceExport(const std::string& path, const ProductExportResult& written);
    void publishShellMetrics(const std::string& text);
    std::string manufacturingPlanText(const MouldResult& mouldResult) const;

    // ---- ScoliosisHandlerPads.cpp ------------------------------------------------

    void requestPadPlacement(int padIndex);
    void placePad(const Vec3& point);
    void saveTemplate(const std::string& name);
    void deleteTemplate(const std::string& name);

    // ---- ScoliosisHandlerVisits.cpp ----------------------------------------------

    void publishVisitState(const std::string& patientKey, const std::string& message);
    void saveVisit(const std::string& patientKey, const std::string& note);
    void compareVisit(const std::string& patientKey, const std::string& visitId);
    void deleteVisit(const std::string& patientKey, const std::string& visitId);
    void showComparisonScan(vtkSmartPointer<vtkPolyData> scan);
    /// File name (UTF-8, no folders) of the scan last opened as the working
    /// mesh, as it was opened (not the PLY name the load reports for an STL
    /// or OBJ); empty when unknown.
    std::string loadedScanName() const;

    // ---- ScoliosisHandlerMouldExport.cpp -----------------------------------------

    void exportMould(const std::string& path);
    /// The export's completion: flags, plan file, status and ScoliosisExportedEvent.
    void finishMouldExport(const std::string& path, const MouldExportPaths& paths, MouldResult result,
        const MouldFilesWritten& written);
    void exportDesignFile(const std::string& path);
    void importDesignFile(const std::string& path);

    // ---- ScoliosisHandlerReport.cpp ----------------------------------------------

    /// Builds the report record and publishes ScoliosisReportDataReadyEvent
    /// before it returns; without a working mesh a record that is not ready
    /// and "scs_mesh_not_found" on page 7.
    void prepareReportData();
    /// Up to six pictures: front, back, right and left of the current shell
    /// or the brace preview in its design colour, then the pressure map from
    /// the back and the front. Renders synchronously; camera, preview
    /// colouring and overlay visibilities are as before when it returns.
    std::vector<ReportView> captureReportViews();
    /// Appends one picture of `actor` (with `keepVisible`) from camera
    /// `preset` framed on `data`; nothing when either is null or the capture fails.
    void captureReportView(std::vector<ReportView>& views, vtkActor* actor, vtkPolyData* data,
        const std::string& preset, const std::string& id, const std::string& labelKey,
        const std::vector<vtkActor*>& keepVisible);
    /// Publishes the section at spine level `level` clamped to 1 (T1) .. 17
    /// (L5), which becomes `sectionLevel_`; empty outlines before the estimate.
    void requestSection(int level);
    /// Publishes `mapData_`, or an empty (invalid) record while there is none.
    void publishMapData();

    // ---- state (main thread unless marked) ----------------------------------------

    const ScoliosisToolContext* context_ = nullptr;
    bool active_ = false;
    bool subscribed_ = false;
    int activeLandmark_ = -1; ///< landmark 0-9 waiting for a click, -1 none
    int activePad_ = -1; ///< pad waiting for a click, -1 none
    std::string currentStep_; ///< step last entered in this workspace
    LandmarkSet landmarks_;
    TorsoLandmarks analysisLandmarks_;
    bool aligned_ = false;
    bool landmarksEstimated_ = false;
    double pelvicObliquityDeg_ = 0.0; ///< degrees removed by the last alignment
    double trunkTiltDeg_ = 0.0; ///< degrees removed by the last alignment
    PrincipalFrame principalCache_;
    vtkPolyData* principalCacheMesh_ = nullptr; ///< cache key only, never dereferenced
    vtkMTimeType principalCacheMTime_ = 0;
    bool autoCamera_ = true;
    vtkSmartPointer<vtkPolyData> torso_; ///< deep copy of the aligned working mesh
    TorsoProfile torsoProfile_;
    std::shared_ptr<const std::vector<Vec3>> torsoNormals_;
    CurveSummary surfaceCurves_;
    CurveSummary curves_;
    ClinicalData clinical_;
    TreatmentIndication treatment_;
    bool analysisReady_ = false;
    /// The last analysis found more than a trunk in the sections and refused.
    bool moreThanTrunk_ = false;
    BraceDesign design_;
    BraceDesign committedDesign_;
    RectifiedTorso rectified_;
    BraceFeatureLayout featureLayout_;
    double rectifiedArea_ = 0.0; ///< mm²
    std::vector<double> padHeights_;
    std::vector<double> strapLevels_;
    int sectionLevel_ = 8;
    int previewColourMode_ = 0;
    bool showTorso_ = false;
    bool showFeatures_ = true;
    vtkSmartPointer<vtkPolyData> shellMesh_;
    vtkIdType shellCellCount_ = 0;
    BraceDesign shellDesign_;
    bool shellWatertight_ = false;
    BraceMetrics shellMetrics_;
    std::atomic<bool> shellRunning_ {false}; ///< shared with the shell worker
    std::atomic<bool> shellCancel_ {false}; ///< shared with the shell worker
    std::shared_ptr<std::atomic<bool>> alive_; ///< cleared first on destruction
    QMetaObject::Connection unitConnection_;
    vtkSmartPointer<vtkPolyData> mouldInput_; ///< copy of torso_ for the mould job
    bool mouldRunning_ = false;
    bool mouldRerun_ = false;
    bool announceDesign_ = false;
    bool shellQueued_ = false;
    std::shared_ptr<BraceMapData> mapData_;
    int mouldRequestId_ = 0; ///< generation of the mould job input
    MouldResult mould_;
    MouldResult exportMould_;
    bool mouldExportRunning_ = false;
    /// File name (UTF-8, no folders) of the scan as it was opened; empty until one is.
    std::string scanFileName_;
    std::string visitKey_;
    std::string comparedVisitId_;
    bool visitBusy_ = false;
    vtkSmartPointer<vtkActor> compareActor_;
    std::array<vtkSmartPointer<vtkActor>, kLandmarkCount> landmarkActors_;
    vtkSmartPointer<vtkActor> spineActor_;
    vtkSmartPointer<vtkActor> bracePreviewActor_;
    vtkSmartPointer<vtkActor> torsoGhostActor_;
    vtkSmartPointer<vtkActor> featureActor_;
    // The runners last, so they go first: a running job is cancelled (and its
    // lease given back) before the state it would have read is destroyed.
    ToolJobRunner shellJob_; ///< holds the history lease while a shell builds
    ToolJobRunner mouldJob_;
    ToolJobRunner mouldExportJob_;
    ToolJobRunner visitJob_;
    ProductExporter braceExport_; ///< writes and checks the brace STL
};

} // namespace scoliosis
