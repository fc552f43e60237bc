#include "infrastructure/trimline/TrimLineUiConnector.h"

#include "core/EventBus.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/Lang.h"
#include "scene/TrimLineEvents.h"
#include "ui/components/tools/CropTool.h"

#include <QPointer>

namespace infrastructure::trimline {

namespace {

void connectRequests(CropTool* panel, EventBus* bus, QObject* context)
{
    const auto forward = [panel, context](auto signal, auto publish) {
        QObject::connect(panel, signal, context, publish);
    };
    forward(&CropTool::trimLineToggleRequested, [bus] { bus->publish(TrimLineToggleRequestedEvent{}); });
    forward(&CropTool::trimLineGenerateRequested, [bus] { bus->publish(TrimLineGenerateRequestedEvent{}); });
    forward(&CropTool::trimLinePickRefRequested,
            [bus](int slot) { bus->publish(TrimLinePickRefRequestedEvent{slot}); });
    forward(&CropTool::trimLineClearRequested, [bus] { bus->publish(TrimLineClearRequestedEvent{}); });
    forward(&CropTool::trimLineAutoClearRequested, [bus] { bus->publish(TrimLineClearRequestedEvent{}); });
    forward(&CropTool::trimLineParamsChanged, [bus](const QList<double>& values) {
        bus->publish(TrimLineParamsChangedEvent{std::vector<double>(values.begin(), values.end())});
    });
    forward(&CropTool::helmetSmoothRequested, [bus] { bus->publish(HelmetSmoothRequestedEvent{}); });
}

} // namespace

void TrimLineUiConnector::wire(CropTool* panel, TrimLineKind kind, EventBus& bus, QObject* context)
{
    if (kind == TrimLineKind::None || !panel || !context)
        return;
    const int value = static_cast<int>(kind);
    panel->setTrimLineKind(value >= 1 && value <= 3 ? value : 0);
    connectRequests(panel, &bus, context);

    QPointer<CropTool> guard(panel);
    bus.subscribe<TrimLineReadyEvent>(
        [guard](TrimLineReadyEvent& e) {
            if (!guard)
                return;
            guard->setTrimLineStatus(Lang::tr(e.statusKey.c_str()));
            if (e.linesState == 1)
                guard->setTrimLinesPresent(true);
            else if (e.linesState == 2)
                guard->setTrimLinesPresent(false);
        },
        EventBus::SubscriptionLifetime::Workspace);
    bus.subscribe<TrimLineRefStateEvent>(
        [guard](TrimLineRefStateEvent& e) {
            if (guard)
                guard->setReferencePicked(e.ready);
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace infrastructure::trimline
