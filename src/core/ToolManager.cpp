/*
 * Switches tools in a fixed order: the old tool leaves, the new one enters, then the id is stored
 * and announced. A side tool instead parks the step's tool in suspendedToolId, detached from the
 * bus but still activated, until the side tool closes or another step tool replaces both. A step
 * change bypasses this path and ends both tools at once.
 */
#include "core/ToolManager.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/ITool.h"
#include "core/IToolLookup.h"
#include "core/ToolEvents.h"
#include "core/ToolId.h"
#include "core/ViewportEvents.h"
#include "core/WorkspaceConnectionEvents.h"

void ToolManager::setActiveTool(int toolId)
{
    if (!toolContainer || toolId == activeToolId)
        return;
    // With Crop (6) active, a request for 20 parks 6; a later 0 or 6 ends 20 and reattaches 6.
    // Going from 20 to 21 leaves 6 parked, because the active id is then itself a side tool.
    if (isSideToolId(toolId) && activeToolId != 0 && !isSideToolId(activeToolId)) {
        // The side tool opens over the step's tool, which keeps its state for when it closes.
        suspendedToolId = activeToolId;
        leave(activeToolId, true);
    } else {
        leave(activeToolId, false);
    }
    if (!isSideToolId(toolId) && suspendedToolId != 0) {
        const int suspended = suspendedToolId;
        suspendedToolId = 0;
        if (toolId == 0 || toolId == suspended) {
            if (ITool* step = toolContainer->toolFor(suspended); step && eventBus)
                step->attachEventBus(eventBus);
            announce(suspended);
            return;
        }
        // The parked tool lost the bus when it was suspended, so only its deactivate is still due.
        if (ITool* step = toolContainer->toolFor(suspended))
            step->deactivate();
    }
    enter(toolId);
    announce(toolId);
}

void ToolManager::leave(int toolId, bool keepActive)
{
    if (toolId == 0)
        return;
    if (ITool* previous = toolContainer->toolFor(toolId)) {
        if (eventBus)
            previous->detachEventBus(eventBus);
        if (!keepActive)
            previous->deactivate();
    }
}

void ToolManager::enter(int toolId)
{
    if (ITool* next = toolContainer->toolFor(toolId)) {
        next->activate();
        if (eventBus)
            next->attachEventBus(eventBus);
    }
}

void ToolManager::announce(int toolId)
{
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
        suspendedToolId = 0;
        return;
    }
    for (const int id : {activeToolId, suspendedToolId}) {
        if (id == 0)
            continue;
        if (ITool* tool = toolContainer->toolFor(id)) {
            try {
                tool->deactivate();
            } catch (...) {
                // A broken tool must not block switching steps.
            }
        }
    }
    // If the old id stayed, the next request for that same tool would return early in
    // setActiveTool and never activate it.
    activeToolId = 0;
    suspendedToolId = 0;
    if (eventBus)
        eventBus->publish(ToolsDeactivatedEvent{});
}
