#pragma once

class EventBus;
class IToolLookup;

/// The active-tool record of one workspace and the one switch between tools.
///
/// Created per workspace by the workspace bootstrap with active tool 0, the
/// workspace's tool container (as its tool lookup) and the bus. Pointers are not owned.
/// Threading: main thread only.
class ToolManager {
public:
    ToolManager() = default;
    ToolManager(IToolLookup* container, EventBus* bus)
        : toolContainer(container), eventBus(bus)
    {
    }

    /// Makes the tool filed under `toolId` the active one. Nothing happens
    /// without a container or when the id is already active. Otherwise the
    /// previous tool (when the container holds it) gets `detachEventBus` (with
    /// a bus) and `deactivate`; the new tool (when held) gets `activate` and
    /// `attachEventBus` (with a bus); the id is stored even when no tool is
    /// filed under it (0 = none) and `ActiveToolChangedEvent` is published
    /// when there is a bus. Exceptions of the tools propagate.
    ///
    /// A side tool (isSideToolId) opens over the step's tool instead: the
    /// step's tool gets only `detachEventBus` and keeps what it holds (trim
    /// lines, reference points, previews). When the side tool closes (id 0) or
    /// the step's tool is asked for again, the side tool leaves as above and
    /// the step's tool gets `attachEventBus` back, without a new `activate`,
    /// and is announced as the active tool. Any other tool ends both.
    void setActiveTool(int toolId);

    /// Subscribes, with the workspace lifetime: workspaceStepChangedEvent
    /// (the active tool is deactivated, exceptions swallowed, the id becomes 0
    /// and ToolsDeactivatedEvent is published; without a container only the
    /// id is reset) and SetActiveToolEvent (setActiveTool). Nothing without a bus.
    void registerEvents();
    /// The step-change reaction above; a step's tool under a side tool is deactivated too.
    void deactivateActiveTool();

    int activeToolId = 0;                  ///< 0: no tool
    IToolLookup* toolContainer = nullptr; ///< the workspace's tool container
    int suspendedToolId = 0; ///< the step's tool under the open side tool; 0: none
    EventBus* eventBus = nullptr;

private:
    void leave(int toolId, bool keepActive);
    void enter(int toolId);
    void announce(int toolId);
};
