/*
 * Carries splint bridge requests from the panel to the process-wide bus and brings segment picks
 * and results back from the bus resolved at bind time. The two directions can use different buses:
 * with a bus of its own, the panel sees a reply only if it is published there. A bus must exist
 * when bind runs, although the request handlers do not capture it.
 */
#include "infrastructure/connections/SplintBridgeConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "tools/splint/SplintBridgeEvents.h"
#include "ui/components/tools/SplintBridgeTool.h"

namespace infrastructure::connections {

namespace {

/// Select Edge always starts both picks afresh.
constexpr int kBridgePickAfresh = 1;

void connectBridgeRequests(SplintBridgeTool* panel, QObject* context)
{
    using T = SplintBridgeTool;
    // The context is the receiver of each connection, so its destruction disconnects all four
    // requests at once.
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    forward(&T::pickEdgesRequested,
        [] { publishOnProcessBus(BridgeSegmentPickRequestedEvent {kBridgePickAfresh}); });
    forward(&T::previewRequested, [](int resolutionN, double leanStrength) {
        publishOnProcessBus(SplintBridgePreviewRequestedEvent {resolutionN, leanStrength});
    });
    forward(&T::applyRequested, [](int resolutionN, double leanStrength) {
        publishOnProcessBus(ApplySplintBridgeRequestedEvent {resolutionN, leanStrength});
    });
    forward(&T::clearRequested, [] { publishOnProcessBus(SplintBridgeClearRequestedEvent {}); });
}

void subscribeBridgeStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<SplintBridgeTool> bridge = &Toolbox::splintBridgeTool;
    // The slot tells the panel which pick was made, and bothReady whether the pair is complete;
    // both are passed on unchanged.
    subscribePanelUpdate<BridgeSegmentSelectedEvent>(bus, workspace, bridge,
        [](SplintBridgeTool& panel, const auto& e) { panel.onSegmentSelected(e.slot, e.bothReady); });
    subscribePanelUpdate<SplintBridgeCompletedEvent>(
        bus, workspace, bridge, [](SplintBridgeTool& panel, const auto& e) {
            panel.onCompleted(e.success, QString::fromStdString(e.statusText));
        });
}

} // namespace

void SplintBridgeConnectionBinder::bind(
    SplintBridgeTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    // Uses the resolved receiver, not the context argument, because that argument may be null and
    // the panel then takes its place.
    connectBridgeRequests(panel, wiring.receiver);
    subscribeBridgeStates(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
