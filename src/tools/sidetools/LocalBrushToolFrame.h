#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/EventBus.h"
#include "core/ICommand.h"
#include "core/ITool.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"

class CommandManager;
class IMainThreadDispatcher;
class IMeshModule;
class Mesh;
class VtkWidget;
class vtkPolyData;
class vtkProp3D;
class vtkRenderWindow;
class vtkRenderer;
class vtkStaticCellLocator;

namespace ortivex {
class ISceneView;
}

/// Services of one local brush side tool, built and owned by the tool
/// container (one per tool); none is owned by the tool, any may be null.
struct LocalBrushToolContext {
    VtkWidget* viewport = nullptr;
    IMeshModule* meshModule = nullptr;
    EventBus* eventBus = nullptr;
    CommandManager* commandManager = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr; ///< brings each stamp's completion to the main thread
    /// Used in place of the viewport's renderer, render window and scene view
    /// when set (hosts without a viewport widget); normally null.
    vtkRenderer* renderer = nullptr;
    vtkRenderWindow* renderWindow = nullptr;
    ortivex::ISceneView* sceneView = nullptr;
};

/// A pick ray in the mesh's own coordinates (the actor's matrix undone): from
/// the near to the far clipping plane through one display position.
struct LocalBrushPickRay {
    std::array<double, 3> from {0.0, 0.0, 0.0};
    std::array<double, 3> to {0.0, 0.0, 0.0};
    bool valid = false;
};

/// The ray through display pixel (x, y) of `renderer`, in the frame of the
/// mesh drawn by `meshActor` (may be null: world frame). Main thread only.
LocalBrushPickRay localBrushPickRay(vtkRenderer* renderer, vtkProp3D* meshActor, double x, double y);

/// The surface a stroke picks on: a private copy of the target polydata's
/// points and polygons as they were at the stroke's first stamp, with a cell
/// locator of its own. Built on the worker (the live polydata is only read
/// there while a stamp job runs; every write to it happens in completions on
/// the main thread, which never overlap a job), so the stamp jobs never use the
/// mesh handler's shared picker. Not synchronised: one job at a time.
class LocalBrushPickSurface {
public:
    LocalBrushPickSurface();
    ~LocalBrushPickSurface();
    /// Forgets the copy; the next pick copies the live polydata again.
    void reset();
    /// The first hit of `ray` on the copy of `live` (rebuilt when `live` is
    /// another polydata than the copy's source). False on a miss, an invalid
    /// ray or an empty polydata.
    bool pick(vtkPolyData* live, const LocalBrushPickRay& ray, std::array<double, 3>& hit);

private:
    vtkSmartPointer<vtkPolyData> source_;
    vtkSmartPointer<vtkPolyData> copy_;
    vtkSmartPointer<vtkStaticCellLocator> locator_;
};

/// One local brush stroke as an undo step: execute (at the press) keeps a full
/// copy of the scene mesh "default"; undo keeps a copy of the present mesh and
/// stores the first copy under "default" (its actor replacing the old one in
/// the view), redo the copy taken at the undo; both render and then publish
/// SculptSetTargetMeshEvent so the tools look the mesh up again. Execute
/// without a module or mesh keeps nothing and undo/redo do nothing.
/// Main thread only.
class LocalBrushStrokeCommand : public ICommand {
public:
    LocalBrushStrokeCommand(
        IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus, std::string typeId);
    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return typeId_; }

private:
    void announce() const;

    IMeshModule* meshModule;
    ortivex::ISceneView* sceneView;
    EventBus* bus;
    std::string typeId_;
    DefaultMeshSurfaceHistory history;
};

/// The stroke command of the local smoothing brush ("LOCAL_SMOOTH_STROKE").
class LocalSmoothStrokeCommand : public LocalBrushStrokeCommand {
public:
    LocalSmoothStrokeCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus = nullptr)
        : LocalBrushStrokeCommand(meshModule, sceneView, bus, "LOCAL_SMOOTH_STROKE")
    {
    }
};

/// The stroke command of the local inflation brush ("LOCAL_INFLATE_STROKE").
class LocalInflateStrokeCommand : public LocalBrushStrokeCommand {
public:
    LocalInflateStrokeCommand(
        IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus = nullptr)
        : LocalBrushStrokeCommand(meshModule, sceneView, bus, "LOCAL_INFLATE_STROKE")
    {
    }
};

/// The stroke command of the density brush ("LOCAL_REMESH_STROKE").
class LocalRemeshStrokeCommand : public LocalBrushStrokeCommand {
public:
    LocalRemeshStrokeCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus = nullptr)
        : LocalBrushStrokeCommand(meshModule, sceneView, bus, "LOCAL_REMESH_STROKE")
    {
    }
};

/// What the three local brush tools share: the context, the activity and
/// stroke flags, the coalescing of pointer moves into at most one stamp job at
/// a time, the refresh throttle, the alive flag that completions check, and
/// the bus subscriptions released by the destructor.
///
/// Moves while a job runs only overwrite the newest position; the job's
/// completion starts the next job with it. A move within 2 px (|dx| + |dy| < 3)
/// of the last dispatched pixel is dropped. Each job gets a thread of its own
/// and captures a shared reference to the polydata it works on, so an undo,
/// redo or new scan during a stroke cannot free it.
///
/// Threading: main thread, except the stamp jobs of the derived tools.
class LocalBrushToolFrame : public ITool {
public:
    explicit LocalBrushToolFrame(const LocalBrushToolContext& context);
    ~LocalBrushToolFrame() override;
    LocalBrushToolFrame(const LocalBrushToolFrame&) = delete;
    LocalBrushToolFrame& operator=(const LocalBrushToolFrame&) = delete;

    void activate() override;
    void refresh() override { }
    bool isActive() const override { return active.load(); }

    bool strokeInProgress() const { return strokeActive.load(); }
    bool jobOutstanding() const { return workerBusy.load(); }
    /// The mesh the tool works on ("default" when last looked up), or null.
    Mesh* target() const { return targetMesh; }
    /// Waits for the outstanding stamp job (its completion is still only posted).
    void waitForJob();
    /// Looks the scene mesh "default" up again (does not wait for a job).
    void refreshTargetMesh();

protected:
    vtkRenderer* renderer() const;
    vtkRenderWindow* renderWindow() const;
    ortivex::ISceneView* sceneView() const;
    void renderNow() const;
    /// Updates the target mesh's mapper and renders.
    void updateAndRender() const;
    /// Whether a throttled refresh is due: none yet, or more than `interval`
    /// minus 1 ns since the last.
    bool refreshDue(std::chrono::nanoseconds interval) const;
    void markRefreshed();
    /// Main-thread part of a dispatch: takes the newest position when a move is
    /// pending, the tool and stroke are active and no job runs (taking
    /// workerBusy), and drops it when it is within 2 px of the last dispatched
    /// pixel. True with the position to stamp; false when nothing is to start
    /// (workerBusy is then free again).
    bool takeDispatchPosition(double& x, double& y);
    /// Starts `job` on a thread of its own and keeps its future.
    void startJob(std::function<void()> job);
    /// Posts `completion` to the main thread through the dispatcher.
    void post(std::function<void()> completion) const;
    /// Runs `completion` only while the tool lives.
    std::function<void()> guarded(std::function<void()> completion) const;
    /// Executes `command` on the history; a refused command leaves the stroke
    /// running unrecorded.
    void record(std::unique_ptr<ICommand> command);
    template <typename E, typename F> void on(F handler)
    {
        if (context.eventBus)
            subscriptionIds.push_back(
                context.eventBus->subscribe<E>(std::function<void(E&)>(std::move(handler))));
    }
    /// Subscribes what every brush shares: paint start and end (only while
    /// the tool is on), pointer moves, and the brush size (positive and
    /// finite values only).
    template <typename Start, typename Move, typename End, typename Size, typename Tool>
    void onStrokeEvents(Tool* tool, float& brushSize)
    {
        on<Start>([this, tool](Start&) {
            if (active.load())
                tool->onPaintStart();
        });
        on<Move>([tool](Move& e) { tool->onMouseMove(e.x, e.y); });
        on<End>([this, tool](End&) {
            if (active.load())
                tool->onPaintEnd();
        });
        on<Size>([&brushSize](Size& e) {
            if (e.value > 0.0 && std::isfinite(e.value))
                brushSize = static_cast<float>(e.value);
        });
    }
    /// Marks the tool gone for its completions and waits for the job; the
    /// derived destructor calls it first, before its own members go.
    void shutDown();

    LocalBrushToolContext context;
    Mesh* targetMesh = nullptr;
    std::atomic<bool> active {false};
    std::atomic<bool> strokeActive {false};
    bool eventsRegistered = false;
    std::array<int, 2> lastDispatchPixel {0, 0};
    bool hasLastDispatchPixel = false;
    std::chrono::steady_clock::time_point lastRefreshTime {};
    bool hasRefreshTime = false;
    std::array<double, 2> latestPosition {0.0, 0.0};
    std::atomic<bool> movePending {false};
    std::atomic<bool> workerBusy {false};
    std::future<void> workFuture;
    std::shared_ptr<std::atomic<bool>> aliveFlag;
    std::vector<std::uint64_t> subscriptionIds;
};
