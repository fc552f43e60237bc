#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "core/EventBus.h"
#include "core/ICommand.h"
#include "core/ITool.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/common/ToolJob.h"
#include "tools/sculpt/Brush.h"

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
/// a time on the tool's job runner, the refresh throttle and the bus
/// subscriptions released by the destructor.
///
/// Moves while a job runs only overwrite the newest position; the job's end
/// starts the next job with it. A move within 2 px (|dx| + |dy| < 3) of the
/// last dispatched pixel is dropped. Each job gets a thread of its own and
/// captures by value what it works on (a shared reference to the polydata,
/// the engine and the stamp brush), so an undo, redo, new scan or the tool's
/// end during a stroke frees nothing it uses.
///
/// While a job runs, the main thread leaves the engine and the live polydata
/// alone: a press, a release or an engine step of deactivate waits (without
/// blocking) for the running stamp to end, whose result is applied first when
/// the stroke goes on (so a finished stroke keeps its last stamps). A tool
/// deactivated mid-job drops the running stamp's result; the tool's end drops
/// it without waiting for the worker.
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
    bool jobOutstanding() const { return stampRunner.running(); }
    /// The mesh the tool works on ("default" when last looked up), or null.
    Mesh* target() const { return targetMesh; }
    /// Waits until the stamp workers have returned (their ends are still only
    /// posted); for tests.
    void waitForJob();
    /// Looks the scene mesh "default" up again (does not wait for a job).
    void refreshTargetMesh();

    /// Starts a stroke now, or once the running stamp has ended (dropped when
    /// the tool is deactivated meanwhile).
    void onPaintStart();
    /// Takes the newest position while the tool and a stroke are active and
    /// starts a stamp with it unless one runs.
    void onMouseMove(double x, double y);
    /// Ends the stroke now, or right after the running stamp has been applied;
    /// moves in between are ignored.
    void onPaintEnd();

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
    /// pending, the tool and stroke are active and no job runs, and drops it
    /// when it is within 2 px of the last dispatched pixel. True with the
    /// position to stamp; false when nothing is to start.
    bool takeDispatchPosition(double& x, double& y);
    /// Starts one stamp on the runner. `work` runs on a worker and uses only
    /// what it captured by value (the cancel flag is set by the tool's end);
    /// `finish` gets its outcome on the main thread. After either end the
    /// steps waiting for the stamp run, then the next pending move is stamped.
    template <class Outcome>
    void startStamp(std::function<Outcome(const ToolJobControl&)> work, std::function<void(Outcome)> finish)
    {
        ToolJob<Outcome> job;
        job.leaseHistory = false; // the stroke's undo step is taken at the press
        job.work = std::move(work);
        job.onResult = [this, finish = std::move(finish)](Outcome outcome) {
            finish(std::move(outcome));
            stampEnded();
        };
        job.onStopped = [this](ToolJobEnd end, const std::string& detail) { stampStopped(end, detail); };
        (void)stampRunner.start(std::move(job));
    }
    /// Runs `step` now when no stamp runs, else right after the running one has ended.
    void whenIdle(std::function<void()> step);
    /// The common part of a deactivation: no more input, the waiting press
    /// and release are dropped, the stroke's pixel and refresh state reset.
    void stopInput();
    /// The tool's own stroke start and end, on the main thread with no stamp running.
    virtual void beginStroke() = 0;
    virtual void endStroke() = 0;
    /// Starts a stamp for the newest pending move when one may start.
    virtual void tryDispatchWork() = 0;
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
    /// Subscribes `handler` to what replaces the scene mesh: a load, a surface
    /// change and the undo or redo of a local stroke.
    void onTargetReplaced(std::function<void()> handler);
    /// Drops the running stamp (without waiting for its worker) and the steps
    /// waiting for it; the derived destructor calls it first, before its own
    /// members go.
    void shutDown();

    LocalBrushToolContext context;
    Brush brush; ///< edited by the panel (main thread); a smoothing brush of 10 mm at first
    /// The stroke's pick surface; a running stamp keeps the one it started with.
    std::shared_ptr<LocalBrushPickSurface> pickSurface;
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
    std::vector<std::uint64_t> subscriptionIds;

private:
    void stampEnded();
    void stampStopped(ToolJobEnd end, const std::string& detail);

    bool strokeEnding = false; ///< a release waits for the running stamp
    bool closing = false;
    std::vector<std::function<void()>> idleSteps;
    // Last: the runner goes first, before what its callbacks use.
    ToolJobRunner stampRunner; ///< one stamp at a time, on a thread of its own
};
