/*
 * Joins a crop panel to the event bus in both directions. Signals of the panel handed to bind
 * become events on the process-wide bus, looked up again at each emission, while state events from
 * the bus resolved at bind time update the crop panel found through the workspace. The two
 * directions may therefore use different buses, and even different panel objects. The only state
 * kept here is the connections and subscriptions themselves, which bind makes in one pass.
 */
#include "infrastructure/connections/CropConnectionBinder.h"

#include "core/ViewportEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "tools/crop/CropEvents.h"
#include "ui/components/tools/CropTool.h"

namespace infrastructure::connections {

namespace {

// Goes out with SetActiveToolEvent from the band-cut and new-crop requests, so it has to stay the
// id by which that event's receivers know the crop tool.
constexpr int kCropToolId = 4;

void connectRequests(CropTool* panel, QObject* context)
{
    // Both parameters are generic because the signals differ in signature; the publishing lambda
    // has to accept the arguments of its signal. With context as receiver, Qt drops a connection
    // when either the panel or context is destroyed.
    const auto forward = [panel, context](auto signal, auto publish) {
        QObject::connect(panel, signal, context, publish);
    };
    forward(&CropTool::cropActivateRequested, [] { publishOnProcessBus(CropToolActivateRequestedEvent{}); });
    forward(&CropTool::applyCropRequested, [] { publishOnProcessBus(CropApplyRequestedEvent{}); });
    forward(&CropTool::cancelCropRequested, [] { publishOnProcessBus(CropCancelRequestedEvent{}); });
    forward(&CropTool::toggleCropSelectionRequested,
            [] { publishOnProcessBus(CropToggleSelectionRequestedEvent{}); });
    forward(&CropTool::confirmCropRequested, [] { publishOnProcessBus(CropConfirmRequestedEvent{}); });
    forward(&CropTool::backToSplineRequested, [] { publishOnProcessBus(CropBackToSplineRequestedEvent{}); });
    forward(&CropTool::circleAutoEnabledChanged,
            [](bool enabled) { publishOnProcessBus(CropCircleAutoEnabledEvent{enabled}); });
    forward(&CropTool::circleClearRequested, [] { publishOnProcessBus(CropCircleClearRequestedEvent{}); });
    forward(&CropTool::circleHeightOffsetChanged,
            [](double deltaMm) { publishOnProcessBus(CropCircleHeightOffsetEvent{deltaMm}); });
    // The band cut is a mode of the crop tool: the tool becomes active before
    // the handler sees the request, and stays active after leaving the mode.
    forward(&CropTool::bandCutActivateRequested, [] {
        publishOnProcessBus(SetActiveToolEvent{kCropToolId});
        publishOnProcessBus(CropBandCutActivateRequestedEvent{});
    });
    forward(&CropTool::bandCutWidthChanged,
            [](double widthMm) { publishOnProcessBus(CropBandCutWidthChangedEvent{widthMm}); });
    forward(&CropTool::bandCutConfirmRequested, [] { publishOnProcessBus(CropBandCutConfirmRequestedEvent{}); });
    // The cancel goes out before the tool id, the reverse of the activation above, so the last
    // event published leaves the crop tool active.
    forward(&CropTool::bandCutCancelRequested, [] {
        publishOnProcessBus(CropBandCutCancelRequestedEvent{});
        publishOnProcessBus(SetActiveToolEvent{kCropToolId});
    });
    forward(&CropTool::newCropRequested, [] {
        publishOnProcessBus(CropNewRequestedEvent{});
        publishOnProcessBus(SetActiveToolEvent{kCropToolId});
    });
}

// Each handler gets its panel through the workspace and the Toolbox member, so it must work on the
// reference it is given and not on the panel passed to bind.
void subscribeStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<CropTool> crop = &Toolbox::cropTool;
    subscribePanelUpdate<CropApplyStartedEvent>(bus, workspace, crop,
                                                [](CropTool& panel, const auto&) { panel.setApplyInProgress(true); });
    // A progress event updates either the percentage or the text. With percent 40 and an empty
    // message the progress becomes 40; with percent 40 and a text only the status line changes and
    // the 40 is dropped.
    subscribePanelUpdate<CropApplyProgressEvent>(bus, workspace, crop, [](CropTool& panel, const auto& e) {
        if (e.message.empty())
            panel.setApplyProgress(e.percent);
        else
            panel.setStatusText(QString::fromStdString(e.message));
    });
    // The busy state ends whatever the outcome, since the handler looks at no success flag. An
    // empty message leaves the status text as it was.
    subscribePanelUpdate<CropApplyFinishedEvent>(bus, workspace, crop, [](CropTool& panel, const auto& e) {
        panel.setApplyInProgress(false);
        if (!e.message.empty())
            panel.setStatusText(QString::fromStdString(e.message));
    });
    subscribePanelUpdate<CropApplyBlockedEvent>(bus, workspace, crop, [](CropTool& panel, const auto& e) {
        // The operation name is a translation key, so it is translated first and then put into the
        // translated sentence.
        panel.showApplyQueued(Lang::tr("mesh_busy_queued_fmt").arg(Lang::tr(e.operationName.c_str())));
    });
    subscribePanelUpdate<CropSelectionControlsVisibleEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setSelectionControlsVisible(e.visible); });
    // Index and count travel in one call, so the panel never combines a new index with an old
    // region count.
    subscribePanelUpdate<CropSelectionStatusEvent>(bus, workspace, crop, [](CropTool& panel, const auto& e) {
        panel.setSelectionStatus(e.selectedIndex, e.regionCount);
    });
    subscribePanelUpdate<CropLoopClosedEvent>(bus, workspace, crop,
                                              [](CropTool& panel, const auto& e) { panel.setLoopClosed(e.closed); });
    subscribePanelUpdate<CropOpenLineReadyEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setOpenLineReady(e.ready); });
    subscribePanelUpdate<CropLineDrawnEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setLineDrawn(e.drawn); });
    subscribePanelUpdate<CropLineConsumedEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setLineConsumed(e.consumed); });
    subscribePanelUpdate<CropCircleCutSupportedEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setCircleCutSupported(e.supported); });
    // Active and ready arrive as separate events, and neither handler derives one from the other;
    // the panel has to accept them in either order.
    subscribePanelUpdate<CropBandCutActiveEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setBandCutActive(e.active); });
    subscribePanelUpdate<CropBandCutReadyEvent>(
        bus, workspace, crop, [](CropTool& panel, const auto& e) { panel.setBandCutReady(e.ready); });
}

} // namespace

// Without a bus at this moment the requests stay unconnected too, although they look up their own
// bus later; a bus created afterwards does not wire them.
void CropConnectionBinder::bind(CropTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    if (!panel)
        return;
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    connectRequests(panel, context ? context : panel);
    subscribeStates(*resolved, workspace);
}

} // namespace infrastructure::connections
