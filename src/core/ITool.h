#pragma once

class EventBus;

/// The logic object of one tool of a workspace, filed in the `ToolContainer`
/// under its tool id and switched by `ToolManager::setActiveTool`.
///
/// Threading: main thread only.
class ITool {
public:
    virtual ~ITool() = default;

    /// The tool becomes the active tool.
    virtual void activate() = 0;
    /// The tool stops being the active tool.
    virtual void deactivate() = 0;
    /// Re-applies the tool's current effect to the scene.
    virtual void refresh() = 0;
    virtual bool isActive() const = 0;

    /// Called with the manager's bus right after `activate`; empty by default.
    virtual void attachEventBus(EventBus* bus) { (void)bus; }
    /// Called with the manager's bus right before `deactivate`; empty by default.
    virtual void detachEventBus(EventBus* bus) { (void)bus; }
};
