#include "compare/LongitudinalAnalysisCoordinator.h"

#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "tools/common/ToolJob.h"
#include "tools/common/ToolJobPool.h"
#include "tools/headanalysis/HeadAnalysisEvents.h"

#include <QMetaObject>

#include <vtkPolyData.h>

#include <utility>

namespace {

/// The split of the head into front and back halves, as a fraction of its depth.
constexpr double kVolumeSplitFraction = 0.5;

} // namespace

LongitudinalAnalysisCoordinator::LongitudinalAnalysisCoordinator(EventBus* bus, SeriesProvider series,
    MeshProvider meshes, AnthropometrySink anthropometrySink, AsymmetrySink asymmetrySink,
    VolumeSink volumeSink, const QString& prefix, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , series_(std::move(series))
    , meshes_(std::move(meshes))
    , anthropometrySink_(std::move(anthropometrySink))
    , asymmetrySink_(std::move(asymmetrySink))
    , volumeSink_(std::move(volumeSink))
    , prefix_(prefix)
    , prefixUtf8_(prefix.toStdString())
    , dispatcher_(std::make_unique<QtMainThreadDispatcher>())
{
    if (!bus_)
        return;
    // The answers are posted even on the main thread: a backend that answers
    // within the publish call must not reach a table that the same run is
    // still filling, or one that the next run has cleared.
    asymmetrySubscription_ = bus_->subscribe<AsymmetryCalculatedEvent>([this](AsymmetryCalculatedEvent& e) {
        if (!ownsRequest(e.requestId))
            return;
        QMetaObject::invokeMethod(
            this, [this, answer = e] { takeAsymmetry(answer); }, Qt::QueuedConnection);
    });
    anthropometrySubscription_
        = bus_->subscribe<BasicAnthropometryCalculatedEvent>([this](BasicAnthropometryCalculatedEvent& e) {
              if (!ownsRequest(e.requestId))
                  return;
              QMetaObject::invokeMethod(
                  this, [this, answer = e] { takeAnthropometry(answer); }, Qt::QueuedConnection);
          });
}

LongitudinalAnalysisCoordinator::~LongitudinalAnalysisCoordinator()
{
    ++generation_;
    if (bus_) {
        bus_->unsubscribe(asymmetrySubscription_);
        bus_->unsubscribe(anthropometrySubscription_);
    }
    // The runners go before the dispatcher they post through; late workers find them gone.
    volumeJobs_.clear();
}

QString LongitudinalAnalysisCoordinator::asymmetryRequestId(
    const QString& prefix, std::uint64_t generation, int index)
{
    return QStringLiteral("%1-asym-%2-%3").arg(prefix).arg(generation).arg(index);
}

QString LongitudinalAnalysisCoordinator::anthropometryRequestId(
    const QString& prefix, std::uint64_t generation, int index)
{
    return QStringLiteral("%1-anthro-%2-%3").arg(prefix).arg(generation).arg(index);
}

bool LongitudinalAnalysisCoordinator::ownsRequest(const std::string& requestId) const
{
    return requestId.compare(0, prefixUtf8_.size(), prefixUtf8_) == 0;
}

void LongitudinalAnalysisCoordinator::recompute()
{
    if (!bus_ || !series_ || !meshes_ || series_().isEmpty())
        return;
    const std::uint64_t run = ++generation_;
    pendingAsymmetry_.clear();
    pendingAnthropometry_.clear();
    volumeJobs_.clear();
    // A backend may change the series from inside a publish: read it again for every entry.
    for (int i = 0; i < series_().size(); ++i) {
        const LongitudinalScanEntry entry = series_().at(i);
        if (!entry.loaded)
            continue;
        const vtkSmartPointer<vtkPolyData> mesh = meshes_(i);
        if (!mesh || mesh->GetNumberOfPoints() == 0 || entry.key.isEmpty())
            continue;
        const QString asymmetryId = asymmetryRequestId(prefix_, run, i);
        pendingAsymmetry_.insert(asymmetryId, entry.key);
        bus_->publish(AsymmetryCalculationRequestedEvent {asymmetryId.toStdString(), mesh, mesh});
        const QString anthropometryId = anthropometryRequestId(prefix_, run, i);
        pendingAnthropometry_.insert(anthropometryId, entry.key);
        bus_->publish(
            BasicAnthropometryCalculationRequestedEvent {anthropometryId.toStdString(), mesh, mesh});
        startVolumeJob(entry.key, mesh);
    }
}

void LongitudinalAnalysisCoordinator::takeAsymmetry(const AsymmetryCalculatedEvent& answer)
{
    const auto found = pendingAsymmetry_.constFind(QString::fromStdString(answer.requestId));
    if (found == pendingAsymmetry_.constEnd())
        return; // answered before, or asked by an earlier run
    const QString key = found.value();
    pendingAsymmetry_.erase(found);
    if (answer.success && asymmetrySink_) {
        const auto& m = answer.metricsA;
        asymmetrySink_(key, ScanAsymmetry {m[0], m[1], m[2], m[3]});
    }
}

void LongitudinalAnalysisCoordinator::takeAnthropometry(const BasicAnthropometryCalculatedEvent& answer)
{
    const auto found = pendingAnthropometry_.constFind(QString::fromStdString(answer.requestId));
    if (found == pendingAnthropometry_.constEnd())
        return;
    const QString key = found.value();
    pendingAnthropometry_.erase(found);
    if (answer.success && anthropometrySink_) {
        anthropometrySink_(key,
            ScanAnthropometry {
                answer.lengthMmA, answer.widthMmA, answer.circumferenceMmA, answer.cephalicIndexA});
    }
}

void LongitudinalAnalysisCoordinator::startVolumeJob(const QString& key, vtkPolyData* mesh)
{
    // The workspace may go on editing or replacing its mesh while the job runs.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    const std::uint64_t run = generation_;
    // The sink runs from a posted call, so that a sink that starts a new run
    // never destroys the runner that is still delivering.
    const auto deliver = [this, key, run](const headanalysis::MeshVolumeMetrics& metrics) {
        QMetaObject::invokeMethod(
            this,
            [this, key, run, metrics] {
                if (generation_ == run && volumeSink_)
                    volumeSink_(key, metrics);
            },
            Qt::QueuedConnection);
    };

    ToolJob<headanalysis::MeshVolumeMetrics> job;
    job.leaseHistory = false;
    job.work = [copy = std::move(copy)](const ToolJobControl&) {
        return headanalysis::computeMeshVolumeMetrics(copy, kVolumeSplitFraction);
    };
    job.stillCurrent = [this, run] { return generation_ == run; };
    job.onResult = deliver;
    // A computation that threw still ends: the workspace learns it with an all-zero, invalid result.
    job.onStopped = [deliver](ToolJobEnd end, const std::string&) {
        if (end == ToolJobEnd::Failed)
            deliver(headanalysis::MeshVolumeMetrics {});
    };
    auto runner = std::make_unique<ToolJobRunner>(
        ToolJobServices {dispatcher_.get(), nullptr, nullptr, qtPoolLaunch()});
    runner->start(std::move(job));
    volumeJobs_.push_back(std::move(runner));
}
