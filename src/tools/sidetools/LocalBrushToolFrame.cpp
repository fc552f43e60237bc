/*
 * Turns pointer events into brush stamps on the scene mesh, one job at a time. A move stores its
 * position and asks for a dispatch; takeDispatchPosition hands the position out when no stamp
 * runs, and stampEnded asks again for what arrived meanwhile. A press or release during a stamp
 * waits in idleSteps, which run before a pending move is stamped. Pick rays come from the renderer
 * and are intersected with a private copy of the surface, so edits during a stroke do not shift
 * the picks.
 */
#include "tools/sidetools/LocalBrushToolFrame.h"

#include "core/CommandManager.h"
#include "core/IMainThreadDispatcher.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProp3D.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include <QtGlobal>

// ---- pick ray and pick surface -------------------------------------------------------------

LocalBrushPickRay localBrushPickRay(vtkRenderer* renderer, vtkProp3D* meshActor, double x, double y)
{
    LocalBrushPickRay ray;
    if (!renderer || !renderer->GetRenderWindow())
        return ray;
    double world[2][4];
    for (int i = 0; i < 2; ++i) {
        // Display depth 0 lies on the near clipping plane and 1 on the far one, so the two points
        // span the visible depth.
        renderer->SetDisplayPoint(x, y, i == 0 ? 0.0 : 1.0);
        renderer->DisplayToWorld();
        renderer->GetWorldPoint(world[i]);
        // The negated comparison also rejects a NaN w, not just one too close to zero to divide
        // by.
        if (!(std::abs(world[i][3]) > 1e-300))
            return ray;
        for (int c = 0; c < 3; ++c)
            world[i][c] /= world[i][3];
        world[i][3] = 1.0;
    }
    if (meshActor) {
        vtkNew<vtkMatrix4x4> inverse;
        // Inverts a copy, which leaves the actor's own matrix as it is. With an actor shifted by 5
        // in x, a ray point at x = 7 becomes x = 2 in the mesh's frame.
        inverse->DeepCopy(meshActor->GetMatrix());
        inverse->Invert();
        for (auto& p : world)
            inverse->MultiplyPoint(p, p);
        for (auto& p : world) {
            if (!(std::abs(p[3]) > 1e-300))
                return ray;
            for (int c = 0; c < 3; ++c)
                p[c] /= p[3];
        }
    }
    for (int c = 0; c < 3; ++c) {
        ray.from[static_cast<std::size_t>(c)] = world[0][c];
        ray.to[static_cast<std::size_t>(c)] = world[1][c];
        if (!std::isfinite(world[0][c]) || !std::isfinite(world[1][c]))
            return ray;
    }
    ray.valid = true;
    return ray;
}

LocalBrushPickSurface::LocalBrushPickSurface() = default;
LocalBrushPickSurface::~LocalBrushPickSurface() = default;

void LocalBrushPickSurface::reset()
{
    // Needed after the same polydata was edited in place: pick() compares addresses only and would
    // go on using the old copy.
    source_ = nullptr;
    copy_ = nullptr;
    locator_ = nullptr;
}

bool LocalBrushPickSurface::pick(vtkPolyData* live, const LocalBrushPickRay& ray, std::array<double, 3>& hit)
{
    if (!live || !ray.valid || !live->GetPoints() || live->GetNumberOfPoints() <= 0)
        return false;
    // The reference held in source_ keeps the old polydata alive, so a new one cannot appear at
    // the same address and be taken for it.
    if (source_.Get() != live || !locator_) {
        source_ = live;
        copy_ = vtkSmartPointer<vtkPolyData>::New();
        auto points = vtkSmartPointer<vtkPoints>::New();
        // A deep copy, because shared points would change under the locator, which is built just
        // once per copy.
        points->DeepCopy(live->GetPoints());
        copy_->SetPoints(points);
        if (live->GetPolys()) {
            auto polys = vtkSmartPointer<vtkCellArray>::New();
            polys->DeepCopy(live->GetPolys());
            copy_->SetPolys(polys);
        }
        // source_ is already set here, but the null locator makes the next call copy again, so
        // polygons added later are found.
        if (copy_->GetNumberOfCells() <= 0) {
            locator_ = nullptr;
            return false;
        }
        locator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
        locator_->SetDataSet(copy_);
        locator_->BuildLocator();
    }
    double from[3] = {ray.from[0], ray.from[1], ray.from[2]};
    double to[3] = {ray.to[0], ray.to[1], ray.to[2]};
    double t = 0.0;
    double x[3] = {0.0, 0.0, 0.0};
    double pcoords[3] = {0.0, 0.0, 0.0};
    int subId = 0;
    vtkIdType cellId = -1;
    if (!locator_->IntersectWithLine(from, to, 0.0, t, x, pcoords, subId, cellId))
        return false;
    hit = {x[0], x[1], x[2]};
    return true;
}

// ---- stroke command -------------------------------------------------------------------------

LocalBrushStrokeCommand::LocalBrushStrokeCommand(
    IMeshModule* meshModuleIn, ortivex::ISceneView* sceneViewIn, EventBus* busIn, std::string typeIdIn)
    : meshModule(meshModuleIn)
    , sceneView(sceneViewIn)
    , bus(busIn)
    , typeId_(std::move(typeIdIn))
    , history([] {
        SurfaceSwapStyle style;
        style.restoreWholeMesh = true;
        // The history itself stays silent; announce() publishes the event once undo or redo has
        // reported success.
        style.announce = false;
        return style;
    }())
{
}

bool LocalBrushStrokeCommand::execute()
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh)
        return false;
    history.captureBefore(*mesh);
    return true;
}

void LocalBrushStrokeCommand::undo()
{
    if (!sceneView || !history.hasBefore())
        return;
    if (history.undo(meshModule, sceneView))
        announce();
}

void LocalBrushStrokeCommand::redo()
{
    if (!sceneView || !history.hasAfter())
        return;
    if (history.redo(meshModule, sceneView))
        announce();
}

void LocalBrushStrokeCommand::announce() const
{
    if (bus) {
        bus->publish(SculptSetTargetMeshEvent {});
        return;
    }
    if (auto shared = EventBus::TryGetInstance())
        shared->publish(SculptSetTargetMeshEvent {});
}

// ---- tool frame -----------------------------------------------------------------------------

LocalBrushToolFrame::LocalBrushToolFrame(const LocalBrushToolContext& contextIn)
    : context(contextIn)
    , pickSurface(std::make_shared<LocalBrushPickSurface>())
    , stampRunner(ToolJobServices {contextIn.dispatcher, nullptr, nullptr, {}})
{
    brush.type = BrushType::Smooth;
    brush.size = 10.0f;
    brush.strength = 0.0;
}

LocalBrushToolFrame::~LocalBrushToolFrame()
{
    shutDown();
    if (context.eventBus) {
        for (std::uint64_t id : subscriptionIds)
            context.eventBus->unsubscribe(id);
    }
    subscriptionIds.clear();
}

void LocalBrushToolFrame::shutDown()
{
    // Set before the cancel, so a stop reported from here on returns early from stampStopped.
    // Otherwise it could reach the virtual tryDispatchWork while the derived tool is already being
    // destroyed.
    closing = true;
    idleSteps.clear();
    stampRunner.cancel();
}

void LocalBrushToolFrame::onTargetReplaced(std::function<void()> handler)
{
    on<DefaultMeshLoadedEvent>([handler](DefaultMeshLoadedEvent&) { handler(); });
    on<DefaultMeshSurfaceReplacedEvent>([handler](DefaultMeshSurfaceReplacedEvent&) { handler(); });
    on<SculptSetTargetMeshEvent>([handler](SculptSetTargetMeshEvent&) { handler(); });
}

void LocalBrushToolFrame::activate()
{
    active.store(true);
    refreshTargetMesh();
}

void LocalBrushToolFrame::waitForJob()
{
    (void)ToolJobRunner::waitForWorkers(std::chrono::hours(1));
}

void LocalBrushToolFrame::onPaintStart()
{
    if (!stampRunner.running()) {
        beginStroke();
        return;
    }
    whenIdle([this] {
        if (active.load())
            beginStroke();
    });
}

void LocalBrushToolFrame::onMouseMove(double x, double y)
{
    if (!active.load() || !strokeActive.load() || strokeEnding)
        return;
    latestPosition = {x, y};
    movePending.store(true);
    tryDispatchWork();
}

void LocalBrushToolFrame::onPaintEnd()
{
    if (!stampRunner.running()) {
        endStroke();
        return;
    }
    // The user let go: the running stamp is still applied, then the stroke
    // ends with the newest position as its last stamp.
    strokeEnding = true;
    // Clears the flag before ending the stroke, since moves of the next stroke would be ignored
    // while it is set. A press queued after this release runs after it, so the old stroke ends
    // before the new one begins.
    whenIdle([this] {
        strokeEnding = false;
        endStroke();
    });
}

void LocalBrushToolFrame::whenIdle(std::function<void()> step)
{
    if (stampRunner.running())
        idleSteps.push_back(std::move(step));
    else
        step();
}

void LocalBrushToolFrame::stopInput()
{
    active.store(false);
    movePending.store(false);
    // Clearing idleSteps also drops the waiting release that would have reset this flag, so it is
    // reset here.
    strokeEnding = false;
    idleSteps.clear();
    hasLastDispatchPixel = false;
    hasRefreshTime = false;
}

void LocalBrushToolFrame::stampEnded()
{
    std::vector<std::function<void()>> steps;
    // Swapped out first because a step may start a stamp and queue further steps; those go into
    // the emptied member and wait for that stamp, without disturbing this loop.
    steps.swap(idleSteps);
    for (auto& step : steps)
        step();
    if (active.load() && strokeActive.load() && !strokeEnding && movePending.load())
        tryDispatchWork();
}

void LocalBrushToolFrame::stampStopped(ToolJobEnd end, const std::string& detail)
{
    if (closing)
        return;
    // Only failures are logged. A cancelled stamp still goes on to stampEnded, so a waiting press
    // or release is not lost.
    if (end == ToolJobEnd::Failed || end == ToolJobEnd::LaunchFailed)
        qWarning("local brush stamp failed: %s", detail.c_str());
    stampEnded();
}

void LocalBrushToolFrame::refreshTargetMesh()
{
    targetMesh = scene::defaultMesh(context.meshModule);
}

vtkRenderer* LocalBrushToolFrame::renderer() const
{
    if (context.renderer)
        return context.renderer;
    return context.viewport && context.viewport->sceneLayer() ? context.viewport->sceneLayer()->renderer()
                                                              : nullptr;
}

vtkRenderWindow* LocalBrushToolFrame::renderWindow() const
{
    if (context.renderWindow)
        return context.renderWindow;
    return context.viewport ? context.viewport->renderWindow() : nullptr;
}

ortivex::ISceneView* LocalBrushToolFrame::sceneView() const
{
    if (context.sceneView)
        return context.sceneView;
    return context.viewport ? context.viewport->sceneView() : nullptr;
}

void LocalBrushToolFrame::renderNow() const
{
    if (vtkRenderWindow* window = renderWindow())
        window->Render();
}

void LocalBrushToolFrame::updateAndRender() const
{
    if (targetMesh && targetMesh->mapper)
        targetMesh->mapper->Update();
    renderNow();
}

bool LocalBrushToolFrame::refreshDue(std::chrono::nanoseconds interval) const
{
    // The 1 ns makes an elapsed time equal to the interval count as due despite the strict
    // comparison: with 40 ms, exactly 40 ms passes.
    return !hasRefreshTime
        || std::chrono::steady_clock::now() - lastRefreshTime > interval - std::chrono::nanoseconds(1);
}

void LocalBrushToolFrame::markRefreshed()
{
    lastRefreshTime = std::chrono::steady_clock::now();
    hasRefreshTime = true;
}

bool LocalBrushToolFrame::takeDispatchPosition(double& x, double& y)
{
    for (;;) {
        if (!context.dispatcher || !active.load() || !strokeActive.load() || !movePending.load()
            || stampRunner.running())
            return false;
        x = latestPosition[0];
        y = latestPosition[1];
        // The move is consumed even if it is then dropped for distance or for want of a mesh.
        // After a distance drop, the loop therefore ends at its first check unless a newer move
        // has set the flag again.
        movePending.store(false);
        if (!targetMesh)
            refreshTargetMesh();
        if (!targetMesh || !targetMesh->polyData)
            return false;
        // Truncation toward zero, as the pixel grid of the pointer events.
        const std::array<int, 2> pixel {static_cast<int>(x), static_cast<int>(y)};
        // With the last stamp at (100, 100), a move to (101, 101) gives 2 and is dropped, while
        // (102, 101) gives 3 and is stamped. A drop leaves lastDispatchPixel alone, so slow
        // movement adds up until it passes the threshold.
        if (hasLastDispatchPixel
            && std::abs(pixel[0] - lastDispatchPixel[0]) + std::abs(pixel[1] - lastDispatchPixel[1]) < 3)
            continue; // a newer move may have arrived meanwhile
        lastDispatchPixel = pixel;
        hasLastDispatchPixel = true;
        return true;
    }
}

void LocalBrushToolFrame::record(std::unique_ptr<ICommand> command)
{
    // Executing a stroke command copies the mesh as it stands now, so this has to come before the
    // stroke's first change. Without a command manager the stroke has no undo step.
    if (context.commandManager)
        (void)context.commandManager->executeCommand(std::move(command));
}
