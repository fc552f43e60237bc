#include "tools/remesh/HelmetSmoothTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/MeshLookup.h"
#include "tools/remesh/HelmetSmoothCommand.h"
#include "tools/remesh/RemeshAndSmooth.h"
#include "tools/remesh/RemeshToolEvents.h"
#include "tools/common/MeshToolDependencies.h"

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
    , alive_(std::make_shared<std::atomic<bool>>(true))
    , smoother_([](vtkPolyData* surface) { return remeshAndSmoothSurface(surface); })
{
}

HelmetSmoothTool::~HelmetSmoothTool()
{
    alive_->store(false, std::memory_order_release);
    if (pending_.valid())
        pending_.wait();
    pending_ = {};
    alive_.reset();
}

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
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acq_rel))
        return;
    Mesh* mesh = deps_ ? scene::defaultMesh(deps_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || !deps_->dispatcher) {
        busy_.store(false, std::memory_order_release);
        return;
    }
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(mesh->polyData);
    if (deps_->bus)
        deps_->bus->publish(HelmetSmoothBusyEvent {true, false});
    if (pending_.valid())
        pending_.wait();
    startJob(std::move(copy));
}

void HelmetSmoothTool::startJob(vtkSmartPointer<vtkPolyData> copy)
{
    IMainThreadDispatcher* dispatcher = deps_->dispatcher;
    try {
        pending_ = std::async(
            std::launch::async, [this, alive = alive_, copy, smoother = smoother_, dispatcher]() {
                vtkSmartPointer<vtkPolyData> result = smoothGuarded(smoother, copy);
                dispatcher->post([this, alive, copy, result]() {
                    if (alive->load(std::memory_order_acquire))
                        completeSmoothing(copy, result);
                });
            });
    } catch (const std::exception& e) {
        // No thread could be started: leave the running state at once.
        qWarning("Helmet smoothing could not start: %s", e.what());
        endRunning(false);
    }
}

void HelmetSmoothTool::completeSmoothing(
    vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result)
{
    if (!alive_ || !alive_->load(std::memory_order_acquire))
        return;
    bool applied = false;
    if (result && result->GetNumberOfPoints() > 0) {
        auto command = std::make_unique<HelmetSmoothCommand>(
            deps_->sceneModel, deps_->view(), std::move(before), std::move(result));
        applied = command->execute();
        // A locked history refuses the entry; the surface stays smoothed.
        if (applied && deps_->commands)
            deps_->commands->pushCommand(std::move(command));
    }
    endRunning(applied);
}

void HelmetSmoothTool::endRunning(bool applied)
{
    if (deps_ && deps_->bus)
        deps_->bus->publish(HelmetSmoothBusyEvent {false, applied});
    busy_.exchange(false, std::memory_order_acq_rel);
}
