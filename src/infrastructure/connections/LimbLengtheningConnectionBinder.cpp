/*
 * Publishes the limb lengthening panel's requests on the event bus and shows the tool's ranges and
 * apply results in the panel. Requests run over Qt connections, results over bus subscriptions
 * that look the panel up in the workspace's toolbox, so neither side holds the other.
 */
#include "infrastructure/connections/LimbLengtheningConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "tools/lowerextremity/LimbLengtheningEvents.h"
#include "ui/components/tools/LimbLengtheningTool.h"

namespace infrastructure::connections {

namespace {

// `context` must not be null: it decides how long the connections last. Heights and amounts are
// forwarded in millimetres, unchecked.
void connectLengtheningRequests(LimbLengtheningTool* panel, EventBus* bus, QObject* context)
{
    using T = LimbLengtheningTool;
    QObject::connect(panel, &T::cutHeightChanged, context,
        [bus](double mm) { bus->publish(LimbLengtheningCutHeightChangedEvent {mm}); });
    QObject::connect(panel, &T::lengtheningChanged, context,
        [bus](double mm) { bus->publish(LimbLengtheningAmountChangedEvent {mm}); });
    QObject::connect(
        panel, &T::applyRequested, context, [bus] { bus->publish(ApplyLimbLengtheningRequestedEvent {}); });
    QObject::connect(
        panel, &T::resetRequested, context, [bus] { bus->publish(ResetLimbLengtheningRequestedEvent {}); });
}

void subscribeLengtheningStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<LimbLengtheningTool> lengthening = &Toolbox::limbLengtheningTool;
    subscribePanelUpdate<LimbLengtheningRangeEvent>(
        bus, workspace, lengthening, [](LimbLengtheningTool& panel, const auto& e) {
            panel.setHeightRange(e.totalHeightMm, e.cutHeightFromBaseMm, e.gapMm);
        });
    subscribePanelUpdate<LimbLengtheningApplyFinishedEvent>(
        bus, workspace, lengthening, [](LimbLengtheningTool& panel, const auto& e) {
            // The gap fills the placeholder of the translated text through `mmValue`, which
            // formats the millimetres. On failure the event brings a translation key, not finished
            // text, so it has to go through Lang::tr here. The last argument marks the message as
            // a warning.
            if (e.success)
                panel.setStatus(Lang::tr("ll_status_applied").arg(ortivex::measure::mmValue(e.gapMm)), false);
            else
                panel.setStatus(Lang::tr(e.statusKey.c_str()), true);
        });
}

} // namespace

void LimbLengtheningConnectionBinder::bind(
    LimbLengtheningTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace)
{
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    // Only the requests need the panel; the subscriptions below are made either way.
    if (panel)
        connectLengtheningRequests(panel, resolved, context ? context : panel);
    subscribeLengtheningStates(*resolved, workspace);
}

} // namespace infrastructure::connections
