#pragma once

class EventBus;
class LimbLengtheningTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the limb lengthening panel to its tool. The panel's cut height,
/// lengthening, apply and reset requests are published on `bus` (or the
/// process-wide bus, resolved once), with no tool switch; the tool's ranges
/// and apply result come back on that bus to whatever lengthening panel the
/// workspace's toolbox holds at each event. A successful apply shows the
/// applied lengthening in the current length unit as info, a failure the
/// translated reason as a warning. Without a panel only the signal side is
/// skipped. Nothing without a bus. `context` (default: the panel) ends the Qt
/// connections. Main thread.
struct LimbLengtheningConnectionBinder {
    static void bind(
        LimbLengtheningTool* panel, EventBus* bus, QObject* context, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
