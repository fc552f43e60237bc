/*
 * Links the toe cap panel and the workspace's step rail to the toe cap tool, and the tool's states
 * back to the panel. bind wires three paths: panel requests, step crossings and state
 * subscriptions. The step path keeps a flag between signals, so it reports changes and not every
 * step; the other two paths keep no state of their own. Activation follows the rail, while picking
 * a point also makes the tool the active one.
 */
#include "infrastructure/connections/ToeCapConnectionBinder.h"

#include "core/ToeCapBoxMetrics.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/lowerextremity/ToeCapEvents.h"
#include "ui/components/tools/ToeCapTool.h"

#include <memory>

namespace infrastructure::connections {

namespace {

void connectToeCapRequests(ToeCapTool* panel, EventBus* bus, QObject* context)
{
    // Builds one handler per pick button and stores the role in it, since the signals themselves
    // do not say which point is meant.
    const auto pick = [panel, bus, context](auto signal, int role) {
        QObject::connect(panel, signal, context, [bus, role] {
            bus->publish(ActiveToolChangedEvent {static_cast<int>(ToolType::ToeCap)});
            publishOnProcessBus(ToeCapPickPointRequestedEvent {role});
        });
    };
    // The roles 0, 1 and 2 travel in the event as plain integers, so they have to match the
    // numbers the receiving side uses for the same points.
    pick(&ToeCapTool::pickFirstMetatarsalRequested, 0);
    pick(&ToeCapTool::pickFifthMetatarsalRequested, 1);
    pick(&ToeCapTool::pickHeelRequested, 2);
    QObject::connect(panel, &ToeCapTool::paramsChanged, context,
        [](const toecap::ToeCapShapeParams& shape, double cutOffsetMm, double bandMm) {
            publishOnProcessBus(ToeCapParamsChangedEvent {shape, cutOffsetMm, bandMm});
        });
    QObject::connect(panel, &ToeCapTool::applyRequested, context,
        [] { publishOnProcessBus(ToeCapApplyRequestedEvent {}); });
    QObject::connect(panel, &ToeCapTool::clearRequested, context,
        [] { publishOnProcessBus(ToeCapClearRequestedEvent {}); });
}

/// Switches the toe cap tool on when the rail enters the "toe_cap" step and
/// off when it leaves it; steps that cross nothing publish nothing.
void watchToeCapStep(WorkspaceTemplate* workspace, EventBus* bus, QObject* context)
{
    // Kept behind a shared pointer because a lambda's call operator is const and could not change
    // a plain captured bool. It starts false, so binding publishes nothing by itself; the first
    // step signal that lands on the toe cap step does.
    auto onToeCapStep = std::make_shared<bool>(false);
    QPointer<WorkspaceTemplate> guard(workspace);
    QObject::connect(
        workspace, &WorkspaceTemplate::stepChanged, context, [guard, bus, onToeCapStep](int step) {
            // A destroyed workspace gives an empty list, which counts as being off the step.
            const QStringList steps = guard ? guard->toolIds() : QStringList();
            // With the steps "scan", "toe_cap" and "export", step 1 gives true, steps 0 and 2 give
            // false, and -1 or 3 fail the range test before the list is read.
            const bool entered
                = step >= 0 && step < steps.size() && steps.at(step) == QLatin1String("toe_cap");
            // Going from step 0 to 2 in that list compares false with false and ends here; going
            // from 1 to 2 passes and publishes a deactivation.
            if (entered == *onToeCapStep)
                return;
            *onToeCapStep = entered;
            // The flag is already updated at this point, so a step change set off by one of these
            // events is compared with the new state.
            if (entered)
                bus->publish(ToeCapActivateRequestedEvent {});
            else
                bus->publish(ToeCapDeactivateRequestedEvent {});
        });
}

void subscribeToeCapStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<ToeCapTool> toeCap = &Toolbox::toeCapTool;
    subscribePanelUpdate<ToeCapMarkerPlacedEvent>(
        bus, workspace, toeCap, [](ToeCapTool& panel, const auto&) { panel.uncheckPickButtons(); });
    subscribePanelUpdate<ToeCapPointsStateEvent>(bus, workspace, toeCap,
        [](ToeCapTool& panel, const auto& e) { panel.setPointsState(e.pointsSet, e.pointsRequired); });
    subscribePanelUpdate<ToeCapPrefillStateEvent>(
        bus, workspace, toeCap, [](ToeCapTool& panel, const auto& e) {
            panel.setPrefillState(e.prefilledCount, e.fromInsoles, e.pendingRole);
        });
    // The panel takes the whole event as its metrics, so a field added to the event reaches it
    // without a change here.
    subscribePanelUpdate<ToeCapBoxMetricsEvent>(
        bus, workspace, toeCap, [](ToeCapTool& panel, const auto& e) { panel.setBoxMetrics(e); });
    subscribePanelUpdate<ToeCapApplyFinishedEvent>(
        bus, workspace, toeCap, [](ToeCapTool& panel, const auto& e) {
            panel.setApplyResult(e.success, QString::fromStdString(e.message));
        });
}

} // namespace

void ToeCapConnectionBinder::bind(
    ToeCapTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectToeCapRequests(panel, wiring.bus, wiring.receiver);
    // Without a workspace there is no step signal to watch; the panel's requests are connected all
    // the same.
    if (workspace)
        watchToeCapStep(workspace, wiring.bus, wiring.receiver);
    subscribeToeCapStates(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
