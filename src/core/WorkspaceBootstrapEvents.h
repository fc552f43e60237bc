#pragma once

#include <string>

/// A workspace's backend is built: its tools choose their workspace-dependent
/// strategies, and controllers and the event log take note. Published by the
/// workspace bootstrap as the last step of opening a workspace.
struct WorkspaceSelectedEvent {
    std::string workspaceName; ///< UTF-8, e.g. "Lower Extremity"
};

/// The open workspace is about to be torn down (published first when another
/// workspace opens): its tools, handlers and scene go away.
struct WorkspaceTeardownEvent {};

/// The trim-line flavour of the opened workspace: 0 none, 1 helmet design,
/// 2 lower extremity, 3 insoles. Published while the workspace's connectors
/// are wired.
struct TrimLineKindSelectedEvent {
    int kind = 0;
};
