#pragma once

#include "ui/components/tools/RingTool.h"

#include <QObject>

class EventBus;

namespace infrastructure::connections {

/// Wires the ring panel's requests, one way. Activation first goes to the
/// mesh editing controller (when there is one), then publishes
/// RingToolActivateRequestedEvent; deactivation only reaches the controller.
/// Adding, removing (always RingDeleteRequestedEvent -1: the selected ring),
/// selecting, applying and the constriction, entry distance, smoothing and
/// falloff values become their request events on the resolved bus. Nothing
/// without a panel or bus. `context` defaults to the panel. Main thread.
///
/// The controller is a template parameter because it belongs to the
/// application layer above this one.
struct RingConnectionBinder {
    template <class Controller>
    static void bind(RingTool* panel, Controller* controller, EventBus* bus, QObject* context)
    {
        if (!panel)
            return;
        QObject* receiver = context ? context : panel;
        if (controller) {
            QObject::connect(panel, &RingTool::ringActivateRequested, controller,
                             &Controller::onRingToolActivateRequested);
            QObject::connect(panel, &RingTool::ringDeactivateRequested, controller,
                             &Controller::onRingToolDeactivateRequested);
        }
        bindRequests(panel, bus, receiver);
    }

    /// The bus side alone (connected after the controller, so activation
    /// reaches the controller before the event is published).
    static void bindRequests(RingTool* panel, EventBus* bus, QObject* context);
};

} // namespace infrastructure::connections
