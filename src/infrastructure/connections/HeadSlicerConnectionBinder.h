#pragma once

#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/HeadSlicerUiEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "ui/components/tools/HeadSlicerTool.h"

#include <QObject>
#include <QPointer>

#include <functional>

class HeadSlicerService;
class VtkWidget;

namespace infrastructure::connections {

/// Joins the head slicer panel to the head clinical controller (a template
/// parameter: it belongs to the application layer above this one, and must
/// be a QObject; a controller destroyed before the panel is skipped).
struct HeadSlicerConnectionBinder {
    /// Yields the workspace's head slicer service when it is asked; null once
    /// the workspace's tools are gone.
    using SlicerServiceFn = std::function<HeadSlicerService*()>;

    /// The panel's layer, automatic slice, plane, axes, legend, focus, edit
    /// mode and overlay requests go straight to the controller's operations.
    /// After a layer was removed or moved, one event-loop turn later (once the
    /// controller has changed the layers), the slice table is published again
    /// on `bus` through the slicer service. On `bus` (no process-wide
    /// fallback) a reset of the head slices empties the panel, resets the
    /// controller's slices and publishes the (empty) slice table, and the head
    /// alignment's state (HeadAlignmentStateChangedEvent) shows or hides the
    /// panel's not-aligned warning; the panel is
    /// reached through its guarded pointer. Nothing without panel and
    /// controller. `context` (default: the panel) ends the connections.
    /// Main thread.
    template <class Controller>
    static void bind(HeadSlicerTool* panel, Controller* controller, EventBus* bus,
        SlicerServiceFn slicerService, QObject* context)
    {
        if (!panel || !controller)
            return;
        QObject* owner = context ? context : panel;
        const QPointer<Controller> c(controller);
        connectControllerRequests(panel, c, owner);
        connectTableRefresh(panel, owner, bus, slicerService);
        if (bus)
            bus->subscribe<HeadSlicesResetEvent>(
                [guard = QPointer<HeadSlicerTool>(panel), c, bus, slicerService](HeadSlicesResetEvent&) {
                    if (guard)
                        guard->resetSlices();
                    if (c)
                        c->onHeadSlicesReset();
                    publishSliceTable(slicerService, bus);
                },
                EventBus::SubscriptionLifetime::Workspace);
        if (bus)
            bus->subscribe<HeadAlignmentStateChangedEvent>(
                [guard = QPointer<HeadSlicerTool>(panel)](HeadAlignmentStateChangedEvent& e) {
                    if (guard)
                        guard->setHeadAligned(e.aligned);
                },
                EventBus::SubscriptionLifetime::Workspace);
    }

    /// Publishes the slice table on `bus` through the service that
    /// `slicerService` yields; nothing when either is missing.
    static void publishSliceTable(const SlicerServiceFn& slicerService, EventBus* bus);

private:
    /// Removing or moving a layer publishes the table again in a later turn
    /// (queued, so after the controller has changed the layers).
    static void connectTableRefresh(
        HeadSlicerTool* panel, QObject* receiver, EventBus* bus, SlicerServiceFn slicerService);

    template <class Controller>
    static void connectControllerRequests(HeadSlicerTool* panel, QPointer<Controller> c, QObject* owner)
    {
        using P = HeadSlicerTool;
        using C = Controller;
        forwardWhileAlive(panel, &P::addLayerRequested, owner, c, &C::onAddLayerRequested);
        forwardWhileAlive(panel, &P::autoSlicesRequested, owner, c, &C::autoPopulateSlicesIfEmpty);
        forwardWhileAlive(panel, &P::removeLayerRequested, owner, c, &C::onRemoveLayerRequested);
        forwardWhileAlive(panel, &P::layerZChanged, owner, c, &C::onLayerZChanged);
        forwardWhileAlive(panel, &P::showPlanesToggled, owner, c, &C::onShowPlanesToggled);
        forwardWhileAlive(panel, &P::showCoordinateAxesToggled, owner, c, &C::onCoordinateAxesToggled);
        forwardWhileAlive(panel, &P::legendToggled, owner, c, &C::onLegendToggled);
        forwardWhileAlive(panel, &P::focusSliceRequested, owner, c, &C::onFocusSliceRequested);
        forwardWhileAlive(panel, &P::unfocusSliceRequested, owner, c, &C::onUnfocusSliceRequested);
        forwardWhileAlive(panel, &P::headSlicerEditModeToggled, owner, c, &C::onEditModeToggled);
        forwardWhileAlive(
            panel, &P::headSlicerOverlayVisibilityChanged, owner, c, &C::onOverlayVisibilityChanged);
    }
};

/// Shows the head slicer's hover read-out as the viewport's tooltip badge:
/// each HeadSlicerHoverInfoEvent on `bus` (else the process-wide bus; nothing
/// without one) is copied and applied one event-loop turn later through a
/// queued call on the application object, when the viewport still exists.
/// A hidden read-out or an empty text hides the badge. Main thread.
struct HeadSlicerHoverConnectionBinder {
    static void bind(VtkWidget* viewport, EventBus* bus);
};

} // namespace infrastructure::connections
