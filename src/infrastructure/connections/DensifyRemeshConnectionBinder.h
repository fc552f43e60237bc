#pragma once

class EventBus;
class ImportTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// The import panel's mesh preparation: smoothing, densify (mode 0, ratio
/// 1.2, the panel's target vertex count) and uniform remesh requests go to
/// the resolved bus; the density check, densify and remesh busy states reach
/// the workspace's import panel one event-loop turn later, the smoothing
/// recommendation at once. Without a panel or `context` only the bus side is
/// wired; without a bus nothing. Main thread.
struct DensifyRemeshConnectionBinder {
    static void bind(ImportTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

/// The helmet smoothing busy state to the workspace's crop panel, one
/// event-loop turn later. Nothing without a bus. Main thread.
struct HelmetSmoothConnectionBinder {
    static void bind(EventBus* bus, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
