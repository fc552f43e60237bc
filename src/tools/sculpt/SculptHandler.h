#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/CommandManager.h"
#include "core/ITool.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptPaintService.h"
#include "tools/sculpt/SculptSmoothingService.h"
#include "tools/sculpt/SculptingStrategy.h"

class IMainThreadDispatcher;
class IMeshModule;
class Mesh;
class VtkWidget;
namespace ortivex {
class ISceneView;
}
class vtkPolyData;
class vtkRenderer;
class vtkStaticCellLocator;
struct SculptPaintStartEvent;
struct SculptMouseMoveEvent;

/// What the sculpt handler works with; non-owning, any member may be null.
/// The tool container builds it; it must outlive the handler.
struct SculptToolContext {
    IMeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    VtkWidget* viewport = nullptr;
    /// Scene view and renderer used in place of the viewport's when set
    /// (hosts without a viewport widget); normally null.
    ortivex::ISceneView* sceneView = nullptr;
    vtkRenderer* renderer = nullptr;
    /// Brings the index build's result back; null: the handler posts through
    /// a Qt dispatcher of its own.
    IMainThreadDispatcher* dispatcher = nullptr;
};

/// The sculpt tool (tool 15). Owns the brushes and turns every sculpt drag in
/// the viewport into dabs on the scene mesh "default": Raise and Carve paint
/// the active brush's mask (a drag started with Alt softens its edge), Smooth
/// relaxes the surface under the pointer. Each drag is one undoable
/// SculptPaintCommand. The painted region becomes a deformation only when the
/// brush is applied: `refresh` runs the workspace's sculpting strategy in
/// place; the mesh editing controller runs it on a worker as a command.
///
/// Before painting it builds a point locator, the picker's cell locator and
/// the edge topology of the target on Qt's global thread pool while it holds
/// the history lease (busy message "sculpt_index_busy"); a refused lease or a
/// busy build is retried 600 ms after the last request; a result for a mesh
/// that changed meanwhile is dropped. A build that throws ends the busy
/// message and gives the lease back. Deactivating or destroying the handler
/// ends a running build at once (the busy message ends, its late result is
/// dropped); bus deliveries that outlive the handler do nothing (IndexSentinel).
///
/// Brushes are held with shared ownership: a stroke command keeps a weak
/// reference and restores only the mesh when its brush is gone.
///
/// With ORTIVEX_FRAME_TRACE set, "[SculptTrace]" timing lines go to stderr.
/// Subscriptions (subscribeToEvents) use the workspace lifetime and are not
/// removed by the handler. Threading: main thread, except the index build.
class SculptHandler : public ITool {
public:
    /// Shared with the bus subscriptions and the retry timers.
    struct IndexSentinel {
        std::atomic<bool> alive {true}; ///< cleared by the handler's destructor
    };

    /// Creates one default brush (active) and the standard strategy.
    explicit SculptHandler(const SculptToolContext* context);
    ~SculptHandler() override;
    SculptHandler(const SculptHandler&) = delete;
    SculptHandler& operator=(const SculptHandler&) = delete;

    /// Shows the active brush's mask and starts the index build.
    void activate() override;
    /// Ends any stroke and a running index build, and takes the mask display away.
    void deactivate() override;
    /// Applies the active brush's painted region to the target in place with
    /// the current strategy (no command).
    void refresh() override;
    bool isActive() const override { return active; }

    /// Subscribes, in order, SculptPaintStartEvent, SculptSetTargetMeshEvent,
    /// SculptMouseMoveEvent, SculptPaintEndEvent and DefaultMeshLoadedEvent on
    /// the process-wide bus; nothing without one. Call once.
    void subscribeToEvents();

    /// Appends a brush with the default settings; its index is the list size
    /// before. The active index stays.
    void addBrush();
    /// While suspended no index build starts; lifting it while active
    /// schedules one.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended; }
    /// Looks the target up again and shows the active brush's mask (none for
    /// a Smooth brush or an invalid index).
    void refreshTargetMesh();
    /// Stores the workspace kind of `workspaceName` ("insoles", "splint", in
    /// any case; anything else standard) and installs its strategy.
    void setWorkspaceKind(const std::string& workspaceName);

    /// The active brush, or null when activeBrushIndex names none.
    Brush* activeBrush() const;
    /// Whether `index` names a brush.
    bool isValidBrushIndex(int index) const { return index >= 0 && index < static_cast<int>(brushes.size()); }

    /// Event handlers (public for tests and for hosts without a bus).
    void onPaintStart(bool altHeld);
    void onMouseMove(double x, double y);
    void onPaintEnd();
    void onTargetChanged();
    void onDefaultMeshLoaded();

    /// Starts the index build unless the structures are current, the handler
    /// is suspended or busy (then a retry), or the lease is refused (retry).
    void ensureIndex();
    /// Collapses a burst of requests into one ensureIndex 600 ms after the last.
    void scheduleIndexRetry();

    std::shared_ptr<IndexSentinel> sentinel;
    std::int64_t retryGeneration = 0;
    bool indexBusy = false; ///< an index build runs (under the history lease)
    bool suspended = false;
    bool active = false;
    std::vector<std::shared_ptr<Brush>> brushes; ///< never empty after construction
    Mesh* targetMesh = nullptr; ///< the scene mesh "default", looked up again often
    std::int32_t activeBrushIndex = 0;
    std::int32_t lastPixel[2] = {0, 0};
    bool hasLastPixel = false;
    bool altStroke = false;
    SculptToolContext context;
    std::unique_ptr<ISculptingStrategy> strategy;
    SculptWorkspaceKind workspaceKind = SculptWorkspaceKind::Standard;
    SculptPaintService paintService;
    SculptSmoothingService smoothingService;

    /// Index build results, moved to the main thread.
    struct IndexResult {
        vtkSmartPointer<vtkPolyData> polyData;
        vtkIdType pointCount = 0;
        vtkMTimeType pointsTime = 0;
        vtkMTimeType polysTime = 0;
        vtkSmartPointer<vtkStaticPointLocator> pointLocator;
        vtkSmartPointer<vtkStaticCellLocator> cellLocator;
        std::shared_ptr<SculptTopology> topology;
    };
    /// Installs a finished build on the main thread (the busy state ends in
    /// every case; the lease is already given back).
    void installIndex(IndexResult result);

private:
    /// The end of a build that brought no result: the busy message ends.
    void endIndexBuild(ToolJobEnd end);
    Mesh* lookUpTarget();
    ortivex::ISceneView* sceneView() const;
    vtkRenderer* renderer() const;
    bool indexCurrentFor(Mesh* mesh, vtkIdType n);
    /// A frame with the viewport's next paint (nothing without a viewport).
    void requestFrame();

    // Last: the runner goes first, before what its callbacks use.
    std::unique_ptr<QtMainThreadDispatcher> ownDispatcher_; ///< only without a dispatcher in the context
    std::unique_ptr<ToolJobRunner> indexRunner_; ///< the index build
};
