// The zones and clearance step of the helmet shell pipeline: request checks,
// head frame, the job on the global pool and its completion.

#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/CommandManager.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "tools/helmet/HelmetZonesApplyCommand.h"
#include "viewport/VtkWidget.h"

#include <vtkMath.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <optional>

// Carries a job's result to finishZones. targetCopy is the mesh the job wrote its arrays to;
// beforeState dates from the request, not from the job's end.
struct HelmetShellPipelineHandler::ZonesOutcome {
    std::string requestId;
    bool ok = false;
    std::string errorKey;
    vtkSmartPointer<vtkPolyData> targetCopy;
    HelmetPipelineState beforeState;
};

namespace {

using Vec3 = std::array<double, 3>;

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

/// Unit vector of v, or zero when v is shorter than 1e-12.
Vec3 unitOrZero(Vec3 v)
{
    if (vtkMath::Normalize(v.data()) < 1e-12)
        return {0.0, 0.0, 0.0};
    return v;
}

Vec3 crossOf(const Vec3& a, const Vec3& b)
{
    Vec3 c;
    vtkMath::Cross(a.data(), b.data(), c.data());
    return c;
}

/// Degrees between a unit (or zero) axis and a world axis; 180 for a zero axis.
double angleToDeg(const Vec3& axis, const Vec3& world)
{
    if (vtkMath::Norm(axis.data()) < 1e-12)
        return 180.0;
    // Rounding can put the dot product of two unit vectors just past 1, say 1.0000000002, where
    // acos gives NaN; the clamp makes that 0 degrees. An axis pointing the opposite way gives 180.
    return vtkMath::DegreesFromRadians(std::acos(std::clamp(vtkMath::Dot(axis.data(), world.data()), -1.0, 1.0)));
}

// The first marker of the type in list order decides; a second one is not looked at. The caller
// rules out a null handler.
std::optional<Vec3> firstMarkerOfType(HeadMarkerHandler* handler, int type)
{
    for (const auto& marker : handler->markers) {
        if (marker && static_cast<int>(marker->type) == type)
            return scene::headMarkerWorldPosition(marker);
    }
    return std::nullopt;
}

} // namespace

HelmetZoneParams HelmetShellPipelineHandler::zoneParamsFrom(const ZoneParamValues& values)
{
    HelmetZoneParams params;
    params.activeMinMm = values.activeMinMm;
    params.activeMaxMm = values.activeMaxMm;
    params.passiveMinMm = values.passiveMinMm;
    params.passiveMaxMm = values.passiveMaxMm;
    params.smoothSigmaMm = values.smoothSigmaMm;
    params.growthLowMm = 1.0;
    params.growthHighMm = 4.0;
    return params;
}

// Up is the normal of the plane through both ears and the front landmark, forward runs from the
// ear midpoint to that landmark, and lateral completes the set. frame is written only after the
// last check has passed, so a refusal leaves it as it was.
bool HelmetShellPipelineHandler::buildHeadFrame(HelmetHeadFrame& frame, std::string& errorKey) const
{
    Mesh* scan = meshByName("default");
    if (!scan || !scan->polyData || scan->polyData->GetNumberOfPoints() < 1) {
        errorKey = "hel_err_no_scan_zones";
        return false;
    }
    HeadMarkerHandler* markers = meshModule_ ? meshModule_->getHeadMarkerHandler() : nullptr;
    std::optional<Vec3> left, right, nasion;
    if (markers) {
        left = firstMarkerOfType(markers, HeadMarker::LeftEar);
        right = firstMarkerOfType(markers, HeadMarker::RightEar);
        nasion = firstMarkerOfType(markers, HeadMarker::Orbitale);
        if (!nasion)
            nasion = firstMarkerOfType(markers, HeadMarker::Landmark1);
        if (!nasion)
            nasion = firstMarkerOfType(markers, HeadMarker::Landmark0);
    }
    if (!left || !right || !nasion) {
        errorKey = "hel_err_markers_missing";
        return false;
    }
    double bounds[6];
    scan->polyData->GetBounds(bounds);
    const Vec3 centre {(bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0, (bounds[4] + bounds[5]) / 2.0};
    // The operand order fixes the sign. With left (-70, 0, 0), right (70, 0, 0) and nasion (0, 90,
    // 0) the product is (0, 0, 12600), so up is +z. With the ears exchanged it is -z, and a head
    // centre 50 mm above them projects to -50, which the check below refuses.
    const Vec3 up = unitOrZero(crossOf(minus(*right, *left), minus(*nasion, *left)));
    const Vec3 mid {((*left)[0] + (*right)[0]) / 2.0, ((*left)[1] + (*right)[1]) / 2.0, ((*left)[2] + (*right)[2]) / 2.0};
    // The head's centre more than 1 mm below the landmark plane: the ears are swapped.
    if (vtkMath::Dot(up.data(), up.data()) >= 0.5 && vtkMath::Dot(minus(centre, mid).data(), up.data()) < -1.0) {
        errorKey = "hel_err_ears_swapped";
        return false;
    }
    const Vec3 toNasion = minus(*nasion, mid);
    const double along = vtkMath::Dot(toNasion.data(), up.data());
    const Vec3 forward = unitOrZero({toNasion[0] - along * up[0], toNasion[1] - along * up[1], toNasion[2] - along * up[2]});
    // Taken from the other two axes, since the ear line is not square to forward when the front
    // landmark sits off centre. Forward +y and up +z give +x.
    const Vec3 lateral = unitOrZero(crossOf(forward, up));
    frame.upAxis = up;
    frame.forwardAxis = forward;
    frame.lateralAxis = lateral;
    const double worst = std::max({angleToDeg(lateral, {1.0, 0.0, 0.0}), angleToDeg(forward, {0.0, 1.0, 0.0}),
        angleToDeg(up, {0.0, 0.0, 1.0})});
    // A frame close to the world axes becomes exactly those axes: a worst angle of 2.5 degrees
    // snaps, 3.5 keeps the measured frame. The origin stays at the ear midpoint either way.
    if (worst <= 3.0) {
        frame.lateralAxis = {1.0, 0.0, 0.0};
        frame.forwardAxis = {0.0, 1.0, 0.0};
        frame.upAxis = {0.0, 0.0, 1.0};
    }
    frame.origin = mid;
    frame.headMeshFingerprint = meshStateKey(scan->polyData);
    frame.headMesh = vtkSmartPointer<vtkPolyData>::New();
    // The job reads this copy on a pool thread, so later edits of the scene head cannot reach it.
    frame.headMesh->DeepCopy(scan->polyData);
    return true;
}

// For refusals made before the busy state is taken, so there is nothing to release. The session's
// zones-applied flag is left as it was.
void HelmetShellPipelineHandler::rejectZones(const std::string& requestId, const std::string& errorKey)
{
    HelmetSession::instance().appendLog(
        "Zone/clearance reddedildi: " + trTurkish(errorKey) + " requestId=" + requestId);
    publishStatus();
    publish(HelmetZonesAppliedEvent {requestId, false, errorKey, false});
}

void HelmetShellPipelineHandler::requestZones(const HelmetZonesApplyRequestedEvent& request)
{
    const std::string& requestId = request.requestId;
    HelmetSession& session = HelmetSession::instance();
    // Captured before the requested values are stored, so that undoing the finished command goes
    // back past them.
    const HelmetPipelineState beforeState = session.capturePipelineState();

    // The requested values are kept even when the request is refused below.
    storeZoneParams(
        {request.activeMinMm, request.activeMaxMm, request.passiveMinMm, request.passiveMaxMm, request.smoothSigmaMm});

    Mesh* target = targetMesh();
    if (!target || !target->polyData || target->polyData->GetNumberOfPoints() < 1) {
        const std::string key = "hel_zone_err_no_helmet";
        session.setZonesApplied(false);
        session.appendLog("Zone/clearance başarısız: " + trTurkish(key) + " requestId=" + requestId);
        publishStatus();
        publish(HelmetZonesAppliedEvent {requestId, false, key, false});
        return;
    }
    const HelmetZoneParams params = zoneParamsFrom(zoneParams_);
    // The clamp serves only as a test here: a request outside the limits is refused, and the
    // clamped values are not used in its place.
    if (!clampHelmetZoneParams(params).withinLimits) {
        rejectZones(requestId, "hel_err_bands_inconsistent");
        return;
    }
    HelmetHeadFrame frame;
    std::string frameError;
    if (!buildHeadFrame(frame, frameError)) {
        rejectZones(requestId, frameError);
        return;
    }
    // Last of the checks, because once it succeeds endBusy has to follow; finishZones calls it on
    // each of its paths.
    if (!tryBeginBusy("hel_busy_zones")) {
        rejectZones(requestId, "hel_err_busy");
        return;
    }

    const MeshStateKey targetKey = meshStateKey(target->polyData);
    auto targetCopy = vtkSmartPointer<vtkPolyData>::New();
    targetCopy->DeepCopy(target->polyData);
    ToolJob<ZonesOutcome> job = stepJob<ZonesOutcome>("zones");
    // The lambda captures what it needs and not this, so the work does not go through the handler.
    // The outcome refers to the same mesh copy the arrays are written to.
    job.work = [targetCopy = std::move(targetCopy), params, frame, targetKey, cache = zoneArrayCache_,
                   requestId, beforeState](const ToolJobControl& control) {
        control.progress(40);
        ZonesOutcome outcome {requestId, false, std::string(), targetCopy, beforeState};
        // A throw becomes an ordinary failed outcome, so finishZones still answers the request and
        // ends the busy state.
        try {
            outcome.ok = computeZonesAndClearance(targetCopy, params, frame, targetKey, *cache, outcome.errorKey);
        } catch (const std::exception&) {
            outcome.ok = false;
            outcome.errorKey = "hel_err_zone_map";
        }
        control.progress(80);
        return outcome;
    };
    job.onResult = [this](ZonesOutcome outcome) { finishZones(std::move(outcome)); };
    zonesJob_.start(std::move(job));
}

void HelmetShellPipelineHandler::finishZones(ZonesOutcome outcome)
{
    HelmetSession& session = HelmetSession::instance();
    if (!outcome.ok) {
        session.setZonesApplied(false);
        session.appendLog(
            "Zone/clearance başarısız: " + trTurkish(outcome.errorKey) + " requestId=" + outcome.requestId);
        publishStatus();
        publish(HelmetZonesAppliedEvent {outcome.requestId, false, outcome.errorKey, false});
        endBusy(false);
        return;
    }
    auto command = std::make_unique<HelmetZonesApplyCommand>(
        meshModule_, sceneView(), bus_, outcome.targetCopy, outcome.beforeState, outcome.requestId);
    releaseExternalBusy();
    // Executed before it is offered to the history, because only a command that changed the target
    // may be recorded.
    command->execute();
    bool applied = command->recordsInHistory();
    std::string errorKey;
    if (applied && commandManager_) {
        // Asked while the command is still owned here: after the move into pushCommand it could no
        // longer be taken back.
        if (commandManager_->rejectIfHistoryLocked("pushCommand", command.get())) {
            // The history took no step: take the change back rather than leave it unrecorded.
            command->revertSilently();
            applied = false;
            errorKey = "hel_err_busy";
        } else {
            commandManager_->pushCommand(std::move(command));
        }
    }
    renderViewport();
    if (applied) {
        rememberTargetFingerprint();
    } else {
        // Empty here means execute itself declined: the target is gone or its point count no
        // longer matches, for example 11,500 points now against 12,000 in the result.
        if (errorKey.empty())
            errorKey = "hel_err_target_changed";
        else
            session.appendLog("Zone/clearance başarısız: " + trTurkish(errorKey) + " requestId=" + outcome.requestId);
        session.setZonesApplied(false);
    }
    publishStatus();
    publish(HelmetZonesAppliedEvent {outcome.requestId, applied, errorKey, false});
    endBusy(applied);
}
