#include "tools/volume/VolumeHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/IMainThreadDispatcher.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "viewport/VtkWidget.h"

#include <vtkPolyData.h>

#include <string_view>
#include <system_error>
#include <utility>

namespace {

std::string volumeToolText(const char* key)
{
    return Lang::tr(key).arg(Lang::tr("tool_volume")).toStdString();
}

std::string volumePercentText(int percent)
{
    return Lang::tr("volume_status_fmt").arg(percent).toStdString();
}

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

} // namespace

/// What a job hands back to the main thread.
struct VolumeHandler::JobResult {
    vtkSmartPointer<vtkPolyData> shell; ///< null on failure
    vtkSmartPointer<vtkPolyData> extra;
    vtkMTimeType stamp = 0; ///< the mesh's modification time at the start
    bool composed = false; ///< the worker composer already made the final surface
    long long openEdges = 0; ///< the shell was built but left open at this many edges
    std::uint64_t generation = 0;
};

VolumeHandler::VolumeHandler(const VolumeToolContext& context)
    : context_(context)
    , strategy_(createVolumeCompositionStrategy(""))
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

VolumeHandler::~VolumeHandler()
{
    alive_->store(false);
    cancelRequested_.store(true);
    waitForJob();
}

ortivex::ISceneView* VolumeHandler::view() const
{
    if (context_.sceneView)
        return context_.sceneView;
    return context_.viewport ? context_.viewport->sceneView() : nullptr;
}

void VolumeHandler::waitForJob()
{
    if (pendingJob_.valid())
        pendingJob_.wait();
}

void VolumeHandler::subscribeToEvents()
{
    if (subscribed_ || !context_.bus)
        return;
    subscribed_ = true;
    EventBus& bus = *context_.bus;
    bus.subscribe<VolumeWallThicknessChangedEvent>(
        [this](VolumeWallThicknessChangedEvent& e) { settings_.wallThickness = e.thickness; });
    bus.subscribe<VolumeGradientModeEvent>([this](VolumeGradientModeEvent& e) {
        settings_.gradientEnabled = e.enabled;
        settings_.gradientMin = e.minThickness;
        settings_.gradientMax = e.maxThickness;
        settings_.gradientTransition = e.falloff;
    });
    bus.subscribe<VolumeFinishChainModeEvent>(
        [this](VolumeFinishChainModeEvent& e) { settings_.finishChain = e.enabled; });
    bus.subscribe<VolumeRimBulgeChangedEvent>(
        [this](VolumeRimBulgeChangedEvent& e) { settings_.rimBulge = e.value; });
    bus.subscribe<VolumeRimResolutionChangedEvent>(
        [this](VolumeRimResolutionChangedEvent& e) { settings_.rimResolution = e.value; });
    bus.subscribe<VolumeApplyRequestedEvent>([this](VolumeApplyRequestedEvent&) { handleApply(); });
    bus.subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { onTeardown(); });
}

void VolumeHandler::setWorkspace(const std::string& workspaceName)
{
    // The helmet design strategy is chosen for exactly that workspace name.
    setStrategy(createVolumeCompositionStrategy(workspaceName));
}

void VolumeHandler::setStrategy(std::unique_ptr<IVolumeCompositionStrategy> strategy)
{
    if (!strategy)
        return;
    strategy_ = std::move(strategy);
    settings_.taperEdges = std::string_view(strategy_->name()) == "HSD" ? 1 : 0;
}

void VolumeHandler::onTeardown()
{
    // The locks belong to this workspace's shell: the next patient's export must not find them.
    clearLidLockMeshes();
    cancelRequested_.store(true);
    busy_.store(false);
    settings_.gradientEnabled = false;
    settings_.finishChain = false;
}

void VolumeHandler::publishFinished(bool success, const std::string& message)
{
    context_.bus->publish(VolumeApplyFinishedEvent {success, message});
}

void VolumeHandler::handleApply()
{
    if (!context_.bus || !context_.commandManager || !context_.dispatcher)
        return;
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true))
        return;
    cancelRequested_.store(false);
    const std::uint64_t generation = ++generation_;
    context_.bus->publish(VolumeApplyStartedEvent {});

    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData) {
        busy_.store(false);
        publishFinished(false, volumeToolText("status_failed_no_mesh_fmt"));
        return;
    }
    const vtkMTimeType stamp = mesh->polyData->GetMTime();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh->polyData);

    auto [base, extra] = strategy_->splitInput(copy);
    if (!hasPoints(base)) {
        busy_.store(false);
        publishFinished(false, volumeToolText("status_failed_empty_surface_fmt"));
        return;
    }
    VolumeShellSettings settings = settings_;
    settings.finishChain = settings_.finishChain && !hasPoints(extra);
    context_.bus->publish(VolumeApplyProgressEvent {5, volumePercentText(5)});

    // After a teardown cleared busy a job may still run: one job at a time.
    waitForJob();
    VolumeEdgeExclusion exclude = strategy_->gradientBoundaryExclusion();
    VolumeWorkerComposer composer = strategy_->workerComposer();
    IMainThreadDispatcher* dispatcher = context_.dispatcher;
    try {
        pendingJob_ = std::async(std::launch::async,
            [this, alive = alive_, dispatcher, base = base, extra = extra, settings, stamp, generation,
                exclude = std::move(exclude), composer = std::move(composer)]() {
                JobResult result;
                result.extra = extra;
                result.stamp = stamp;
                result.generation = generation;
                try {
                    VolumeJobOutcome outcome = runVolumeJob(
                        base, extra, settings, kMaxEdgeLengthMm, exclude, composer, &cancelRequested_);
                    result.shell = outcome.shell;
                    result.composed = outcome.composed;
                    result.openEdges = outcome.openEdges;
                } catch (...) {
                    // A failing kernel ends the apply as a failure; busy is released there.
                    result.shell = nullptr;
                    result.composed = false;
                }
                dispatcher->post([this, alive, result = std::move(result)]() {
                    if (alive->load())
                        finishApply(result);
                });
            });
    } catch (const std::system_error&) {
        busy_.store(false);
        publishFinished(false, volumeToolText("status_failed_fmt"));
    }
}

void VolumeHandler::finishApply(const JobResult& result)
{
    if (result.generation != generation_) {
        // A job that a teardown cancelled and a newer apply has replaced: it
        // still ends as cancelled but leaves the newer apply's state alone.
        publishFinished(false, volumeToolText("status_cancelled_fmt"));
        return;
    }
    busy_.store(false);
    if (!context_.bus)
        return;
    if (cancelRequested_.load()) {
        publishFinished(false, volumeToolText("status_cancelled_fmt"));
        return;
    }
    if (result.openEdges > 0) {
        publishFinished(false,
            Lang::tr("volume_status_open_fmt")
                .arg(Lang::tr("tool_volume"))
                .arg(static_cast<qlonglong>(result.openEdges))
                .toStdString());
        return;
    }
    if (!hasPoints(result.shell)) {
        publishFinished(false, volumeToolText("status_failed_fmt"));
        return;
    }
    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData || mesh->polyData->GetMTime() != result.stamp) {
        publishFinished(false, volumeToolText("status_stale_fmt"));
        return;
    }
    vtkSmartPointer<vtkPolyData> surface
        = result.composed ? result.shell : strategy_->compose(result.shell, result.extra);
    if (!hasPoints(surface)) {
        publishFinished(false, volumeToolText("status_failed_fmt"));
        return;
    }
    // The shell's locks reach the export only with the accepted apply.
    auto command = std::make_unique<ApplyVolumePolyDataCommand>(
        context_.meshModule, view(), std::move(surface), strategy_->takeComposedLocks());
    // A locked history (or a command that could not apply) changed nothing.
    if (!context_.commandManager->executeCommand(std::move(command))) {
        publishFinished(false, volumeToolText("status_failed_fmt"));
        return;
    }
    publishFinished(true, volumePercentText(100));
}
