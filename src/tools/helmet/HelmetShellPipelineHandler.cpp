/*
 * Connects the helmet steps to the event bus: requests start jobs, and events from other tools
 * lead to a check whether earlier results still match their mesh. Staleness is judged by
 * fingerprints of the target and of the head, and a mismatch clears the dependent results in
 * HelmetSession and publishes a status event. One busy flag admits a single step at a time and is
 * paired with the command manager's external busy state, so that a step begun with tryBeginBusy
 * must end in endBusy or be cancelled by resetSession. Listeners of the status event read the
 * session themselves, as updateShellVisibility does here.
 */
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/SceneEvents.h"
#include "scene/ShellEvents.h"
#include "tools/common/ToolJobPool.h"
#include "tools/crop/CropEvents.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/volume/VolumeEvents.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <QtDebug>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>

// The five runners deliver through the same dispatcher and launch on the same kind of pool.
// Nothing is subscribed yet; the handler reacts to events only after subscribeToEvents.
HelmetShellPipelineHandler::HelmetShellPipelineHandler(EventBus* bus, IMeshModule* meshModule, VtkWidget* viewport,
    CommandManager* commandManager)
    : bus_(bus)
    , meshModule_(meshModule)
    , viewport_(viewport)
    , commandManager_(commandManager)
    , zoneArrayCache_(std::make_shared<ZoneArrayCache>())
    , zonesJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , innerSurfaceJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , shellBuildJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , fitJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
    , railJob_(ToolJobServices {&dispatcher_, nullptr, nullptr, qtPoolLaunch()})
{
}

HelmetShellPipelineHandler::~HelmetShellPipelineHandler()
{
    // The subscribed handlers capture this, so they have to be gone before the object is.
    if (bus_) {
        for (std::uint64_t id : subscriptionIds_)
            bus_->unsubscribe(id);
    }
    // A job still running would otherwise leave the history locked for good.
    releaseExternalBusy();
}

// Keeps the id for the destructor. The bus is used unchecked, so callers must have made sure that
// there is one.
template <typename E>
void HelmetShellPipelineHandler::subscribe(std::function<void(E&)> handler)
{
    subscriptionIds_.push_back(bus_->subscribe<E>(std::move(handler)));
}

// The event carries no data, so the session has to be updated before this call.
void HelmetShellPipelineHandler::publishStatus() const { publish(HelmetDesignStatusChangedEvent {}); }

void HelmetShellPipelineHandler::subscribeToEvents()
{
    // A second call would run the handlers twice for one event, and without a bus the flag stays
    // unset, so a later call can still subscribe.
    if (subscribed_ || !bus_)
        return;
    subscribed_ = true;
    subscribe<HelmetZonesApplyRequestedEvent>([this](auto& e) { requestZones(e); });
    subscribe<InnerSurfaceApplyRequestedEvent>([this](auto& e) { requestInnerSurface(e); });
    subscribe<ShellBuildRequestedEvent>([this](auto& e) { requestShellBuild(e); });
    subscribe<FitValidationRequestedEvent>([this](auto& e) { requestFitValidation(e); });
    subscribe<RailShellMeasureRequestedEvent>([this](auto& e) { requestRailMeasurement(e); });
    subscribe<HelmetReportViewsRequestedEvent>([this](auto& e) { renderReportViews(e); });
    subscribe<HsdLidSeatDefinedEvent>([this](auto& e) { onLidSeatsDefined(e); });
    // The values are passed by position, so their order has to match the members of
    // ZoneParamValues.
    subscribe<ZoneClearanceParamsEvent>([this](auto& e) {
        storeZoneParams({e.activeMinMm, e.activeMaxMm, e.passiveMinMm, e.passiveMaxMm, e.smoothSigmaMm});
    });
    subscribe<HelmetZoneColorsToggleEvent>([this](auto& e) { onZoneColorsToggled(e.on); });
    // The tools below report only that they finished; whether the helmet results fall is decided
    // by comparing fingerprints. A failed run skips the check.
    subscribe<HsdHingeApplyFinishedEvent>([this](auto& e) {
        if (e.ok)
            checkBothSteps("menteşe");
    });
    subscribe<HsdLidSeamCutFinishedEvent>([this](auto& e) {
        if (e.ok)
            checkBothSteps("kapak kesiği");
    });
    subscribe<HsdHoleApplyFinishedEvent>([this](auto& e) {
        if (e.ok)
            checkBothSteps("delik");
    });
    subscribe<CropApplyFinishedEvent>([this](auto& e) {
        if (e.success)
            checkBothSteps("kırpma");
    });
    subscribe<DefaultMeshSurfaceReplacedEvent>([this](auto&) { checkBothSteps("yüzey değişti"); });
    subscribe<VolumeApplyFinishedEvent>([this](auto& e) { onVolumeApplied(e.success, e.wallMm); });
    // A last comparison at export time, so that results whose mesh has changed since are withdrawn
    // along with their approval.
    subscribe<HelmetExportPreflightEvent>([this](auto&) { checkBothSteps("export öncesi denetim"); });
    subscribe<HelmetExportFinishedEvent>([this](auto& e) { recordExport(e); });
    subscribe<HelmetOrthotistApprovalEvent>([this](auto& e) { onOrthotistApproval(e); });
    subscribe<HelmetSessionResetEvent>([this](auto&) { resetSession("Oturum sıfırlandı"); });
    subscribe<DefaultMeshLoadedEvent>(
        [this](auto&) { resetSession("Yeni tarama yüklendi — kask oturumu sıfırlandı"); });
    subscribe<CurrentPatientChangedEvent>([this](auto& e) {
        resetSession("Hasta değişti (" + e.patientId + ") — kask oturumu sıfırlandı");
    });
    // Also answers this handler's own status events. updateShellVisibility publishes nothing, so
    // this cannot loop.
    subscribe<HelmetDesignStatusChangedEvent>([this](auto&) { updateShellVisibility(); });
}

// ---------------------------------------------------------------------------
// Scene helpers

ortivex::ISceneView* HelmetShellPipelineHandler::sceneView() const
{
    return viewport_ ? viewport_->sceneView() : nullptr;
}

// The result may be null and has to be tested by the caller.
Mesh* HelmetShellPipelineHandler::meshByName(const std::string& name) const
{
    return findSceneMesh(meshModule_ ? meshModule_->getMeshHandler() : nullptr, name);
}

// The layer follows the commit flag, so the same call yields another mesh once the target has been
// committed as "default".
Mesh* HelmetShellPipelineHandler::targetMesh() const { return meshByName(currentHelmetTargetLayer()); }

void HelmetShellPipelineHandler::removeSceneMesh(const std::string& name)
{
    removeSceneMeshFrom(meshModule_ ? meshModule_->getMeshHandler() : nullptr, sceneView(), name);
}

// Null means that nothing was added; an empty name or missing poly data is refused before the
// scene is touched.
Mesh* HelmetShellPipelineHandler::addSceneMesh(const std::string& name, vtkPolyData* polyData)
{
    if (name.empty() || !polyData)
        return nullptr;
    return putSceneMesh(meshModule_ ? meshModule_->getMeshHandler() : nullptr, sceneView(), name, Mesh(polyData));
}

// The marker points at a spot on this shell and would mean nothing without it.
void HelmetShellPipelineHandler::removeMeasuredShell()
{
    removeSceneMesh("helmetShell");
    removeSceneMesh(kThinWallMarker);
}

// The old marker goes first, so a shell whose wall is now thick enough ends up with none. A new
// one appears only for a failed wall with a known place: a red ball of 4 mm radius, which picking
// ignores.
void HelmetShellPipelineHandler::showThinWallMarker(const HelmetShellCheck& shell)
{
    removeSceneMesh(kThinWallMarker);
    if (shell.minWallOk || !shell.minWallAtKnown)
        return;
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(shell.minWallAt.data());
    sphere->SetRadius(4.0);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(16);
    sphere->Update();
    Mesh* marker = addSceneMesh(kThinWallMarker, sphere->GetOutput());
    if (marker && marker->actor) {
        marker->actor->GetProperty()->SetColor(0.9, 0.1, 0.1);
        marker->actor->PickableOff();
    }
}

void HelmetShellPipelineHandler::renderViewport()
{
    if (viewport_ && viewport_->renderWindow())
        viewport_->renderWindow()->Render();
}

std::string HelmetShellPipelineHandler::trTurkish(const std::string& key)
{
    return Lang::tr(QStringLiteral("tr"), key.c_str()).toStdString();
}

// ---------------------------------------------------------------------------
// Invalidation and resets

void HelmetShellPipelineHandler::rememberTargetFingerprint()
{
    // A missing target yields a fingerprint of null, which invalidateTargetIfChanged has to cope
    // with.
    Mesh* target = targetMesh();
    zonesTargetFingerprint_ = meshFingerprint(target ? target->polyData.Get() : nullptr);
}

// Returns true only when results were withdrawn. Without a remembered mesh or applied zones there
// is nothing to compare. On a mismatch setZonesApplied(false) also clears the liner, inner shell,
// shell, rail and fit.
bool HelmetShellPipelineHandler::invalidateTargetIfChanged(const std::string& reason)
{
    if (!zonesTargetFingerprint_.mesh || !HelmetSession::instance().snapshot().zonesApplied)
        return false;
    Mesh* target = targetMesh();
    if (zonesTargetFingerprint_.matches(target ? target->polyData.Get() : nullptr))
        return false;
    HelmetSession& session = HelmetSession::instance();
    session.setZonesApplied(false);
    session.appendLog("Hedef mesh bölge/ofset sonrası değişti (" + reason
        + ") — bölge → ofset → kabuk yeniden çalıştırılmalı");
    // Forgets the mesh, so further checks return at once until a target is remembered again.
    zonesTargetFingerprint_.mesh = nullptr;
    publishStatus();
    return true;
}

// Compares the head the rail was measured on with the current "default" mesh. A missing mesh is
// compared as null instead of being skipped.
bool HelmetShellPipelineHandler::invalidateRailIfChanged(const std::string& reason)
{
    if (!HelmetSession::instance().snapshot().railMeasured)
        return false;
    Mesh* scan = meshByName("default");
    if (railHeadFingerprint_.matches(scan ? scan->polyData.Get() : nullptr))
        return false;
    HelmetSession& session = HelmetSession::instance();
    // Clears shell, rail, fit and approval in one locked step; the scene is tidied afterwards, so
    // the measured shell does not outlast its figures.
    session.invalidateRailMeasurement();
    removeMeasuredShell();
    railHeadFingerprint_.mesh = nullptr;
    session.appendLog("Rail ölçümü geçersiz (" + reason + ") — kabuk yeniden ölçülmeli (Ölç), onaylar sıfırlandı");
    publishStatus();
    return true;
}

// The two checks watch different things: the first the current target layer, the second the
// "default" head.
void HelmetShellPipelineHandler::checkBothSteps(const std::string& reason)
{
    invalidateTargetIfChanged(reason);
    invalidateRailIfChanged(reason);
}

void HelmetShellPipelineHandler::resetSession(const std::string& reason)
{
    // A cancelled job does not report its end, since stopStep returns early for it, so the busy
    // state is released and the finish announced here. Cancelling comes first, before another step
    // can be admitted.
    if (busy_.load()) {
        cancelSteps();
        releaseExternalBusy();
        busy_.store(false);
        publish(BackgroundTaskFinishedEvent {false});
    }
    HelmetSession& session = HelmetSession::instance();
    session.reset();
    // The reason goes in after the reset, which empties the log, and so stands below the reset's
    // own line.
    session.appendLog(reason);
    // A remembered head means that a rail shell was measured; its meshes belong to the old session
    // and leave the scene with it.
    if (railHeadFingerprint_.mesh) {
        removeMeasuredShell();
        railHeadFingerprint_.mesh = nullptr;
        railClearanceMesh_ = nullptr;
    }
    publishStatus();
}

void HelmetShellPipelineHandler::updateShellVisibility()
{
    Mesh* shell = meshByName("helmetShell");
    if (!shell || !shell->actor)
        return;
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    // A shell from the build step is shown; once the rail is measured it is hidden. With ok true
    // and railMeasured false this gives 1, in the other cases 0.
    const int wanted = state.shell.ok && !state.railMeasured ? 1 : 0;
    // Status events are frequent, so the view is rendered again only when the visibility really
    // changes.
    if (shell->actor->GetVisibility() == wanted)
        return;
    shell->actor->SetVisibility(wanted);
    renderViewport();
}

// ---------------------------------------------------------------------------
// Small event handlers

void HelmetShellPipelineHandler::onLidSeatsDefined(const HsdLidSeatDefinedEvent& event)
{
    // The list is replaced, not extended, and an event with defined false leaves it empty.
    lidSeats_.clear();
    if (!event.defined)
        return;
    for (const LidSeatEntry& entry : event.seats) {
        const LidLockFrame& frame = entry.seat.frame;
        LidSeat seat;
        seat.center = frame.origin;
        seat.axisU = frame.across;
        seat.axisV = frame.along;
        seat.axisW = frame.normal;
        lidSeats_.push_back(seat);
    }
}

// Keeps the values both in the handler and in the session. The session's parameters are read and
// written back whole, so the wall, liner and target factors survive.
void HelmetShellPipelineHandler::storeZoneParams(const ZoneParamValues& values)
{
    zoneParams_ = values;
    HelmetSession& session = HelmetSession::instance();
    HelmetDesignParameters params = session.snapshot().params;
    params.activeMinMm = values.activeMinMm;
    params.activeMaxMm = values.activeMaxMm;
    params.passiveMinMm = values.passiveMinMm;
    params.passiveMaxMm = values.passiveMaxMm;
    params.smoothSigmaMm = values.smoothSigmaMm;
    session.setDesignParameters(params);
}

void HelmetShellPipelineHandler::onZoneColorsToggled(bool on)
{
    Mesh* target = targetMesh();
    if (!target || !target->mapper)
        return;
    // Without the clearance array there is nothing to colour by, so a request to switch on still
    // leaves the scalars off.
    const bool hasClearance = target->polyData && target->polyData->GetPointData()
        && target->polyData->GetPointData()->GetArray("helmetClearanceMm");
    target->mapper->SetScalarVisibility(on && hasClearance ? 1 : 0);
    renderViewport();
}

void HelmetShellPipelineHandler::onVolumeApplied(bool success, double wallMm)
{
    // Runs before the success test, so a failed volume step that changed the head still withdraws
    // the rail result.
    invalidateRailIfChanged("hacim");
    if (!success)
        return;
    HelmetSession& session = HelmetSession::instance();
    if (wallMm > 0.0) {
        // The wall the report states is the one built, not the design default.
        HelmetDesignParameters params = session.snapshot().params;
        params.wallMm = wallMm;
        session.setDesignParameters(params);
    }
    // The measurement is requested only for a committed target, which is when the target lives in
    // "default".
    if (!session.snapshot().targetCommitted)
        return;
    // Asked for on a later turn of the event loop, and only while the handler lives.
    dispatcher_.post([this]() { publish(RailShellMeasureRequestedEvent {}); });
}

// Logs and announces the decision but does not store it. The name comes from the session, so it
// appears only if setOrthotistApproval has already recorded it.
void HelmetShellPipelineHandler::onOrthotistApproval(const HelmetOrthotistApprovalEvent& event)
{
    const HelmetSessionState state = HelmetSession::instance().snapshot();
    std::string line = "Ortezist onayı: ";
    line += event.approved ? "ONAYLANDI" : "RED / kaldırıldı";
    if (event.approved && !state.approverName.empty())
        line += " (" + state.approverName + ")";
    if (!event.note.empty())
        line += " — " + event.note;
    HelmetSession::instance().appendLog(line);
    publishStatus();
}

// ---------------------------------------------------------------------------
// Busy state and jobs

bool HelmetShellPipelineHandler::tryBeginBusy(const std::string& busyKey)
{
    bool expected = false;
    // The exchange tests and takes the flag in one step, so of two simultaneous requests only one
    // gets through.
    if (!busy_.compare_exchange_strong(expected, true))
        return false;
    if (commandManager_ && commandManager_->isHistoryLocked()) {
        // The flag was already taken above and has to be given back, or later steps would be
        // refused for good.
        busy_.store(false);
        publish(HistoryMutationRejectedEvent {busyKey.empty() ? "helmet" : busyKey, std::string()});
        return false;
    }
    // Ownership is noted only if the command manager accepted, so releaseExternalBusy ends only
    // what was begun here.
    if (commandManager_ && commandManager_->beginExternalBusy())
        holdsExternalBusy_ = true;
    const std::string labelKey = busyKey.empty() ? "hel_busy_helmet" : busyKey;
    publish(BackgroundTaskStartedEvent {Lang::tr(labelKey.c_str()).toStdString()});
    publish(BackgroundTaskProgressEvent {10});
    return true;
}

void HelmetShellPipelineHandler::releaseExternalBusy()
{
    if (!holdsExternalBusy_)
        return;
    // Cleared before the call, so a repeated release, for example from the destructor after
    // endBusy, does nothing.
    holdsExternalBusy_ = false;
    if (commandManager_)
        commandManager_->endExternalBusy();
}

// Everything is released before the finish is published, so a listener may start the next step
// from that event.
void HelmetShellPipelineHandler::endBusy(bool success)
{
    releaseExternalBusy();
    busy_.store(false);
    publish(BackgroundTaskFinishedEvent {success});
}

void HelmetShellPipelineHandler::stopStep(const char* step, ToolJobEnd end, const std::string& detail)
{
    // Ending the busy state here as well would announce a second finish and could release a step
    // started since the cancel.
    if (end == ToolJobEnd::Cancelled)
        return; // whoever cancelled has ended the busy state
    qWarning("Helmet %s step ended without a result: %s", step, detail.c_str());
    HelmetSession::instance().appendLog(std::string("İş sonuçsuz bitti: ") + step);
    publishStatus();
    endBusy(false);
}

// Asks all five runners, so the caller need not know which one is working. The busy flag is left
// to the caller.
void HelmetShellPipelineHandler::cancelSteps()
{
    for (ToolJobRunner* runner : {&zonesJob_, &innerSurfaceJob_, &shellBuildJob_, &fitJob_, &railJob_})
        runner->cancel();
}
