/*
 * Connects smoothing requests on the event bus to the smoother and keeps a roughness report up to
 * date. A normal request becomes an undoable SmoothingCommand that runs asynchronously between two
 * busy events, while the request without a command smooths the mesh in place before returning. A
 * newly loaded mesh or a replaced surface, including one installed by a finished command, starts
 * an analysis of a copy whose result is published as a report.
 */
#include "tools/smoothing/SmoothingTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/MeshEditingEvents.h"
#include "scene/MeshLookup.h"
#include "scene/SceneEvents.h"
#include "tools/common/MeshToolDependencies.h"
#include "tools/common/ToolJobPool.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/MeshNeighbourhood.h"
#include "tools/smoothing/SmoothingCommand.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/smoothing/SmoothingToolEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>

#include <utility>

namespace {

// Without a bus instance the report is dropped silently.
void publishReport(const MeshNoiseReport& report)
{
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(MeshSmoothingAnalysisCompletedEvent {report});
}

} // namespace

SmoothingTool::SmoothingTool(
    const MeshToolDependencies* dependencies, std::unique_ptr<ISmoothingStrategy> strategy)
    : deps_(dependencies)
    , analysisRunner_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
{
    setStrategy(std::move(strategy));
}

SmoothingTool::~SmoothingTool() = default;

// A null argument selects the standard strategy, so `strategy_` is never null after construction
// and requestParameters can use it unchecked.
void SmoothingTool::setStrategy(std::unique_ptr<ISmoothingStrategy> strategy)
{
    strategy_ = strategy ? std::move(strategy) : createSmoothingStrategy(0);
}

// The handlers capture `this`, so the tool must outlive their subscriptions.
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

// Positive `iterations` and `factor` override the preset, and the other settings stay. With the
// standard strategy, level 2, 25 iterations and factor 0 give 25 iterations with the preset's pass
// band 0.07 and limit 0.8. A level above 3 counts as 1, a negative one takes the strategy's
// default.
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
    // The command owns its smoother and a copy of the parameters, so a later setStrategy does not
    // affect it.
    auto command = std::make_unique<SmoothingCommand>(deps_->sceneModel, deps_->view(),
        std::make_unique<MeasurementPreservingSmoother>(), requestParameters(iterations, factor, level));
    // The panel says "applied" only once the smoothed surface is in place.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(SmoothingBusyEvent {true, false});
    // Captures nothing, so the closing busy event does not depend on this tool still existing.
    deps_->commands->executeCommandAsync(std::move(command), [](bool recorded) {
        if (auto bus = EventBus::TryGetInstance())
            bus->publish(SmoothingBusyEvent {false, recorded});
    });
}

// Bypasses the strategy: apart from the two arguments, the values equal row 1 of the standard
// presets. The arguments are taken as they are, so zero does not mean "keep the preset" as it does
// in requestParameters.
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
        // The points moved inside the same polydata object, so the mapper is marked as changed
        // before the render below.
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
    // The job reads its own copy, so the scene's mesh can be edited while the analysis runs.
    vtkSmartPointer<vtkPolyData> copy = deepCopyPolyData(mesh->polyData);
    // The newest analysis wins: the report of the one still running is dropped.
    analysisRunner_.cancel();
    // The zero report withdraws the previous recommendation, which described another surface,
    // until the new result arrives.
    publishReport(MeshNoiseReport {});

    ToolJob<MeshNoiseReport> job;
    job.leaseHistory = false;
    // The lambda holds the smart pointer, which keeps the copy alive for as long as the job needs
    // it.
    job.work = [copy = std::move(copy)](const ToolJobControl&) { return estimateSurfaceNoise(copy); };
    job.onResult = [](MeshNoiseReport report) { publishReport(report); };
    analysisRunner_.start(std::move(job));
}
