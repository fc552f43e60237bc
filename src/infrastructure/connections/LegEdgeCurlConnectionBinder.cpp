/*
 * Carries leg edge curl requests from the panel to the bus and the tool's answers back to the
 * panel. The two directions are set up separately: requests are Qt connections tied to a context
 * object, answers are bus subscriptions that find their panel through the workspace's toolbox. The
 * binder keeps no state of its own, and both directions use the bus resolved at bind time.
 */
#include "infrastructure/connections/LegEdgeCurlConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "ui/components/tools/LegEdgeCurlTool.h"

namespace infrastructure::connections {

namespace {

void connectLegEdgeRequests(LegEdgeCurlTool* panel, EventBus* bus, QObject* context)
{
    using T = LegEdgeCurlTool;
    // Gives all connections below the same sender and context, so they end together when either
    // object is destroyed. `context` must not be null here; `bind` sees to that.
    const auto forward
        = [panel, context](auto signal, auto publish) { QObject::connect(panel, signal, context, publish); };
    // `loop` and `index` together name a segment and are passed on unchanged, without a range
    // check; the same pair is used for the band, activation and removal.
    forward(&T::segmentAngleChanged, [bus](int loop, int index, double deg) {
        bus->publish(LegEdgeSegmentAngleChangedEvent {loop, index, deg});
    });
    forward(&T::segmentBandChanged, [bus](int loop, int index, double mm) {
        bus->publish(LegEdgeSegmentBandChangedEvent {loop, index, mm});
    });
    forward(&T::segmentActivated, [bus](int loop, int index) {
        bus->publish(LegEdgeSegmentActivatedEvent {loop, index});
    });
    // Splitting takes separate begin, commit and cancel events; the binder does not track whether
    // a split is open.
    forward(&T::splitModeRequested, [bus] { bus->publish(LegEdgeSplitBeginEvent {}); });
    forward(&T::splitCommitRequested, [bus] { bus->publish(LegEdgeSplitCommitEvent {}); });
    forward(&T::splitCancelRequested, [bus] { bus->publish(LegEdgeSplitCancelEvent {}); });
    forward(&T::segmentRemoved, [bus](int loop, int index) {
        bus->publish(LegEdgeSegmentRemovedEvent {loop, index});
    });
    forward(&T::taperChanged, [bus](double mm) { bus->publish(LegEdgeTaperChangedEvent {mm}); });
    forward(&T::arcFocusChanged, [bus](double focus) { bus->publish(LegEdgeArcFocusChangedEvent {focus}); });
    forward(&T::arcPeakChanged, [bus](double peak) { bus->publish(LegEdgeArcPeakChangedEvent {peak}); });
    forward(&T::applyRequested, [bus] { bus->publish(LegEdgeApplyEvent {}); });
    forward(&T::clearRequested, [bus] { bus->publish(LegEdgeClearEvent {}); });
}

void subscribeLegEdgeStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<LegEdgeCurlTool> curl = &Toolbox::legEdgeCurlTool;
    subscribePanelUpdate<LegEdgeStatusEvent>(
        bus, workspace, curl, [](LegEdgeCurlTool& panel, const auto& e) { panel.setStatus(e); });
    subscribePanelUpdate<LegEdgeNoOpenEdgeEvent>(
        bus, workspace, curl, [](LegEdgeCurlTool& panel, const auto&) { panel.showNoOpenEdge(); });
    subscribePanelUpdate<LegEdgeBoundaryCountEvent>(
        bus, workspace, curl, [](LegEdgeCurlTool& panel, const auto& e) { panel.setBoundaryCount(e.count); });
}

} // namespace

void LegEdgeCurlConnectionBinder::bind(
    LegEdgeCurlTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    if (panel)
        connectLegEdgeRequests(panel, resolved, context ? context : panel);
    // Done even without a panel, since the target is looked up in the toolbox and may be a panel
    // other than the one passed in.
    subscribeLegEdgeStates(*resolved, workspace);
}

} // namespace infrastructure::connections
