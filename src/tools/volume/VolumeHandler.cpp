#include "tools/volume/VolumeHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/ProductMeshCheck.h"
#include "scene/ProductMeshCheckText.h"
#include "tools/common/UserReason.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "tools/volume/VolumeRequestEvents.h"
#include "viewport/VtkWidget.h"

#include <QStringList>
#include <QtGlobal>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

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

/// FNV-1a over the bytes of an array's values.
void hashArray(std::uint64_t& h, vtkDataArray* array)
{
    if (!array)
        return;
    const auto* bytes = static_cast<const unsigned char*>(array->GetVoidPointer(0));
    const auto size = static_cast<std::size_t>(array->GetNumberOfValues()) * array->GetDataTypeSize();
    for (std::size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
}

/// The content of a surface (points and triangles), the same for the copies
/// that undo and redo put back.
std::uint64_t surfaceContentKey(vtkPolyData* mesh)
{
    std::uint64_t h = 14695981039346656037ULL;
    if (!mesh)
        return h;
    if (vtkPoints* points = mesh->GetPoints())
        hashArray(h, points->GetData());
    if (vtkCellArray* polys = mesh->GetPolys()) {
        hashArray(h, polys->GetOffsetsArray());
        hashArray(h, polys->GetConnectivityArray());
    }
    return h;
}

/// The walls kept for a later apply with another thickness.
constexpr std::size_t kKeptWalls = 4;

} // namespace

/// What a job hands back to the main thread.
struct VolumeHandler::JobResult {
    VolumeJobOutcome outcome; ///< its shell null on failure
    vtkSmartPointer<vtkPolyData> extra;
    double statedMinimumMm = 0.0; ///< the wall the shell states to its export's check (0: none)
};

VolumeHandler::VolumeHandler(const VolumeToolContext& context)
    : context_(context)
    , strategy_(createVolumeCompositionStrategy(""))
    , runner_(ToolJobServices {context.dispatcher, context.commandManager, nullptr, {}})
{
}

VolumeHandler::~VolumeHandler() = default;

ortivex::ISceneView* VolumeHandler::view() const
{
    if (context_.sceneView)
        return context_.sceneView;
    return context_.viewport ? context_.viewport->sceneView() : nullptr;
}

void VolumeHandler::waitForJob()
{
    ToolJobRunner::waitForWorkers(std::chrono::hours(1));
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
    bus.subscribe<VolumeCancelRequestedEvent>([this](VolumeCancelRequestedEvent&) { cancelApply(); });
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
    const bool helmet = std::string_view(strategy_->name()) == "HSD";
    settings_.taperEdges = helmet ? 1 : 0;
    // The helmet's rims round off, but its wall never goes below the export gate's limit there.
    settings_.taperMinWallMm = helmet ? kHelmetRimMinWallMm : 0.0;
}

void VolumeHandler::onTeardown()
{
    // The locks belong to this workspace's shell: the next patient's export must not find them.
    clearLidLockMeshes();
    runner_.cancel();
    builtWalls_.clear();
    settings_.gradientEnabled = false;
    settings_.finishChain = false;
}

void VolumeHandler::cancelApply()
{
    if (runner_.running())
        runner_.cancel();
}

vtkSmartPointer<vtkPolyData> VolumeHandler::surfaceBeforeWall(vtkPolyData* mesh) const
{
    if (builtWalls_.empty() || !mesh)
        return nullptr;
    const std::uint64_t key = surfaceContentKey(mesh);
    for (const BuiltWall& wall : builtWalls_)
        if (wall.shellKey == key)
            return wall.surface;
    return nullptr;
}

void VolumeHandler::publishFinished(bool success, const std::string& message)
{
    context_.bus->publish(VolumeApplyFinishedEvent {success, message});
}

void VolumeHandler::publishCompositionFailure()
{
    // The strategy's own reason (an extension it could not join), else the plain failure.
    const std::string key = strategy_->takeCompositionFailureKey();
    publishFinished(false, volumeToolText(key.empty() ? "status_failed_fmt" : key.c_str()));
}

void VolumeHandler::handleApply()
{
    if (!context_.bus || !context_.commandManager || !context_.dispatcher || runner_.running())
        return;
    context_.bus->publish(VolumeApplyStartedEvent {});

    Mesh* mesh = scene::defaultMesh(context_.meshModule);
    if (!mesh || !mesh->polyData) {
        publishFinished(false, volumeToolText("status_failed_no_mesh_fmt"));
        return;
    }
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);
    // A new thickness rebuilds the wall from the surface before the wall:
    // walling the walled solid would give a wall inside a wall.
    vtkSmartPointer<vtkPolyData> before;
    if (mesh->volumeApplied) {
        before = surfaceBeforeWall(mesh->polyData);
        if (!before) {
            publishFinished(false, volumeToolText("volume_status_walled_unknown_fmt"));
            return;
        }
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(before ? before.Get() : mesh->polyData.Get());

    auto [base, extra] = strategy_->splitInput(copy);
    if (!hasPoints(base)) {
        publishFinished(false, volumeToolText("status_failed_empty_surface_fmt"));
        return;
    }
    VolumeShellSettings settings = settings_;
    settings.finishChain = settings_.finishChain && !hasPoints(extra);
    context_.bus->publish(VolumeApplyProgressEvent {5, volumePercentText(5)});

    ToolJob<JobResult> job;
    // An undo meanwhile is allowed: it moves the mesh on and the result is dropped as stale.
    job.leaseHistory = false;
    job.work = [base = std::move(base), extra = std::move(extra), settings,
                   exclude = strategy_->gradientBoundaryExclusion(),
                   composer = strategy_->workerComposer()](const ToolJobControl& control) {
        const double edge = volumeJobEdgeLengthMm(base, settings, kMaxEdgeLengthMm);
        VolumeJobOutcome outcome
            = runVolumeJob(base, extra, settings, edge, exclude, composer, control.cancelFlag());
        return JobResult {std::move(outcome), extra, statedMinimumWallMm(settings)};
    };
    job.stillCurrent = [this, revision] {
        Mesh* now = scene::defaultMesh(context_.meshModule);
        return revision.isCurrent(now ? now->polyData.Get() : nullptr);
    };
    // The worker may build on the copy itself (the helmet's wall does): the
    // handler holds it only through the job, which lets go of it once the
    // worker has returned.
    job.onResult = [this, copy = std::move(copy)](JobResult result) { finishApply(std::move(result), copy); };
    job.onStopped = [this](ToolJobEnd end, const std::string&) {
        const char* key = end == ToolJobEnd::Cancelled ? "status_cancelled_fmt"
            : end == ToolJobEnd::Stale                 ? "status_stale_fmt"
                                                       : "status_failed_fmt";
        publishFinished(false, volumeToolText(key));
    };
    runner_.start(std::move(job));
}

void VolumeHandler::finishApply(JobResult result, vtkSmartPointer<vtkPolyData> builtFrom)
{
    if (result.outcome.openEdges > 0) {
        publishFinished(false,
            Lang::tr("volume_status_open_fmt")
                .arg(Lang::tr("tool_volume"))
                .arg(static_cast<qlonglong>(result.outcome.openEdges))
                .toStdString());
        return;
    }
    if (!hasPoints(result.outcome.shell)) {
        if (!result.outcome.failure.empty()) { // the job's own reason: refused input or a wall it could not build
            qWarning("Volume: no shell: %s (%s)", result.outcome.failure.key.c_str(),
                result.outcome.failure.detail.c_str());
            publishFinished(false,
                Lang::tr("volume_status_failed_reason_fmt")
                    .arg(Lang::tr("tool_volume"), userReasonText(result.outcome.failure))
                    .toStdString());
            return;
        }
        publishCompositionFailure();
        return;
    }
    vtkSmartPointer<vtkPolyData> surface
        = result.outcome.composed ? result.outcome.shell : strategy_->compose(result.outcome.shell, result.extra);
    if (!hasPoints(surface)) {
        publishCompositionFailure();
        return;
    }
    // The wall it was built with goes with the shell to its export, which
    // refuses a file whose wall is thinner anywhere.
    mesh::stateMinimumWall(surface, result.statedMinimumMm);
    const std::uint64_t shellKey = surfaceContentKey(surface);
    // The shell's locks reach the export only with the accepted apply.
    auto command = std::make_unique<ApplyVolumePolyDataCommand>(
        context_.meshModule, view(), std::move(surface), strategy_->takeComposedLocks());
    // A locked history (or a command that could not apply) changed nothing.
    if (!context_.commandManager->executeCommand(std::move(command))) {
        publishFinished(false, volumeToolText("status_failed_fmt"));
        return;
    }
    if (builtFrom) {
        builtWalls_.push_back({shellKey, builtFrom});
        if (builtWalls_.size() > kKeptWalls)
            builtWalls_.pop_front();
    }
    const double built = settings_.gradientEnabled ? std::max(settings_.gradientMin, settings_.gradientMax)
                                                   : settings_.wallThickness;
    context_.bus->publish(VolumeApplyFinishedEvent {true, volumePercentText(100), built, noticeText(result)});
}

std::string VolumeHandler::noticeText(const JobResult& result)
{
    if (result.outcome.faultsLeft.pairs > 0) {
        const auto& at = result.outcome.faultsLeft.place;
        qInfo("Volume: the rim closing left %lld crossing or turned-over faces (the first near %.1f, %.1f, %.1f mm); "
              "the kept shell: %s",
            static_cast<long long>(result.outcome.faultsLeft.pairs), at[0], at[1], at[2],
            result.outcome.shellCheck ? result.outcome.shellCheck->detail.c_str() : "searched, no crossing faces");
    }
    QStringList lines;
    if (result.outcome.droppedFarPoints > 0)
        lines << Lang::trForCount("volume_notice_far_points_fmt", result.outcome.droppedFarPoints)
                     .arg(static_cast<qlonglong>(result.outcome.droppedFarPoints));
    if (result.outcome.droppedRepeatedFaces > 0)
        lines << Lang::trForCount("volume_notice_repeated_faces_fmt", result.outcome.droppedRepeatedFaces)
                     .arg(static_cast<qlonglong>(result.outcome.droppedRepeatedFaces));
    if (result.outcome.shellCheck && !result.outcome.shellCheck->passed)
        lines << Lang::tr("volume_notice_not_a_product_fmt")
                     .arg(Lang::tr("tool_volume"),
                         mesh::productCheckText(*result.outcome.shellCheck, volumeShellCheckParams()));
    return lines.join(QLatin1Char('\n')).toStdString();
}
