#pragma once

#include "infrastructure/hsd/HsdUiBackendConnector.h"

class QObject;
class WorkspaceTemplate;
struct GlobalContext;

// The splint finger-rotation connector. The workspace bootstrap wires it for
// the workspace kinds that use it; it does nothing while its panels are absent
// from the workspace, which is the case until those panels are built. The
// helmet connector comes with this header.
// Main thread only; `qtContext` is the Qt context of the connections.

namespace infrastructure::splint {

struct SplintUiBackendConnector {
    static void wireFingerRotationSelectionFlow(WorkspaceTemplate* workspace, GlobalContext* context,
                                                QObject* qtContext);
};

} // namespace infrastructure::splint
