#pragma once

class EventBus;
class QObject;
class SplintPatternTool;
class WorkspaceTemplate;

namespace infrastructure::connections {

/// Joins the splint pattern panel to the pattern tool. Main thread.
struct SplintPatternConnectionBinder {
    /// The panel's requests, all on `bus` (or the process-wide bus, resolved
    /// once): region curves with the panel's offset, the region and
    /// whole-surface patterns as one request told apart by its inside-region
    /// flag (the five numbers unchanged), clearing the curves, Apply, and
    /// entering the page, which first makes the pattern tool the active tool.
    /// Nothing without a panel or a bus. `context` (default: the panel) ends
    /// the Qt connections.
    static void bind(SplintPatternTool* panel, EventBus* bus, QObject* context);

    /// The tool's generation and apply jobs and its region-curve count, from
    /// `bus` (resolved as bind does) to whatever pattern panel the workspace's
    /// toolbox holds at each event, inside the delivery. Each start, progress
    /// and finish of a job is also re-published as the matching background
    /// task event on the process-wide bus as it is at that moment, for the busy
    /// overlay, whether or not a panel is still there. `panel` only guards:
    /// nothing is subscribed without it or without a bus.
    static void bindProgressBridges(SplintPatternTool* panel, EventBus* bus, WorkspaceTemplate* workspace);
};

} // namespace infrastructure::connections
