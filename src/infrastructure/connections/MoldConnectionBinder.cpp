/*
 * Turns the mould panel's signals into bus events and feeds the mould tool's state events back
 * into panel setters. Of the requests, only the change of active tool goes out on the bus handed
 * to the binder; the others use the process-wide bus. The two directions share no state here, so
 * the state side can be wired without a panel.
 */
#include "infrastructure/connections/MoldConnectionBinder.h"

#include "core/ToolEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/mould/MoldEvents.h"
#include "ui/components/tools/MoldTool.h"

namespace infrastructure::connections {

namespace {

constexpr int kMoldToolId = 54;

void connectMoldRequests(MoldTool* panel, EventBus* bus, QObject* context)
{
    // The generic parameters let one helper take signals of differing signatures. With `context`
    // as receiver, each connection ends when either the panel or `context` is destroyed.
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    // The tool change is published first, so handlers that run within that publication are done
    // before the activation request goes out.
    forward(&MoldTool::activateRequested, [bus] {
        bus->publish(ActiveToolChangedEvent {kMoldToolId});
        publishOnProcessBus(MoldActivateRequestedEvent {});
    });
    forward(&MoldTool::paramsChanged, [](double depthMm, double bandMm, int smoothingPasses) {
        publishOnProcessBus(MoldParamsChangedEvent {depthMm, bandMm, smoothingPasses});
    });
    forward(&MoldTool::applyRequested, [] { publishOnProcessBus(MoldApplyRequestedEvent {}); });
    forward(&MoldTool::clearRequested, [] { publishOnProcessBus(MoldClearRequestedEvent {}); });
    forward(&MoldTool::regionSideToggled,
        [](bool otherSide) { publishOnProcessBus(MoldRegionSideToggledEvent {otherSide}); });
    forward(&MoldTool::confirmRequested, [] { publishOnProcessBus(MoldConfirmRequestedEvent {}); });
    forward(&MoldTool::backToSplineRequested, [] { publishOnProcessBus(MoldBackToSplineRequestedEvent {}); });
    forward(&MoldTool::trimTypeChanged,
        [](int index) { publishOnProcessBus(MoldTrimLineTypeChangedEvent {index}); });
    forward(
        &MoldTool::trimPickRefRequested, [] { publishOnProcessBus(MoldTrimLinePickRefRequestedEvent {}); });
    forward(
        &MoldTool::trimUndoRefRequested, [] { publishOnProcessBus(MoldTrimLineUndoRefRequestedEvent {}); });
    forward(
        &MoldTool::trimRedoRefRequested, [] { publishOnProcessBus(MoldTrimLineRedoRefRequestedEvent {}); });
    forward(
        &MoldTool::trimGenerateRequested, [] { publishOnProcessBus(MoldTrimLineGenerateRequestedEvent {}); });
    forward(&MoldTool::trimParamsChanged, [](const QList<double>& values) {
        publishOnProcessBus(
            MoldTrimLineParamsChangedEvent {std::vector<double>(values.begin(), values.end())});
    });
}

void subscribeMoldStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    // Held as an accessor on the toolbox, not as a panel pointer, so a panel replaced later is
    // still found at the next event.
    const PanelOf<MoldTool> mold = &Toolbox::moldTool;
    subscribePanelUpdate<MoldPreviewControlsVisibleEvent>(bus, workspace, mold,
        [](MoldTool& panel, const auto& e) { panel.setPreviewControlsVisible(e.visible); });
    // The start event's text is not used: an empty string goes with the busy flag, and the finish
    // event below supplies the message.
    subscribePanelUpdate<MoldApplyStartedEvent>(
        bus, workspace, mold, [](MoldTool& panel, const auto&) { panel.setBusy(true, QString()); });
    subscribePanelUpdate<MoldApplyFinishedEvent>(bus, workspace, mold,
        [](MoldTool& panel, const auto& e) { panel.setBusy(false, QString::fromStdString(e.message)); });
    subscribePanelUpdate<MoldTrimLineReadyEvent>(bus, workspace, mold, [](MoldTool& panel, const auto& e) {
        panel.setTrimLineState(
            QString::fromStdString(e.message), e.pickedCount, e.requiredCount, e.allPicked);
    });
    subscribePanelUpdate<MoldLoopStateChangedEvent>(
        bus, workspace, mold, [](MoldTool& panel, const auto& e) { panel.setApplyEnabled(e.closed); });
    // The kind arrives as an int: only the value of Leg turns leg mode on, any other value turns
    // it off.
    subscribePanelUpdate<MoldTrimLineKindEvent>(bus, workspace, mold, [](MoldTool& panel, const auto& e) {
        panel.setLegMode(e.kind == static_cast<int>(MoldTrimLineKind::Leg));
    });
}

} // namespace

void MoldConnectionBinder::bind(
    MoldTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    if (panel)
        connectMoldRequests(panel, resolved, context ? context : panel);
    // Stays outside the panel test, because these subscriptions look the panel up themselves at
    // delivery.
    subscribeMoldStates(*resolved, workspace);
}

} // namespace infrastructure::connections
