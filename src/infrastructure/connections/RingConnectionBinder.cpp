/*
 * Republishes the ring panel's signals as request events on one bus, chosen when the panel is
 * wired. No ring state is kept here and nothing travels back to the panel. Each handler captures
 * just the bus pointer, so the bus has to outlive the connections.
 */
#include "infrastructure/connections/RingConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/RingEvents.h"
#include "scene/ToolClickEvents.h"
#include "tools/rings/RingRequestEvents.h"

namespace infrastructure::connections {

namespace {

// Takes the place of a ring id in the delete request, since the panel's remove signal carries
// none.
constexpr int kSelectedRing = -1;

} // namespace

void RingConnectionBinder::bindRequests(RingTool* panel, EventBus* bus, QObject* context)
{
    // Panel, bus and context are resolved together; a null bus here ends the wiring before the
    // first connect.
    const auto [b, receiver] = panelWiring(panel, bus, context);
    if (!b)
        return;
    using R = RingTool;
    QObject::connect(panel, &R::ringActivateRequested, receiver,
                     [b] { b->publish(RingToolActivateRequestedEvent{}); });
    QObject::connect(panel, &R::addSingleRingRequested, receiver, [b] { b->publish(RingSingleAddRequestedEvent{}); });
    QObject::connect(panel, &R::removeSelectedRingRequested, receiver,
                     [b] { b->publish(RingDeleteRequestedEvent{kSelectedRing}); });
    QObject::connect(panel, &R::ringSelectionChanged, receiver,
                     [b](int ringId) { b->publish(RingSelectRequestedEvent{ringId}); });
    QObject::connect(panel, &R::applyConstrictionRequested, receiver,
                     [b] { b->publish(ApplyConstrictionRequestedEvent{}); });
    // Passed on as emitted, with no clamping or rounding; the entry distance, smoothing and
    // softness below are ints, this one a double.
    QObject::connect(panel, &R::constrictionValueChanged, receiver,
                     [b](double value) { b->publish(RingConstrictionValueChangedEvent{value}); });
    QObject::connect(panel, &R::entryTransitionDistanceChanged, receiver,
                     [b](int value) { b->publish(RingEntryTransitionDistanceChangedEvent{value}); });
    QObject::connect(panel, &R::smoothingIterationsChanged, receiver,
                     [b](int value) { b->publish(RingSmoothingIterationsChangedEvent{value}); });
    QObject::connect(panel, &R::falloffTypeChanged, receiver,
                     [b](int index) { b->publish(RingFalloffTypeChangedEvent{index}); });
    QObject::connect(panel, &R::falloffSoftnessChanged, receiver,
                     [b](int value) { b->publish(RingFalloffSoftnessChangedEvent{value}); });
}

} // namespace infrastructure::connections
