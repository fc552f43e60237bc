#include "tools/smoothing/SmoothingTool.h"

#include "scene/MeshEditingEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/MeshNeighbourhood.h"
#include "tools/smoothing/SmoothingCommand.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/smoothing/SmoothingToolEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "tools/common/MeshToolDependencies.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>

#include <utility>

namespace {

bool isNewest(const SmoothingTool::AliveSentinel& sentinel, std::uint64_t run)
{
    return sentinel.alive.load(std::memory_order_acquire)
        && sentinel.generation.load(std::memory_order_acquire) == run;
}

void publishReport(const MeshNoiseReport& report)
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(MeshSmoothingAnalysisCompletedEvent {report});
}

} // namespace

SmoothingTool::SmoothingTool(
    const MeshToolDependencies* dependencies, std::unique_ptr<ISmoothingStrategy> strategy)
    : deps_(dependencies)
    , sentinel_(std::make_shared<AliveSentinel>())
{
    setStrategy(std::move(strategy));
}

SmoothingTool::~SmoothingTool()
{
    sentinel_->alive.exchange(false, std::memory_order_acq_rel);
    sentinel_.reset();
}

void SmoothingTool::setStrategy(std::unique_ptr<ISmoothingStrategy> strategy)
{
    strategy_ = strategy ? std::move(strategy) : createSmoothingStrategy(0);
}

void SmoothingTool::registerEvents()
{
    if (!deps_ || !deps_->bus)
        return;
    EventBus& bus = *deps_->bus;
    bus.subscribe<SmoothingRequestedEvent>(
        [this](SmoothingRequestedEvent& e) { onSmoothingRequested(e.iterations, e.factor, e.level); });
    bus.subscribe<SmoothingRequestedWithoutCommandEvent>([this](SmoothingRequestedWithoutCommandEvent& e) {
        onSmoothingRequestedWithoutCommand(e.iterations, e.passBand);
    });
    bus.subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { analyzeDefaultMesh(); });
    bus.subscribe<DefaultMeshSurfaceReplacedEvent>(
        [this](DefaultMeshSurfaceReplacedEvent&) { analyzeDefaultMesh(); });
}

SmoothingParameters SmoothingTool::requestParameters(int iterations, double factor, int level) const
{
    SmoothingParameters parameters;
    if (level < 0)
        parameters = strategy_->defaultParameters();
    else
        parameters = strategy_->parametersForLevel(level <= 3 ? level : 1);
    if (iterations > 0)
        parameters.iterations = iterations;
    if (factor > 0.0)
        parameters.passBand = static_cast<float>(factor);
    return parameters;
}

void SmoothingTool::onSmoothingRequested(int iterations, double factor, int level)
{
    if (!deps_ || !deps_->commands)
        return;
    auto command = std::make_unique<SmoothingCommand>(deps_->sceneModel, deps_->view(),
        std::make_unique<MeasurementPreservingSmoother>(), requestParameters(iterations, factor, level));
    // The panel says "applied" only once the smoothed surface is in place.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(SmoothingBusyEvent {true, false});
    deps_->commands->executeCommandAsync(std::move(command), [](bool recorded) {
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(SmoothingBusyEvent {false, recorded});
    });
}

void SmoothingTool::onSmoothingRequestedWithoutCommand(int iterations, double passBand)
{
    SmoothingParameters parameters;
    parameters.iterations = iterations;
    parameters.passBand = static_cast<float>(passBand);
    parameters.maxNormalDisplacement = 0.6f;
    parameters.featureAngle = 90.0;
    parameters.featureEdgeSmoothing = true;
    parameters.restoreDimensions = true;
    parameters.laplacianIterations = 0;
    parameters.laplacianRelaxation = 0.1;
    parameters.removeSpikes = true;
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(parameters);

    Mesh* mesh = deps_ ? scene::defaultMesh(deps_->sceneModel) : nullptr;
    if (mesh && mesh->polyData) {
        smoother.smooth(mesh->polyData);
        if (mesh->mapper)
            mesh->mapper->Modified();
    }
    VtkWidget* viewport = deps_ ? deps_->viewport : nullptr;
    if (viewport && viewport->sceneLayer() && viewport->sceneLayer()->renderer() && viewport->renderWindow())
        viewport->renderWindow()->Render();
}

void SmoothingTool::analyzeDefaultMesh()
{
    Mesh* mesh = deps_ ? scene::defaultMesh(deps_->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() < 1)
        return;
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(mesh->polyData);
    const std::uint64_t run = sentinel_->generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    publishReport(MeshNoiseReport {});

    std::shared_ptr<AliveSentinel> sentinel = sentinel_;
    QThreadPool::globalInstance()->start([sentinel, copy, run]() {
        const MeshNoiseReport report = estimateSurfaceNoise(copy);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || !isNewest(*sentinel, run))
            return;
        QMetaObject::invokeMethod(
            app,
            [sentinel, run, report]() {
                if (isNewest(*sentinel, run))
                    publishReport(report);
            },
            Qt::QueuedConnection);
    });
}
