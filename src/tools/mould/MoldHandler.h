#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandManager;
class CropSpline;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class IMoldTrimLineStrategy;
class MarkerHandler;
class Mesh;
class VtkWidget;
class vtkActor;
class vtkLookupTable;
class vtkMapper;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;
class vtkScalarsToColors;

namespace ortivex {
class ISceneView;
}

/// Services of the mould tool; kept by pointer, not owned.
struct MoldToolContext {
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
    IMeshModule* scene = nullptr;
    VtkWidget* viewport = nullptr; ///< may be null: no HUD legend, no drag target, no loop spline drawing
    ortivex::ISceneView* view = nullptr; ///< used when there is no viewport (tests)
    IMainThreadDispatcher* dispatcher = nullptr;
};

/// The mould tool (tool 54): the user closes a loop of markers on the scan
/// (or loads a trim line generated from picked landmarks); the loop splits
/// the scan into two sides, painted red (raised) and blue (kept) through the
/// point array "MoldDepth". Apply raises the chosen side on a worker thread
/// (computeMoldDepth on deep copies) and shows the result as a preview;
/// Confirm installs it as the scan through one undoable ApplyMoldCommand.
/// Landmarks are picked and moved with their own undoable commands
/// (category "mold_landmark"); a generated trim line list loads one line
/// after another at each Confirm.
///
/// Every outcome goes to the panel as an event (MoldEvents.h). Anything that
/// resets the loop (clear, deactivate, activate) ends a running computation
/// as cancelled at once and its late result is dropped. Main thread only; the
/// worker touches only its copies and posts its result through the
/// dispatcher. The destructor ends the subscriptions, cancels a running job
/// without waiting for it and drops the history's commands that point into
/// the handler.
class MoldHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit MoldHandler(const MoldToolContext& context);
    ~MoldHandler() override;
    MoldHandler(const MoldHandler&) = delete;
    MoldHandler& operator=(const MoldHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the tool's events once.
    void subscribeEvents();
    /// The workspace's display name ("AFO", "Lower Extremity", ...) picks the trim-line strategy.
    void setWorkspace(const std::string& name);
    /// Replaces the trim-line strategy (null: none), as a workspace selection
    /// does; the landmarks stay. For strategies made elsewhere and for tests.
    void setStrategy(std::unique_ptr<IMoldTrimLineStrategy> strategy);

    // Loop and mould (the event handlers pick on the mesh, then call these).
    void addLoopPoint(const Point& p);
    void setOtherSide(bool otherSide);
    void setParams(double depthMm, double bandMm, int smoothingPasses);
    void applyMold();
    void confirm();
    void backToSpline();
    void clear();

    // Landmarks and trim lines.
    void changeTrimLineType(int index);
    void startPickingLandmarks();
    void undoLandmark();
    void redoLandmark();
    void generateTrimLine();
    void setTrimLineParams(const std::vector<double>& values);
    /// Command side of the landmark commands.
    void addLandmark(const Point& p);
    void removeLastLandmark();
    void moveLandmark(int index, const Point& p);
    /// Landmark drag: grab, follow the pointer's surface point, release.
    void grabLandmark(int index);
    void dragGrabbedLandmarkTo(const Point& p);
    void endLandmarkDrag();

    bool loopClosed() const { return loopClosed_; }
    bool busy() const { return runner_.running(); }
    bool previewActive() const { return previewActive_; }
    bool otherSide() const { return otherSide_; }
    const std::vector<vtkIdType>& seedSideCells() const { return seedSide_; }
    const std::vector<vtkIdType>& otherSideCells() const { return otherSideCells_; }
    vtkPolyData* previewPolyData() const { return previewPolyData_; }
    const std::vector<Point>& landmarks() const { return landmarks_; }
    bool pickingLandmarks() const { return pickingLandmarks_; }
    IMoldTrimLineStrategy* strategy() const { return strategy_.get(); }
    std::size_t trimLineCount() const { return queue_.size(); }
    std::size_t trimLineIndex() const { return queueIndex_; }
    /// Waits until no job worker of the process runs (tests; the result still
    /// arrives through the dispatcher).
    void waitForJob();

private:
    struct SavedMapperState;

    template <typename E, typename F> void on(F handler);
    void click(double x, double y, vtkRenderer* renderer);
    void hover(double x, double y, vtkRenderer* renderer);
    bool grabProbe(double x, double y, vtkRenderer* renderer);
    void markerDrag(int id, double x, double y);
    void markerDragEnd(int id);
    int landmarkUnderCursor(double x, double y, vtkRenderer* renderer) const;

    Mesh* scan() const;
    MarkerHandler* markers() const;
    ortivex::ISceneView* view() const;
    vtkRenderer* sceneRenderer() const;
    void render();
    void hint(const std::string& text, int durationMs);
    std::vector<Point> markerCentres() const;
    vtkPolyData* loopPolyline() const;
    /// The point whose side of the loop the mould keeps (side A raises the
    /// other): the kept side of the loaded trim line when its strategy gave
    /// one, else the mean of the marker centres; false without markers.
    bool seedPoint(Point& seed) const;

    void resetLoop();
    void recomputeRegions();
    void paintRegions();
    void updateLegend();
    void prepareColouring(bool forceNewArray);
    void colourByDepth(vtkPolyDataMapper* mapper) const;
    void restoreColouring();
    double colourTop() const;
    std::vector<Point> thinnedLoop() const;
    void finishJob(vtkSmartPointer<vtkPolyData> result);
    void showPreview();
    void removePreview();
    void setLoopActorsVisible(bool visible);

    void resetLandmarks();
    void removeLandmarkSpheres();
    void publishTrimLineStatus(bool ok, const std::string& message);
    std::string referencePrompt(int index) const;
    void promptForNextLandmark(int durationMs);
    void loadTrimLine(std::size_t index);
    int requiredLandmarks() const;

    MoldToolContext context_;
    std::vector<std::uint64_t> subscriptions_;
    bool active_ = false;
    std::unique_ptr<CropSpline> spline_;
    bool loopClosed_ = false;
    std::vector<vtkIdType> seedSide_;
    std::vector<vtkIdType> otherSideCells_;
    bool otherSide_ = false;
    double depth_ = 5.0;
    double band_ = 8.0;
    int passes_ = 8;
    bool previewActive_ = false;
    vtkSmartPointer<vtkPolyData> previewPolyData_;
    vtkSmartPointer<vtkActor> previewActor_;
    vtkSmartPointer<vtkLookupTable> lookupTable_;
    std::unique_ptr<SavedMapperState> saved_;
    int highlighted_ = -1;
    std::array<double, 3> highlightedColour_ {1, 1, 1};
    double highlightedOpacity_ = 1.0;

    std::unique_ptr<IMoldTrimLineStrategy> strategy_;
    bool afoWorkspace_ = false;
    bool pickingLandmarks_ = false;
    std::vector<Point> landmarks_;
    std::vector<vtkSmartPointer<vtkActor>> landmarkSpheres_;
    double landmarkRadius_ = 0.0;
    int grabbedLandmark_ = -1;
    Point grabStart_ {0, 0, 0};
    std::vector<std::vector<Point>> queue_;
    std::vector<Point> queueKeptSides_; ///< the strategy's kept side per queued loop, or empty
    std::optional<Point> keptSide_; ///< of the loaded trim line, until the loop is reset
    std::size_t queueIndex_ = 0;
    ToolJobRunner runner_; ///< last: it goes first, before what its callbacks use
};
