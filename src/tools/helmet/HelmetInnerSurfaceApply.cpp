// The inner surface step of the helmet shell pipeline: liner and shell inner
// surface offset from the target, with automatic zones when it has none.

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/CommandManager.h"
#include "scene/Mesh.h"
#include "tools/helmet/HelmetInnerSurfaceApplyCommand.h"
#include "tools/helmet/geometry/LinerOffset.h"

#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cstdio>

// What the work hands to finishInnerSurface. `failure` covers only the preparation of the target;
// a failed offset shows in `offset` itself. The state from before the request travels along for
// the undo of the command.
struct HelmetShellPipelineHandler::InnerSurfaceOutcome {
    enum class Failure { None, AutoZones, Curvature };
    Failure failure = Failure::None;
    std::string errorKey; ///< of an automatic zones failure
    LinerOffsetResult offset;
    vtkSmartPointer<vtkPolyData> targetCopy;
    bool apply = true;
    double linerMm = 10.0;
    HelmetPipelineState beforeState;
};

namespace {

// Null-tolerant test for a point array by name.
bool hasPointArray(vtkPolyData* mesh, const char* name)
{
    return mesh && mesh->GetPointData() && mesh->GetPointData()->GetArray(name);
}

} // namespace

// Answers a refusal that comes before the busy state is taken, so it must not end it. The flags
// for existing inner surfaces are left to the caller.
void HelmetShellPipelineHandler::rejectInnerSurface(const std::string& errorKey)
{
    HelmetSession::instance().appendLog("Offset reddedildi: " + trTurkish(errorKey));
    publishStatus();
    publish(InnerSurfaceFinishedEvent {false, errorKey, 0, false});
}

// Counterpart for failures after the busy state was taken: clears the liner and inner surface
// flags with the count, reports, and ends the busy state. Calling it without holding that state
// would end someone else's.
void HelmetShellPipelineHandler::failInnerSurface(const std::string& errorKey, const std::string& logLine)
{
    HelmetSession& session = HelmetSession::instance();
    session.setInnerSurfaces(false, false, 0);
    session.appendLog(logLine);
    publishStatus();
    publish(InnerSurfaceFinishedEvent {false, errorKey, 0, false});
    endBusy(false);
}

void HelmetShellPipelineHandler::requestInnerSurface(const InnerSurfaceApplyRequestedEvent& request)
{
    HelmetSession& session = HelmetSession::instance();
    // Captured before the new foam thickness is written below, so that the command is given the
    // earlier thickness as its state to return to.
    const HelmetPipelineState beforeState = session.capturePipelineState();
    const double linerMm = request.linerMm;
    // The range is 6 to 13 mm with a margin of 1e-9 for rounding: 5.9999999995 passes, 5.99 does
    // not. Written as a negation so that NaN is refused too.
    if (!(linerMm >= 5.999999999 && linerMm <= 13.000000001)) {
        rejectInnerSurface("hel_err_foam_range");
        return;
    }
    HelmetDesignParameters design = session.snapshot().params;
    design.linerMm = linerMm;
    // The thickness is kept from here on, even when a later check refuses the request.
    session.setDesignParameters(design);

    Mesh* target = targetMesh();
    if (!target || !target->polyData || target->polyData->GetNumberOfPoints() < 1) {
        // Without a target no inner surface can belong to it, so the flags are cleared. The busy
        // refusal below leaves them, since the existing surfaces may still be valid.
        session.setInnerSurfaces(false, false, 0);
        rejectInnerSurface("hel_zone_err_no_helmet");
        return;
    }
    if (!tryBeginBusy("hel_busy_liner_offset")) {
        rejectInnerSurface("hel_err_busy");
        return;
    }

    // Identifies the state of the live target, so that arrays cached by the work are tied to this
    // geometry.
    const MeshStateKey targetKey = meshStateKey(target->polyData);
    auto targetCopy = vtkSmartPointer<vtkPolyData>::New();
    targetCopy->DeepCopy(target->polyData);
    vtkSmartPointer<vtkPolyData> scanCopy;
    // The scan is optional: without one the copy stays null and the offset runs without a scan to
    // keep clear of.
    if (Mesh* scan = meshByName("default"); scan && scan->polyData && scan->polyData->GetNumberOfPoints() > 0) {
        scanCopy = vtkSmartPointer<vtkPolyData>::New();
        scanCopy->DeepCopy(scan->polyData);
    }
    const HelmetZoneParams params = zoneParamsFrom(zoneParams_);
    HelmetHeadFrame frame;
    std::string frameErrorKey;
    const bool frameOk = buildHeadFrame(frame, frameErrorKey); // needed only when the target has no zones
    const bool apply = request.apply;
    ToolJob<InnerSurfaceOutcome> job = stepJob<InnerSurfaceOutcome>("inner surface");
    // Works on copies and captured values only. The cache is the exception: it is shared with the
    // handler, so that curvature and zone results can be reused.
    job.work = [targetCopy = std::move(targetCopy), scanCopy = std::move(scanCopy), linerMm, apply, params,
                   frame, frameOk, frameErrorKey, targetKey, cache = zoneArrayCache_,
                   beforeState](const ToolJobControl& control) {
        InnerSurfaceOutcome outcome;
        outcome.targetCopy = targetCopy;
        outcome.apply = apply;
        outcome.linerMm = linerMm;
        outcome.beforeState = beforeState;
        control.progress(30);
        try {
            // Three cases: without a clearance array the zones are computed first, with clearance
            // but no curvature only the curvature is added, and with both the offset starts
            // directly. The arrays are written into the copy, not into the live target.
            if (!hasPointArray(targetCopy, "helmetClearanceMm")) {
                // Bands the zones step would refuse must not slip in through the automatic zones.
                std::string errorKey = frameErrorKey;
                bool ok = frameOk;
                if (ok && !clampHelmetZoneParams(params).withinLimits) {
                    ok = false;
                    errorKey = "hel_err_bands_inconsistent";
                }
                if (ok)
                    ok = computeZonesAndClearance(targetCopy, params, frame, targetKey, *cache, errorKey);
                if (!ok) {
                    outcome.failure = InnerSurfaceOutcome::Failure::AutoZones;
                    outcome.errorKey = errorKey;
                }
            } else if (!hasPointArray(targetCopy, "curvatureK2") && !ensureCurvature(targetCopy, targetKey, *cache)) {
                outcome.failure = InnerSurfaceOutcome::Failure::Curvature;
            }
            if (outcome.failure == InnerSurfaceOutcome::Failure::None) {
                control.progress(60);
                LinerOffsetOptions options;
                options.foamMm = linerMm;
                options.concaveFactor = 0.8;
                options.minClearanceMm = 1.0;
                options.contactFloorMm = 0.5;
                outcome.offset = computeLinerOffset(targetCopy, options, scanCopy);
                control.progress(90);
            }
        } catch (const std::exception&) {
            // An exception is reported as a failed offset: the failure is reset and the result
            // emptied, so the finish step takes its offset surface branch.
            outcome.failure = InnerSurfaceOutcome::Failure::None;
            outcome.offset = LinerOffsetResult {};
        }
        return outcome;
    };
    job.onResult = [this](InnerSurfaceOutcome outcome) { finishInnerSurface(std::move(outcome)); };
    innerSurfaceJob_.start(std::move(job));
}

// Applies the offset through an undoable command and starts the fit check afterwards. Preparation
// errors are sorted out first, since `offset` holds nothing usable then. Every way out ends the
// busy state, through failInnerSurface or at the end.
void HelmetShellPipelineHandler::finishInnerSurface(InnerSurfaceOutcome outcome)
{
    using Failure = InnerSurfaceOutcome::Failure;
    if (outcome.failure == Failure::AutoZones) {
        failInnerSurface(outcome.errorKey, "Offset auto-zones başarısız: " + trTurkish(outcome.errorKey));
        return;
    }
    if (outcome.failure == Failure::Curvature) {
        failInnerSurface("hel_err_curvature", "Offset başarısız: curvatureK2 yok");
        return;
    }
    const LinerOffsetResult& offset = outcome.offset;
    // Both surfaces are needed: a liner without its shell inner surface is treated as a failure.
    if (!offset.ok || !offset.liner || !offset.shellInner) {
        failInnerSurface("hel_err_offset_surface", "Offset buildInner başarısız");
        return;
    }
    auto command = std::make_unique<HelmetInnerSurfaceApplyCommand>(meshModule_, sceneView(), bus_, offset.liner,
        offset.shellInner, outcome.targetCopy, outcome.beforeState, offset.concaveClampedCount, outcome.linerMm);
    releaseExternalBusy();
    command->execute();
    // The command reports success through its history flag; one that changed nothing is not
    // recorded.
    bool applied = command->recordsInHistory();
    bool historyRefused = false;
    // Without a command manager the change stays applied, with no undo step.
    if (applied && commandManager_) {
        // Asked before the command is moved away, because reverting needs it still in hand.
        if (commandManager_->rejectIfHistoryLocked("pushCommand", command.get())) {
            // The history took no step: take the change back rather than leave it unrecorded.
            command->revertSilently();
            applied = false;
            historyRefused = true;
        } else {
            commandManager_->pushCommand(std::move(command));
        }
    }
    // Drawn after the history decision, so the view shows the final scene, whether applied or
    // reverted.
    renderViewport();
    if (historyRefused) {
        failInnerSurface("hel_err_busy", "Offset başarısız: " + trTurkish("hel_err_busy"));
        return;
    }
    if (!applied) {
        failInnerSurface("hel_err_offset_scene", "Offset mesh kaydı başarısız");
        return;
    }
    // Reached only once the change is applied and not taken back, so the remembered target is the
    // one these surfaces were made from.
    rememberTargetFingerprint();
    HelmetSession& session = HelmetSession::instance();
    if (offset.contactFloorApplied) {
        char line[160];
        std::snprintf(line, sizeof line, "Köpük %.1f mm; temas yüzeyi kafa dışında (%d köşe tabana yükseltildi)",
            outcome.linerMm, offset.contactFloorCount);
        session.appendLog(line);
    } else {
        session.appendLog("Temas tabanı uygulanmadı (tarama snapshot'ı yok)");
    }
    publishStatus();
    publish(InnerSurfaceFinishedEvent {true, std::string(), offset.concaveClampedCount, false});
    // Must precede the fit request: requestFitValidation takes the busy state itself and would
    // skip with a busy error while this step still holds it.
    endBusy(true);
    // `apply` decides only on the automatic fit check; the surfaces are in the scene either way.
    if (outcome.apply)
        publish(FitValidationRequestedEvent {"helmet-fit-auto"});
}
