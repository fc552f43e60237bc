#pragma once

class EventBus;
class PalmarCutTool;
class QObject;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the palmar cut panel to the palmar cut tool. "Start Palmar Cut"
/// makes the palmar cut tool the active tool on `bus` (or the process-wide
/// bus, resolved once) before its activation request; that request and the
/// depth preview, cut, reset, confirm and back requests go to the process-wide
/// bus as it is when the signal fires. The tool's answers come back on the
/// resolved bus to whatever palmar cut panel the workspace's toolbox holds at
/// each event, inside the delivery: preview controls, busy with 0 % at a job's
/// start, busy off at its end (with the result text only when the tool gave
/// one), the ready state, warnings and errors, and the depth the tool snapped
/// to (shown without asking for a new preview). Nothing without a panel or a
/// bus. `context` (default: the panel) ends the Qt connections. Main thread.
struct SplintPalmarCutConnectionBinder {
    static void bind(PalmarCutTool* panel, EventBus* bus, WorkspaceTemplate* workspace, QObject* context);
};

} // namespace infrastructure::connections
