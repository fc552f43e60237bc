#pragma once

#include <QString>

#include <functional>

class HeadCompareStepTool;
class QObject;
class WorkspaceTemplate;
struct GlobalContext;

namespace infrastructure::connections {

/// Feeds the head analysis workspace's current scan into its comparison step.
struct HeadCompareConnectionBinder {
    /// Follows the workspace's dark mode on the panel, and on every entry into
    /// the "head_compare" step with a scene scan "default" that has points:
    /// the scan file that `currentScanPath` names (the workspace's last loaded
    /// mesh file) goes into the panel's first slot, unless it already holds
    /// that file or no file is known; then, in a training case with a
    /// comparison sample, the sample goes into the second slot. Step indexes
    /// outside the step list and other steps are ignored. Nothing without a
    /// panel; no step handling without a workspace or a service record.
    /// `connectionContext` (default: the panel) ends the connection. Main
    /// thread.
    static void bind(HeadCompareStepTool* panel, WorkspaceTemplate* workspace, GlobalContext* context,
        std::function<QString()> currentScanPath, QObject* connectionContext);
};

} // namespace infrastructure::connections
