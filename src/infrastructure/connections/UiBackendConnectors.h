#pragma once

class QObject;
class WorkspaceTemplate;
struct GlobalContext;

// The stateful connectors between the helmet, cranial, splint and trim-line
// panels and their handlers. The workspace bootstrap wires the groups that
// the workspace kind uses; each connector does nothing while its panels are
// absent from the workspace, which is the case until those panels are built.
// Main thread only; `context` is the Qt context of the connections.

namespace infrastructure::hsd {

struct HsdUiBackendConnector {
    static void wireHinge(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireHole(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireLid(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireFlatten(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireCranial(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireProductTools(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
    static void wireBridges(WorkspaceTemplate* workspace, GlobalContext* context, QObject* qtContext);
};

} // namespace infrastructure::hsd

namespace infrastructure::splint {

struct SplintUiBackendConnector {
    static void wireFingerRotationSelectionFlow(WorkspaceTemplate* workspace, GlobalContext* context,
                                                QObject* qtContext);
};

} // namespace infrastructure::splint
