#pragma once

class QObject;
class WorkspaceTemplate;
struct GlobalContext;

namespace infrastructure::splint {

/// Joins the segment rotation panel of the Splint and AFO workspaces to the
/// segment selection tool (27) and the segment rotation tool (28).
struct SplintUiBackendConnector {
    /// The panel's requests go on the context's bus: deleting a segment,
    /// resetting the deformation, the current segment, the lasso edit's confirm
    /// and cancel, add-joint mode and a new region. Its mode toggles become
    /// tool switches of the tool system, always towards one of the two tools:
    /// rotation on asks for tool 28, rotation off for tool 27; choosing a
    /// segment while rotation is off asks for tool 27 after the segment is
    /// announced; entering add-joint mode asks for tool 27 before the joint
    /// request.
    ///
    /// Back from the bus, to the panel while it exists: segments added (a
    /// colour component outside 0-255 gives an invalid colour), removed and
    /// filled or emptied, the lasso edit and add-joint modes, and the rotation
    /// toggle, set without an echo to whether tool 28 is the active tool.
    ///
    /// Nothing is wired unless the workspace with its segment rotation panel,
    /// `qtContext` and every service of the context up to the patients manager
    /// exist. Qt connections end with the panel or `qtContext`; bus handlers
    /// with the workspace's subscriptions. Call once per opened workspace;
    /// main thread only.
    static void wireFingerRotationSelectionFlow(
        WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
};

} // namespace infrastructure::splint
