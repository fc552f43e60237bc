#pragma once

#include "core/ITool.h"
#include "tools/common/ToolJob.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/hsd/HsdJobServices.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class vtkPolyData;

/// Services of the flatten tool, filled by the tool container; kept by
/// pointer, not owned, valid for the handler's whole life.
struct HsdFlattenContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    IMainThreadDispatcher* dispatcher = nullptr; ///< where a run's outcome returns
};

/// What one flatten run produced.
struct HsdFlattenOutcome {
    bool ok = false;
    QImage image; ///< the full 300 DPI template; null unless ok
    QImage preview; ///< the template scaled to fit 620 x 620; null unless ok
    double widthMm = 0.0;
    double heightMm = 0.0;
    double meanDistortionPct = 0.0;
    double peakDistortionPct = 0.0;
    int holeCount = 0;
    std::string statusKey; ///< translation key of the outcome
};

/// The template caption: `format` (UTF-8) with %1 and %2 the width and height
/// in the current length unit (one decimal in mm, two in inches), %3 and %4
/// the mean and peak distortion with one decimal, %5 the hole count. Empty
/// for an empty format.
QString flattenCaption(const std::string& format, double widthMm, double heightMm, double meanPct,
    double peakPct, int holeCount);

/// The flatten pipeline on a shell the caller owns: isolate the inner skin,
/// reduce it to about 60,000 points, flatten it, smooth its contours and draw
/// the 300 DPI template (lengths in the caption in the current unit). Failures
/// come back as an outcome with `ok` false and a "hsd_flatten_err_*" key;
/// `cancel` (may be null) ends the run with "hsd_flatten_err_cancelled" at the
/// next check. May throw std::bad_alloc. Any thread (needs a QGuiApplication
/// for the texts).
HsdFlattenOutcome runFlattenPipeline(
    vtkPolyData* shell, const HsdFlattenGenerateRequestedEvent& request, const std::atomic<bool>* cancel);

/// The logic of the "Inner Surface Unwrap" step of the Head Socket Design
/// workspace (tool 61).
///
/// Generate (HsdFlattenGenerateRequestedEvent) copies the scene mesh
/// "default", publishes HsdFlattenStartedEvent and runs runFlattenPipeline on
/// one worker thread (a ToolJobRunner, without gate or history lease); the
/// outcome returns through the dispatcher and is
/// published as HsdFlattenReadyEvent. While a run is under way further
/// requests are ignored. A successful run keeps its template, any failed run
/// discards the kept one. Save (HsdFlattenSaveRequestedEvent) writes the kept
/// template as a PNG through the atomic file writer, so a failed save keeps
/// the old file; it answers with HsdFlattenSavedEvent. WorkspaceTeardownEvent
/// cancels a running run at once (its HsdFlattenReadyEvent says
/// "hsd_flatten_err_cancelled"; the worker's late outcome is dropped) and
/// drops the template. Nothing in the scene changes and nothing is undoable.
///
/// Every run ends in exactly one HsdFlattenReadyEvent: a worker that cannot
/// be started ("hsd_flatten_err_start") and a worker that throws (out of
/// memory: "hsd_flatten_err_memory") end as failed runs as well.
///
/// Main thread, except the worker. The destructor cancels the run without
/// waiting for its worker; an outcome that arrives afterwards is dropped.
class HsdFlattenHandler : public ITool {
public:
    /// Starts a worker running `job` (the default: a thread of its own).
    using WorkerLauncher = HsdWorkerLauncher;
    using Pipeline = std::function<HsdFlattenOutcome(
        vtkPolyData*, const HsdFlattenGenerateRequestedEvent&, const std::atomic<bool>*)>;

    explicit HsdFlattenHandler(HsdFlattenContext* context);
    ~HsdFlattenHandler() override;
    HsdFlattenHandler(const HsdFlattenHandler&) = delete;
    HsdFlattenHandler& operator=(const HsdFlattenHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes generate, save and workspace teardown once (workspace
    /// lifetime); later calls do nothing. The subscriptions end with the
    /// handler.
    void subscribeToEvents();

    void onGenerate(const HsdFlattenGenerateRequestedEvent& request);
    void onSave(const HsdFlattenSaveRequestedEvent& request);
    void onTeardown();

    bool isBusy() const { return runs_->running(); }
    /// The last successful run's full template; null when there is none.
    const QImage& keptTemplate() const { return kept_; }

    /// Test seams: how the worker is started and what it runs.
    void setWorkerLauncherForTesting(WorkerLauncher launcher);
    void setPipelineForTesting(Pipeline pipeline);

private:
    void finishRun(HsdFlattenOutcome outcome);
    ToolJobServices jobServices(WorkerLauncher launcher) const;
    void publishReady(const HsdFlattenOutcome& outcome);

    HsdFlattenContext* context_ = nullptr;
    bool subscribed_ = false;
    bool active_ = false;
    QImage kept_;
    Pipeline pipeline_;
    std::unique_ptr<ToolJobRunner> runs_; ///< the run's worker
    std::vector<std::uint64_t> subscriptions_;
};
