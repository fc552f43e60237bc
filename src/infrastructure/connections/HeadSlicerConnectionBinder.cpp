/*
 * Keeps the slice table in step with the panel's layer changes and passes hover read-outs to the
 * viewport, in both cases through queued calls that run in a later event-loop turn.
 */
#include "infrastructure/connections/HeadSlicerConnectionBinder.h"

#include "core/HeadSlicerUiEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "viewport/VtkWidget.h"

#include <QCoreApplication>

namespace infrastructure::connections {

void HeadSlicerConnectionBinder::publishSliceTable(const SlicerServiceFn& slicerService, EventBus* bus)
{
    // The service is looked up at every call, not stored, because it can be gone by the time a
    // queued refresh runs.
    if (HeadSlicerService* service = slicerService && bus ? slicerService() : nullptr)
        service->publishSlicesReady(bus);
}

void HeadSlicerConnectionBinder::connectTableRefresh(
    HeadSlicerTool* panel, QObject* receiver, EventBus* bus, SlicerServiceFn slicerService)
{
    // The signal's own value is ignored, because the service publishes the slices again whichever
    // layer was removed.
    QObject::connect(
        panel, &HeadSlicerTool::removeLayerRequested, receiver,
        [bus, slicerService](double) { publishSliceTable(slicerService, bus); }, Qt::QueuedConnection);
    QObject::connect(
        panel, &HeadSlicerTool::layerZChanged, receiver,
        [bus, slicerService](double, double) { publishSliceTable(slicerService, bus); },
        Qt::QueuedConnection);
}

void HeadSlicerHoverConnectionBinder::bind(VtkWidget* viewport, EventBus* bus)
{
    EventBus* target = resolveBus(bus);
    if (!target)
        return;
    target->subscribe<HeadSlicerHoverInfoEvent>(
        [view = QPointer<VtkWidget>(viewport)](HeadSlicerHoverInfoEvent& e) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app)
                return;
            // The values are copied into the call, since the event reference need not outlive this
            // handler.
            QMetaObject::invokeMethod(
                app,
                [view, visible = e.visible, text = QString::fromStdString(e.text), x = e.x, y = e.y] {
                    if (view)
                        view->showHeadSlicerHoverTooltip(visible, text, x, y);
                },
                Qt::QueuedConnection);
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace infrastructure::connections
