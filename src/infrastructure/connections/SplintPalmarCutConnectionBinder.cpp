/*
 * Passes the palmar cut panel's six signals on as events and applies the tool's six kinds of
 * answer to the panel. bind resolves the bus once and hands it to both halves; of the requests,
 * only the activation uses that bus, for the tool switch. No request handler changes the panel
 * itself, so its busy state, ready state and texts follow from the answers alone.
 */
#include "infrastructure/connections/SplintPalmarCutConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/splint/PalmarCutEvents.h"
#include "ui/components/tools/PalmarCutTool.h"

namespace infrastructure::connections {

namespace {

void connectPalmarCutRequests(PalmarCutTool* panel, EventBus* bus, QObject* context)
{
    using T = PalmarCutTool;
    // The signals differ in their argument lists, so both parameters are generic. The helper ends
    // with this function, but Qt keeps its own copy of each handler until the panel or the context
    // is destroyed.
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    // This handler stores the bus pointer, so the bus has to live as long as the connection.
    forward(&T::palmarCutActivateRequested, [bus] {
        bus->publish(ActiveToolChangedEvent {toolId(ToolType::SplintPalmarCut)});
        publishOnProcessBus(PalmarCutActivateRequestedEvent {});
    });
    // Preview and apply carry the same depth and flip pair; the event type is what tells a trial
    // from a real cut.
    forward(&T::palmarCutDepthPreview, [](double depthMm, bool flip) {
        publishOnProcessBus(PalmarCutDepthPreviewEvent {depthMm, flip});
    });
    forward(&T::applyPalmarCutRequested, [](double depthMm, bool flip) {
        publishOnProcessBus(ApplyPalmarCutRequestedEvent {depthMm, flip});
    });
    forward(&T::palmarCutResetSplineRequested, [] { publishOnProcessBus(PalmarCutResetSplineEvent {}); });
    forward(&T::palmarCutConfirmRequested, [] { publishOnProcessBus(PalmarCutConfirmRequestedEvent {}); });
    forward(&T::palmarCutBackToSelectionRequested,
        [] { publishOnProcessBus(PalmarCutBackToSelectionRequestedEvent {}); });
}

// The tool reports no progress between a job's start and its end: the panel
// shows 0 % until the job finishes.
void subscribePalmarCutAnswers(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<PalmarCutTool> palmar = &Toolbox::palmarCutTool;
    subscribePanelUpdate<PalmarCutPreviewControlsVisibleEvent>(bus, workspace, palmar,
        [](PalmarCutTool& panel, const auto& e) { panel.setPreviewControlsVisible(e.visible); });
    subscribePanelUpdate<PalmarCutStartedEvent>(
        bus, workspace, palmar, [](PalmarCutTool& panel, const auto&) {
            panel.setBusy(true);
            panel.setProgress(0, QString());
        });
    subscribePanelUpdate<PalmarCutFinishedEvent>(
        bus, workspace, palmar, [](PalmarCutTool& panel, const auto& e) {
            // Busy goes off whether the job succeeded or not.
            panel.setBusy(false);
            // An empty message leaves the panel's present result text alone instead of replacing
            // it with a blank one.
            if (!e.message.empty())
                panel.setResultText(e.success, QString::fromStdString(e.message));
        });
    subscribePanelUpdate<PalmarCutReadyEvent>(
        bus, workspace, palmar, [](PalmarCutTool& panel, const auto& e) { panel.setReady(e.ready); });
    // Unlike the finish above, a status is passed on even when its message is empty, and it leaves
    // busy and progress untouched.
    subscribePanelUpdate<PalmarCutStatusEvent>(
        bus, workspace, palmar, [](PalmarCutTool& panel, const auto& e) {
            panel.setResultText(e.success, QString::fromStdString(e.message));
        });
    subscribePanelUpdate<PalmarCutDepthSnappedEvent>(bus, workspace, palmar,
        [](PalmarCutTool& panel, const auto& e) { panel.setSnappedDepth(e.depthMm); });
}

} // namespace

void SplintPalmarCutConnectionBinder::bind(
    PalmarCutTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // Tests false without a panel or a bus; the return then comes before any connection, so the
    // panel is never half wired.
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectPalmarCutRequests(panel, wiring.bus, wiring.receiver);
    subscribePalmarCutAnswers(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
