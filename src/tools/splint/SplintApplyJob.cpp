/*
 * Runs one whole-mesh edit in the background and records its result as a command. startSplintApply
 * first goes through the refusals that need no worker, each ending in a finished call, then copies
 * the mesh and hands a job to the runner. The work step sees only that copy, while stillCurrent
 * compares the live mesh with the revision noted at the start. The result then passes to onResult,
 * which builds and executes the command, or the job ends in onStopped with a status text. The
 * job's callbacks share one SplintApplySteps.
 */
#include "tools/splint/SplintApplyJob.h"

#include "core/ICommand.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "tools/common/RecordedExecution.h"
#include "tools/splint/SplintToolContext.h"
#include "tools/splint/geometry/SplintInputChecks.h"
#include "tools/splint/geometry/SplintUnits.h"

#include <vtkPolyData.h>

#include <utility>

namespace splint {

namespace {

/// What the worker hands back: the new surface, or why the kernel refused.
struct SplintApplyOutcome {
    // Null means there is no new surface; errorKey then decides between the refusal text and the
    // general failure text.
    vtkSmartPointer<vtkPolyData> result;
    std::string errorKey;
};

std::string applyToolText(const char* key, const char* toolTitleKey)
{
    return Lang::tr(key).arg(Lang::tr(toolTitleKey)).toStdString();
}

std::string applyRefusalText(const char* toolTitleKey, const char* refusalKey)
{
    return Lang::tr("splint_input_refused_fmt")
        .arg(Lang::tr(toolTitleKey), Lang::tr(refusalKey))
        .toStdString();
}

std::string applyProgressText(const char* progressKey, int percent)
{
    return Lang::tr(progressKey).arg(percent).toStdString();
}

} // namespace

const char* stoppedStatusKey(ToolJobEnd end)
{
    switch (end) {
    case ToolJobEnd::Cancelled:
        return "status_cancelled_fmt";
    case ToolJobEnd::Stale:
        return "status_stale_fmt";
    default:
        return "status_failed_fmt"; // failed, locked history, no worker
    }
}

// A null context gives default-constructed services; the missing mesh is then reported by
// startSplintApply itself.
ToolJobServices splintJobServices(const SplintToolContext* context)
{
    ToolJobServices services;
    if (context) {
        services.dispatcher = context->dispatcher;
        services.commands = context->commands;
    }
    return services;
}

void startSplintApply(
    ToolJobRunner& runner, const SplintToolContext* context, SplintApplySteps steps, SplintApplyWork work)
{
    if (runner.running())
        return;
    const char* title = steps.toolTitleKey;
    Mesh* mesh = context ? scene::defaultMesh(context->sceneModel) : nullptr;
    if (!mesh || !mesh->polyData) {
        steps.finished(false, applyToolText("status_failed_no_mesh_fmt", title));
        return;
    }
    if (!steps.blockedMessage.empty()) {
        steps.finished(false, steps.blockedMessage);
        return;
    }
    // The kernel refuses such a model too; said here, the user learns why.
    if (const char* refusal = constructionRefusal(mesh->polyData)) {
        steps.finished(false, applyRefusalText(title, refusal));
        return;
    }
    // Checked before started() so that a request without a dispatcher ends in finished alone, with
    // no started before it.
    if (!context->dispatcher) {
        steps.finished(false, applyToolText("status_failed_fmt", title));
        return;
    }
    steps.started();

    // The deep copy lets the worker read a surface that main-thread edits cannot touch. The same
    // copy later goes to the command as its before surface.
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh->polyData);
    // Taken from the live mesh, not from the copy, because stillCurrent compares it with the live
    // mesh again.
    const SurfaceRevision revision = SurfaceRevision::of(mesh->polyData);
    const double unitFactor = unitFactorForMesh(snapshot);
    // This moves steps away, so anything read from it directly, such as started() above, has to
    // come before this line.
    auto shared = std::make_shared<SplintApplySteps>(std::move(steps));

    ToolJob<SplintApplyOutcome> job;
    job.work = [work = std::move(work), snapshot, unitFactor](const ToolJobControl& control) {
        control.progress(10);
        SplintApplyOutcome outcome;
        outcome.result = work(snapshot, unitFactor, &outcome.errorKey);
        control.progress(90);
        return outcome;
    };
    // Looks the default mesh up anew instead of keeping the pointer from the start, so a mesh that
    // was removed or replaced in the meantime counts as changed.
    job.stillCurrent = [context, revision] {
        Mesh* now = scene::defaultMesh(context->sceneModel);
        return now && revision.isCurrent(now->polyData);
    };
    job.onProgress = [shared](int percent) {
        shared->progress(percent, applyProgressText(shared->progressKey, percent));
    };
    job.onResult = [context, shared, snapshot, unitFactor](SplintApplyOutcome outcome) {
        const char* title = shared->toolTitleKey;
        // An empty errorKey means that work gave no reason, so the text falls back to the general
        // failure.
        if (!outcome.result) {
            shared->finished(false,
                outcome.errorKey.empty() ? applyToolText("status_failed_fmt", title)
                                         : applyRefusalText(title, outcome.errorKey.c_str()));
            return;
        }
        // A locked history, or a command that could not install its surface,
        // changes nothing: that is a failure, not an apply.
        if (!executeRecorded(
                context->commands, shared->command(snapshot, std::move(outcome.result), unitFactor))) {
            shared->finished(false, applyToolText("status_failed_fmt", title));
            return;
        }
        shared->finished(true, applyProgressText(shared->progressKey, 100));
    };
    job.onStopped = [shared](ToolJobEnd end, const std::string&) {
        shared->finished(false, applyToolText(stoppedStatusKey(end), shared->toolTitleKey));
    };
    snapshot = nullptr; // the job holds it now; the worker must find no other holder on this thread
    runner.start(std::move(job));
}

} // namespace splint
