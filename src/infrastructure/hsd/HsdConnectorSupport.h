#pragma once

#include "core/EventBus.h"
#include "infrastructure/connections/BinderSupport.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <QPointer>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// What the helmet design connector's operations share. Main thread only.

namespace infrastructure::hsd::detail {

/// Whether an operation of the connector may wire: the common readiness of the
/// stateful connectors and, when `needsToolbox`, the workspace's Toolbox.
inline bool helmetConnectorReady(const WorkspaceTemplate* workspace, const GlobalContext* context,
    const QObject* qtContext, bool needsToolbox = true)
{
    if (!connections::statefulConnectorReady(workspace, context, qtContext))
        return false;
    return !needsToolbox || workspace->toolbox() != nullptr;
}

/// The text of translation key `key` (the key itself when it has none; an
/// empty key gives an empty text).
inline QString helmetText(const std::string& key)
{
    return Lang::tr(key.c_str());
}

/// "<operation> in progress — queued" for the translation key of the mesh
/// operation that holds the gate.
inline QString queuedBehindText(const std::string& runningOperationKey)
{
    return Lang::tr("mesh_busy_queued_fmt").arg(helmetText(runningOperationKey));
}

/// `value` in fixed notation with one decimal and the interface language's
/// decimal separator (no unit conversion).
inline QString oneDecimal(double value)
{
    return ortivex::measure::number(value, 1);
}

/// Guarded panels that show the same tool (the assembly tab first, then the
/// standalone page).
template <class Panel> using PanelList = std::vector<QPointer<Panel>>;

/// The assembly tab (when there is one), then the standalone page unless it is
/// that same object. Null entries are left out.
template <class Panel> PanelList<Panel> assemblyThenPage(Panel* assemblyTab, Panel* page)
{
    PanelList<Panel> panels;
    if (assemblyTab)
        panels.emplace_back(assemblyTab);
    if (page && page != assemblyTab)
        panels.emplace_back(page);
    return panels;
}

/// Subscribes `update(Panel&, const E&)` for the workspace's lifetime; each
/// event visits the live panels of `panels` in order.
template <class E, class Panel, class Update>
void subscribePanels(EventBus& bus, const PanelList<Panel>& panels, Update update)
{
    bus.subscribe<E>(
        [panels, update = std::move(update)](E& event) {
            for (const QPointer<Panel>& panel : panels) {
                if (Panel* alive = panel.data())
                    update(*alive, std::as_const(event));
            }
        },
        EventBus::SubscriptionLifetime::Workspace);
}

/// Subscribes `update(Panel&, const E&)` for one guarded panel; nothing once it
/// is gone.
template <class E, class Panel, class Update>
void subscribePanel(EventBus& bus, QPointer<Panel> panel, Update update)
{
    connections::subscribeGuardedPanelUpdate<E>(bus, std::move(panel), std::move(update));
}

/// Publishes on the process-wide bus when there is one (the busy overlay
/// listens there); nothing otherwise.
template <class E> void publishToOverlay(E event)
{
    if (const std::shared_ptr<EventBus> bus = EventBus::TryGetInstance())
        bus->publish(std::move(event));
}

} // namespace infrastructure::hsd::detail
