#include "infrastructure/connections/AfoAlignConnectionBinder.h"

#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/connections/BinderSupport.h"
#include "tools/lowerextremity/AfoAlignEvents.h"

#include <string_view>

namespace infrastructure::connections {

namespace {

/// The workspaces whose alignment step aligns the sole plane from three foot landmarks.
bool alignsFootPlane(std::string_view workspaceName)
{
    return workspaceName == "AFO" || workspaceName == "Insoles";
}

void connectAfoAlignRequests(AfoAlignTool* panel, EventBus* bus, QObject* context)
{
    const auto pick = [panel, bus, context](auto signal, std::int32_t index) {
        QObject::connect(panel, signal, context, [bus, index] {
            bus->publish(ActiveToolChangedEvent {static_cast<int>(ToolType::AfoAlign)});
            publishOnProcessBus(AfoAlignPickPointRequestedEvent {index});
        });
    };
    pick(&AfoAlignTool::pickFirstMetatarsalRequested, 0);
    pick(&AfoAlignTool::pickFifthMetatarsalRequested, 1);
    pick(&AfoAlignTool::pickHeelRequested, 2);
    QObject::connect(panel, &AfoAlignTool::alignRequested, context,
        [] { publishOnProcessBus(AfoAlignApplyRequestedEvent {}); });
    QObject::connect(panel, &AfoAlignTool::clearRequested, context,
        [] { publishOnProcessBus(AfoAlignClearRequestedEvent {}); });
}

void subscribeAfoAlignStates(EventBus& bus, WorkspaceTemplate* workspace)
{
    const PanelOf<AfoAlignTool> afo = &Toolbox::afoAlignTool;
    subscribePanelUpdate<AfoAlignMarkerPlacedEvent>(
        bus, workspace, afo, [](AfoAlignTool& panel, const auto&) { panel.uncheckPickButtons(); });
    subscribePanelUpdate<AfoAlignPendingEvent>(
        bus, workspace, afo, [](AfoAlignTool& panel, const auto& e) { panel.setActivePick(e.index); });
    subscribePanelUpdate<AfoAlignStateChangedEvent>(
        bus, workspace, afo, [](AfoAlignTool& panel, const auto& e) {
            panel.setAlignState(
                e.pickedCount, e.requiredCount, e.canApply, QString::fromStdString(e.message));
        });
}

} // namespace

bool AfoAlignConnectionBinder::bindPanel(
    AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context)
{
    const PanelWiring wiring = panelWiring(panel, bus, context);
    if (!wiring)
        return false;
    connectAfoAlignRequests(panel, wiring.bus, wiring.receiver);
    subscribeAfoAlignStates(*wiring.bus, workspace);
    return true;
}

void AfoAlignConnectionBinder::bindPanelSwitch(
    AfoAlignTool* panel, EventBus* bus, WorkspaceTemplate* workspace)
{
    EventBus* resolved = panel ? resolveBus(bus) : nullptr;
    if (!resolved)
        return;
    QPointer<WorkspaceTemplate> guard(workspace);
    resolved->subscribe<WorkspaceSelectedEvent>(
        [guard](WorkspaceSelectedEvent& event) {
            if (Toolbox* toolbox = guard ? guard->toolbox() : nullptr)
                toolbox->setAfoAlignMode(alignsFootPlane(event.workspaceName));
        },
        EventBus::SubscriptionLifetime::Workspace);
}

} // namespace infrastructure::connections
