#pragma once

#include <memory>

class EventBus;
class ImportTool;
class QObject;
class WorkspaceTemplate;

// The three binders of the import panel. Without a bus (argument or
// process-wide) none of them wires anything. Main thread.

namespace infrastructure::connections {

/// The import panel's requests (open a file, unit scale, hole filling and its
/// preview answers, manual cleanup, shell repair strategy) to request events
/// on the resolved bus. The densify request belongs to the densify binder.
/// Nothing without a panel. `context` (default: the panel) ends the connections.
struct ImportToolConnectionBinder {
    static void bind(ImportTool* panel, EventBus* bus, QObject* context);
};

/// Unit-scale and shell-analysis states to the workspace's import panel,
/// inside the delivery; the panel is found at event time.
struct ImportStateConnectionBinder {
    static void bind(EventBus* bus, WorkspaceTemplate* workspace);
};

/// Hole-filling preview states to the import panel and the shell repair
/// messages and duplicate-shell dialog, each one event-loop turn later. The
/// self-intersection message (kind 1) is a Yes/No question (default No) whose
/// Yes publishes ShellRepairRequestedEvent -3 (voxel remesh). At
/// most one duplicate-shell dialog is open per workspace: a report arriving
/// while one is open raises it instead. Closing the dialog publishes the
/// choice as ShellRepairRequestedEvent: 0 keep the largest shell, 1 remove
/// enclosed shells, -10 continue without repair (also for the window's close
/// button). `context` (default: the workspace) must live for the dialog's
/// answer to be published.
struct ImportConnectionBinder {
    /// The duplicate-shell dialog open for one bind call.
    struct State;
    static void bind(EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
