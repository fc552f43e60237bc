#include "core/ToolManager.h"

#include "core/EventBus.h"
#include "core/ITool.h"
#include "core/IToolLookup.h"
#include "core/AppSessionEvents.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceConnectionEvents.h"
#include "core/ViewportEvents.h"

void ToolManager::setActiveTool(int toolId)
{
    if (!toolContainer || toolId == activeToolId)
        return;
    if (activeToolId != 0) {
        if (ITool* previous = toolContainer->toolFor(activeToolId)) {
            if (eventBus)
                previous->detachEventBus(eventBus);
            previous->deactivate();
        }
    }
    if (ITool* next = toolContainer->toolFor(toolId)) {
        next->activate();
        if (eventBus)
            next->attachEventBus(eventBus);
    }
    activeToolId = toolId;
    if (eventBus)
        eventBus->publish(ActiveToolChangedEvent{toolId});
}

void ToolManager::registerEvents()
{
    if (!eventBus)
        return;
    eventBus->subscribe<workspaceStepChangedEvent>([this](workspaceStepChangedEvent&) { deactivateActiveTool(); });
    eventBus->subscribe<SetActiveToolEvent>([this](SetActiveToolEvent& event) { setActiveTool(event.toolId); });
}

void ToolManager::deactivateActiveTool()
{
    if (!toolContainer) {
        activeToolId = 0;
        return;
    }
    if (activeToolId != 0) {
        if (ITool* tool = toolContainer->toolFor(activeToolId)) {
            try {
                tool->deactivate();
            } catch (...) {
                // A broken tool must not block switching steps.
            }
        }
    }
    activeToolId = 0;
    if (eventBus)
        eventBus->publish(ToolsDeactivatedEvent{});
}
