/*
 * Connects the grow panel's two requests to the buses and turns the three events of a grow run
 * into panel state. bind settles the bus and the connection context before anything else, then
 * wires the outgoing signals and subscribes to the run. The request side listens to the panel
 * passed in, while the run side looks its panel up again through the workspace's toolbox.
 */
#include "infrastructure/connections/SplintGrowConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/splint/SplintGrowEvents.h"
#include "ui/components/tools/SplintGrowTool.h"

namespace infrastructure::connections {

namespace {

void connectGrowRequests(SplintGrowTool* panel, EventBus* bus, QObject* context)
{
    QObject::connect(panel, &SplintGrowTool::growActivateRequested, context, [bus] {
        // Published before the request, so the tool switch is announced ahead of the activation
        // that depends on it.
        bus->publish(ActiveToolChangedEvent {toolId(ToolType::SplintGrow)});
        publishOnProcessBus(GrowActivateRequestedEvent {});
    });
    QObject::connect(panel, &SplintGrowTool::applyGrowRequested, context, [](double value, int unitMode) {
        publishOnProcessBus(ApplyGrowRequestedEvent {value, unitMode});
    });
}

void subscribeGrowRun(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<SplintGrowTool> grow = &Toolbox::splintGrowTool;
    subscribePanelUpdate<GrowStartedEvent>(bus, workspace, grow, [](SplintGrowTool& panel, const auto&) {
        panel.setBusy(true);
        panel.setProgress(0, QString());
    });
    subscribePanelUpdate<GrowProgressEvent>(bus, workspace, grow, [](SplintGrowTool& panel, const auto& e) {
        panel.setProgress(e.percent, QString::fromStdString(e.message));
    });
    subscribePanelUpdate<GrowFinishedEvent>(bus, workspace, grow, [](SplintGrowTool& panel, const auto& e) {
        const QString message = QString::fromStdString(e.message);
        // The last reported percent is not kept: a run that stops at 60 % shows 0 after a failure
        // and 100 after a success.
        panel.setProgress(e.success ? 100 : 0, message);
        panel.setBusy(false);
        // Set last, so neither the progress nor the busy setter runs after the error text.
        if (!e.success)
            panel.setErrorText(message);
    });
}

} // namespace

void SplintGrowConnectionBinder::bind(
    SplintGrowTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return;
    connectGrowRequests(panel, wiring.bus, wiring.receiver);
    subscribeGrowRun(*wiring.bus, workspace);
}

} // namespace infrastructure::connections
