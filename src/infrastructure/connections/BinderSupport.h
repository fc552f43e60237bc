#pragma once

#include "core/EventBus.h"
#include "ui/components/Toolbox.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

// What every connection binder shares: how it finds its bus, how it reaches a
// panel of the workspace's Toolbox, and the two ways bus events reach that
// panel. Main thread only.

namespace infrastructure::connections {

/// A Toolbox accessor such as &Toolbox::cropTool.
template <class Panel>
using PanelOf = Panel* (Toolbox::*)() const;

/// The bus a binder wires to: `bus` when set, otherwise the process-wide bus.
/// The raw pointer is kept: the process-wide bus lives as long as the program.
/// Null when neither exists (the binder then wires nothing).
inline EventBus* resolveBus(EventBus* bus)
{
    if (bus)
        return bus;
    return EventBus::GetInstance().get();
}

/// Where a panel binder wires: the resolved bus and the connection context
/// (`context`, else the panel). False (bus null) when there is no panel or
/// no bus, and the binder then wires nothing.
struct PanelWiring {
    EventBus* bus = nullptr;
    QObject* receiver = nullptr;
    explicit operator bool() const { return bus != nullptr; }
};

inline PanelWiring panelWiring(QObject* panel, EventBus* bus, QObject* context)
{
    EventBus* resolved = panel ? resolveBus(bus) : nullptr;
    if (!resolved)
        return {};
    return {resolved, context ? context : panel};
}

/// Publishes on the process-wide bus as it is when called; nothing without one.
template <class E>
void publishOnProcessBus(E event)
{
    if (const std::shared_ptr<EventBus> bus = EventBus::GetInstance())
        bus->publish(std::move(event));
}

/// Workspace → Toolbox → panel; null when any link is missing.
template <class Panel>
Panel* toolboxPanel(const WorkspaceTemplate* workspace, PanelOf<Panel> panelOf)
{
    Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr;
    return toolbox ? (toolbox->*panelOf)() : nullptr;
}

/// Subscribes `update(Panel&, const E&)` to E on `bus` for the life of the
/// workspace's wiring. Each event walks the workspace to its panel and calls
/// `update` inside the delivery. The workspace is held through a guarded
/// pointer, so an event published while the workspace is being destroyed (or
/// after, if its subscriptions were not cleared) does nothing.
template <class E, class Panel, class Update>
void subscribePanelUpdate(EventBus& bus, WorkspaceTemplate* workspace, PanelOf<Panel> panelOf, Update update)
{
    QPointer<WorkspaceTemplate> guard(workspace);
    bus.subscribe<E>(
        [guard, panelOf, update = std::move(update)](E& event) {
            if (Panel* panel = toolboxPanel(guard.data(), panelOf))
                update(*panel, std::as_const(event));
        },
        EventBus::SubscriptionLifetime::Workspace);
}

/// As subscribePanelUpdate, but the panel is updated one event-loop turn
/// later, from a copy of the event, through a queued call on the application
/// object; updates keep their publication order. An update whose workspace
/// or panel is gone by then is dropped. Without an application object nothing
/// is posted.
template <class E, class Panel, class Update>
void subscribeDeferredPanelUpdate(EventBus& bus, WorkspaceTemplate* workspace, PanelOf<Panel> panelOf,
                                  Update update)
{
    QPointer<WorkspaceTemplate> guard(workspace);
    bus.subscribe<E>(
        [guard, panelOf, update = std::move(update)](E& event) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [guard, panelOf, update, copy = event] {
                    if (Panel* panel = toolboxPanel(guard.data(), panelOf))
                        update(*panel, copy);
                },
                Qt::QueuedConnection);
        },
        EventBus::SubscriptionLifetime::Workspace);
}

/// Subscribes `update(Panel&, const E&)` to E on `bus` for the life of the
/// workspace's wiring, called inside the delivery while `panel` exists.
template <class E, class Panel, class Update>
void subscribeGuardedPanelUpdate(EventBus& bus, QPointer<Panel> panel, Update update)
{
    bus.subscribe<E>(
        [panel = std::move(panel), update = std::move(update)](E& event) {
            if (Panel* alive = panel.data())
                update(*alive, std::as_const(event));
        },
        EventBus::SubscriptionLifetime::Workspace);
}

/// Connects `signal` of `sender` (context `context`) to `method` of `target`
/// with the signal's arguments, called only while `target` exists.
template <class Sender, class Signal, class Target, class Method>
void forwardWhileAlive(Sender* sender, Signal signal, QObject* context, QPointer<Target> target, Method method)
{
    QObject::connect(sender, signal, context, [target, method](const auto&... args) {
        if (Target* alive = target.data())
            (alive->*method)(args...);
    });
}

/// Whether a stateful connector may wire: a workspace, a Qt context and a
/// service record whose first eight services (bus to patients manager) are
/// all set. A connector that gets false wires nothing.
inline bool statefulConnectorReady(const WorkspaceTemplate* workspace, const GlobalContext* context,
                                   const QObject* qtContext)
{
    return workspace && qtContext && context && context->eventBus && context->vtkWidget && context->fileManager
           && context->meshModule && context->commandManager && context->updateManager
           && context->mainThreadDispatcher && context->patientsManager;
}

} // namespace infrastructure::connections
