#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/BraceEmboss.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisJobBodies.h"

#include <QString>

#include <vtkPolyData.h>

#include <utility>

// The mould job and the shell build: snapshots taken here on the main thread,
// the work on the runners' workers (ScoliosisJobBodies), the results
// installed back here. A runner drops what comes back after a cancel or the
// handler's end, so every callback below may use the handler freely.

namespace scoliosis {

namespace {

constexpr int kJobDesignPage = 3;
constexpr int kJobShellPage = 7;

QString trJobKey(const std::string& key)
{
    return Lang::tr(key.c_str());
}

} // namespace

void ScoliosisHandler::startMouldJob()
{
    mouldRerun_ = false;
    if (!design_.valid || !torso_ || !mouldInput_ || !landmarksEstimated_ || !analysisReady_) {
        clearMouldResults();
        refreshMouldViews();
        return;
    }
    if (mouldJob_.running()) { // one run at a time: the running one starts the next
        mouldRerun_ = true;
        return;
    }
    mouldRunning_ = true;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisDesignBusyEvent {true});

    RectifyInput input;
    // A copy of its own: the handler replaces or drops its input at will, and
    // a run it no longer waits for may still be reading.
    input.scan = deepCopyPolyData(mouldInput_);
    input.landmarks = analysisLandmarks_;
    input.curves = curves_;
    input.design = design_;
    input.profile = torsoProfile_;
    input.trim = true;
    ToolJob<MouldJobResult> job;
    job.leaseHistory = false;
    job.work = [input = std::move(input), normals = torsoNormals_, requestId = mouldRequestId_](
                   const ToolJobControl& control) {
        RectifyInput run = input;
        run.referenceNormals = normals.get();
        run.cancel = control.cancelFlag();
        return runMouldJob(run, requestId);
    };
    job.onResult = [this](MouldJobResult result) { finishMouldJob(std::move(result)); };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) { mouldJobStopped(end, detail); };
    mouldJob_.start(std::move(job));
}

void ScoliosisHandler::finishMouldJob(MouldJobResult result)
{
    mouldRunning_ = false;
    if (result.requestId != mouldRequestId_ || !design_.valid || !torso_) {
        // The scan or the design moved on while the run worked: its result is
        // dropped, and a run on the new input starts at once.
        if (mouldRerun_ || (design_.valid && torso_))
            startMouldJob();
        if (!mouldRunning_ && context_ && context_->bus)
            context_->bus->publish(ScoliosisDesignBusyEvent {false});
        return;
    }
    rectified_ = std::move(result.rectified);
    featureLayout_ = std::move(result.layout);
    rectifiedArea_ = result.rectifiedArea;
    padHeights_ = std::move(result.padHeights);
    strapLevels_ = std::move(result.strapLevels);
    mapData_ = std::move(result.mapData);
    mould_ = std::move(result.mould);
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisManufacturingPlanEvent {mould_});
    if (!rectifiedReady())
        publishStatus(kJobDesignPage, false, trJobKey(rectified_.error).toStdString());
    refreshMouldViews();
    if (mouldRerun_) {
        startMouldJob(); // busy, the design announcement and a queued shell carry over
        if (mouldRunning_)
            return;
        // The rerun lacked its inputs and cleared the results: the chain ends here.
    }
    endMouldChain();
}

void ScoliosisHandler::endMouldChain()
{
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisDesignBusyEvent {false});
    if (announceDesign_) {
        announceDesign_ = false;
        if (rectifiedReady()) {
            publishStatus(kJobDesignPage, true,
                Lang::tr("scs_design_generated")
                    .arg(ortivex::measure::lengthValue(rectified_.maxPressureMm, 1),
                        ortivex::measure::lengthValue(rectified_.maxReliefMm, 1))
                    .toStdString());
        } else {
            const std::string key
                = rectified_.error.empty() ? std::string("scs_design_failed") : rectified_.error;
            publishStatus(kJobDesignPage, false, trJobKey(key).toStdString());
        }
    }
    if (shellQueued_) {
        shellQueued_ = false;
        buildShell();
    }
}

void ScoliosisHandler::mouldJobStopped(ToolJobEnd end, const std::string& detail)
{
    // A worker that never started or that threw (out of memory on a huge
    // scan) ends the chain and its busy state with a word for the user; the
    // results of the last good run stay.
    mouldRunning_ = false;
    mouldRerun_ = false;
    shellQueued_ = false;
    announceDesign_ = false;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisDesignBusyEvent {false});
    if (end == ToolJobEnd::LaunchFailed)
        publishStatus(kJobDesignPage, false,
            Lang::tr("scs_job_start_failed").arg(QString::fromStdString(detail)).toStdString());
    else if (end == ToolJobEnd::Failed)
        publishStatus(kJobDesignPage, false, trStd("scs_design_failed"));
}

void ScoliosisHandler::clearMouldResults()
{
    rectified_ = RectifiedTorso {};
    featureLayout_ = BraceFeatureLayout {};
    rectifiedArea_ = 0.0;
    padHeights_.clear();
    strapLevels_.clear();
    mapData_.reset();
    mould_ = MouldResult {};
}

void ScoliosisHandler::refreshMouldViews()
{
    updateBracePreview();
    publishDesignChanged();
    publishMapData();
    requestSection(sectionLevel_);
    publishValidation();
    requestRender();
}

void ScoliosisHandler::buildShell()
{
    if (mouldRunning_) {
        shellQueued_ = true;
        publishStatus(kJobShellPage, true, trStd("scs_shell_waiting_mould"));
        return;
    }
    if (!rectifiedReady()) {
        publishStatus(kJobShellPage, false, trStd("scs_design_first"));
        return;
    }
    bool idle = false;
    if (!shellRunning_.compare_exchange_strong(idle, true)) {
        publishStatus(kJobShellPage, true, trStd("scs_shell_already_running"));
        return;
    }
    shellCancel_ = false;

    const BraceEmboss& emboss = design_.emboss;
    std::vector<Polygon2D> outlines;
    if (emboss.enabled && !emboss.text.empty())
        outlines = embossTextOutlines(emboss.text, emboss.letterHeight); // the font system: main thread
    ShellJobInput input = makeShellJobInput(rectified_, featureLayout_, design_, std::move(outlines));

    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisShellBusyEvent {true});
    publishStatus(kJobShellPage, true,
        Lang::tr("scs_shell_building_start")
            .arg(ortivex::measure::lengthValue(design_.shell.wall, 1), QStringLiteral("0"))
            .toStdString());

    ToolJob<ShellJobOutcome> job;
    job.leaseHistory = true; // no undo or redo may change the scene or the design underneath
    job.work = [input = std::move(input)](const ToolJobControl& control) {
        const ShellProgress progress = [&control](int percent, const std::string& key) {
            control.progress(packShellProgress(percent, key));
        };
        return runShellJob(input, progress, control.cancelFlag());
    };
    job.onProgress = [this](int packed) {
        const auto [percent, key] = unpackShellProgress(packed);
        postShellProgress(percent, key);
    };
    job.onResult = [this](ShellJobOutcome outcome) {
        finishShellJob(std::move(outcome.result), outcome.design, outcome.embossFailed);
    };
    job.onStopped = [this](ToolJobEnd end, const std::string& detail) { shellJobStopped(end, detail); };
    shellJob_.start(std::move(job));
}

void ScoliosisHandler::shellJobStopped(ToolJobEnd end, const std::string& detail)
{
    // The runner has given the lease back already.
    shellRunning_ = false;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisShellBusyEvent {false});
    switch (end) {
    case ToolJobEnd::Cancelled:
        publishStatus(kJobShellPage, false, trStd("scs_shell_cancelled"));
        break;
    case ToolJobEnd::HistoryLocked:
        publishStatus(kJobShellPage, false,
            Lang::tr("scs_shell_build_failed").arg(Lang::tr("scs_shell_err_history_locked")).toStdString());
        break;
    case ToolJobEnd::LaunchFailed:
        publishStatus(kJobShellPage, false,
            Lang::tr("scs_job_start_failed").arg(QString::fromStdString(detail)).toStdString());
        break;
    case ToolJobEnd::Failed:
    case ToolJobEnd::Stale:
        publishStatus(kJobShellPage, false,
            Lang::tr("scs_shell_build_failed").arg(QString::fromStdString(detail)).toStdString());
        break;
    }
}

void ScoliosisHandler::finishShellJob(ShellResult result, const BraceDesign& builtDesign, bool embossFailed)
{
    shellRunning_ = false;
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisShellBusyEvent {false});
    if (shellCancel_ || result.error == kShellCancelled) {
        publishStatus(kJobShellPage, false, trStd("scs_shell_cancelled"));
        return;
    }
    if (!result.shell || !result.error.empty()) {
        publishStatus(kJobShellPage, false,
            Lang::tr("scs_shell_build_failed").arg(trJobKey(result.error)).toStdString());
        return;
    }
    if (!(builtDesign == design_)) {
        publishStatus(kJobShellPage, false, trStd("scs_shell_design_changed"));
        return;
    }
    if (!executeMeshCommand(result.shell, "ScoliosisShellCommand", nullptr)) {
        // The history refused the change: the working mesh is not the shell,
        // so nothing of the shell state may claim it.
        publishStatus(kJobShellPage, false,
            Lang::tr("scs_shell_build_failed").arg(Lang::tr("scs_shell_err_install")).toStdString());
        return;
    }
    shellMesh_ = currentMesh();
    shellCellCount_ = shellMesh_ ? shellMesh_->GetNumberOfCells() : 0;
    shellDesign_ = builtDesign;
    shellWatertight_ = result.watertight;
    if (result.rebuiltWithSmoothedRims)
        qInfo("Brace shell: built a second time with its rims smoothed, the first wall's faces crossed");
    if (result.faultPairsLeft > 0)
        qWarning("Brace shell: %lld face pairs still cross or are turned over, the first at %.1f, %.1f, %.1f mm",
            static_cast<long long>(result.faultPairsLeft), result.faultPlace[0], result.faultPlace[1],
            result.faultPlace[2]);
    if (Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr))
        mesh->volumeApplied = true;
    publishMeshInfo();
    updateOverlayVisibility();

    QString message = Lang::tr(result.watertight ? "scs_shell_built_closed" : "scs_shell_built_open")
                          .arg(ortivex::measure::lengthValue(design_.shell.wall, 1),
                              ortivex::measure::count(result.shellTriangles));
    if (featureLayout_.holeCount + featureLayout_.strapSlotCount != 0)
        message += QLatin1Char(' ')
            + Lang::tr("scs_shell_built_features")
                  .arg(QString::number(featureLayout_.holeCount),
                      QString::number(featureLayout_.strapSlotCount));
    if (embossFailed)
        message += QLatin1Char(' ') + Lang::tr("scs_shell_emboss_failed");
    message += QLatin1Char(' ') + Lang::tr("scs_undo_hint");
    publishShellMetrics(message.toStdString());
    publishDesignChanged();
    publishValidation();
    requestRender();
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisShellBuiltEvent {result.watertight, result.shellTriangles});
}

void ScoliosisHandler::postShellProgress(int percent, const std::string& stageKey)
{
    // Runs on the main thread: the runner carries the worker's report here
    // while the build is its current job.
    if (!shellRunning_)
        return;
    publishStatus(kJobShellPage, true,
        Lang::tr("scs_shell_progress").arg(QString::number(percent), trJobKey(stageKey)).toStdString());
}

} // namespace scoliosis
