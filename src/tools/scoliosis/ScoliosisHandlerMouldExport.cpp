/*
 * Exports the mould of the current brace design, and writes the design itself to a file or reads
 * it back. A mould export copies its inputs in the calling thread, then builds and writes in a
 * worker job. Both ways that job can end lead into finishMouldExport, which clears the running
 * flag, releases the busy state and reports. Design files are handled within the call, without a
 * job, and an import runs the analysis first if there is none yet.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/Lang.h"
#include "scene/ProductMeshCheckText.h"
#include "scene/ProductMeshSave.h"
#include "tools/scoliosis/geometry/DesignFiles.h"
#include "tools/scoliosis/MouldExportFiles.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <QByteArray>
#include <QString>

#include <vtkPolyData.h>

#include <utility>

namespace scoliosis {

namespace {

// The panel page of the shell and the exports; the design page for imports.
constexpr int kMouldExportPage = 7;
constexpr int kDesignImportPage = 3;

QString exchangeText(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// The value goes in through a single arg call, so a percent sign in a path is not read again as a
// placeholder.
std::string exchangeMessage(const char* key, const QString& value)
{
    return Lang::tr(key).arg(value).toStdString();
}

// What the worker hands back. written keeps its defaults when the build gave no solid, since
// nothing is written then.
struct MouldExportOutcome {
    MouldResult mould;
    MouldFilesWritten written;
};

} // namespace

// The order of the checks picks the message: a running export first, then a missing design, then
// blocking findings. An empty path returns without any status.
void ScoliosisHandler::exportMould(const std::string& path)
{
    if (path.empty())
        return;
    // A second request is dropped, not queued, and the first one goes on.
    if (mouldExportRunning_) {
        publishStatus(kMouldExportPage, true, trStd("scs_mfg_export_running"));
        return;
    }
    // A running mould job counts as no design yet, even while rectifiedReady() holds.
    if (mouldRunning_ || !rectifiedReady()) {
        publishStatus(kMouldExportPage, false, trStd("scs_design_first"));
        return;
    }
    // A finding about the shell alone blocks the brace, not its mould.
    if (exportBlockFlags(validateCurrentDesign(), shellCurrent(), rectifiedReady()).mould) {
        publishStatus(kMouldExportPage, false, trStd("scs_export_blocked"));
        return;
    }

    // Cleared in finishMouldExport. A job end that did not go through there would leave later
    // exports refused as still running.
    mouldExportRunning_ = true;
    // Copying the struct copies just the pointer to fullTorso. Without the DeepCopy below, the
    // worker and the handler would share one vtkPolyData.
    RectifiedTorso input = rectified_;
    // The worker reads only the full torso; it gets a copy of its own.
    if (rectified_.fullTorso) {
        input.fullTorso = vtkSmartPointer<vtkPolyData>::New();
        input.fullTorso->DeepCopy(rectified_.fullTorso);
    }
    // Taken by value, so edits made while the worker runs do not reach the exported mould.
    const BraceDesign design = design_;
    // Named once, in the language of the request, so the three files stay together.
    const MouldExportPaths paths = mouldExportPaths(exchangeText(path), Lang::currentLanguage());

    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisDesignBusyEvent {true});
    publishStatus(kMouldExportPage, true, trStd("scs_mfg_export_started"));

    ToolJob<MouldExportOutcome> job;
    job.leaseHistory = false;
    // The worker does not capture this; it reads its own copies, so the handler's members may
    // change meanwhile.
    job.work = [input = std::move(input), design, paths](const ToolJobControl&) {
        MouldExportOutcome outcome;
        outcome.mould = buildMould(input, design, true);
        if (outcome.mould.ok && outcome.mould.mould)
            outcome.written = writeMouldFiles(outcome.mould, paths);
        return outcome;
    };
    job.onResult = [this, path, paths](MouldExportOutcome outcome) {
        finishMouldExport(path, paths, std::move(outcome.mould), outcome.written);
    };
    // The stop text is not passed on; finishMouldExport gets default-made results instead.
    job.onStopped = [this, path, paths](ToolJobEnd, const std::string&) {
        finishMouldExport(path, paths, MouldResult {}, MouldFilesWritten {});
    };
    mouldExportJob_.start(std::move(job));
}

void ScoliosisHandler::finishMouldExport(const std::string& path, const MouldExportPaths& paths,
    MouldResult result, const MouldFilesWritten& written)
{
    mouldExportRunning_ = false;
    // The busy state is shared with the mould job. While that one runs, the false event is held
    // back.
    if (!mouldRunning_ && context_ && context_->bus)
        context_->bus->publish(ScoliosisDesignBusyEvent {false});

    const bool done = written.mould && written.trimLines;
    std::string message;
    if (done) {
        // Kept without the solid for the plan text and the report. A failed export leaves the
        // earlier result in place.
        exportMould_ = std::move(result);
        exportMould_.mould = nullptr;
        // STL and CSV are on disk, so the export is done; a plan that could
        // not be written is said, not hidden.
        const ortivex::io::WriteResult plan = ortivex::io::writeFileAtomically(
            paths.plan, QByteArray::fromStdString(manufacturingPlanText(exportMould_)));
        message = plan
            ? exchangeMessage("scs_mfg_export_done", exchangeText(path))
            : Lang::tr("scs_mfg_export_plan_failed").arg(exchangeText(path), plan.reason).toStdString();
    } else if (!written.mould && !written.check.detail.empty() && !written.check.passed) {
        message = mesh::refusedExportText(written.check, mouldProductCheckParams()).toStdString();
    } else if (!result.ok && !result.error.empty()) {
        message = trStd(result.error.c_str());
    } else {
        message = withWriteFailureReason(Lang::tr("scs_mfg_export_failed"), written.reason).toStdString();
    }
    publishStatus(kMouldExportPage, done, message);
    // Sent after failures too, so listeners must read the done flag.
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisExportedEvent {done, path, "mould"});
}

void ScoliosisHandler::exportDesignFile(const std::string& path)
{
    if (path.empty())
        return;
    // A valid design is enough here; no rectified torso is asked for.
    if (!design_.valid) {
        publishStatus(kMouldExportPage, false, trStd("scs_design_first"));
        return;
    }
    QString error;
    if (writeDesignFile(exchangeText(path), design_, clinical_, exchangeText(loadedScanName()), &error))
        publishStatus(kMouldExportPage, true, exchangeMessage("scs_design_file_written", exchangeText(path)));
    else
        publishStatus(kMouldExportPage, false, exchangeMessage("scs_design_file_failed", error));
}

void ScoliosisHandler::importDesignFile(const std::string& path)
{
    if (path.empty())
        return;
    // Read into locals, so a failed read or missing landmarks leave the handler's design and
    // clinical data as they were.
    BraceDesign design;
    ClinicalData clinical;
    QString error;
    if (!readDesignFile(exchangeText(path), &design, &clinical, &error)) {
        publishStatus(kDesignImportPage, false, exchangeMessage("scs_design_file_failed", error));
        return;
    }
    if (!landmarksEstimated_) {
        publishStatus(kDesignImportPage, false, trStd("scs_complete_align_analysis_first"));
        return;
    }
    // Must come before the analysis is published or run, so that both see the imported clinical
    // data.
    clinical_ = clinical;
    if (analysisReady_)
        publishAnalysis();
    else
        runAnalysis();
    // The clinical data stays taken over; without an analysis the design waits.
    if (!analysisReady_)
        return;
    design.valid = true;
    // A refused edit (a shell build runs) has reported why; no success after it.
    if (editDesign(design, true))
        publishStatus(kDesignImportPage, true, exchangeMessage("scs_design_file_loaded", exchangeText(path)));
}

} // namespace scoliosis
