/*
 * Turns sculpt drags into brush dabs on the scene's default mesh and keeps the search structures
 * behind those dabs current. Bus events or direct calls take a stroke through start, move and end:
 * the start opens it in both services and records an undo command, an accepted move picks a
 * surface point and applies one dab there, and the end closes it and rebuilds the brush's regions.
 * Separately, ensureIndex starts a worker build and installIndex takes its result only if the mesh
 * is unchanged; a delayed retry covers the other cases. Nothing here owns the target mesh, so it
 * is looked up again at each step.
 */
#include "tools/sculpt/SculptHandler.h"

#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "tools/common/ToolJobPool.h"
#include "tools/sculpt/SculptEvents.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "tools/sculpt/SculptTrace.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/InteractionPresent.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>
#include <QTimer>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kIndexRetryMs = 600;
constexpr int kMinMovePixels = 3; ///< Manhattan distance below which a move is ignored

using Clock = std::chrono::steady_clock;

// Counts whole nanoseconds and divides afterwards, which keeps fractions of a millisecond:
// 1,500,000 ns gives 1.5.
double msSince(Clock::time_point start)
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count())
        / 1e6;
}

vtkRenderWindow* renderWindowOf(VtkWidget* viewport)
{
    return viewport ? viewport->renderWindow() : nullptr;
}

MeshHandler* meshHandlerOf(IMeshModule* module)
{
    return module ? module->getMeshHandler() : nullptr;
}

/// Builds the three structures of one polydata state on a worker.
SculptHandler::IndexResult buildIndex(
    vtkSmartPointer<vtkPolyData> polyData, vtkIdType n, vtkMTimeType pointsTime, vtkMTimeType polysTime)
{
    SculptHandler::IndexResult result;
    // The pointer, the point count and the two times below identify the mesh state this build
    // describes; installIndex compares all four with the live mesh. Holding the reference also
    // keeps the polydata alive until then, so its address cannot pass to another object in the
    // meantime.
    result.polyData = polyData;
    result.pointCount = n;
    result.pointsTime = pointsTime;
    result.polysTime = polysTime;
    const bool trace = sculptTraceEnabled();
    auto start = Clock::now();
    result.pointLocator = buildPointLocator(polyData);
    const double pointMs = msSince(start);
    start = Clock::now();
    result.cellLocator = buildCellLocator(polyData);
    const double cellMs = msSince(start);
    start = Clock::now();
    result.topology = std::make_shared<SculptTopology>(SculptSmoothingService::buildTopology(polyData, n));
    const double topologyMs = msSince(start);
    if (trace) {
        std::fprintf(stderr,
            "[SculptTrace] indeks kuruldu (%lld nokta): nokta %.0f ms, hücre %.0f ms, topoloji %.0f ms\n",
            static_cast<long long>(n), pointMs, cellMs, topologyMs);
        std::fflush(stderr);
    }
    return result;
}

} // namespace

SculptHandler::SculptHandler(const SculptToolContext* contextIn)
    : sentinel(std::make_shared<IndexSentinel>())
{
    if (contextIn)
        context = *contextIn;
    IMainThreadDispatcher* dispatcher = context.dispatcher;
    if (!dispatcher) {
        // The fallback must exist before the runner below, which gets a plain pointer to it. The
        // member order in the class then destroys the runner first.
        ownDispatcher_ = std::make_unique<QtMainThreadDispatcher>();
        dispatcher = ownDispatcher_.get();
    }
    indexRunner_ = std::make_unique<ToolJobRunner>(
        ToolJobServices {dispatcher, context.commandManager, nullptr, qtPoolLaunch()});
    addBrush();
    activeBrushIndex = 0;
    strategy = createSculptingStrategy(SculptWorkspaceKind::Standard);
}

SculptHandler::~SculptHandler()
{
    // Cleared before the cancel, so an event raised while the cancel runs no longer reaches this
    // handler. Cancelling in the destructor body means the members used by endIndexBuild still
    // exist.
    sentinel->alive.store(false);
    indexRunner_->cancel(); // ends the busy message once; the late result is dropped
}

// ---- brushes, target and strategy ------------------------------------------------------------

void SculptHandler::addBrush()
{
    auto brush = std::make_shared<Brush>();
    brush->index = static_cast<std::int32_t>(brushes.size());
    brushes.push_back(std::move(brush));
}

Brush* SculptHandler::activeBrush() const
{
    return isValidBrushIndex(activeBrushIndex) ? brushes[static_cast<std::size_t>(activeBrushIndex)].get()
                                               : nullptr;
}

// Refreshes the cached pointer and returns it, so that a mesh replaced or removed in the scene is
// not reached through the old one. The result may be null, and callers check for that.
Mesh* SculptHandler::lookUpTarget()
{
    targetMesh = scene::defaultMesh(context.meshModule);
    return targetMesh;
}

ortivex::ISceneView* SculptHandler::sceneView() const
{
    if (context.sceneView)
        return context.sceneView;
    return context.viewport ? context.viewport->sceneView() : nullptr;
}

vtkRenderer* SculptHandler::renderer() const
{
    if (context.renderer)
        return context.renderer;
    return context.viewport && context.viewport->sceneLayer() ? context.viewport->sceneLayer()->renderer()
                                                              : nullptr;
}

void SculptHandler::refreshTargetMesh()
{
    lookUpTarget();
    const Brush* brush = activeBrush();
    // The value -1 stands for no brush; deactivate passes it too, to take the mask away.
    const int shown = brush && brush->type != BrushType::Smooth ? activeBrushIndex : -1;
    paintService.refreshDisplay(targetMesh, brushes, shown);
}

void SculptHandler::setWorkspaceKind(const std::string& workspaceName)
{
    workspaceKind = sculptWorkspaceKindForName(workspaceName);
    strategy = createSculptingStrategyByName(workspaceName);
}

void SculptHandler::setSuspended(bool value)
{
    // A repeated call with the same value must not restart the retry wait. Suspending does not
    // stop a build that already runs; it only keeps ensureIndex from starting another.
    if (suspended == value)
        return;
    suspended = value;
    if (!suspended && active)
        scheduleIndexRetry();
}

void SculptHandler::requestFrame()
{
    // Entered or left with a step change, whose handlers change the scene
    // too: the view's next paint draws them all once.
    if (context.viewport)
        context.viewport->requestRender();
}

// ---- ITool ------------------------------------------------------------------------------------

void SculptHandler::activate()
{
    active = true;
    lookUpTarget();
    if (brushes.empty())
        return;
    refreshTargetMesh();
    requestFrame();
    // Asked for at once, without the retry delay; ensureIndex turns to the timer itself when a
    // build is running or the history is locked.
    ensureIndex();
}

void SculptHandler::deactivate()
{
    active = false;
    indexRunner_->cancel();
    lookUpTarget();
    Brush* brush = activeBrush();
    // Both services are closed whatever the brush type, because onPaintStart opens the stroke in
    // both.
    paintService.endStroke(brush);
    smoothingService.endStroke(brush);
    paintService.refreshDisplay(targetMesh, brushes, -1);
    requestFrame();
}

void SculptHandler::refresh()
{
    lookUpTarget();
    Brush* brush = activeBrush();
    if (!targetMesh || !brush)
        return;
    // The strategy works from the brush's regions, so they are brought up to date with the mesh
    // first. If none remain, the mesh is left as it is.
    paintService.rebuildRegions(targetMesh, brush);
    vtkPolyData* polyData = targetMesh->polyData;
    if (brush->regions.empty() || !polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0)
        return;
    if (!strategy)
        strategy = createSculptingStrategy(SculptWorkspaceKind::Standard);
    vtkSmartPointer<vtkPolyData> result = strategy->apply(polyData, *brush);
    if (!result || !result->GetPoints() || result->GetNumberOfPoints() == 0)
        return;
    // Copied into the existing object instead of replacing it, so whoever holds this polydata sees
    // the new shape.
    polyData->DeepCopy(result);
    polyData->Modified();
    // The points carry a modification time of their own, which installIndex compares, so a build
    // started on the old shape is refused.
    polyData->GetPoints()->Modified();
    if (targetMesh->mapper) {
        targetMesh->mapper->SetInputData(polyData);
        targetMesh->mapper->Update();
    }
}

// ---- events ----------------------------------------------------------------------------------

void SculptHandler::subscribeToEvents()
{
    auto bus = EventBus::TryGetInstance();
    if (!bus)
        return;
    // The handler keeps no ids: the workspace's clearSubscriptions ends them.
    // A delivery that outlives the handler (queued, or a host that destroys
    // tools before clearing) finds the sentinel gone and does nothing.
    std::weak_ptr<IndexSentinel> weak = sentinel;
    // Locking alone does not prove that the handler exists: a pending retry timer holds the
    // sentinel strongly and can keep it past the destructor. The flag decides, and each
    // subscription asks before it touches the handler.
    auto live = [weak] {
        auto s = weak.lock();
        return s && s->alive.load();
    };
    bus->subscribe<SculptPaintStartEvent>([this, live](SculptPaintStartEvent& e) {
        if (live())
            onPaintStart(e.alt);
    });
    bus->subscribe<SculptSetTargetMeshEvent>([this, live](SculptSetTargetMeshEvent&) {
        if (live())
            onTargetChanged();
    });
    bus->subscribe<SculptMouseMoveEvent>([this, live](SculptMouseMoveEvent& e) {
        if (live())
            onMouseMove(e.x, e.y);
    });
    bus->subscribe<SculptPaintEndEvent>([this, live](SculptPaintEndEvent&) {
        if (live())
            onPaintEnd();
    });
    bus->subscribe<DefaultMeshLoadedEvent>([this, live](DefaultMeshLoadedEvent&) {
        if (live())
            onDefaultMeshLoaded();
    });
}

void SculptHandler::onPaintStart(bool altHeld)
{
    if (!isValidBrushIndex(activeBrushIndex))
        return;
    const std::shared_ptr<Brush>& brush = brushes[static_cast<std::size_t>(activeBrushIndex)];
    paintService.beginStroke(brush.get());
    smoothingService.beginStroke(brush.get());
    // Lets the first move of the stroke pass the distance filter, and lets onPaintEnd tell a plain
    // click from a drag.
    hasLastPixel = false;
    altStroke = altHeld;
    // Ended by onPaintEnd, even for a stroke without a move.
    if (vtkRenderer* view3d = renderer())
        ortivex::InteractionPresent::instance().beginFast(view3d);

    const auto start = Clock::now();
    // Runs before the first dab, so the undo snapshot holds the state before the stroke. The
    // region count passed along is the one at this moment.
    if (context.commandManager) {
        // A locked history discards the command: the stroke still paints,
        // without an undo entry.
        context.commandManager->executeCommand(std::make_unique<SculptPaintCommand>(
            context.meshModule, sceneView(), brush, static_cast<std::int32_t>(brush->regions.size())));
    }
    if (sculptTraceEnabled()) {
        std::fprintf(stderr, "[SculptTrace] stroke başı (undo snapshot): %.1f ms\n", msSince(start));
        std::fflush(stderr);
    }
}

void SculptHandler::onMouseMove(double x, double y)
{
    // Whole pixels serve only the distance filter; the pick below uses the unrounded position.
    const std::int32_t px = static_cast<std::int32_t>(x);
    const std::int32_t py = static_cast<std::int32_t>(y);
    // From a stored (100, 100), a move to (101, 101) has distance 2 and is dropped, while (102,
    // 101) has distance 3 and passes. A dropped move leaves the stored pixel alone, so slow motion
    // adds up until it reaches the limit.
    if (hasLastPixel && std::abs(px - lastPixel[0]) + std::abs(py - lastPixel[1]) < kMinMovePixels)
        return;
    lastPixel[0] = px;
    lastPixel[1] = py;
    // Set before the pick, so a drag that misses the mesh throughout still counts as moved in
    // onPaintEnd.
    hasLastPixel = true;

    const bool trace = sculptTraceEnabled();
    vtkRenderer* view3d = renderer();
    MeshHandler* meshes = meshHandlerOf(context.meshModule);
    auto start = Clock::now();
    PickedPoint hit;
    if (meshes)
        hit = meshes->pickPointOnMesh(lookUpTarget(), view3d, x, y);
    const double pickMs = trace ? msSince(start) : 0.0;
    if (!hit) {
        if (trace)
            sculpt_trace::recordMiss();
        return;
    }
    Brush* brush = activeBrush();
    if (!brush)
        return;
    const BrushType type = brush->type;
    // Tested here so that other brush types cause neither a dab nor a frame.
    if (type != BrushType::Raise && type != BrushType::Carve && type != BrushType::Smooth)
        return;

    start = Clock::now();
    Mesh* mesh = lookUpTarget();
    const auto& p = *hit;
    if (mesh) {
        // Smooth is tested before Alt, so Alt has no effect on a smoothing stroke. The Alt state
        // is the one from the stroke's start; pressing or releasing the key during the drag
        // changes nothing.
        if (type == BrushType::Smooth) {
            smoothingService.smoothDab(mesh, brush, p[0], p[1], p[2]);
            if (mesh->mapper)
                mesh->mapper->Update();
        } else if (altStroke) {
            paintService.softenDab(mesh, brush, p[0], p[1], p[2]);
        } else {
            paintService.paintDab(mesh, brush, p[0], p[1], p[2]);
        }
    }
    const double paintMs = trace ? msSince(start) : 0.0;

    start = Clock::now();
    if (vtkRenderWindow* window = renderWindowOf(context.viewport))
        ortivex::InteractionPresent::instance().presentFast(window, view3d);
    if (trace)
        sculpt_trace::recordDab(pickMs, paintMs, msSince(start));
}

void SculptHandler::onPaintEnd()
{
    Brush* brush = activeBrush();
    // Read before the flag is reset below, since it decides whether the stroke has anything to
    // finish.
    const bool moved = hasLastPixel;
    paintService.endStroke(brush);
    smoothingService.endStroke(brush);
    hasLastPixel = false;
    // Comes before the early return, because a click without a move has begun fast presentation
    // too.
    ortivex::InteractionPresent::instance().endFast(renderer(), renderWindowOf(context.viewport));
    if (!moved)
        return;
    if (Mesh* mesh = lookUpTarget(); mesh && brush)
        paintService.rebuildRegions(mesh, brush);
    // Published after the regions are rebuilt, so subscribers find them matching the finished
    // stroke.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(SculptStrokeAppliedEvent {});
}

void SculptHandler::onTargetChanged()
{
    lookUpTarget();
    // An inactive tool only refreshes the pointer; activate shows the mask and asks for the index
    // later.
    if (!active)
        return;
    refreshTargetMesh();
    scheduleIndexRetry();
}

void SculptHandler::onDefaultMeshLoaded()
{
    lookUpTarget();
    // Painted regions are lists of point ids and mean nothing on another mesh, so the brushes are
    // replaced. Adding one straight away and resetting the index keeps the rule that an active
    // brush exists.
    brushes.clear();
    addBrush();
    activeBrushIndex = 0;
}

// ---- surface index ---------------------------------------------------------------------------

bool SculptHandler::indexCurrentFor(Mesh* mesh, vtkIdType n)
{
    // The mesh must not be null here. The structures live in three places: the paint service, the
    // smoothing service and the picker. One stale part, or a missing mesh handler, makes the
    // answer false, and the build then renews all three.
    vtkPolyData* polyData = mesh->polyData;
    MeshHandler* meshes = meshHandlerOf(context.meshModule);
    return paintService.hasLocatorFor(polyData) && smoothingService.hasTopologyFor(polyData, n) && meshes
        && meshes->pickLocatorMatches(polyData);
}

void SculptHandler::ensureIndex()
{
    if (indexBusy) {
        scheduleIndexRetry();
        return;
    }
    // No retry is needed while suspended, because setSuspended schedules one when it is lifted on
    // an active tool.
    if (suspended || !QCoreApplication::instance())
        return;
    Mesh* mesh = lookUpTarget();
    if (!meshHandlerOf(context.meshModule) || !mesh || !mesh->polyData || !mesh->polyData->GetPoints())
        return;
    vtkSmartPointer<vtkPolyData> polyData = mesh->polyData;
    const vtkIdType n = polyData->GetNumberOfPoints();
    if (n <= 0 || indexCurrentFor(mesh, n))
        return;
    // The build runs under the history lease, which needs a command manager; without one no build
    // starts.
    if (!context.commandManager)
        return;
    // Checked before the cells and links are built, so that work is not done for a start that
    // would be refused anyway.
    if (context.commandManager->isHistoryLocked()) {
        scheduleIndexRetry();
        return;
    }
    // The worker only reads: cells and links are built here first.
    if (polyData->NeedToBuildCells())
        polyData->BuildCells();
    polyData->BuildLinks();
    double bounds[6];
    polyData->GetBounds(bounds); // the locators read them: computed here, not on the worker
    // Both times are read after the preparation above and before the worker starts, so a later
    // change to points or polygons shows up as a difference in installIndex. Missing polygons
    // count as 0 in both places.
    const vtkMTimeType pointsTime = polyData->GetPoints()->GetMTime();
    const vtkMTimeType polysTime = polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0;

    ToolJob<IndexResult> job;
    job.work = [polyData = std::move(polyData), n, pointsTime, polysTime](
                   const ToolJobControl&) { return buildIndex(polyData, n, pointsTime, polysTime); };
    // installIndex checks the mesh state itself: a stale build is retried.
    job.onResult = [this](IndexResult result) { installIndex(std::move(result)); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) { endIndexBuild(end); };
    // A refused start leaves indexBusy false and publishes nothing, which keeps started and
    // finished messages paired. For a locked history, endIndexBuild schedules the retry.
    if (indexRunner_->start(std::move(job)) != ToolJobRunner::Start::Started)
        return;
    indexBusy = true;
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(BackgroundTaskStartedEvent {Lang::tr("sculpt_index_busy").toStdString()});
}

void SculptHandler::endIndexBuild(ToolJobEnd end)
{
    if (end == ToolJobEnd::HistoryLocked) {
        scheduleIndexRetry(); // nothing started
        return;
    }
    // Only a build still counted as running gets a finished message, so each started message is
    // answered once.
    if (!indexBusy)
        return;
    indexBusy = false;
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(BackgroundTaskFinishedEvent {false});
}

void SculptHandler::installIndex(IndexResult result)
{
    // Cleared first, so subscribers to the finished message below can already ask for a new build.
    indexBusy = false;
    Mesh* mesh = lookUpTarget();
    vtkPolyData* polyData = mesh ? mesh->polyData.Get() : nullptr;
    // The point count alone would miss an edit that only moves points: a mesh that still has
    // 50,000 points but was marked modified during the build has a newer time and is refused.
    const bool accepted = polyData && polyData == result.polyData.Get() && polyData->GetPoints()
        && polyData->GetNumberOfPoints() == result.pointCount
        && polyData->GetPoints()->GetMTime() == result.pointsTime
        && (polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0) == result.polysTime;
    if (accepted) {
        // Parts the build did not produce are skipped one by one. Both services share the same
        // point locator.
        if (result.pointLocator) {
            paintService.setLocator(polyData, result.pointLocator);
            smoothingService.setLocator(polyData, result.pointLocator, result.pointCount);
        }
        if (result.cellLocator) {
            if (MeshHandler* meshes = meshHandlerOf(context.meshModule))
                meshes->installPickLocator(polyData, result.cellLocator);
        }
        if (result.topology)
            smoothingService.setTopology(std::move(*result.topology));
    } else if (active) {
        // Only an active tool asks for another build after a refused result; an inactive one gets
        // its build from activate.
        scheduleIndexRetry();
    }
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(BackgroundTaskFinishedEvent {false});
}

void SculptHandler::scheduleIndexRetry()
{
    if (!QCoreApplication::instance())
        return;
    // Each request takes a new number, and only the timer holding the latest one acts. Requests at
    // 0, 200 and 500 ms start three timers; those firing at 600 and 800 ms find a newer number,
    // and the one at 1100 ms runs ensureIndex.
    const std::int64_t generation = ++retryGeneration;
    std::shared_ptr<IndexSentinel> guard = sentinel;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, guard, generation, this] {
        // The timer has no parent, so it removes itself, also when a newer request has replaced it
        // or the handler is gone.
        timer->deleteLater();
        // The order of the two tests matters: the sentinel is held by the timer and can be read at
        // any time, while retryGeneration belongs to the handler and may be read only while that
        // is alive.
        if (guard->alive.load() && retryGeneration == generation)
            ensureIndex();
    });
    timer->start(kIndexRetryMs);
}
