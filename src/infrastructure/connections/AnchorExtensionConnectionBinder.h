#pragma once

class AnchorExtensionTool;
class EventBus;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the anchor extension panel to its tool. The panel's activate,
/// position, apply and size/offset requests are published on `bus` (or the
/// process-wide bus, resolved once), with no tool switch; the block's built
/// size (put into the size boxes without echoing a size request) and the
/// tool's status come back on that bus to whatever anchor panel the
/// workspace's toolbox holds at each event. Without a panel only the signal
/// side is skipped. Nothing without a bus. `context` (default: the panel)
/// ends the Qt connections. Main thread.
struct AnchorExtensionConnectionBinder {
    static void bind(
        AnchorExtensionTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
