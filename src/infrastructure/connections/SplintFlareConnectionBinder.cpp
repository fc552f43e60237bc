/*
 * Links the edge flare panel and the flare tool through events in both directions. Requests leave
 * on the process-wide bus, except the tool activation, which goes to the bus resolved at bind
 * time. Segment, split and run events are received on that resolved bus and applied to the
 * toolbox's flare panel. Removal and clearing use one event type for both request and
 * notification, so a panel handler that emitted its request signal again would start a loop.
 */
#include "infrastructure/connections/SplintFlareConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/splint/SplintFlareEvents.h"
#include "ui/components/tools/SplintFlareTool.h"

#include <vector>

namespace infrastructure::connections {

namespace {

// The bus is captured for the activation alone and has to stay alive as long as that connection.
// The other handlers capture nothing and look up the process-wide bus at each signal.
void connectFlareRequests(SplintFlareTool* panel, EventBus* bus, QObject* context)
{
    using T = SplintFlareTool;
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    forward(&T::splintFlareActivateRequested, [bus] {
        bus->publish(ActiveToolChangedEvent {static_cast<int>(ToolType::SplintFlare)});
        publishOnProcessBus(SplintFlareActivateRequestedEvent {});
    });
    // The first value tells the two kinds of pick apart: 1 adds a segment, 2 edits an existing
    // one. A new segment has no id yet, so -1 stands in its place, while editing segment 4 sends
    // {2, 4}.
    forward(&T::addSegmentByPickingRequested, [] {
        publishOnProcessBus(FlareSegmentPickRequestedEvent {1, -1});
    });
    forward(&T::editSegmentEndpointsRequested, [](int segmentId) {
        publishOnProcessBus(FlareSegmentPickRequestedEvent {2, segmentId});
    });
    // The event carries the arc choice itself and not a mere toggle, so receiving it twice leads
    // to the same state.
    forward(&T::flipSegmentArcRequested, [](int segmentId, bool arcShortWay) {
        publishOnProcessBus(FlareSegmentArcFlippedEvent {segmentId, arcShortWay});
    });
    forward(&T::deleteSegmentRequested,
        [](int segmentId) { publishOnProcessBus(FlareSegmentRemovedEvent {segmentId}); });
    forward(&T::clearAllSegmentsRequested, [] { publishOnProcessBus(SplintFlareSegmentsClearedEvent {}); });
    forward(&T::splitSegmentRequested,
        [](int segmentId) { publishOnProcessBus(FlareSegmentSplitStartRequestedEvent {segmentId}); });
    forward(&T::splitCommitRequested, [] { publishOnProcessBus(FlareSegmentSplitCommitRequestedEvent {}); });
    forward(&T::splitCancelRequested, [] { publishOnProcessBus(FlareSegmentSplitCancelRequestedEvent {}); });
    // The three tuning values form the event's nested second member. With falloff 2.5, 3 smoothing
    // passes and 1 rim pass it is {2.5, 3, 1}. The last two are both integers, so swapping them
    // would still compile.
    forward(&T::applySegmentsRequested,
        [](const std::vector<splintFlare::FlareSegment>& segments, double falloffK, int smoothingPasses,
            int rimSmoothingPasses) {
            publishOnProcessBus(
                ApplyFlareSegmentsRequestedEvent {segments, {falloffK, smoothingPasses, rimSmoothingPasses}});
        });
}

// These updates drive the panel's segment rows. Rows are matched by segment id, so the ids in the
// added, endpoint, removed and split events have to agree.
void subscribeFlareSegments(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<SplintFlareTool> flare = &Toolbox::splintFlareTool;
    subscribePanelUpdate<FlareSegmentAddedEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto& e) {
            panel.onSegmentAdded(e.segmentId, e.ringIndex, e.ringSize, e.colorR, e.colorG, e.colorB,
                e.defaultAngleDeg, e.defaultOffsetMm);
        });
    subscribePanelUpdate<FlareSegmentEndpointSetEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto& e) {
            panel.onSegmentEndpointSet(e.segmentId, e.slot, e.vertexIdxInRing);
        });
    subscribePanelUpdate<SplintFlareSegmentsClearedEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto&) { panel.onSegmentsCleared(); });
    // Also reached by a removal that the panel itself requested, when the resolved bus is the
    // process-wide one: deleting segment 3 publishes the event with id 3, and this handler then
    // passes 3 to the panel.
    subscribePanelUpdate<FlareSegmentRemovedEvent>(bus, workspace, flare,
        [](SplintFlareTool& panel, const auto& e) { panel.onSegmentRemoved(e.segmentId); });
    subscribePanelUpdate<FlareSplitModeChangedEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto& e) {
            panel.onSplitModeChanged(e.active, e.sourceSegmentId, e.splitPointCount);
        });
}

void subscribeFlareRun(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<SplintFlareTool> flare = &Toolbox::splintFlareTool;
    // Start and completion bracket a run: the first sets the busy state and the second releases
    // it, so each started run needs a completion event, on failure as well.
    subscribePanelUpdate<SplintFlareStartedEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto&) {
            panel.setBusy(true);
            panel.setProgress(0, QString());
        });
    subscribePanelUpdate<SplintFlareProgressEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto& e) {
            panel.setProgress(e.percent, QString::fromStdString(e.message));
        });
    subscribePanelUpdate<SplintFlareCompletedEvent>(
        bus, workspace, flare, [](SplintFlareTool& panel, const auto& e) {
            const QString message = QString::fromStdString(e.message);
            // A failed run sets the progress back to 0 with the failure text and leaves the busy
            // state before the same text is shown as the error. A successful run ends at 100 and
            // sets no error text.
            panel.setProgress(e.success ? 100 : 0, message);
            panel.setBusy(false);
            if (!e.success)
                panel.setErrorText(message);
        });
}

} // namespace

void SplintFlareConnectionBinder::bind(
    SplintFlareTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    // The wiring test comes before anything is connected, so a bind without a panel or bus leaves
    // neither connections nor subscriptions behind.
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectFlareRequests(panel, wiring.bus, wiring.receiver);
    subscribeFlareSegments(*wiring.bus, workspace);
    subscribeFlareRun(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
