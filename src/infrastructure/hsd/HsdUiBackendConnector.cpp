/*
 * Joins the helmet tool panels to the workspace's event bus in both directions. A panel signal
 * becomes a request event on the bus, and the events that come back set the panel's text, busy
 * state, progress or result. The hinge, hole and lid wiring share one order: check the inputs,
 * gather the assembly tab and the Toolbox page, connect each panel's signals, then subscribe once
 * for the whole list. Flatten has a single page, so it works with one guarded pointer and also
 * drives the busy overlay. The bridge wiring only hands two objects to the viewport's chrome.
 */
#include "infrastructure/hsd/HsdUiBackendConnector.h"

#include "core/CommandManager.h"
#include "core/HsdFlattenRequestEvents.h"
#include "core/HsdLidPanelEvents.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "infrastructure/hsd/HsdConnectorSupport.h"
#include "scene/ExportSettings.h"
#include "scene/FileManagerEvents.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/hsd/HsdLidRequests.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HelmetAssemblyTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLayersBridge.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/RegionPushBridge.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QDir>

namespace infrastructure::hsd {

using namespace detail;

namespace {

/// The panels of one helmet opening tool: the assembly page's tab, then the
/// Toolbox's own page.
template <class Panel>
PanelList<Panel> openingPanels(const WorkspaceTemplate* workspace,
    Panel* (HelmetAssemblyTool::*tabOf)() const, Panel* (Toolbox::*pageOf)() const)
{
    // The Toolbox is dereferenced below without a test, so callers must have passed
    // helmetConnectorReady first.
    Toolbox* toolbox = workspace->toolbox();
    HelmetAssemblyTool* assembly = toolbox->helmetAssemblyTool();
    // Without an assembly page the tab is passed as null and the Toolbox page is still looked up,
    // so a workspace that has only the standalone page gets wired too. The member pointers let one
    // template serve the hinge, hole and lid getters.
    return assemblyThenPage(assembly ? (assembly->*tabOf)() : nullptr, (toolbox->*pageOf)());
}

// ---- hinge ------------------------------------------------------------------------------

void connectHingeRequests(HsdHingeTool* panel, EventBus* bus, QObject* qtContext)
{
    // The values are passed on by position into the event's braces. Five of them are neighbouring
    // doubles, so swapping two would still compile and send, say, the length as the shift; keep
    // the signal, the lambda and the event in the same order.
    QObject::connect(panel, &HsdHingeTool::autoGenerateRequested, qtContext,
        [bus](bool rightSide, int cutCount, double midCutLengthMm, double offsetMm, double holeRadiusMm,
            double lengthMm, double shiftMm, double angleDeg) {
            bus->publish(HsdHingeAutoLineRequestedEvent {
                rightSide, cutCount, midCutLengthMm, offsetMm, holeRadiusMm, lengthMm, shiftMm, angleDeg});
        });
    // The apply request carries no parameters: the values travel only with the automatic line
    // request above.
    QObject::connect(panel, &HsdHingeTool::applyRequested, qtContext,
        [bus] { bus->publish(HsdHingeApplyRequestedEvent {}); });
    QObject::connect(panel, &HsdHingeTool::clearRequested, qtContext,
        [bus] { bus->publish(HsdHingeClearRequestedEvent {}); });
}

// Takes the whole list, so the assembly tab and the Toolbox page show the same state whichever of
// them sent the request.
void subscribeHingeResults(EventBus& bus, const PanelList<HsdHingeTool>& panels)
{
    using Panel = HsdHingeTool;
    subscribePanels<HsdHingePreviewReadyEvent>(bus, panels,
        [](Panel& p, const HsdHingePreviewReadyEvent& e) { p.setStatusText(helmetText(e.statusKey)); });
    // Started turns the busy state on and the finished handler below turns it off, so an apply
    // that has started must end in a finished event or the panels stay busy.
    subscribePanels<HsdHingeApplyStartedEvent>(bus, panels, [](Panel& p, const HsdHingeApplyStartedEvent&) {
        p.setBusy(true);
        p.setStatusText(Lang::tr("hsd_hinge_status_applying"));
    });
    subscribePanels<HsdHingeApplyProgressEvent>(
        bus, panels, [](Panel& p, const HsdHingeApplyProgressEvent& e) { p.setProgress(e.percent); });
    // A blocked apply is shown as queued behind the operation named in the event, not as a
    // failure.
    subscribePanels<HsdHingeApplyBlockedEvent>(bus, panels, [](Panel& p, const HsdHingeApplyBlockedEvent& e) {
        p.showQueued(queuedBehindText(e.runningOperation));
    });
    subscribePanels<HsdHingeApplyFinishedEvent>(
        bus, panels, [](Panel& p, const HsdHingeApplyFinishedEvent& e) {
            p.setBusy(false);
            p.setStatusText(helmetText(e.statusKey));
        });
}

// ---- hole -------------------------------------------------------------------------------

void connectHoleRequests(HsdHoleTool* panel, EventBus* bus, QObject* qtContext)
{
    using Panel = HsdHoleTool;
    // Five doubles in a row followed by two ints are forwarded by position, so a changed order
    // would compile and silently mix up radii, falloff, gap and offset.
    QObject::connect(panel, &Panel::generateRequested, qtContext,
        [bus](double minRadiusMm, double maxRadiusMm, double falloffMm, double bridgeGapMm,
            double borderOffsetMm, int shapeSides, int patternMode) {
            bus->publish(HsdHoleGenerateRequestedEvent {
                minRadiusMm, maxRadiusMm, falloffMm, bridgeGapMm, borderOffsetMm, shapeSides, patternMode});
        });
    QObject::connect(
        panel, &Panel::applyRequested, qtContext, [bus] { bus->publish(HsdHoleApplyRequestedEvent {}); });
    QObject::connect(
        panel, &Panel::clearRequested, qtContext, [bus] { bus->publish(HsdHoleClearRequestedEvent {}); });
    // One checkable signal becomes two different events: true asks for region mode to be
    // activated, false for it to be deactivated.
    QObject::connect(panel, &Panel::regionModeToggled, qtContext, [bus](bool on) {
        if (on)
            bus->publish(HsdHoleRegionActivateRequestedEvent {});
        else
            bus->publish(HsdHoleRegionDeactivateRequestedEvent {});
    });
    QObject::connect(panel, &Panel::regionFinishRequested, qtContext,
        [bus] { bus->publish(HsdHoleRegionFinishRequestedEvent {}); });
    // The index is forwarded exactly as the panel emits it; no range check happens here, so the
    // receiver has to cope with an index that is no longer in the list.
    QObject::connect(panel, &Panel::regionEditRequested, qtContext,
        [bus](int index) { bus->publish(HsdHoleRegionEditRequestedEvent {index}); });
    QObject::connect(panel, &Panel::regionDeleteRequested, qtContext,
        [bus](int index) { bus->publish(HsdHoleRegionDeleteRequestedEvent {index}); });
}

/// A status that says the scan is missing is stale once a scan is loaded: it goes.
template <class Panel>
void clearMissingScanStatusOnLoad(EventBus& bus, const PanelList<Panel>& panels, const char* missingKey)
{
    // The handler keeps the raw key pointer and runs long after this call returns, so missingKey
    // must have static storage, as the literals passed by the hole and lid wiring do.
    subscribePanels<DefaultMeshLoadedEvent>(
        bus, panels, [missingKey](Panel& p, const DefaultMeshLoadedEvent&) {
            // Compares the whole label with the translated message, so a status that says anything
            // else, such as a finished apply, survives the loading of a scan.
            if (p.statusLabel()->text() == Lang::tr(missingKey))
                p.setStatusText(QString());
        });
}

void subscribeHoleResults(EventBus& bus, const PanelList<HsdHoleTool>& panels)
{
    clearMissingScanStatusOnLoad(bus, panels, "hsd_hole_status_no_mesh");
    using Panel = HsdHoleTool;
    subscribePanels<HsdHoleRegionLoopStateChangedEvent>(bus, panels,
        [](Panel& p, const HsdHoleRegionLoopStateChangedEvent& e) { p.setRegionLoopClosed(e.closed); });
    // The count and the edited index arrive in one event and are set in one call, so the panel
    // never shows a new list with the old selection.
    subscribePanels<HsdHoleRegionListChangedEvent>(bus, panels,
        [](Panel& p, const HsdHoleRegionListChangedEvent& e) { p.setRegions(e.count, e.editingIndex); });
    subscribePanels<HsdHolePreviewReadyEvent>(bus, panels,
        [](Panel& p, const HsdHolePreviewReadyEvent& e) { p.setStatusText(helmetText(e.statusKey)); });
    subscribePanels<HsdHoleApplyStartedEvent>(bus, panels, [](Panel& p, const HsdHoleApplyStartedEvent&) {
        p.setBusy(true);
        p.setStatusText(Lang::tr("hsd_hole_status_applying"));
    });
    // Hole progress goes to the busy overlay only, once per event.
    bus.subscribe<HsdHoleApplyProgressEvent>(
        [](HsdHoleApplyProgressEvent& e) { publishToOverlay(BackgroundTaskProgressEvent {e.percent}); },
        EventBus::SubscriptionLifetime::Workspace);
    // A queued hole apply is marked busy straight away, with the waiting text as its status. Busy
    // then stays on through the started event until the finished event clears it.
    subscribePanels<HsdHoleApplyBlockedEvent>(bus, panels, [](Panel& p, const HsdHoleApplyBlockedEvent& e) {
        p.setBusy(true);
        p.setStatusText(queuedBehindText(e.runningOperation));
    });
    subscribePanels<HsdHoleApplyFinishedEvent>(bus, panels, [](Panel& p, const HsdHoleApplyFinishedEvent& e) {
        p.setBusy(false);
        // A reason carried by the event replaces the general status text and is shown
        // untranslated; with an empty reason the text comes from statusKey.
        p.setStatusText(e.reason.empty() ? helmetText(e.statusKey) : QString::fromStdString(e.reason));
    });
}

// ---- lid --------------------------------------------------------------------------------

void connectLidRequests(HsdLidTool* panel, EventBus* bus, QObject* qtContext)
{
    // The panel's signal already carries the complete bus event, so it is published unchanged and
    // there is no field order to keep in step here.
    QObject::connect(panel, &HsdLidTool::autoGenerateRequested, qtContext,
        [bus](const HsdLidAutoPreviewRequestedEvent& params) { bus->publish(params); });
    QObject::connect(panel, &HsdLidTool::autoApplyRequested, qtContext,
        [bus] { bus->publish(HsdLidAutoApplyRequestedEvent {}); });
    QObject::connect(
        panel, &HsdLidTool::clearRequested, qtContext, [bus] { bus->publish(HsdLidClearRequestedEvent {}); });
}

void subscribeLidResults(EventBus& bus, const PanelList<HsdLidTool>& panels)
{
    using Panel = HsdLidTool;
    clearMissingScanStatusOnLoad(bus, panels, "hsd_lid_status_no_mesh");
    subscribePanels<HsdLidPreviewStartedEvent>(
        bus, panels, [](Panel& p, const HsdLidPreviewStartedEvent&) { p.setComputing(); });
    // The outcome and its text go in together, because the panel needs to know whether the preview
    // succeeded and not just what to display.
    subscribePanels<HsdLidSeamReadyEvent>(bus, panels,
        [](Panel& p, const HsdLidSeamReadyEvent& e) { p.setPreviewResult(e.ok, helmetText(e.statusKey)); });
    subscribePanels<HsdLidSeamCutStartedEvent>(bus, panels, [](Panel& p, const HsdLidSeamCutStartedEvent&) {
        p.setBusy(true);
        p.setStatusText(Lang::tr("hsd_lid_seam_status_cutting"));
    });
    subscribePanels<HsdLidSeamCutProgressEvent>(
        bus, panels, [](Panel& p, const HsdLidSeamCutProgressEvent& e) { p.setProgress(e.percent); });
    subscribePanels<HsdLidSeamCutBlockedEvent>(bus, panels, [](Panel& p, const HsdLidSeamCutBlockedEvent& e) {
        p.showQueued(queuedBehindText(e.runningOperation));
    });
    // Unlike the hinge and hole handlers, this one makes no setBusy(false) call of its own; ending
    // the cut state is left to setCutFinished, which gets both the outcome and the text.
    subscribePanels<HsdLidSeamCutFinishedEvent>(
        bus, panels, [](Panel& p, const HsdLidSeamCutFinishedEvent& e) {
            p.setCutFinished(e.ok, helmetText(e.statusKey));
        });
}

// ---- flatten ----------------------------------------------------------------------------

QString flattenInfoText(const HsdFlattenReadyEvent& e)
{
    // One pass: the Turkish text writes the percent sign before a placeholder
    // ("%%3"), and a chained arg would read the sign and the filled number as
    // a placeholder of its own.
    return Lang::fillPlaceholders(Lang::tr("hsd_flatten_info_fmt"),
        {ortivex::measure::lengthValue(e.widthMm, 1), ortivex::measure::lengthValue(e.heightMm, 1),
            oneDecimal(e.meanDistortionPct), oneDecimal(e.peakDistortionPct), QString::number(e.holeCount)});
}

// Runs the save dialog and turns the chosen path into a save request; the writing itself is left
// to whoever handles that event, and its outcome returns as HsdFlattenSavedEvent.
void askFlattenSavePath(EventBus* bus, const QPointer<WorkspaceTemplate>& workspace)
{
    const QString suggested = QDir(fileDialogFolder()).filePath(Lang::tr("hsd_flatten_file_png"));
    // The workspace is only the dialog's parent. A QPointer yields null once its object is
    // destroyed, so a late call passes no parent instead of a dangling one.
    const QString path = ortivex::ui::DialogProvider::instance().getSaveFileName(
        workspace.data(), Lang::tr("hsd_flatten_save_dialog"), suggested, QStringLiteral("PNG (*.png)"));
    // An empty path means that the dialog was cancelled: nothing is published and the panel keeps
    // its current status.
    if (path.isEmpty())
        return;
    bus->publish(HsdFlattenSaveRequestedEvent {path.toStdString()});
}

// The started and ready events are subscribed directly, not through subscribePanel, because the
// overlay has to follow the task even when the page no longer exists.
void subscribeFlattenResults(EventBus& bus, const QPointer<HsdFlattenTool>& page)
{
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Workspace;
    bus.subscribe<HsdFlattenStartedEvent>(
        [page](HsdFlattenStartedEvent&) {
            // Translated once so that the overlay and the panel show the same wording.
            const QString busyText = Lang::tr("hsd_flatten_busy");
            publishToOverlay(BackgroundTaskStartedEvent {busyText.toStdString()});
            if (HsdFlattenTool* panel = page.data()) {
                panel->setBusy(true);
                panel->setStatusText(busyText);
            }
        },
        lifetime);
    bus.subscribe<HsdFlattenReadyEvent>(
        [page](HsdFlattenReadyEvent& e) {
            // Must stay ahead of the null check below: if the page was closed during the
            // computation, returning first would leave the overlay's task open.
            publishToOverlay(BackgroundTaskFinishedEvent {e.ok});
            HsdFlattenTool* panel = page.data();
            if (!panel)
                return;
            panel->setBusy(false);
            // A failed run also removes the earlier template, so an old preview is never shown
            // beside a failure message. The status text is set in both cases.
            if (e.ok)
                panel->setResult(e.preview, flattenInfoText(e));
            else
                panel->clearResult();
            panel->setStatusText(helmetText(e.statusKey));
        },
        lifetime);
    // Saving changes only the status line: the result stays on the panel, so a failed write can be
    // repeated without generating the template again.
    subscribePanel<HsdFlattenSavedEvent>(bus, page, [](HsdFlattenTool& p, const HsdFlattenSavedEvent& e) {
        p.setStatusText(withWriteFailureReason(helmetText(e.statusKey), QString::fromStdString(e.reason)));
    });
}

} // namespace

void HsdUiBackendConnector::wireHinge(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    // Has to follow the readiness check, since openingPanels uses the Toolbox without testing it.
    const auto panels = openingPanels(workspace, &HelmetAssemblyTool::hingeTool, &Toolbox::hsdHingeTool);
    if (panels.empty())
        return;
    // Signals are connected per panel, but the results are subscribed once, after the loop, for
    // the whole list. Subscribing inside the loop would update each panel twice per event when
    // both exist.
    for (const QPointer<HsdHingeTool>& panel : panels)
        connectHingeRequests(panel.data(), context->eventBus, qtContext);
    subscribeHingeResults(*context->eventBus, panels);
}

void HsdUiBackendConnector::wireHole(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    const auto panels = openingPanels(workspace, &HelmetAssemblyTool::holeTool, &Toolbox::hsdHoleTool);
    // With neither a tab nor a page there is nobody to show results to, so no bus handlers are
    // left behind.
    if (panels.empty())
        return;
    for (const QPointer<HsdHoleTool>& panel : panels)
        connectHoleRequests(panel.data(), context->eventBus, qtContext);
    // Also adds the one overlay progress handler, which is a further reason to call it once and
    // not per panel: two calls would publish each progress step twice.
    subscribeHoleResults(*context->eventBus, panels);
}

void HsdUiBackendConnector::wireLid(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    // The two getters are the only link to the lid panels; both must return the same panel type
    // for the template to deduce it.
    const auto panels = openingPanels(workspace, &HelmetAssemblyTool::lidTool, &Toolbox::hsdLidTool);
    if (panels.empty())
        return;
    for (const QPointer<HsdLidTool>& panel : panels)
        connectLidRequests(panel.data(), context->eventBus, qtContext);
    subscribeLidResults(*context->eventBus, panels);
}

void HsdUiBackendConnector::wireFlatten(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    if (!helmetConnectorReady(workspace, context, qtContext))
        return;
    // Flatten exists only as a Toolbox page, so there is no assembly tab to look for and no list
    // to build.
    HsdFlattenTool* page = workspace->toolbox()->hsdFlattenTool();
    if (!page)
        return;
    EventBus* bus = context->eventBus;
    QObject::connect(page, &HsdFlattenTool::generateRequested, qtContext,
        [bus](const HsdFlattenGenerateRequestedEvent& params) { bus->publish(params); });
    // The workspace is captured as a QPointer because it is used only later, when the user presses
    // save; the bus is captured as a plain pointer and must outlive the connection.
    QObject::connect(page, &HsdFlattenTool::saveRequested, qtContext,
        [bus, guard = QPointer<WorkspaceTemplate>(workspace)] { askFlattenSavePath(bus, guard); });
    subscribeFlattenResults(*bus, QPointer<HsdFlattenTool>(page));
}

void HsdUiBackendConnector::wireBridges(
    WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext)
{
    // The last argument waives the Toolbox requirement, as the bridges use only the bus, the
    // viewport and the workspace.
    if (!helmetConnectorReady(workspace, context, qtContext, false))
        return;
    VtkWidget* viewport = context->vtkWidget;
    // The bridge is created with the workspace as its parent, which therefore deletes it. The
    // property name is what QML looks up, so renaming it here means renaming it there as well.
    viewport->setChromeContextProperty(
        QStringLiteral("hsdLayers"), new HsdLayersBridge(context->eventBus, workspace));
    viewport->setChromeContextProperty(
        QStringLiteral("regionPush"), new RegionPushBridge(context->eventBus, workspace));
}

} // namespace infrastructure::hsd
