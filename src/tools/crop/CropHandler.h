#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/EventBus.h"
#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/crop/CropCutStrategy.h"
#include "tools/cut/CropLoopUtilities.h"
#include "tools/cut/OpenBandPreviewSession.h"

class CommandManager;
class CropSpline;
class IMainThreadDispatcher;
class IMeshModule;
class MarkerHandler;
class Mesh;
class MeshOperationGate;
class VtkWidget;
class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkStaticCellLocator;

namespace ortivex {
class ISceneView;
}

/// Services of the crop tool, filled by the tool container. Not owned.
struct CropToolContext {
    IMeshModule* scene = nullptr;
    EventBus* bus = nullptr;
    VtkWidget* viewport = nullptr; ///< renderer, interactor style and scene view
    CommandManager* commands = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings worker results to the main thread
    MeshOperationGate* gate = nullptr;           ///< serialises the final mesh replacement
    /// Used in place of the viewport's scene view and renderer when set
    /// (hosts without a viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
    vtkRenderer* renderer = nullptr;
};

/// The crop tool's logic. The user builds a cut line on the scan and cuts
/// the mesh along it; three kinds of line exist side by side:
/// - spline loop: clicks place numbered markers, the CropSpline runs through
///   them, a click near the first marker closes the loop, stretches of the
///   curve can be dragged, and other tools can inject a ready loop;
/// - circle: in helmet design, a plane section of the scan (placed, slid,
///   raised and reshaped by dragging its points);
/// - band cut: two markers define a strip of chosen width that is cut out.
///
/// Apply cuts a copy of the target mesh on a worker thread and shows the
/// pieces for the user to cycle through; Confirm replaces the mesh with the
/// chosen piece (one undoable step) under the mesh operation gate. Every
/// failure of an apply or band cut ends in CropApplyFinishedEvent {false, 0,
/// translated text} with nothing in the scene changed; a busy gate gives
/// CropApplyBlockedEvent and the step re-runs when the gate frees.
///
/// The handler talks to the panel only through the bus (request events in,
/// status events out) and to the viewport through its pointer events.
/// Pointer events in the wrong state are ignored silently.
///
/// Cancel and a workspace teardown end a running apply or band cut as
/// cancelled at once; the worker's late result is dropped.
///
/// Threading: main thread, except the apply, band-cut and band-preview jobs,
/// which run on threads of their own on private copies and post back through
/// the dispatcher. The destructor unsubscribes and cancels every job without
/// waiting; results posted later find the handler gone and do nothing.
class CropHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit CropHandler(const CropToolContext& context);
    ~CropHandler() override;
    CropHandler(const CropHandler&) = delete;
    CropHandler& operator=(const CropHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override {}
    bool isActive() const override { return active_; }

    /// The crop loop curve (the container's support tool 0); not owned.
    void setSpline(CropSpline* spline) { spline_ = spline; }
    CropSpline* spline() const { return spline_; }

    /// Creates the standard strategy and subscribes to every crop event
    /// (workspace lifetime; the ids are kept and released by the destructor).
    void subscribeToEvents();

    // Loop editing.
    void insertMarkerOnSpline(double x, double y, double z, double markerSize);
    void updateClosingPreview(double x, double y, vtkRenderer* renderer);
    void injectLoop(const std::vector<Point>& points);
    void beginSegmentDrag(double x, double y, vtkRenderer* renderer);
    void dragSegment(double x, double y);
    void endSegmentDrag(bool cancelled);
    void resetSegmentDrag();
    void startNewCrop();
    void activateTool();

    // Apply and region selection.
    void handleApply();
    void onApplyFinished(std::vector<vtkSmartPointer<vtkPolyData>> pieces, std::uint64_t meshMTime);
    void toggleRegionSelection();
    void backToSpline();
    void handleConfirm();
    void cancelApply();
    void rememberAppliedLine();
    void refreshLineConsumed();
    bool lineDrawn() const;
    void refreshLineDrawn();

    // Circle crop.
    void placeCircle(const Point& point, const Point& normal);
    void pickCirclePlane(const Point& normal);
    void setCircleHeightOffset(double offset);
    void setCircleAutoPlace(bool enabled);
    void slideCircle(double delta);
    void beginCircleDrag(double x, double y);
    void dragCircle(double x, double y);
    void endCircleDrag();
    void clearCircle();

    // Band cut.
    void activateBandCut();
    void setBandWidth(double width);
    void handleBandCutConfirm();
    void refreshBandPreview();
    void endBandCut();
    void onBandCutCompleted(vtkSmartPointer<vtkPolyData> result, std::uint64_t meshMTime);

    /// Waits until no job worker of the process runs, the apply, band-cut and
    /// band-preview ones included (their results are still only posted).
    void waitForJobs();

    // State, for the tool system and tests.
    bool isBusy() const { return applyRunner_.running(); }
    bool isLoopClosed() const { return loopClosed_; }
    bool inSelectionMode() const { return selectionMode_; }
    int selectedRegion() const { return selectedRegion_; }
    const std::vector<vtkSmartPointer<vtkActor>>& regionActors() const { return regionActors_; }
    const std::string& targetLayer() const { return targetLayer_; }
    bool isSegmentDragArmed() const { return armed_; }
    int highlightedMarker() const { return highlightedMarker_; }
    const ICropCutStrategy* strategy() const { return strategy_.get(); }
    bool inCircleMode() const { return circleMode_; }
    const std::vector<Point>& circleLoop() const { return circleLoop_; }
    double circleOffset() const { return offset_; }
    const Point& circleCentre() const { return circleCentre_; }
    vtkActor* circleActor() const { return circleActor_; }
    bool inBandMode() const { return bandMode_; }
    double bandWidth() const { return bandWidth_; }
    bool isBandPreviewShown() const { return previewShown_; }
    vtkActor* bandActor() const { return bandActor_; }
    /// Preview builds started so far (each runs on a thread of its own).
    int bandPreviewBuilds() const { return previewBuilds_; }

    static constexpr double kMarkerSize = 4.0;   ///< mm
    static constexpr int kCropToolId = 4;        ///< the crop tool's interaction
    static constexpr double kSegmentPickRadius = 10.0; ///< px

private:
    struct ApplyJob;

    ortivex::ISceneView* view() const;
    vtkRenderer* renderer() const;
    MarkerHandler* markers() const;
    void render();
    void hint(const char* key, int durationMs);
    template <typename E>
    void publish(E event)
    {
        if (context_.bus)
            context_.bus->publish(std::move(event));
    }
    template <typename E, typename F>
    void on(F handler);

    std::vector<Point> markerCentres() const;
    const char* cropTargetLayerName() const;
    Mesh* findCropTargetMesh() const;
    Mesh* layer(const std::string& name) const;
    vtkPolyData* splineCurve() const;
    CropLineSignature signatureOf(const std::string& layerName) const;
    /// The points of `curve` the user placed (its anchor samples).
    std::vector<geom::Point3> anchorPoints(vtkPolyData* curve) const;
    bool lineConsumed() const;
    void clearRegionActors();
    void setTargetVisible(bool visible);
    void failApply(const std::string& message);
    void publishProgress(int percent);
    void highlightMarker(int markerId);
    void unhighlightMarker(int markerId);
    void teardown();

    void buildCircleLoop();
    void drawCircleLoop();
    void ensureSnapLocator(vtkPolyData* polyData);
    double circleHalfRange(vtkPolyData* mesh, const Point& unitNormal) const;

    void scheduleBandPreviewBuild();
    void bandPreviewBuildEnded();
    void showBandPreview(const OpenBandPreviewSession::Band& result);
    void dropBandPreviewActor();

    CropToolContext context_;
    CropSpline* spline_ = nullptr;
    bool active_ = false;
    std::unique_ptr<ICropCutStrategy> strategy_;
    std::vector<std::uint64_t> subscriptions_;

    // Apply.
    std::string targetLayer_ = "default";
    std::vector<vtkSmartPointer<vtkActor>> regionActors_;
    int selectedRegion_ = 0;
    bool selectionMode_ = false;

    // Loop and applied line.
    bool loopClosed_ = false;
    bool consumedRecorded_ = false;
    std::string consumedLayer_;
    CropLineSignature appliedSignature_;
    bool lastConsumedPublished_ = false;
    bool lastDrawnPublished_ = false;

    // Segment drag.
    bool armed_ = false;
    bool moved_ = false;
    double pressX_ = 0, pressY_ = 0;
    Point pressPoint_{0, 0, 0};
    double pressDepth_ = 0;
    vtkSmartPointer<vtkRenderer> dragRenderer_;

    // Marker highlight.
    int highlightedMarker_ = -1;
    Point savedColour_{1, 1, 1};
    double savedOpacity_ = 1.0;

    // Circle.
    bool circleMode_ = false;
    bool autoPlace_ = true;
    bool placementRecorded_ = false;
    Point placementPoint_{0, 0, 0};
    Point placementNormal_{0, 0, 0};
    Point planeNormal_{0, 0, 0};
    double offset_ = 0;
    double baseOffset_ = 0;
    std::vector<Point> circleLoop_;
    std::vector<Point> dragStartLoop_;
    int dragIndex_ = -1;
    bool handEdited_ = false;
    Point circleCentre_{0, 0, 0};
    Point circleUnitNormal_{0, 0, 0};
    vtkSmartPointer<vtkActor> circleActor_;
    vtkSmartPointer<vtkStaticCellLocator> snapLocator_;
    vtkPolyData* locatorPolyData_ = nullptr;
    std::uint64_t locatorPointsMTime_ = 0;
    std::uint64_t locatorPolysMTime_ = 0;

    // Band cut.
    bool bandMode_ = false;
    double bandWidth_ = 2.0;
    std::shared_ptr<OpenBandPreviewSession> bandPreview_;
    vtkSmartPointer<vtkActor> bandActor_;
    vtkSmartPointer<vtkPolyDataMapper> bandMapper_;
    vtkSmartPointer<vtkLookupTable> bandLookupTable_;
    bool previewShown_ = false;
    std::uint64_t generation_ = 0; ///< of the band line; a build for an older one is outdated
    bool rebuildPending_ = false;
    int previewBuilds_ = 0;

    // Last: they go first, before what their callbacks use.
    ToolJobRunner applyRunner_; ///< the apply and the band cut, one at a time
    ToolJobRunner previewRunner_; ///< the band preview builds
};
