// The helmet design workspace's road to a finished product: the zones page,
// the shell page and the validate/export page joined to the helmet shell
// pipeline and the helmet session.

#include "infrastructure/hsd/HsdUiBackendConnector.h"

#include "infrastructure/connections/MeshExportFunctions.h"
#include "infrastructure/hsd/HelmetReportHooks.h"
#include "infrastructure/hsd/HsdConnectorSupport.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/TrimLineEvents.h"
#include "tools/common/ProductExportJob.h"
#include "tools/helmet/HelmetExportBlockers.h"
#include "tools/helmet/HelmetExportReadiness.h"
#include "tools/helmet/HelmetFitRailEvents.h"
#include "tools/helmet/HelmetGateStateBuild.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/hsd/LidLockPlacement.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HelmetShellTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HelmetZonesTool.h"
#include "ui/dialogs/DialogProvider.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace infrastructure::hsd {

using namespace detail;

namespace {

// Turns the signals of three pages into requests on the event bus, and the finished events back
// into status texts. Each page has a connect function for the way out and a subscribe function for
// the way back, and wireProductTools calls them for the pages the toolbox has. HelmetSession holds
// the state they share: the validate page redraws from its snapshot, not from event contents. That
// page's files go through one shared ProductExporter, whose answers become status text and, for
// the helmet shell, also a bus event.
const std::string kProductShellMesh = "helmetShell";
/// The error text the helmet export's finished event carries on a failed write.
const std::string kProductWriteFailure = "dosya yazılamadı";

// A function-local static is built on first use, and C++ makes that thread-safe, so the mutex is
// ready even for a caller that runs during static initialisation.
std::mutex& userNameSourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hold userNameSourceMutex() while reading or replacing this function; the returned reference has
// no protection of its own.
std::function<std::string()>& userNameSource()
{
    static std::function<std::string()> source;
    return source;
}

// ---- zones ------------------------------------------------------------------------------

void connectZonesPage(HelmetZonesTool* page, EventBus* bus, QObject* qtContext)
{
    QObject::connect(page, &HelmetZonesTool::zonesApplyRequested, qtContext,
        [bus](double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm,
            double smoothSigmaMm) {
            bus->publish(HelmetZonesApplyRequestedEvent {makeHelmetRequestId("helmet-zones"), activeMinMm,
                activeMaxMm, passiveMinMm, passiveMaxMm, smoothSigmaMm});
            // The same five values go out a second time without a request id. subscribeZonesPage
            // listens for this event on the same bus, so the page also gets its own values back
            // through setZoneParameters.
            bus->publish(ZoneClearanceParamsEvent {
                activeMinMm, activeMaxMm, passiveMinMm, passiveMaxMm, smoothSigmaMm});
        });
    QObject::connect(page, &HelmetZonesTool::zoneColorsToggled, qtContext,
        [bus](bool on) { bus->publish(HelmetZoneColorsToggleEvent {on}); });
}

QString zonesAppliedText(const HelmetZonesAppliedEvent& e)
{
    // Undo is tested first, so an undone event shows the undo text whatever its success flag says.
    if (e.undone)
        return Lang::tr("hsd_zones_status_undone");
    if (e.success)
        return Lang::tr("hsd_zones_status_ok");
    return Lang::tr("hsd_zones_status_fail").arg(helmetText(e.errorKey));
}

void subscribeZonesPage(EventBus& bus, const QPointer<HelmetZonesTool>& page)
{
    subscribePanel<ZoneClearanceParamsEvent>(
        bus, page, [](HelmetZonesTool& p, const ZoneClearanceParamsEvent& e) {
            p.setZoneParameters(
                e.activeMinMm, e.activeMaxMm, e.passiveMinMm, e.passiveMaxMm, e.smoothSigmaMm);
        });
    subscribePanel<HelmetZonesAppliedEvent>(bus, page,
        [](HelmetZonesTool& p, const HelmetZonesAppliedEvent& e) { p.setStatusText(zonesAppliedText(e)); });
}

// ---- shell ------------------------------------------------------------------------------

void connectShellPage(HelmetShellTool* page, EventBus* bus, QObject* qtContext)
{
    // The page sends these signals itself, but the handlers publish before they touch it again.
    // The guard covers the case that a subscriber has destroyed the page by then.
    const QPointer<HelmetShellTool> guard(page);
    QObject::connect(page, &HelmetShellTool::offsetRequested, qtContext, [bus](double linerMm) {
        bus->publish(InnerSurfaceApplyRequestedEvent {linerMm, true});
    });
    QObject::connect(page, &HelmetShellTool::shellBuildRequested, qtContext, [bus, guard](double wallMm) {
        bus->publish(ShellBuildRequestedEvent {wallMm, true});
        if (guard)
            guard->setStatusText(Lang::tr("hsd_shell_status_build"));
    });
    QObject::connect(page, &HelmetShellTool::trimGenerateRequested, qtContext, [bus, guard] {
        bus->publish(TrimLineGenerateRequestedEvent {});
        if (guard)
            guard->setStatusText(Lang::tr("hsd_shell_status_trim"));
    });
}

/// The status of a finished shell build: the failed checks in the order
/// watertight, compression, wall, donning, or the failure reason.
QString shellBuildText(const ShellBuildFinishedEvent& e)
{
    if (!e.ok) {
        // An empty error gets a text of its own, so the user never sees a reason sentence with
        // nothing in it.
        if (e.error.empty())
            return Lang::tr("hsd_shell_status_build_fail");
        return Lang::tr("hsd_shell_status_build_fail_reason").arg(helmetText(e.error));
    }
    QStringList failed;
    if (!e.watertight)
        failed << Lang::tr("hsd_shell_check_not_watertight");
    if (!e.noCompression)
        failed << Lang::tr("hsd_shell_check_compression").arg(ortivex::measure::mm(e.minClearanceMm));
    if (!e.minWallOk)
        failed << Lang::tr("hsd_shell_check_thin_wall").arg(ortivex::measure::mm(e.minWallMm));
    // Unlike the other checks this one has no flag: an undercut above 0 mm is listed, and exactly
    // 0 adds nothing.
    if (e.donningUndercutMm > 0.0)
        failed << Lang::tr("hsd_shell_check_donning").arg(ortivex::measure::mm(e.donningUndercutMm));
    if (failed.isEmpty())
        return Lang::tr("hsd_shell_status_build_ok").arg(e.vents);
    // Chained arg() calls fill the lowest-numbered placeholder first, so the vent count must come
    // before the list. With 12 vents, a leaking shell and a thin wall, the first gets "12" and the
    // second the two check texts joined by "; ".
    return Lang::tr("hsd_shell_status_build_checks").arg(e.vents).arg(failed.join(QStringLiteral("; ")));
}

QString innerSurfaceText(const InnerSurfaceFinishedEvent& e)
{
    if (e.success)
        return Lang::tr("hsd_shell_status_offset_ok");
    if (e.errorKey.empty())
        return Lang::tr("hsd_shell_status_offset_fail");
    return Lang::tr("hsd_shell_status_offset_fail_reason").arg(helmetText(e.errorKey));
}

void subscribeShellPage(EventBus& bus, const QPointer<HelmetShellTool>& page)
{
    subscribePanel<ShellBuildFinishedEvent>(bus, page,
        [](HelmetShellTool& p, const ShellBuildFinishedEvent& e) { p.setStatusText(shellBuildText(e)); });
    subscribePanel<TrimLineReadyEvent>(bus, page,
        [](HelmetShellTool& p, const TrimLineReadyEvent& e) { p.setStatusText(helmetText(e.statusKey)); });
    subscribePanel<InnerSurfaceFinishedEvent>(
        bus, page, [](HelmetShellTool& p, const InnerSurfaceFinishedEvent& e) {
            // An undo also changes the thicknesses, so the page's fields are set again from the
            // session; a status text alone would leave the undone values on display.
            if (e.undone) {
                const HelmetSessionState state = HelmetSession::instance().snapshot();
                p.setThicknesses(state.params.linerMm, state.params.wallMm);
                p.setStatusText(Lang::tr("hsd_shell_status_offset_undone"));
                return;
            }
            p.setStatusText(innerSurfaceText(e));
        });
}

// ---- validate / export ------------------------------------------------------------------

/// What every validate/export action needs: the bus, the service record, the
/// workspace (parent of dialogs) and the page.
struct ValidateWiring {
    // The struct is copied into each handler. Bus and context are plain pointers that must outlive
    // those handlers, while workspace and page turn null by themselves when destroyed.
    EventBus* bus = nullptr;
    GlobalContext* context = nullptr;
    QPointer<WorkspaceTemplate> workspace;
    QPointer<HelmetValidateExportTool> page;

    void status(const QString& text) const
    {
        if (page)
            page->setStatusText(text);
    }
    // Takes a new snapshot on each call, so call it after the session has been changed, not
    // before. Does nothing once the page is gone.
    void refresh() const
    {
        if (page)
            page->applySessionState(helmetGateState(HelmetSession::instance().snapshot()));
    }
};

/// The finished shell as the rail measured it: built, closed, clear of the
/// head, thick enough, two parts where parts were counted, a passed volume
/// check where one ran, and a clean fit.
bool railMeasurementPasses(const HelmetSessionState& s)
{
    const HelmetShellCheck& shell = s.shell;
    if (!shell.ok || !shell.watertight || !shell.noCompression || !shell.minWallOk)
        return false;
    // A count of 0 means the parts were not counted and does not fail the shell. Of the counted
    // values only 2 passes; 1 and 3 both fail.
    if (s.rail.partsCount > 0 && s.rail.partsCount != 2)
        return false;
    // A volume check that did not run is no failure; volumeOk counts only when volumeChecked is
    // set.
    if (shell.volumeChecked && !shell.volumeOk)
        return false;
    return helmetFitIsClean(s);
}

// The rail measurement is chosen only for a committed target with no zones, liner or inner surface
// applied. If zonesApplied is set as well, the request becomes a fit validation. Each kind answers
// with its own finished event, which subscribeValidatePage turns into a status.
void requestMeasurement(const ValidateWiring& w)
{
    const HelmetSessionState s = HelmetSession::instance().snapshot();
    if (s.targetCommitted && !s.zonesApplied && !s.linerApplied && !s.shellInnerApplied)
        w.bus->publish(RailShellMeasureRequestedEvent {});
    else
        w.bus->publish(FitValidationRequestedEvent {makeHelmetRequestId("helmet-fit")});
}

void changeApproval(const ValidateWiring& w, bool approved, const QString& note)
{
    HelmetSession& session = HelmetSession::instance();
    // Must be read before setOrthotistApproval overwrites it. The event goes out only when the
    // approval flips: editing the note of an approved design stores the new note and refreshes the
    // page, but publishes nothing.
    const bool wasApproved = session.snapshot().orthotistApproved;
    const std::string noteText = note.toStdString();
    session.setOrthotistApproval(approved, noteText, currentUserName());
    if (approved != wasApproved)
        w.bus->publish(HelmetOrthotistApprovalEvent {approved, noteText});
    w.refresh();
}

void changeSutureConfirmation(const ValidateWiring& w, bool confirmed)
{
    // The name is read once, so the confirmation and its log line name the same user. The log
    // shows "?" when no name is known, while the session gets the empty string.
    const std::string name = currentUserName();
    HelmetSession& session = HelmetSession::instance();
    session.setSutureConfirmation(confirmed, name);
    if (confirmed)
        session.appendLog(
            "Hekim teyidi: sütürler açık / sinostoz dışlandı (" + (name.empty() ? "?" : name) + ")");
    else
        session.appendLog("Hekim sinostoz teyidi kaldırıldı");
    // Published on every call, even when the value is unchanged, unlike the approval event.
    w.bus->publish(HelmetDesignStatusChangedEvent {});
    w.refresh();
}

/// The page's device files, written one at a time off the main thread
/// under the busy sign; shared by the export connections and gone with them.
using SharedExporter = std::shared_ptr<ProductExporter>;

/// Writes one file of the page through `exporter` (at once without one) and
/// puts its outcome in the page's status. The helmet itself (`gated`) is
/// written only when the bytes pass the product check and its outcome goes
/// on the bus; the patient's scan is a plain file.
void writeValidateFile(const ValidateWiring& w, const std::string& path,
    vtkSmartPointer<vtkPolyData> polyData, const std::string& meshName, bool gated, ProductExporter* exporter)
{
    const QString shownPath = QString::fromStdString(path);
    // Everything is captured by value because the exporter may call this after writeValidateFile
    // has returned. The copied wiring still notices a destroyed page through its QPointer.
    const auto answer = [w, path, meshName, shownPath, gated](const ProductExportResult& written) {
        // A cancelled write leaves the status text as it was and puts no finished event on the
        // bus.
        if (written.cancelled)
            return;
        w.status(
            written.written ? Lang::tr("hsd_validate_status_export_ok").arg(shownPath) : written.failure);
        if (!gated)
            return;
        // The error field has three cases: empty after a successful write, the check's own text
        // when the product check refused the mesh, and the fixed write failure text for everything
        // else.
        w.bus->publish(HelmetExportFinishedEvent {written.written, path, meshName,
            written.written                ? std::string()
                : written.refusedByCheck() ? written.failure.toStdString()
                                           : kProductWriteFailure,
            written.check});
    };
    // The check parameters are fixed here, when the write is requested: a later change of
    // thinByDesign in the session does not affect a file already under way.
    ProductExportRequest request {path, std::move(polyData), exportFormatOfPath(path),
        gated ? helmetProductCheckParams(HelmetSession::instance().snapshot().rail.thinByDesign)
              : mesh::ProductMeshCheckParams {},
        !gated};
    if (exporter) {
        exporter->start(w.context->fileManager, std::move(request), answer);
        return;
    }
    ProductExporter direct({}, nullptr);
    direct.start(w.context->fileManager, std::move(request), answer);
}

/// Exports the scene mesh `meshName`; a gated export runs only when the
/// manufacturing gate passes, is written by `exporter` and reports its
/// outcome on the bus.
void exportNamedProductMesh(
    const ValidateWiring& w, const std::string& meshName, bool gated, ProductExporter* exporter)
{
    if (gated) {
        // Published before the snapshot is taken, so whatever its handlers change in the session
        // during the call is part of the state the gate judges.
        w.bus->publish(HelmetExportPreflightEvent {});
        const HelmetSessionState state = HelmetSession::instance().snapshot();
        if (!helmet::report::isReadyForExport(state)) {
            const QString title = Lang::tr("hsd_validate_status_export_blocked");
            // join() puts the bullet only between entries, so the first one is added by hand: two
            // blockers "a" and "b" give the lines "• a" and "• b".
            ortivex::ui::DialogProvider::instance().warning(w.workspace.data(), title,
                QStringLiteral("• ") + helmetExportBlockerKeys(state).join(QStringLiteral("\n• ")));
            w.status(title);
            return;
        }
    }
    Mesh* mesh = scene::findMesh(w.context->meshModule, meshName);
    // A missing mesh, one without geometry and one with zero points are treated alike, and the
    // user is told before any save dialog opens.
    if (!mesh || !mesh->polyData || mesh->polyData->GetNumberOfPoints() <= 0) {
        w.status(Lang::tr(gated ? "hsd_validate_status_export_no_shell" : "hsd_validate_status_export_fail"));
        return;
    }
    // The smart pointer holds its own reference, so the geometry survives even if the scene drops
    // the mesh while the save dialog is open or the file is being written.
    const vtkSmartPointer<vtkPolyData> polyData = mesh->polyData;
    const std::string path = promptStlExportSavePath(w.workspace.data());
    if (path.empty())
        return;
    writeValidateFile(w, path, polyData, meshName, gated, exporter);
}

/// After the target was committed, "default" holds the target: the patient
/// scan is the baseline head frozen at the first target generation.
void exportPatientScan(const ValidateWiring& w, ProductExporter* exporter)
{
    // The frozen head is used only when the target is committed and the head has points. Otherwise
    // "default" is exported from the scene. Both ways skip the gate and the bus event and report
    // under the name "default".
    const vtkSmartPointer<vtkPolyData> baseline = helmetBaselineHead();
    if (!HelmetSession::instance().snapshot().targetCommitted || !baseline
        || baseline->GetNumberOfPoints() <= 0) {
        exportNamedProductMesh(w, "default", false, exporter);
        return;
    }
    const std::string path = promptStlExportSavePath(w.workspace.data());
    if (path.empty())
        return;
    writeValidateFile(w, path, baseline, "default", false, exporter);
}

/// The outcome of the lid lock files, gathered as each is written.
struct LidLockExports {
    QStringList written;
    QStringList failed;
    QStringList refused;
    QString reason; ///< of the first lock that could not be written
    // Works as a queue: each mesh is paired with its own target path, and the front entry is
    // written next.
    std::vector<std::pair<vtkSmartPointer<vtkPolyData>, std::string>> waiting; ///< locks still to write

    // Each result lands in exactly one list. A refusal keeps its failure text beside the path,
    // whereas failed writes list only paths and share the first non-empty reason.
    void add(const ProductExportResult& result, const std::string& path)
    {
        if (result.written)
            written << QString::fromStdString(path);
        else if (result.refusedByCheck())
            refused << QString::fromStdString(path) + QStringLiteral(": ") + result.failure;
        else {
            failed << QString::fromStdString(path);
            if (reason.isEmpty()) // both share a folder, so usually the same
                reason = result.writeReason;
        }
    }
    // Refusals come before write failures, and those before successes. With the right lock written
    // and the left one refused, the text holds only the left path and its failure.
    QString statusText() const
    {
        if (!refused.isEmpty())
            return refused.join(QStringLiteral("\n"));
        if (!failed.isEmpty())
            return withWriteFailureReason(
                Lang::tr("hsd_validate_status_export_fail_write").arg(failed.join(QStringLiteral(", "))),
                reason);
        return Lang::tr("hsd_validate_status_export_ok").arg(written.join(QStringLiteral(", ")));
    }
};

/// Writes the next waiting lock with `exporter`, then the one after it from
/// its answer; the page's status once none waits. A cancelled file ends the chain.
void writeNextLidLock(const ValidateWiring& w, const std::shared_ptr<LidLockExports>& locks,
    const std::weak_ptr<ProductExporter>& exporter)
{
    // The chain holds the exporter weakly, so an answer waiting inside the exporter cannot keep
    // that exporter alive. Once the page's connections have released it, the chain stops here
    // without a status.
    const SharedExporter files = exporter.lock();
    if (!files)
        return;
    if (locks->waiting.empty()) {
        w.status(locks->statusText());
        return;
    }
    // The pair is moved into locals before its slot is erased; erasing first would destroy the
    // mesh pointer and path still needed below.
    auto [lock, path] = std::move(locks->waiting.front());
    locks->waiting.erase(locks->waiting.begin());
    // A lock is its frame, key, keeper and pads appended in one mesh: any
    // number of closed parts.
    const mesh::ProductMeshCheckParams lockCheck {.expectedParts = 0};
    files->start(w.context->fileManager, {path, lock, exportFormatOfPath(path), lockCheck},
        [w, locks, exporter, path](const ProductExportResult& result) {
            if (result.cancelled)
                return;
            // The result is added before the next call, because that call may find the queue empty
            // and build the final status. With two locks the order is: write right, add, write
            // left, add, show status.
            locks->add(result, path);
            writeNextLidLock(w, locks, exporter);
        });
}

void exportLidLocks(const ValidateWiring& w, const SharedExporter& exporter)
{
    const vtkSmartPointer<vtkPolyData> right = lidLockMesh(true);
    const vtkSmartPointer<vtkPolyData> left = lidLockMesh(false);
    // One lock is enough to go on; only when both are missing does the export stop, before a path
    // is asked.
    if (!right && !left) {
        w.status(Lang::tr("hsd_validate_status_locks_none"));
        return;
    }
    const std::string chosen = promptStlExportSavePath(w.workspace.data());
    if (chosen.empty())
        return;
    // The chosen name is only a pattern: neither lock is written to that exact path, as each gets
    // a side suffix. The right path comes first in the pair.
    const auto [rightPath, leftPath] = helmetLockExportPaths(chosen);
    // Shared because the writes may finish after this function has returned; the answers keep the
    // lists alive until the chain ends.
    auto locks = std::make_shared<LidLockExports>();
    if (right)
        locks->waiting.emplace_back(right, rightPath);
    if (left)
        locks->waiting.emplace_back(left, leftPath);
    writeNextLidLock(w, locks, exporter);
}

void connectValidatePage(const ValidateWiring& w, QObject* qtContext)
{
    HelmetValidateExportTool* page = w.page.data();
    using Page = HelmetValidateExportTool;
    QObject::connect(page, &Page::fitRequested, qtContext, [w] { requestMeasurement(w); });
    QObject::connect(page, &Page::checklistChanged, qtContext,
        [w](bool align, bool metrics, bool target, bool zones, bool fit, bool parentInfo) {
            // The checklist is stored first and the page redrawn from the session afterwards, so
            // the page shows the gate as it stands with the new ticks.
            HelmetSession::instance().setExportChecklist(align, metrics, target, zones, fit, parentInfo);
            w.refresh();
        });
    QObject::connect(page, &Page::approvalChanged, qtContext,
        [w](bool approved, const QString& note) { changeApproval(w, approved, note); });
    QObject::connect(page, &Page::sutureConfirmChanged, qtContext,
        [w](bool confirmed) { changeSutureConfirmation(w, confirmed); });
    // The device files: one exporter for the page, its busy sign on the
    // process bus, where the viewport's overlay listens.
    ToolJobServices services;
    services.dispatcher = w.context ? w.context->mainThreadDispatcher : nullptr;
    const std::shared_ptr<EventBus> processBus = EventBus::TryGetInstance();
    const auto exporter = std::make_shared<ProductExporter>(services, processBus.get());
    QObject::connect(page, &Page::exportHelmetRequested, qtContext, [w, exporter] {
        // A click during a running write is ignored before the preflight event or a save dialog.
        // The three export buttons share one exporter, so a running scan export also holds back
        // the helmet and the locks.
        if (!exporter->running())
            exportNamedProductMesh(w, kProductShellMesh, true, exporter.get());
    });
    QObject::connect(page, &Page::exportScanRequested, qtContext, [w, exporter] {
        if (!exporter->running())
            exportPatientScan(w, exporter.get());
    });
    QObject::connect(page, &Page::exportLocksRequested, qtContext, [w, exporter] {
        if (!exporter->running())
            exportLidLocks(w, exporter);
    });
}

// Pass or fail is read from the session, not from the event, so the session must already hold the
// new measurement when this event is published.
QString fitFinishedText(const FitValidationFinishedEvent& e)
{
    if (e.skipped)
        return Lang::tr("hsd_validate_status_fit_skipped").arg(helmetText(e.error));
    return Lang::tr(helmetFitIsClean(HelmetSession::instance().snapshot())
            ? "hsd_validate_status_fit_pass"
            : "hsd_validate_status_fit_failed");
}

QString railFinishedText(const RailShellMeasureFinishedEvent& e)
{
    // `ok` only says that the measurement ran. A shell that was measured but has, say, three parts
    // gets past this test and then fails in railMeasurementPasses.
    if (!e.ok)
        return Lang::tr("hsd_validate_status_rail_failed").arg(helmetText(e.error));
    return Lang::tr(railMeasurementPasses(HelmetSession::instance().snapshot())
            ? "hsd_validate_status_rail_pass"
            : "hsd_validate_status_rail_fail");
}

// For events that change what the page shows but have no status text of their own here. The wiring
// is captured by value, so the handler does nothing once the page is gone.
template <class E> void refreshValidatePageOn(EventBus& bus, const ValidateWiring& w)
{
    bus.subscribe<E>([w](E&) { w.refresh(); }, EventBus::SubscriptionLifetime::Workspace);
}

/// Shows `textOf(event)` as the page's status, then refreshes the page.
template <class E, class TextOf>
void showResultOnValidatePage(EventBus& bus, const ValidateWiring& w, TextOf textOf)
{
    bus.subscribe<E>(
        [w, textOf](E& e) {
            // Leaves before textOf runs, which saves the text function its session snapshot when
            // there is no page to show the result.
            if (!w.page)
                return;
            w.status(textOf(std::as_const(e)));
            w.refresh();
        },
        EventBus::SubscriptionLifetime::Workspace);
}

void subscribeValidatePage(EventBus& bus, const ValidateWiring& w)
{
    // The two measurements also replace the status text. The four events below only redraw the
    // page, among them the design status event that changeSutureConfirmation publishes.
    showResultOnValidatePage<FitValidationFinishedEvent>(bus, w, fitFinishedText);
    showResultOnValidatePage<RailShellMeasureFinishedEvent>(bus, w, railFinishedText);
    refreshValidatePageOn<TargetShapeGeneratedEvent>(bus, w);
    refreshValidatePageOn<HelmetZonesAppliedEvent>(bus, w);
    refreshValidatePageOn<InnerSurfaceFinishedEvent>(bus, w);
    refreshValidatePageOn<HelmetDesignStatusChangedEvent>(bus, w);
}

} // namespace

std::string makeHelmetRequestId(const std::string& prefix)
{
    // One counter serves all prefixes, so the first two requests may be "helmet-zones-1" and
    // "helmet-fit-2". fetch_add returns the old value, hence the + 1. Being atomic, it gives no
    // number twice within a process, even across threads.
    static std::atomic<std::uint64_t> helmetRequests {0};
    return prefix + "-" + std::to_string(helmetRequests.fetch_add(1) + 1);
}

std::string currentUserName()
{
    std::function<std::string()> source;
    {
        const std::lock_guard<std::mutex> lock(userNameSourceMutex());
        // The source is copied under the lock and called after its release. Calling it inside
        // would deadlock if it came back to setCurrentUserNameSource, as std::mutex is not
        // recursive.
        source = userNameSource();
    }
    return source ? source() : std::string();
}

// Passing an empty function removes the source, and currentUserName() then returns an empty
// string.
void setCurrentUserNameSource(std::function<std::string()> source)
{
    const std::lock_guard<std::mutex> lock(userNameSourceMutex());
    userNameSource() = std::move(source);
}

// Returns the right path, then the left. "/out/a.v2.stl" gives "/out/a.v2_kilit_sag.stl" and
// "/out/a.v2_kilit_sol.stl", since only the part after the last dot counts as suffix. Without a
// suffix, "stl" is used.
std::pair<std::string, std::string> helmetLockExportPaths(const std::string& chosenPath)
{
    const QFileInfo chosen(QString::fromStdString(chosenPath));
    QString suffix = chosen.suffix();
    if (suffix.isEmpty())
        suffix = QStringLiteral("stl");
    const QString base = chosen.path() + QLatin1Char('/') + chosen.completeBaseName();
    const auto lockPath = [&](const char* side) {
        return (base + QLatin1String(side) + QLatin1Char('.') + suffix).toStdString();
    };
    return {lockPath("_kilit_sag"), lockPath("_kilit_sol")};
}

void HsdUiBackendConnector::wireProductTools(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    // Must come first: the lines below use the workspace, the context and its bus without testing
    // them again.
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    Toolbox* toolbox = workspace->toolbox();
    EventBus* bus = context->eventBus;
    // A toolbox may lack any of the three pages; the ones it has are wired independently of each
    // other.
    if (HelmetZonesTool* zones = toolbox->helmetZonesTool()) {
        connectZonesPage(zones, bus, qtContext);
        subscribeZonesPage(*bus, QPointer<HelmetZonesTool>(zones));
    }
    if (HelmetShellTool* shell = toolbox->helmetShellTool()) {
        connectShellPage(shell, bus, qtContext);
        subscribeShellPage(*bus, QPointer<HelmetShellTool>(shell));
    }
    if (HelmetValidateExportTool* validate = toolbox->helmetValidateExportTool()) {
        const ValidateWiring wiring {bus, context, QPointer<WorkspaceTemplate>(workspace),
            QPointer<HelmetValidateExportTool>(validate)};
        connectValidatePage(wiring, qtContext);
        connectHelmetReport(validate, bus, workspace, qtContext);
        subscribeValidatePage(*bus, wiring);
        // Draws the session's current state at once; otherwise the page would wait for the first
        // event or click to show it.
        wiring.refresh();
    }
}

} // namespace infrastructure::hsd
