#include "infrastructure/connections/AfoAlignConnectionBinder.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/connections/BinderSupport.h"

#include <string_view>

namespace infrastructure::connections {

namespace {

/// The workspaces whose alignment step aligns the sole plane from three foot landmarks.
bool alignsFootPlane(std::string_view workspaceName)
{
    return workspaceName == "AFO" || workspaceName == "Insoles";
}

} // namespace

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
