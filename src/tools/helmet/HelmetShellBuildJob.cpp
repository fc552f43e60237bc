// The shell build step of the helmet shell pipeline: request gates on the
// main thread, the solid shell with its checks on the global pool, and the
// completion that shows "helmetShell" and records the check in the session.

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/CommandManager.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/ProductMeshCheck.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <sstream>

// Everything the build needs, gathered before the work starts, so that the pool thread reads
// neither the scene nor the session.
struct HelmetShellPipelineHandler::ShellBuildJob {
    vtkSmartPointer<vtkPolyData> innerSurface;
    vtkSmartPointer<vtkPolyData> liner;
    vtkSmartPointer<vtkPolyData> scan;
    double wallMm = 0.0;
    bool withOpenings = true;
    std::vector<std::array<double, 3>> strapSlotSeeds; ///< none or exactly two, left ear first
};

namespace {

/// The built shell and its check, as the job hands them back.
struct ShellBuildDone {
    ShellBuildOutcome outcome;
    HelmetShellCheck check;
};

// A missing mesh, one without poly data and one with no points all count as absent.
bool hasPoints(const Mesh* mesh)
{
    return mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0;
}

int flag(bool value)
{
    return value ? 1 : 0;
}

// Scalar colouring is switched off because it would override the plain colour set below. The shell
// is not pickable, so picks reach what lies behind it. A mesh without an actor is left alone.
void styleShell(Mesh& shell)
{
    if (!shell.actor)
        return;
    shell.actor->SetVisibility(1);
    shell.actor->SetPickable(0);
    if (auto* mapper = vtkPolyDataMapper::SafeDownCast(shell.actor->GetMapper())) {
        mapper->ScalarVisibilityOff();
        mapper->Update();
    }
    vtkProperty* property = shell.actor->GetProperty();
    property->SetColor(0.58, 0.64, 0.78);
    property->SetOpacity(0.9);
    property->SetAmbient(0.2);
    property->SetSpecular(0.25);
    property->EdgeVisibilityOff();
}

} // namespace

void HelmetShellPipelineHandler::requestShellBuild(const ShellBuildRequestedEvent& request)
{
    // Has to run before the snapshot: if the target changed, it clears the zones, liner and inner
    // shell flags, and the gate below then refuses the stale surfaces.
    invalidateTargetIfChanged("kabuk öncesi denetim");
    HelmetSession& session = HelmetSession::instance();
    const HelmetSessionState state = session.snapshot();
    Mesh* inner = meshByName("helmetShellInner");
    Mesh* liner = meshByName("helmetLiner");
    // The missing offset step is named first: without it the scan is irrelevant.
    if (!state.shellInnerApplied || !hasPoints(inner) || !state.linerApplied || !hasPoints(liner))
        return rejectShellBuild("hel_err_shell_need_offset");
    Mesh* scan = meshByName("default");
    if (!hasPoints(scan))
        return rejectShellBuild("hel_err_shell_no_scan");
    // The last gate, because it takes the busy state: the refusals above have nothing to give
    // back, while from here on the run must end in endBusy or a cancel. A locked history is
    // refused with the same key as a running step.
    if (!tryBeginBusy("hel_busy_shell"))
        return rejectShellBuild("hel_err_busy");

    // A width of 0 or less keeps the session's wall. A request of 5.0 is stored first and read
    // back below, so the job and the session use the same value.
    if (request.wallMm > 0.0) {
        HelmetDesignParameters params = session.snapshot().params;
        params.wallMm = request.wallMm;
        session.setDesignParameters(params);
    }
    ShellBuildJob job;
    job.wallMm = session.snapshot().params.wallMm;
    job.withOpenings = request.withOpenings;
    job.innerSurface = deepCopyPolyData(inner->polyData);
    job.scan = deepCopyPolyData(scan->polyData);
    job.liner = deepCopyPolyData(liner->polyData);
    job.strapSlotSeeds = helmet::shellbuild::strapSlotSeeds(meshModule_ ? meshModule_->getHeadMarkerHandler() : nullptr);
    ToolJob<ShellBuildDone> build = stepJob<ShellBuildDone>("shell");
    // The work captures only the job and not the handler, so it cannot touch members from the pool
    // thread. The result goes through onResult to finishShellBuild.
    build.work = [job = std::move(job)](const ToolJobControl& control) {
        ShellBuildDone done;
        done.outcome = runShellBuildJob(job, control, done.check);
        return done;
    };
    build.onResult = [this](ShellBuildDone done) { finishShellBuild(std::move(done.outcome), done.check); };
    shellBuildJob_.start(std::move(build));
}

// Does not end the busy state or alter the stored shell: the refused request never took that
// state, and when the refusal is for being busy, it belongs to another step.
void HelmetShellPipelineHandler::rejectShellBuild(const std::string& errorKey)
{
    HelmetSession::instance().appendLog("Kabuk isteği reddedildi: " + trTurkish(errorKey));
    publishStatus();
    ShellBuildFinishedEvent answer;
    answer.error = errorKey;
    publish(std::move(answer));
}

// Fills the outcome and, through the reference, the check. Progress runs from the 10 published by
// tryBeginBusy to 20 and 70 here, then 90 in finishShellBuild.
ShellBuildOutcome HelmetShellPipelineHandler::runShellBuildJob(
    const ShellBuildJob& job, const ToolJobControl& control, HelmetShellCheck& check)
{
    control.progress(20);
    ShellBuildOutcome outcome;
    helmet::shellbuild::buildShell(job.innerSurface, job.liner, job.scan, job.wallMm, job.withOpenings,
        job.strapSlotSeeds, outcome, check);
    // A closed solid is what the product check says of the shell; the parts
    // are counted by the rail measurement of the finished helmet.
    if (check.ok && outcome.shell)
        check.watertight = check.watertight
            && mesh::isProductSolid(mesh::checkProductMesh(outcome.shell, {.expectedParts = 0}));
    control.progress(70);
    return outcome;
}

// Warnings are logged before the outcome is judged, so they are kept for failed builds too. The
// session is written before the status is published, because listeners such as
// updateShellVisibility read it from a snapshot.
void HelmetShellPipelineHandler::finishShellBuild(ShellBuildOutcome outcome, const HelmetShellCheck& check)
{
    HelmetSession& session = HelmetSession::instance();
    for (const std::string& warning : outcome.warnings)
        session.appendLog("Kabuk: " + warning);

    // A failure answers with the figures 0 and the flags false.
    const auto fail = [&](const char* logLine, const char* errorKey) {
        // Replaces any earlier shell result, so a failed rebuild does not leave the previous shell
        // recorded as valid.
        session.setShellBuilt(false);
        session.appendLog(logLine);
        publishStatus();
        ShellBuildFinishedEvent answer;
        answer.error = errorKey;
        answer.warnings = outcome.warnings;
        publish(std::move(answer));
        endBusy(false);
    };
    if (!check.ok)
        return fail("Kabuk üretimi başarısız", "hel_err_shell_failed");

    publish(BackgroundTaskProgressEvent {90});
    // addSceneMesh returns null for missing poly data, so a check that says ok without a shell
    // also ends as a failure.
    Mesh* shown = addSceneMesh("helmetShell", outcome.shell);
    if (!shown)
        return fail("Kabuk mesh kaydı başarısız", "hel_err_shell_scene");
    styleShell(*shown);
    // Recorded only once the mesh is in the scene, so the session does not claim a shell that
    // could not be shown.
    session.setShellResult(check);
    std::ostringstream line;
    line << "Kabuk üretildi vents=" << outcome.vents << " openArea=" << outcome.openAreaFraction
         << " watertight=" << flag(check.watertight) << " noCompression=" << flag(check.noCompression)
         << " minClearance=" << check.minClearanceMm << " minWall=" << check.minWallMm
         << " minWallOk=" << flag(check.minWallOk);
    session.appendLog(line.str());

    publishStatus();
    publish(helmet::shellbuild::builtShellEvent(outcome, check));
    renderViewport();
    endBusy(true);
}
