/*
 * Publishes a toggle request with the new state whenever one of the viewport's four measurement
 * switches changes. The bus is resolved once, when binding, and the four handlers share it, so a
 * bus installed later is not picked up. Traffic runs one way: nothing here sets the switches from
 * events.
 */
#include "infrastructure/connections/ViewportConnectionBinders.h"

#include "infrastructure/connections/BinderSupport.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "viewport/VtkWidget.h"

namespace infrastructure::connections {

void VtkWidgetConnectionBinder::bind(VtkWidget* viewport, EventBus* bus, QObject* context)
{
    // Checked first, because the viewport is both the sender and the fallback receiver.
    if (!viewport)
        return;
    EventBus* resolved = resolveBus(bus);
    if (!resolved)
        return;
    // The connections end when this object or the viewport is destroyed, so the resolved bus has
    // to live until then.
    QObject* receiver = context ? context : viewport;
    QObject::connect(viewport, &VtkWidget::angleMeasurementEnabledChanged, receiver,
                     [resolved](bool on) { resolved->publish(AngleMeasurementToolToggleRequestedEvent{on}); });
    QObject::connect(viewport, &VtkWidget::distanceMeasurementEnabledChanged, receiver,
                     [resolved](bool on) { resolved->publish(DistanceMeasurementToolToggleRequestedEvent{on}); });
    QObject::connect(viewport, &VtkWidget::perimeterMeasurementEnabledChanged, receiver,
                     [resolved](bool on) { resolved->publish(PerimeterMeasurementToolToggleRequestedEvent{on}); });
    QObject::connect(viewport, &VtkWidget::volumeMeasurementEnabledChanged, receiver,
                     [resolved](bool on) { resolved->publish(VolumeMeasurementToolToggleRequestedEvent{on}); });
}

} // namespace infrastructure::connections
