/*
 * Turns a smoothing request into one background job and an undoable command. The request copies
 * the scan and announces the busy state on the main thread, the worker smooths that copy, and
 * completeSmoothing installs the result and offers the command to the history. Both the result
 * path and the stopped path finish in endRunning, which publishes the event that ends the busy
 * state.
 */
#include "tools/remesh/HelmetSmoothTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/MeshLookup.h"
#include "tools/common/MeshToolDependencies.h"
#include "tools/remesh/HelmetSmoothCommand.h"
#include "tools/remesh/RemeshAndSmooth.h"
#include "tools/remesh/RemeshToolEvents.h"

#include <QtDebug>

#include <vtkPolyData.h>

#include <exception>
#include <utility>

namespace {

/// Runs the pipeline; an exception counts as "no result".
vtkSmartPointer<vtkPolyData> smoothGuarded(
    const HelmetSmoothTool::SurfaceSmoother& smoother, vtkPolyData* copy)
{
    try {
        // An empty std::function would throw when called, so it is answered with null, the same as
        // a pipeline that cannot smooth.
        return smoother ? smoother(copy) : nullptr;
    } catch (const std::exception& e) {
        qWarning("Helmet smoothing failed: %s", e.what());
    } catch (...) {
        qWarning("Helmet smoothing failed with an unknown exception");
    }
    return nullptr;
}

} // namespace

HelmetSmoothTool::HelmetSmoothTool(const HelmetSmoothDependencies* dependencies)
    : deps_(dependencies)
    , smoother_([](vtkPolyData* surface) { return remeshAndSmoothSurface(surface); })
    , jobs_(ToolJobServices {dependencies ? dependencies->dispatcher : nullptr, nullptr, nullptr, {}})
{
}

HelmetSmoothTool::~HelmetSmoothTool() = default;

void HelmetSmoothTool::setSurfaceSmoother(SurfaceSmoother smoother)
{
    smoother_ = std::move(smoother);
}

void HelmetSmoothTool::registerEvents()
{
    if (!deps_ || !deps_->bus)
        return;
    deps_->bus->subscribe<HelmetSmoothRequestedEvent>([this](HelmetSmoothRequestedEvent&) { onRequest(); });
}

void HelmetSmoothTool::onRequest()
{
    if (jobs_.running())
        return;
    Mesh* mesh = deps_ ? scene::defaultMesh(deps_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || !deps_->dispatcher)
        return;
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(mesh->polyData);
    // Published before the job starts, so that the closing event comes after it even when the
    // launch fails.
    if (deps_->bus)
        deps_->bus->publish(HelmetSmoothBusyEvent {true, false});

    ToolJob<vtkSmartPointer<vtkPolyData>> job;
    // Not leased: a locked history still smooths, without an undo entry.
    job.leaseHistory = false;
    // The smoother is captured by value: replacing it through setSurfaceSmoother affects later
    // jobs, not this one.
    job.work = [copy, smoother = smoother_](const ToolJobControl&) { return smoothGuarded(smoother, copy); };
    // The revision is taken now, in the capture, and compared with the mesh found when the check
    // runs; a missing mesh counts as changed.
    job.stillCurrent = [this, revision = SurfaceRevision::of(mesh->polyData)] {
        Mesh* now = scene::defaultMesh(deps_->sceneModel);
        return now && revision.isCurrent(now->polyData);
    };
    // The copy the worker read also becomes the command's undo surface, so a smoother has to leave
    // its input unmodified.
    job.onResult
        = [this, copy](vtkSmartPointer<vtkPolyData> result) { completeSmoothing(copy, std::move(result)); };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) {
        if (end == ToolJobEnd::LaunchFailed)
            qWarning("Helmet smoothing could not start: %s", detail.c_str());
        endRunning(false);
    };
    copy = nullptr; // the job's alone: let go of after the worker has returned
    jobs_.start(std::move(job));
}

void HelmetSmoothTool::completeSmoothing(
    vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result)
{
    bool applied = false;
    if (result && result->GetNumberOfPoints() > 0) {
        auto command = std::make_unique<HelmetSmoothCommand>(
            deps_->sceneModel, deps_->view(), std::move(before), std::move(result));
        // Executed here rather than by the history, so that applied tells whether the surface was
        // really installed; a command that changed nothing is not pushed.
        applied = command->execute();
        // A locked history refuses the entry; the surface stays smoothed.
        if (applied && deps_->commands)
            deps_->commands->pushCommand(std::move(command));
    }
    // Reached for a null or empty result as well, with applied still false, so listeners are told
    // that the job ended.
    endRunning(applied);
}

void HelmetSmoothTool::endRunning(bool applied)
{
    if (deps_ && deps_->bus)
        deps_->bus->publish(HelmetSmoothBusyEvent {false, applied});
}
